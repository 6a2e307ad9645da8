/*
 * Tests the encrypt and decrypt jobs, the start-up sample offer and the file chooser, each driven
 * through a ScriptedWindow that records messages, progress and the path box. Every test works in a
 * fresh TempRunDirectory, and some install a FaultyHost with ScopedHost so that chosen host calls
 * fail. RoutedHost narrows the faults to calls on one path. SetEventPump hooks the point where a
 * running job lets events run, which is how the tests close the window mid-job or inspect files.
 * The fault loops raise N until a run injects no fault, and each run must end either fully done or
 * with a failure message and the old bytes.
 */
#include "app/jobs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/convert.h"
#include "app/events.h"
#include "host/faulty_host.h"
#include "host/folders.h"
#include "tests/support/app_support.h"
#include "tests/support/routed_host.h"

namespace inicrypt {
namespace {

using testing::Decipher;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ReadFileBytes;
using testing::ScriptedWindow;
using testing::TempRunDirectory;
using testing::WriteFileBytes;

// WriteEnciphered and Decipher both use this value, so every run meant to succeed must pass it;
// the "wrong" password elsewhere is what yields kNoSections.
constexpr std::string_view kPassword = "73580647";

// A window holding a path and the default password.
ScriptedWindow WindowWith(const Text& path, std::string_view password = kPassword) {
  ScriptedWindow window;
  window.path_box = path;
  window.password_box = Text(password);
  return window;
}

using Job = void (*)(JobWindow&);

// Both jobs check the boxes before touching any file, so config.ini keeps "old" and no other name
// appears. The path is checked first: "both empty" gives only kChooseFile.
TEST(JobsTest, EmptyOrUnusableBoxesStopBeforeAnythingChanges) {
  struct Case {
    const char* what;
    Text path;
    Text password;
    // The cases set these flags on the window instead of putting unusual characters in the boxes,
    // so short texts like "x" serve.
    bool path_unrepresentable;
    bool password_unrepresentable;
    std::string_view message;
  } cases[] = {
      {"empty path", "", "pw", false, false, msg::kChooseFile},
      {"empty password", "a.ini", "", false, false, msg::kEmptyPassword},
      {"both empty", "", "", false, false, msg::kChooseFile},
      {"path not cp936", "x", "pw", true, false, msg::kPathUnsupported},
      {"password not cp936", "a.ini", "x", false, true, msg::kPasswordUnsupported},
  };
  for (Job job : {&EncryptJob, &DecryptJob}) {
    for (const Case& c : cases) {
      // A fresh directory per case and job keeps one run's files from reaching the next.
      TempRunDirectory run;
      WriteFileBytes(run.File("config.ini"), "old");
      ScriptedWindow window = WindowWith(c.path, c.password);
      window.path_unrepresentable = c.path_unrepresentable;
      window.password_unrepresentable = c.password_unrepresentable;
      job(window);
      EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(c.message))) << c.what;
      // A box error is shown as a plain message, not as a yes/no question.
      EXPECT_FALSE(window.messages[0].question);
      EXPECT_THAT(run.Names(), ElementsAre("config.ini")) << c.what;
      EXPECT_EQ(ReadFileBytes(run.File("config.ini")), "old");
    }
  }
}

// Round trip: answering yes to the offer writes the sample, encrypting it fills config.ini, and
// decrypting config.ini must give back the sample's exact bytes.
TEST(JobsTest, SampleEncryptedAndDecryptedGivesBackItsPairs) {
  TempRunDirectory run;
  ScriptedWindow start;
  start.answers = {true};
  StartupOffer(start);
  ASSERT_EQ(ReadFileBytes(run.File(kSampleFileName)), SampleConfiguration);

  ScriptedWindow window = WindowWith(run.File(kSampleFileName));
  EncryptJob(window);
  EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(msg::kEncrypted)));
  // On success the job empties the path box, so the next job needs a new path.
  EXPECT_EQ(window.path_box, "");
  EXPECT_EQ(Decipher(run.File(kConfigFileName), kPassword), SampleConfiguration);

  // Clearing the messages lets ElementsAre check only the decrypt's own message.
  window.messages.clear();
  window.path_box = run.File(kConfigFileName);
  DecryptJob(window);
  EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(msg::kDecrypted)));
  EXPECT_EQ(window.path_box, "");
  EXPECT_EQ(ReadFileBytes(run.File(kDecryptedFileName)), SampleConfiguration);
}

// The values come from config.ini whatever file is chosen; the message says
// when the chosen file names pairs config.ini does not hold.
TEST(JobsTest, DecryptingAnotherFileSaysWhenConfigLacksItsNames) {
  // config.ini holds k and j. subset.ini names only k, so the output holds k with config's value
  // v. more.ini also names [t] x, which config lacks, so x is written empty and the message
  // changes to kDecryptedSomeMissing.
  TempRunDirectory run;
  testing::WriteEnciphered(run.File("config.ini"), kPassword, "[s]\r\nk=v\r\nj=w\r\n");
  testing::WriteEnciphered(run.File("subset.ini"), kPassword, "[s]\r\nk=other\r\n");
  testing::WriteEnciphered(run.File("more.ini"), kPassword, "[s]\r\nk=1\r\n[t]\r\nx=2\r\n");
  const struct {
    const char* chosen;
    std::string_view message;
    std::string output;
  } cases[] = {
      {"subset.ini", msg::kDecrypted, "[s]\r\nk=v\r\n"},
      {"more.ini", msg::kDecryptedSomeMissing, "[s]\r\nk=v\r\n[t]\r\nx=\r\n"},
  };
  for (const auto& c : cases) {
    // Emptying the output first keeps the second case from seeing the first case's pairs.
    WriteFileBytes(run.File(kDecryptedFileName), "");
    ScriptedWindow window = WindowWith(run.File(c.chosen));
    DecryptJob(window);
    EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(c.message))) << c.chosen;
    EXPECT_EQ(ReadFileBytes(run.File(kDecryptedFileName)), c.output) << c.chosen;
  }
}

// Each recorded message keeps the path box as it was when shown. Encrypt shows its message while
// the path is still there; decrypt shows it after emptying. The decrypt reads the config.ini that
// the encrypt just wrote.
TEST(JobsTest, EncryptReportsBeforeEmptyingThePathBoxDecryptAfter) {
  TempRunDirectory run;
  WriteFileBytes(run.File("plain.ini"), "[s]\r\nk=v\r\n");
  ScriptedWindow encrypt = WindowWith(run.File("plain.ini"));
  EncryptJob(encrypt);
  ASSERT_EQ(encrypt.messages.size(), 1u);
  EXPECT_EQ(encrypt.messages[0].path_box, run.File("plain.ini"));
  ScriptedWindow decrypt = WindowWith(run.File("config.ini"));
  DecryptJob(decrypt);
  ASSERT_EQ(decrypt.messages.size(), 1u);
  EXPECT_EQ(decrypt.messages[0].path_box, "");
}

// Three encrypt failures: a missing source, a file whose pair comes before any section header, and
// a failing put-in-place. Each keeps the path box and config.ini's "old" bytes, and the name check
// after the loop shows that no temporary file is left.
TEST(JobsTest, EncryptThatCannotReadOrWriteSaysSoAndKeepsConfig) {
  TempRunDirectory run;
  WriteFileBytes(run.File("plain.ini"), "[s]\r\nk=v\r\n");
  WriteFileBytes(run.File("nothing.ini"), "k=v\r\n");
  struct Case {
    Text source;
    bool fail_rename;
    std::string_view message;
  } cases[] = {
      {run.File("missing.ini"), false, msg::kSourceUnreadable},
      {run.File("nothing.ini"), false, msg::kNoPairs},
      {run.File("plain.ini"), true, msg::kEncryptFailed},
  };
  for (const Case& c : cases) {
    WriteFileBytes(run.File("config.ini"), "old");
    ScriptedWindow window = WindowWith(c.source);
    FaultyHost faulty;
    // Only the first put-in-place call fails, after the new bytes are already written elsewhere.
    if (c.fail_rename) faulty.FailCall(HostCall::kPutInPlace, 1);
    {
      // The braces limit the faulty host to the job's own calls; the checks below run after its
      // scope ends.
      ScopedHost in_use(faulty);
      EncryptJob(window);
    }
    EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(c.message)));
    EXPECT_EQ(window.path_box, c.source);
    EXPECT_EQ(ReadFileBytes(run.File("config.ini")), "old");
  }
  EXPECT_THAT(run.Names(), ElementsAre("config.ini", "nothing.ini", "plain.ini"));
}

// A read of the chosen file (or, for decrypt, of "config.ini") that fails
// ends the job with a failure message and the old files; "加密完成!" and
// "解密完成!" come only with the whole result.
TEST(JobsTest, ReadFaultsEndInAFailureMessageNeverInDone) {
  // For each case and both spans, the n-th read of one path fails, with n counting up until a run
  // meets no fault. That last run must be done, and every run that met a fault must not be.
  TempRunDirectory run;
  const std::string plain = "[one]\r\na=1\r\nb=2\r\n[two]\r\nc=3\r\n";
  WriteFileBytes(run.File("plain.ini"), plain);
  testing::WriteEnciphered(run.File("chosen.ini"), kPassword, plain);
  const struct {
    const char* what;
    Job job;
    const char* chosen;
    const char* failing;
    std::string_view done, failed;
  } cases[] = {
      {"encrypt", &EncryptJob, "plain.ini", "plain.ini", msg::kEncrypted, msg::kSourceUnreadable},
      {"decrypt", &DecryptJob, "chosen.ini", "chosen.ini", msg::kDecrypted,
       msg::kSourceUnreadable},
      {"decrypt, config.ini", &DecryptJob, "chosen.ini", "config.ini", msg::kDecrypted,
       msg::kValuesUnreadable},
  };
  for (const auto& c : cases) {
    for (FaultSpan span : {FaultSpan::kOnce, FaultSpan::kFromNthOn}) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(::testing::Message() << c.what << " call " << n);
        if (c.job == &EncryptJob) {
          WriteFileBytes(run.File("config.ini"), "old");
        } else {
          // Decrypt takes its values from config.ini, so it must hold the enciphered text; encrypt
          // gets "old" so that a replacement shows.
          testing::WriteEnciphered(run.File("config.ini"), kPassword, plain);
        }
        const std::string old_config = ReadFileBytes(run.File("config.ini"));
        // An empty output lets a failed decrypt be told apart by still finding "".
        WriteFileBytes(run.File(kDecryptedFileName), "");
        ScriptedWindow window = WindowWith(run.File(c.chosen));
        FaultyHost faulty;
        faulty.FailCall(HostCall::kRead, n, span);
        const Text failing = run.File(c.failing);
        // The predicate chooses which host calls go to the faulty host: only those on the failing
        // path, so reads of other files never fail.
        testing::RoutedHost routed(faulty, [&](std::string_view path) { return path == failing; });
        {
          ScopedHost in_use(routed);
          c.job(window);
        }
        // Done means exactly one message and it is the job's success text; anything else counts as
        // a failure.
        const bool done = window.MessageTexts() == std::vector<Text>{Text(c.done)};
        if (done) {
          EXPECT_EQ(Decipher(run.File("config.ini"), kPassword), plain);  // new, or kept
          // Encrypt never writes the decrypted file, so it stays empty even when done.
          EXPECT_EQ(ReadFileBytes(run.File(kDecryptedFileName)), c.job == &DecryptJob ? plain : "");
        } else {
          EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(c.failed)));
          EXPECT_EQ(ReadFileBytes(run.File("config.ini")), old_config);
          EXPECT_EQ(ReadFileBytes(run.File(kDecryptedFileName)), "");
        }
        // No injected fault means n has gone past the last read of that path, so the run must have
        // finished.
        if (faulty.Injected() == 0) {
          EXPECT_TRUE(done);
          break;
        }
        EXPECT_FALSE(done);  // every read counts: none can fail unnoticed
        // Caps the loop in case every run keeps meeting a fault.
        ASSERT_LT(n, 100);
      }
    }
  }
}

// The decrypted file holds plain text: while the job runs, every file it
// makes in the run directory is its owner's alone, and so is the result.
TEST(JobsTest, DecryptedFileIsPrivateFromTheStart) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no permission bits; the file takes its folder's access list";
#endif
  TempRunDirectory run;
  testing::WriteEnciphered(run.File("config.ini"), kPassword, "[s]\r\na=1\r\nb=2\r\n[t]\r\nc=3\r\n");
  ScriptedWindow window = WindowWith(run.File("config.ini"));
  int pumped = 0;
  // The job calls this pump while it runs. Each time, every file other than config.ini must
  // already be owner read/write only, including any temporary file, so plain text is never
  // readable by others even for a moment.
  SetEventPump([&] {
    ++pumped;
    for (const std::string& name : run.Names()) {
      if (name == "config.ini") continue;
      const auto mode = std::filesystem::status(run.path() + "/" + name).permissions();
      EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
          << name << " after value " << pumped;
    }
  });
  DecryptJob(window);
  // Removing the pump keeps it from firing in later tests.
  SetEventPump({});
  EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(msg::kDecrypted)));
  EXPECT_GE(pumped, 1);  // after the first pair, then every few thousand
  EXPECT_EQ(std::filesystem::status(testing::Native(run.File(kDecryptedFileName))).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The enciphered bytes of config.ini read as no pairs, so encrypting them ends in kNoPairs and
// config.ini keeps its bytes.
TEST(JobsTest, EncryptingTheEncipheredConfigItselfLosesNothing) {
  TempRunDirectory run;
  testing::WriteEnciphered(run.File("config.ini"), kPassword, "[s]\r\nk=v\r\n");
  const std::string before = ReadFileBytes(run.File("config.ini"));
  ScriptedWindow window = WindowWith(RunFile(kConfigFileName));
  EncryptJob(window);
  EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(msg::kNoPairs)));
  EXPECT_EQ(ReadFileBytes(run.File("config.ini")), before);
}

// The decrypted file starts with its own pair, and each of the three failures must leave those
// bytes as they are.
TEST(JobsTest, DecryptThatFindsNothingOrCannotWriteSaysSo) {
  TempRunDirectory run;
  testing::WriteEnciphered(run.File("config.ini"), kPassword, "[s]\r\nk=v\r\n");
  WriteFileBytes(run.File(kDecryptedFileName), "[u]\r\nz=1\r\n");
  struct Case {
    Text file;
    std::string_view password;
    bool fail_rename;
    std::string_view message;
  } cases[] = {
      {run.File("missing.ini"), kPassword, false, msg::kSourceUnreadable},
      {run.File("config.ini"), "wrong", false, msg::kNoSections},
      {run.File("config.ini"), kPassword, true, msg::kDecryptFailed},
  };
  for (const Case& c : cases) {
    ScriptedWindow window = WindowWith(c.file, c.password);
    FaultyHost faulty;
    // Failing from the first call on makes every put-in-place fail, retries included.
    if (c.fail_rename) faulty.FailCall(HostCall::kPutInPlace, 1, FaultSpan::kFromNthOn);
    {
      ScopedHost in_use(faulty);
      DecryptJob(window);
    }
    EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(c.message)));
    EXPECT_EQ(window.path_box, c.file);
    EXPECT_EQ(ReadFileBytes(run.File(kDecryptedFileName)), "[u]\r\nz=1\r\n");
  }
}

// Closing at the first pump ends the job there: no message, config.ini unchanged, and no decrypted
// file or temporary name left. Exactly one pump shows the job checks for the close at once.
TEST(JobsTest, ClosingTheWindowEndsTheJobAndKeepsTheOldFiles) {
  TempRunDirectory run;
  WriteFileBytes(run.File("plain.ini"), "[s]\r\na=1\r\nb=2\r\nc=3\r\n");
  testing::WriteEnciphered(run.File("config.ini"), kPassword, "[s]\r\na=1\r\nb=2\r\n");
  const std::string old_config = ReadFileBytes(run.File("config.ini"));
  for (Job job : {&EncryptJob, &DecryptJob}) {
    ScriptedWindow window = WindowWith(run.File(job == &EncryptJob ? "plain.ini" : "config.ini"));
    int pumped = 0;
    SetEventPump([&] {
      if (++pumped == 1) window.closed = true;  // the user closes it after the first value
    });
    job(window);
    SetEventPump({});
    EXPECT_EQ(pumped, 1);
    EXPECT_THAT(window.messages, IsEmpty());
  }
  EXPECT_EQ(ReadFileBytes(run.File("config.ini")), old_config);
  EXPECT_THAT(run.Names(), ElementsAre("config.ini", "plain.ini"));
}

// A long job lets events run after its first pair and then every few
// thousand pairs (or 50 ms), not after each one; closing the window at any
// of them stops it and keeps the old file.
TEST(JobsTest, LongJobsLetEventsRunNowAndThen) {
  TempRunDirectory run;
  // 40000 pairs is enough that one pump per pair would far exceed the kPairs / 100 bound.
  constexpr int kPairs = 40000;
  std::string plain = "[s]\r\n";
  for (int i = 0; i < kPairs; ++i) plain += "k" + std::to_string(i) + "=v\r\n";
  WriteFileBytes(run.File("plain.ini"), plain);
  // ++pumped is at least 1, so close_at 0 never closes and the job runs to its end; 1 and 3 close
  // at the first and third pump.
  for (const int close_at : {0, 1, 3}) {
    SCOPED_TRACE(close_at);
    WriteFileBytes(run.File("config.ini"), "old");
    ScriptedWindow window = WindowWith(run.File("plain.ini"));
    int pumped = 0;
    SetEventPump([&] {
      if (++pumped == close_at) window.closed = true;
    });
    EncryptJob(window);
    SetEventPump({});
    if (close_at == 0) {
      EXPECT_GE(pumped, 1);
      EXPECT_LT(pumped, kPairs / 100);  // every 50 ms or 4096 pairs, not after each pair
      EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(msg::kEncrypted)));
      EXPECT_EQ(testing::Decipher(run.File("config.ini"), kPassword), plain);
      // Each progress report is either the zero report or a count within (0, kPairs] against a
      // total of kPairs.
      for (const auto& [done, total] : window.progress) {
        EXPECT_TRUE((done > 0 && done <= total && total == kPairs) || (done == 0 && total == 0));
      }
    } else {
      EXPECT_EQ(pumped, close_at);
      EXPECT_THAT(window.messages, IsEmpty());
      EXPECT_EQ(ReadFileBytes(run.File("config.ini")), "old");
    }
    EXPECT_THAT(run.Names(), ElementsAre("config.ini", "plain.ini"));
  }
}

// The sample starts as 1000 'e' bytes, so a write is visible. With config.ini present nothing is
// asked; otherwise one question is asked and only a yes rewrites the sample. The offer never
// creates config.ini.
TEST(StartupOfferTest, AsksOnlyWithoutConfigAndWritesTheSampleOnYes) {
  struct Case {
    const char* what;
    bool config_exists;
    bool yes;
    bool sample_written;
  } cases[] = {
      {"config.ini there", true, true, false},
      {"answer yes", false, true, true},
      {"answer no", false, false, false},
  };
  for (const Case& c : cases) {
    TempRunDirectory run;
    if (c.config_exists) WriteFileBytes(run.File("config.ini"), "x");
    WriteFileBytes(run.File(kSampleFileName), std::string(1000, 'e'));
    ScriptedWindow window;
    window.answers = {c.yes};
    StartupOffer(window);
    if (c.config_exists) {
      EXPECT_THAT(window.messages, IsEmpty()) << c.what;
    } else {
      ASSERT_EQ(window.messages.size(), 1u) << c.what;
      EXPECT_EQ(window.messages[0].text, msg::kOfferSample);
      EXPECT_TRUE(window.messages[0].question);
    }
    EXPECT_EQ(ReadFileBytes(run.File(kSampleFileName)),
              c.sample_written ? std::string(SampleConfiguration) : std::string(1000, 'e'))
        << c.what;
    EXPECT_EQ(testing::Exists(run.File("config.ini")), c.config_exists);
  }
}

TEST(StartupOfferTest, SampleThatCannotBeWrittenIsReported) {
  TempRunDirectory run;
  // A directory under the sample's name makes the write fail, so the question is followed by
  // kSampleFailed.
  std::filesystem::create_directory(testing::Native(run.File(kSampleFileName)));
  ScriptedWindow window;
  window.answers = {true};
  StartupOffer(window);
  EXPECT_THAT(window.MessageTexts(),
              ElementsAre(Text(msg::kOfferSample), Text(msg::kSampleFailed)));
}

// The fault loop over every job that writes a file: the N-th host call
// fails, for N = 1, 2, ... until a run meets no fault; once that call alone,
// once every call from it on, and once a failing write leaving half its
// bytes (a full disk). The job's target holds its old bytes and a failure is
// shown, or its new bytes and the job's own words; every other file stays.
struct JobFaultSpan {
  const char* name;
  FaultSpan span;
  // The instantiation pairs full_disk only with kOnce.
  bool full_disk;
};

// Lets gtest print a parameter by its name alone.
void PrintTo(const JobFaultSpan& span, std::ostream* os) { *os << span.name; }

class JobFaultLoopTest : public ::testing::TestWithParam<JobFaultSpan> {};

// A clean run first records the target's new bytes, which must differ from the old. The fault loop
// then requires the target to end either old or new, with the message matching which one.
TEST_P(JobFaultLoopTest, TargetIsOldOrNewAndTheWordsSayWhich) {
  const std::string plain = "[one]\r\na=1\r\nb=2\r\n[two]\r\nc=3\r\n";
  const struct {
    const char* what;
    Job job;
    const char* chosen;      // the path box
    std::string_view target;
    std::u8string_view target_name;  // as the file system has it
    std::string old_target;
    std::vector<Text> done;  // the messages of a run that met no fault
  } cases[] = {
      {"encrypt job", &EncryptJob, "plain.ini", kConfigFileName, u8"config.ini", "old",
       {Text(msg::kEncrypted)}},
      {"decrypt job", &DecryptJob, "chosen.ini", kDecryptedFileName, u8"解密后config.ini",
       "[u]\r\nz=1\r\n",
       {Text(msg::kDecrypted)}},
      {"start-up offer", &StartupOffer, "", kSampleFileName, u8"样板config.ini", "old sample",
       {Text(msg::kOfferSample)}},
  };
  for (const auto& c : cases) {
    // The files of a run, the target as it was before it.
    const auto set_up = [&](const TempRunDirectory& run) {
      WriteFileBytes(run.File("plain.ini"), plain);
      testing::WriteEnciphered(run.File("chosen.ini"), kPassword, plain);
      // The offer is made only where there is no "config.ini".
      if (c.job != &StartupOffer) testing::WriteEnciphered(run.File("config.ini"), kPassword, plain);
      WriteFileBytes(run.File(c.target), c.old_target);
    };
    const auto run_job = [&](ScriptedWindow& window) {
      // The yes answer is for the start-up offer's question.
      window.answers = {true};
      c.job(window);
    };
    TempRunDirectory run;
    set_up(run);
    std::map<std::string, std::string> before;
    // Snapshot of every file, used later to check that non-target files are unchanged and that no
    // name is added or lost.
    for (const std::string& name : run.Names()) before[name] = testing::ReadAll(run.path() + "/" + name);
    ScriptedWindow clean = WindowWith(run.File(c.chosen));
    run_job(clean);
    ASSERT_EQ(clean.MessageTexts(), c.done) << c.what;
    const std::string new_target = ReadFileBytes(run.File(c.target));
    ASSERT_NE(new_target, c.old_target);
    for (int n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << c.what << ", I/O call " << n);
      set_up(run);
      ScriptedWindow window = WindowWith(run.File(c.chosen));
      FaultyHost faulty;
      // Unlike FailCall, this counts I/O calls of every kind, so n walks across each I/O step the
      // job takes.
      faulty.FailIo(n, GetParam().span);
      faulty.SetFullDisk(GetParam().full_disk);
      {
        ScopedHost in_use(faulty);
        run_job(window);
      }
      // Compared as whole lists, because the offer's done list holds its question.
      const bool done = window.MessageTexts() == c.done;
      EXPECT_EQ(ReadFileBytes(run.File(c.target)), done ? new_target : c.old_target);
      if (!done) {
        // The offer is asked first; then one failure is shown.
        EXPECT_EQ(window.messages.size(), c.job == &StartupOffer ? 2u : 1u);
        EXPECT_NE(window.MessageTexts().back(), c.done.back());
      }
      if (GetParam().span == FaultSpan::kFromNthOn) {
        // A temporary name whose removal failed as well; the next
        // replacement in the folder takes it away.
        for (const std::string& name : run.Names()) {
          if (name.ends_with(".tmp")) std::filesystem::remove(run.path() + "/" + name);
        }
      }
      std::vector<std::string> names;
      for (const auto& [name, bytes] : before) {
        names.push_back(name);
        // The target is skipped here because it may hold new bytes; target_name is char8_t, so its
        // bytes are reread as char to compare with the names.
        if (name != std::string(reinterpret_cast<const char*>(c.target_name.data()),
                                c.target_name.size())) {
          EXPECT_EQ(testing::ReadAll(run.path() + "/" + name), bytes) << name;
        }
      }
      // before is a std::map, so names come out sorted, in the same order the earlier Names checks
      // show.
      EXPECT_EQ(run.Names(), names);
      if (faulty.Injected() == 0) {
        EXPECT_TRUE(done);
        // Reached only on the fault-free run; it records how many I/O calls that run made under
        // this case and span.
        testing::RecordFaultPoints(std::string(c.what) + " (" + GetParam().name + ")",
                                   faulty.IoCalls());
        break;
      }
      // Caps the loop in case faults never stop being injected.
      ASSERT_LT(n, 1000);
    }
  }
}

// The lambda turns each parameter's name into the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Spans, JobFaultLoopTest,
                         ::testing::Values(JobFaultSpan{"Once", FaultSpan::kOnce, false},
                                           JobFaultSpan{"FromNthOn", FaultSpan::kFromNthOn, false},
                                           JobFaultSpan{"FullDisk", FaultSpan::kOnce, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// Each dialog must open on the desktop with the config filter. Cancelling leaves the box as it is,
// even after a job emptied it; a choice sets it; an unrepresentable choice shows kPathUnsupported
// and keeps the box. Four calls open four dialogs.
TEST(ChooseConfigFileTest, PutsTheDialogsFileNameIntoThePathBox) {
  TempRunDirectory run;
  ScriptedWindow window;
  window.path_box = "typed";
  FileChoice next = FileChoice::kCancelled;
  window.file_dialog = [&](CommonDlg& d) {
    EXPECT_EQ(d.initial_folder, SpecialFolder(FolderKind::kDesktop));
    EXPECT_EQ(d.filter, kConfigFileFilter);
    // The dialog fills in a file name only when it reports a choice.
    if (next == FileChoice::kChosen) d.file_name = "/home/u/a.ini";
    return next;
  };
  ChooseConfigFile(window);  // cancelled before any choice
  EXPECT_EQ(window.path_box, "");
  next = FileChoice::kChosen;
  ChooseConfigFile(window);
  EXPECT_EQ(window.path_box, "/home/u/a.ini");
  window.path_box = "";  // a job emptied it
  next = FileChoice::kCancelled;
  ChooseConfigFile(window);
  EXPECT_EQ(window.path_box, "/home/u/a.ini");
  next = FileChoice::kUnrepresentable;
  ChooseConfigFile(window);
  EXPECT_THAT(window.MessageTexts(), ElementsAre(Text(msg::kPathUnsupported)));
  EXPECT_EQ(window.path_box, "/home/u/a.ini");
  EXPECT_EQ(window.dialogs_opened, 4);
}

}  // namespace
}  // namespace inicrypt
