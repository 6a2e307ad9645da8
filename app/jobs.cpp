#include "app/jobs.h"

#include <chrono>

#include "app/convert.h"
#include "app/events.h"
#include "app/run_directory.h"
#include "base/paths.h"
#include "host/files.h"
#include "host/folders.h"
#include "host/host.h"
#include "host/replace.h"

namespace inicrypt {
namespace {

// The path and the password a job works with, read once at its start.
struct JobInput {
  Text path;
  Text password;
};

// Reads both boxes, telling the user when one is empty or cannot be used.
// False when the job must not start.
bool ReadJobInput(JobWindow& window, JobInput* input) {
  ControlText path = window.PathText(&input->path);
  if (path == ControlText::kGone) return false;
  if (path == ControlText::kUnrepresentable) {
    window.Tell(msg::kPathUnsupported);
    return false;
  }
  if (input->path.empty()) {
    window.Tell(msg::kChooseFile);
    return false;
  }
  ControlText password = window.PasswordText(&input->password);
  if (password == ControlText::kGone) return false;
  if (password == ControlText::kUnrepresentable) {
    window.Tell(msg::kPasswordUnsupported);
    return false;
  }
  if (input->password.empty()) {
    window.Tell(msg::kEmptyPassword);
    return false;
  }
  return true;
}

// Lets the window's events run every few thousand pairs, or every 50 ms,
// whichever comes first; a closed window stops the job. A job that has run
// for half a second shows which pair it is on.
class KeepWindowAlive {
 public:
  explicit KeepWindowAlive(JobWindow& window)
      : window_(window), start_(Clock::now()), last_(start_) {}
  ~KeepWindowAlive() { Finish(); }
  // The job is over: the window stops showing its progress.
  void Finish() {
    if (shown_ && !window_.IsClosed()) window_.ShowProgress(0, 0);
    shown_ = false;
  }
  KeepWindowAlive(const KeepWindowAlive&) = delete;
  KeepWindowAlive& operator=(const KeepWindowAlive&) = delete;

  PassProgress Callback() {
    return [this](int64_t done, int64_t total) { return Step(done, total); };
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int64_t kPairsBetweenEvents = 4096;
  static constexpr int64_t kPairsBetweenClockReads = 256;

  bool Step(int64_t done, int64_t total) {
    // Events run after the first pair, then every kPairsBetweenEvents pairs
    // or 50 ms; the clock is read every kPairsBetweenClockReads pairs.
    const bool first = done == 1;
    const bool many = done - since_events_ >= kPairsBetweenEvents;
    if (!first && !many && done % kPairsBetweenClockReads != 0) return true;
    const Clock::time_point now = Clock::now();
    if (!first && !many && now - last_ < std::chrono::milliseconds(50)) return true;
    since_events_ = done;
    last_ = now;
    if (now - start_ >= std::chrono::milliseconds(500)) {
      shown_ = true;
      window_.ShowProgress(done, total);
    }
    ProcessEvents();
    return !window_.IsClosed();
  }

  JobWindow& window_;
  Clock::time_point start_;
  Clock::time_point last_;
  int64_t since_events_ = 0;
  bool shown_ = false;
};

// The message for an outcome other than success; empty when nothing is to
// be said (the window was closed).
std::string_view FailureMessage(ConvertOutcome outcome, std::string_view nothing_found,
                                std::string_view write_failed) {
  switch (outcome) {
    case ConvertOutcome::kSourceUnreadable:
      return msg::kSourceUnreadable;
    case ConvertOutcome::kValuesUnreadable:
      return msg::kValuesUnreadable;
    case ConvertOutcome::kNothingFound:
      return nothing_found;
    case ConvertOutcome::kWriteFailed:
      return write_failed;
    case ConvertOutcome::kDone:
    case ConvertOutcome::kStopped:
      break;
  }
  return {};
}

void ReportFailure(JobWindow& window, std::string_view message) {
  if (!message.empty() && !window.IsClosed()) window.Tell(message);
}

}  // namespace

Text RunFile(std::string_view name) { return JoinPath(RunDirectory(), name); }

void EncryptJob(JobWindow& window) {
  JobInput input;
  if (!ReadJobInput(window, &input)) return;
  KeepWindowAlive alive(window);
  ConvertResult result =
      EncryptConfig(input.path, RunFile(kConfigFileName), input.password, alive.Callback());
  alive.Finish();
  if (result.outcome != ConvertOutcome::kDone) {
    ReportFailure(window, FailureMessage(result.outcome, msg::kNoPairs, msg::kEncryptFailed));
    return;
  }
  window.Tell(msg::kEncrypted);
  window.ClearPath();
}

void DecryptJob(JobWindow& window) {
  JobInput input;
  if (!ReadJobInput(window, &input)) return;
  // The values always come from config.ini: for another chosen file, the
  // message says when it names pairs config.ini does not hold.
  const Text config = RunFile(kConfigFileName);
  KeepWindowAlive alive(window);
  ConvertResult result = DecryptConfig(input.path, config, input.password,
                                       RunFile(kDecryptedFileName), alive.Callback());
  alive.Finish();
  if (result.outcome != ConvertOutcome::kDone) {
    ReportFailure(window, FailureMessage(result.outcome, msg::kNoSections, msg::kDecryptFailed));
    return;
  }
  window.ClearPath();
  const bool some_missing = input.path != config && result.missing > 0;
  window.Tell(some_missing ? msg::kDecryptedSomeMissing : msg::kDecrypted);
}

void StartupOffer(JobWindow& window) {
  if (FileExists(RunFile(kConfigFileName))) return;
  if (!window.AskYesNo(msg::kOfferSample)) return;
  // Replaced whole: a failure or a crash leaves the old sample or the new one.
  if (!ReplaceWholeFile(RunFile(kSampleFileName), {SampleConfiguration}).ok()) {
    window.Tell(msg::kSampleFailed);
  }
}

void ChooseConfigFile(JobWindow& window) {
  Text file_name;
  if (window.ChooseFile(SpecialFolder(FolderKind::kDesktop), kConfigFileFilter, &file_name) ==
      FileChoice::kUnrepresentable) {
    window.Tell(msg::kPathUnsupported);
  }
  window.SetPathText(file_name);
}

}  // namespace inicrypt
