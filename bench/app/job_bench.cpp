// The window's jobs on 1,000,000 pairs (1,000 sections of 1,000 keys, about
// 25 MB), driven as the window drives them: a scripted window gives the path
// and the password, and the event pump runs when the job lets it. Each run
// starts from the same files; the time is the whole job, from reading the
// boxes to the message.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/convert.h"
#include "app/events.h"
#include "app/jobs.h"
#include "app/run_directory.h"

namespace inicrypt {
namespace {

constexpr int kSections = 1000;
constexpr int kKeysPerSection = 1000;
constexpr char kPassword[] = "73580647";

std::string Number(int n, int digits) {
  std::string text = std::to_string(n);
  return std::string(static_cast<size_t>(digits) - text.size(), '0') + text;
}

// "[section042]", "key0420099=value0420099": 25 bytes a line with its CR LF.
std::string PlainConfiguration() {
  std::string text;
  text.reserve(size_t{26} * kSections * kKeysPerSection);
  for (int s = 0; s < kSections; ++s) {
    text += "[section" + Number(s, 3) + "]\r\n";
    for (int k = 0; k < kKeysPerSection; ++k) {
      text += "key" + Number(s, 3) + Number(k, 4) + "=value" + Number(s, 3) + Number(k, 4) + "\r\n";
    }
  }
  return text;
}

// The window as the jobs need it: fixed boxes, messages counted.
class BenchWindow final : public JobWindow {
 public:
  explicit BenchWindow(Text path) : path_(std::move(path)) {}
  ControlText PathText(Text* text) override {
    *text = path_;
    return ControlText::kOk;
  }
  ControlText PasswordText(Text* text) override {
    *text = kPassword;
    return ControlText::kOk;
  }
  void SetPathText(std::string_view) override {}
  void Tell(std::string_view message) override { last_message = Text(message); }
  bool AskYesNo(std::string_view) override { return false; }
  FileChoice ChooseFile(std::string_view, std::string_view, Text*) override {
    return FileChoice::kCancelled;
  }
  bool IsClosed() const override { return false; }
  void ShowProgress(int64_t, int64_t) override { ++progress_shown; }

  Text last_message;
  int progress_shown = 0;

 private:
  Text path_;
};

class RunFolder {
 public:
  RunFolder() {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("inicrypt-job-bench-" + std::to_string(random()));
    std::filesystem::create_directory(folder_);
    (void)SetRunDirectory(folder_.string());
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::current_path(folder_.parent_path(), ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  Text File(std::string_view name) const { return (folder_ / std::string(name)).string(); }

 private:
  std::filesystem::path folder_;
};

void Write(const Text& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void BM_EncryptJob(benchmark::State& state) {
  RunFolder run;
  const std::string plain = PlainConfiguration();
  Write(run.File("plain.ini"), plain);
  int pumps = 0;
  SetEventPump([&pumps] { ++pumps; });
  BenchWindow window(run.File("plain.ini"));
  for (auto _ : state) {
    EncryptJob(window);
    if (window.last_message != msg::kEncrypted) state.SkipWithError("the job failed");
  }
  SetEventPump({});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
  state.counters["pairs"] = kSections * kKeysPerSection;
  state.counters["event_runs"] =
      benchmark::Counter(pumps, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EncryptJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DecryptJob(benchmark::State& state) {
  RunFolder run;
  const std::string plain = PlainConfiguration();
  Write(run.File("plain.ini"), plain);
  BenchWindow encrypt(run.File("plain.ini"));
  EncryptJob(encrypt);
  BenchWindow window(run.File(kConfigFileName));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(std::string(run.File(kDecryptedFileName)));
    state.ResumeTiming();
    DecryptJob(window);
    if (window.last_message != msg::kDecrypted) state.SkipWithError("the job failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_DecryptJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace inicrypt
