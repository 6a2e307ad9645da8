// The process calls of the host contract.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "host/host.h"
#include "host/terminal.h"
#include "test_support.h"

namespace inicrypt::testing {
namespace {

namespace fs = std::filesystem;

using HostProcessTest = HostTest;
// Runs every TEST_P below once for each host in kDiskHosts, naming each instance through HostName.
INSTANTIATE_TEST_SUITE_P(Hosts, HostProcessTest, ::testing::ValuesIn(kDiskHosts), HostName);

// Builds a TextList from C strings in the order given, for RunProgram's argument lists.
TextList Args(std::initializer_list<const char*> items) {
  TextList list;
  for (const char* item : items) list.Append(item);
  return list;
}

// Puts the current folder back after a test that moves it.
class KeepCurrentFolder {
 public:
  // Saves the current folder on construction and restores it in the destructor, so a test that
  // moves it, through the host or fs::current_path, does not move the tests after it.
  KeepCurrentFolder() : saved_(fs::current_path()) {}
  ~KeepCurrentFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST_P(HostProcessTest, ProgramPathIsTheRunningFile) {
  Text path;
  // The path must be absolute: on POSIX it starts with '/', and on Windows characters 1 and 2 are
  // ":\\", as in "C:\\...".
  ASSERT_TRUE(IsOk(host().GetProgramPath(&path)));
  if (kPosix) {
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(fs::path(path).filename(), "host_tests");
  } else {
    EXPECT_EQ(path.substr(1, 2), ":\\");
    EXPECT_EQ(fs::path(path).filename(), "host_tests.exe");
  }
  // The program path names a file, not a folder.
  EXPECT_EQ(host().GetPathKind(path), PathKind::kFile);
}

TEST_P(HostProcessTest, CurrentFolderRoundTripsInCodePage936) {
  KeepCurrentFolder keep;
  // The folder is made under its UTF-8 name and then entered by its code page 936 spelling, so
  // SetCurrentFolder must convert the name on the way in.
  fs::create_directory(dir_.path() / u8"\u76EE\u5F55");              // 目录
  std::string folder = dir_.path().string() + "\\\xC4\xBF\xC2\xBC";  // 目录
  ASSERT_TRUE(IsOk(host().SetCurrentFolder(folder)));
  Text current;
  ASSERT_TRUE(IsOk(host().GetCurrentFolder(&current)));
  // The expected path is built from the canonical form, because the folder the system reports has
  // its links resolved; the name comes back in code page 936.
  EXPECT_EQ(current, fs::canonical(dir_.path()).string() + PathSeparator() + "\xC4\xBF\xC2\xBC");
  // A folder that does not exist fails with the host's "missing" code.
  EXPECT_EQ(host().SetCurrentFolder(dir_.Path("none")).code(), errors().missing);
}

TEST_P(HostProcessTest, CurrentFolderWithNoCodePage936FormIsAnError) {
  KeepCurrentFolder keep;
  fs::path emoji = dir_.path() / u8"\U0001F600";
  fs::create_directory(emoji);
  // The folder is entered without the host, since no code page 936 name exists to hand to
  // SetCurrentFolder.
  fs::current_path(emoji);
  Text current = "stale";
  Status status = host().GetCurrentFolder(&current);
  // A name that code page 936 cannot hold gives no_form, and the next check shows the output
  // cleared instead of left as "stale".
  EXPECT_EQ(status.code(), errors().no_form);
  EXPECT_EQ(current, "");
}

TEST_P(HostProcessTest, EnvironmentComesBackInCodePage936) {
  ScopedEnv chinese("INICRYPT_HOST_TEST", "\xE5\x80\xBC");  // 值
  // The value set in UTF-8 is read back in code page 936.
  EXPECT_EQ(host().GetEnvironment("INICRYPT_HOST_TEST"), "\xD6\xB5");
  ScopedEnv emoji("INICRYPT_HOST_TEST_EMOJI", "a\xF0\x9F\x98\x80");
  // A value with a character outside code page 936 comes back empty, the same as an unset
  // variable.
  EXPECT_EQ(host().GetEnvironment("INICRYPT_HOST_TEST_EMOJI"), "");
  ScopedEnv unset("INICRYPT_HOST_TEST_UNSET", std::nullopt);
  EXPECT_EQ(host().GetEnvironment("INICRYPT_HOST_TEST_UNSET"), "");
  // A name containing '=', or an empty name, finds nothing rather than matching part of some
  // "name=value" entry.
  EXPECT_EQ(host().GetEnvironment("INICRYPT_HOST_TEST=x"), "");
  EXPECT_EQ(host().GetEnvironment(""), "");
}

TEST_P(HostProcessTest, RunProgramPassesArgumentsAsGiven) {
  INICRYPT_POSIX_ONLY();
  int code = -1;
  // The child's exit status comes back through code: "exit 3" gives 3.
  ASSERT_TRUE(IsOk(host().RunProgram("/bin/sh", Args({"-c", "exit 3"}), &code)));
  EXPECT_EQ(code, 3);
  // No shell between: spaces, quotes and globs arrive as one argument each;
  // code page 936 arrives as UTF-8. "sh" is found along PATH.
  TextList arguments =
      Args({"-c", "test \"$1\" = 'a \"b\"; *' && test \"$2\" = \"$(printf '\\345\\200\\274')\"",
            "sh", "a \"b\"; *", "\xD6\xB5"});
  // With sh -c, the word after the script becomes $0, so the two values tested are $1 and $2; the
  // script exits 0 only if both arrive unchanged.
  ASSERT_TRUE(IsOk(host().RunProgram("sh", arguments, &code)));
  EXPECT_EQ(code, 0);
}

TEST_P(HostProcessTest, ProgramsRunDoNotInheritOpenFiles) {
  INICRYPT_POSIX_ONLY();
  // This file stays open in the test process while the child runs.
  auto file = OpenRw(dir_.Path("held-open.ini"));
  int code = -1;
  // The child reads the targets of its own descriptors under /proc/$$/fd and exits 9 if one is the
  // held file, so an exit code of 0 means the descriptor did not pass to it.
  ASSERT_TRUE(IsOk(host().RunProgram("/bin/sh",
                                     Args({"-c",
                                           "for f in /proc/$$/fd/*; do readlink \"$f\"; done | "
                                           "grep -q held-open && exit 9; exit 0"}),
                                     &code)));
  EXPECT_EQ(code, 0);
}

TEST_P(HostProcessTest, InterruptTypedDuringAProgramIsTheProgramsToHandle) {
  INICRYPT_POSIX_ONLY();
  // The terminal sends SIGINT to the whole foreground group: here the child
  // sends it to us and to itself. We live on; the child has the default action.
  int code = -1;
  // $PPID is this test process, so the signal arrives here while RunProgram is waiting, and the
  // child's own code 4 still comes back.
  ASSERT_TRUE(IsOk(host().RunProgram("/bin/sh", Args({"-c", "kill -INT $PPID; exit 4"}), &code)));
  EXPECT_EQ(code, 4);
  Status status = host().RunProgram("/bin/sh", Args({"-c", "kill -INT $$; exit 0"}), &code);
  // The child's default action for its own SIGINT ends it, and RunProgram reports that as a
  // failure whose message mentions a signal instead of giving an exit code.
  EXPECT_NE(status.message().find("signal"), std::string::npos) << status.message();
}

TEST_P(HostProcessTest, RunProgramFailures) {
  int code = 0;
  // A program path that does not exist fails with the host's "missing" code.
  Status status = host().RunProgram(dir_.Path("no-such-program"), TextList(), &code);
  EXPECT_EQ(status.code(), errors().missing) << status.message();
  if (!kPosix) return;
  // The shell ends itself with SIGTERM, so there is no exit code: the status fails and its message
  // names a signal.
  status = host().RunProgram("/bin/sh", Args({"-c", "kill -TERM $$"}), &code);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("signal"), std::string::npos);
}

#ifdef _WIN32
TEST_P(HostProcessTest, RunProgramFindsTheProgramAndReturnsItsExitCode) {
  int code = -1;
  // "cmd" has no folder in its name and is still found and run, and its exit code comes back.
  ASSERT_TRUE(IsOk(host().RunProgram("cmd", Args({"/c", "exit 3"}), &code)));
  EXPECT_EQ(code, 3);
}
#else
TEST_P(HostProcessTest, InterruptRemovesRegisteredPathsThenEndsTheProcess) {
  WriteAll(dir_.Path("file.tmp"), "x");
  WriteAll(dir_.Path("kept.tmp"), "x");
  fs::create_directory(dir_.Path("folder"));
  WriteAll(dir_.Path("folder/inner.tmp"), "x");
  WriteAll(dir_.Path("relative.tmp"), "x");
  // EXPECT_EXIT runs the body in a separate process, so the registrations, the folder changes and
  // the SIGTERM affect only that process; the files are checked here afterwards.
  auto body = [&] {
    // The folder comes first: folders are removed after every file.
    PlatformTerminal().RemoveOnInterrupt(dir_.Path("folder"));
    PlatformTerminal().RemoveOnInterrupt(dir_.Path("folder/inner.tmp"));
    PlatformTerminal().RemoveOnInterrupt(dir_.Path("file.tmp"));
    PlatformTerminal().RemoveOnInterrupt(dir_.Path("kept.tmp"));
    // Forgetting undoes the registration just made, so kept.tmp must survive.
    PlatformTerminal().ForgetOnInterrupt(dir_.Path("kept.tmp"));
    // A relative path is taken against the folder current when registered.
    if (!host().SetCurrentFolder(dir_.path().string()).ok()) std::abort();
    PlatformTerminal().RemoveOnInterrupt("relative.tmp");
    // Moving to "/" before the signal shows that relative.tmp was resolved when registered, not
    // when removed.
    if (!host().SetCurrentFolder("/").ok()) std::abort();
    // The child must still die by SIGTERM after the removals, as EXPECT_EXIT requires.
    std::raise(SIGTERM);
  };
  EXPECT_EXIT(body(), ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(fs::exists(dir_.Path("file.tmp")));
  // The folder is gone along with the inner file that was registered after it.
  EXPECT_FALSE(fs::exists(dir_.Path("folder")));
  EXPECT_FALSE(fs::exists(dir_.Path("relative.tmp")));
  EXPECT_TRUE(fs::exists(dir_.Path("kept.tmp")));
}
#endif

}  // namespace
}  // namespace inicrypt::testing
