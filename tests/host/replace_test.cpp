// The safe replacement and the writers' lock, on the platform's host and on
// the in-memory one.
#include "host/replace.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#undef DeleteFile  // the host's own
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/faulty_host.h"
#include "host/memory_host.h"
#include "tests/support/lock_child.h"
#include "tests/support/support.h"

namespace inicrypt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempFolder;

// The temporary file is private from its first instant, on both hosts.
TEST(ReplaceTest, TemporaryIsPrivateFromTheStart) {
  MemoryHost memory;
  memory.SetUmask(0);
  TempFolder folder;
  struct Case {
    Host* host;
    Text target;
  } cases[] = {{&memory, "/home/user/t.ini"}, {&PlatformHost(), folder.Path("t.ini")}};
  for (const Case& c : cases) {
    ScopedHost in_use(*c.host);
    Replacement replacement(c.target);
    ASSERT_TRUE(replacement.Begin().ok());
    PathInfo info;
    ASSERT_TRUE(GetHost().InspectPath(replacement.path(), &info).ok());
    EXPECT_EQ(info.kind, PathKind::kFile);
#ifdef _WIN32
    // Windows has no mode: the platform's temporary is private through its
    // access list, which Wine does not keep.
    if (c.host != &memory) continue;
#endif
    EXPECT_EQ(info.mode, 0600u) << replacement.path();
    replacement.Discard();
    EXPECT_EQ(GetHost().GetPathKind(c.target), PathKind::kMissing);
  }
  EXPECT_TRUE(folder.Names().empty());
  EXPECT_THAT(memory.Names("/home/user"), ::testing::IsEmpty());
}

#ifdef _WIN32
// Windows: the old file's attributes are carried over, a read-only file is
// replaced only when allowed, and no temporary stays; a reader that has the
// file open (sharing every access) keeps its handle.
TEST(ReplaceTest, KeepsAttributesAndNamesNoTemporary) {
  TempFolder folder;
  folder.Write("real.ini", "old");
  const std::string real = folder.Path("real.ini");
  ASSERT_TRUE(SetFileAttributesA(real.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(ReplaceWholeFile(real, {"n", "ew"}).ok());
  EXPECT_EQ(folder.Read("real.ini"), "new");
  EXPECT_EQ(GetFileAttributesA(real.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});

  ASSERT_TRUE(SetFileAttributesA(real.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_THAT(ReplaceWholeFile(real, {"no"}).message(), HasSubstr("not writable"));
  ASSERT_TRUE(ReplaceWholeFile(real, {"yes"}, {.allow_unwritable = true}).ok());
  EXPECT_EQ(folder.Read("real.ini"), "yes");
  EXPECT_NE(GetFileAttributesA(real.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  ASSERT_TRUE(SetFileAttributesA(real.c_str(), FILE_ATTRIBUTE_NORMAL));

  ASSERT_TRUE(ReplaceWholeFile(folder.Path("new.ini"), {"x"}, {.new_file_mode = 0600}).ok());
  EXPECT_EQ(folder.Read("new.ini"), "x");
  EXPECT_THAT(folder.Names(), ElementsAre("new.ini", "real.ini"));
}

TEST(ReplaceTest, KeepsModeAndLinksAndNamesNoTemporary) {
  GTEST_SKIP() << "Windows files have no mode, and no links to follow without privileges";
}
#else
TEST(ReplaceTest, KeepsModeAndLinksAndNamesNoTemporary) {
  TempFolder folder;
  folder.Write("real.ini", "old");
  folder.SetMode("real.ini", 0640);
  std::filesystem::create_symlink("real.ini", folder.path() / "link.ini");
  ASSERT_TRUE(ReplaceWholeFile(folder.Path("link.ini"), {"n", "ew"}).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "link.ini"));
  EXPECT_EQ(folder.Read("real.ini"), "new");
  EXPECT_EQ(folder.Mode("real.ini"), 0640u);
  // A new file gets the caller's mode.
  ASSERT_TRUE(ReplaceWholeFile(folder.Path("new.ini"), {"x"}, {.new_file_mode = 0600}).ok());
  EXPECT_EQ(folder.Mode("new.ini"), 0600u);
  EXPECT_THAT(folder.Names(), ElementsAre("link.ini", "new.ini", "real.ini"));
}
#endif

#ifdef _WIN32
TEST(ReplaceTest, RefusesWhatTheUserMayNotWriteUnlessAllowed) {
  GTEST_SKIP() << "Windows: the read-only attribute, in KeepsAttributesAndNamesNoTemporary";
}

TEST(ReplaceTest, WritesDevicesAndFifosInPlace) {
  GTEST_SKIP() << "FIFOs and /dev/null are POSIX";
}
#else
// Root replaces another user's file: the new file is still theirs.
TEST(ReplaceTest, KeepsOwnerAndGroupWhereTheProcessMaySetThem) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  TempFolder folder;
  folder.Write("t.ini", "old");
  folder.SetMode("t.ini", 0640);
  ASSERT_EQ(chown(folder.Path("t.ini").c_str(), 4321, 4322), 0);
  ASSERT_TRUE(ReplaceWholeFile(folder.Path("t.ini"), {"new"}).ok());
  struct stat st {};
  ASSERT_EQ(stat(folder.Path("t.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(folder.Read("t.ini"), "new");
}

// The folder is forced to disk after the rename, so that a power cut cannot
// undo a completed replacement; and a target name of 250 bytes leaves room
// for the temporary's name.
TEST(ReplaceTest, SyncsTheFolderAndTakesLongNames) {
  TempFolder folder;
  const std::string name = std::string(246, 'n') + ".ini";
  folder.Write(name, "old");
  FaultyHost faulty;
  {
    ScopedHost in_use(faulty);
    ASSERT_TRUE(ReplaceWholeFile(folder.Path(name), {"new"}).ok());
  }
  EXPECT_EQ(folder.Read(name), "new");
  EXPECT_THAT(folder.Names(), ElementsAre(name));
  EXPECT_GE(faulty.Calls(HostCall::kSyncFolder), 1);
  EXPECT_GE(faulty.Calls(HostCall::kSync), 1);
}

// On the in-memory host (an ordinary user) always; on the platform's unless
// the tests run as root, who writes everything.
TEST(ReplaceTest, RefusesWhatTheUserMayNotWriteUnlessAllowed) {
  MemoryHost memory;
  TempFolder folder;
  std::vector<std::pair<Host*, Text>> cases = {{&memory, "/home/user/ro.ini"}};
  if (geteuid() != 0) cases.emplace_back(&PlatformHost(), folder.Path("ro.ini"));
  for (const auto& [host, path] : cases) {
    ScopedHost in_use(*host);
    ASSERT_TRUE(ReplaceWholeFile(path, {"old"}).ok());
    ASSERT_TRUE(GetHost().SetFileMode(path, 0444).ok());
    Status refused = ReplaceWholeFile(path, {"new"});
    EXPECT_THAT(refused.message(), HasSubstr("not writable"));
    EXPECT_EQ(host == &memory ? memory.ReadWholeFile(path).value_or("") : folder.Read("ro.ini"),
              "old");
    ASSERT_TRUE(ReplaceWholeFile(path, {"new"}, {.allow_unwritable = true}).ok());
    uint32_t mode = 0;
    ASSERT_TRUE(GetHost().GetFileMode(path, &mode).ok());
    EXPECT_EQ(mode & 0777, 0444u);
  }
  EXPECT_EQ(memory.ReadWholeFile("/home/user/ro.ini"), "new");
}

// Devices and FIFOs are written where they are, never replaced.
TEST(ReplaceTest, WritesDevicesAndFifosInPlace) {
  TempFolder folder;
  const std::string fifo = folder.Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(ReplaceWholeFile(fifo, {"through"}).ok());
  char buffer[16] = {};
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 7);
  close(reader);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  ASSERT_TRUE(ReplaceWholeFile("/dev/null", {"gone"}).ok());
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}
#endif

// The id of a process that has run and ended: a child of this one.
uint64_t EndedProcessId() {
#ifdef _WIN32
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  char line[MAX_PATH + 64] = {};
  if (GetModuleFileNameA(nullptr, line, MAX_PATH) == 0) return 0;
  std::string command = std::string("\"") + line + "\" --gtest_list_tests";
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    return 0;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
#else
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
  return child > 0 ? static_cast<uint64_t>(child) : 0;
#endif
}

TEST(ReplaceTest, RemovesTemporariesOfDeadProcessesOnly) {
  // The memory machine: every id but its own is dead.
  MemoryHost memory;
  ASSERT_TRUE(memory.WriteWholeFile("/home/user/.ic77.abcdef.tmp", "left").ok());
  ASSERT_TRUE(memory.WriteWholeFile("/home/user/.icx.tmp", "not ours").ok());
  {
    ScopedHost in_use(memory);
    ASSERT_TRUE(ReplaceWholeFile("/home/user/t.ini", {"new"}).ok());
  }
  EXPECT_THAT(memory.Names("/home/user"), ElementsAre(".icx.tmp", "t.ini"));

  // The platform: a process that has ended, and this one.
  TempFolder folder;
  const std::string dead = ".ic" + std::to_string(EndedProcessId()) + ".abcdef.tmp";
#ifdef _WIN32
  const std::string alive = ".ic" + std::to_string(GetCurrentProcessId()) + ".abcdef.tmp";
#else
  const std::string alive = ".ic" + std::to_string(getpid()) + ".abcdef.tmp";
#endif
  folder.Write(dead, "left");
  folder.Write(alive, "mine");
  ASSERT_TRUE(ReplaceWholeFile(folder.Path("t.ini"), {"new"}).ok());
  EXPECT_THAT(folder.Names(), ElementsAre(alive, "t.ini"));
}

#ifdef _WIN32
// A stale temporary another user owns (here the system's account) is left
// where it is.
TEST(ReplaceTest, AnotherUsersStaleTemporaryIsKept) {
  TempFolder folder;
  const std::string theirs = ".ic" + std::to_string(EndedProcessId()) + ".abcdef.tmp";
  folder.Write(theirs, "theirs");
  PSID system = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-18", &system));
  std::string path = folder.Path(theirs);
  const DWORD given = SetNamedSecurityInfoA(path.data(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION, system, nullptr, nullptr,
                                            nullptr);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const bool kept = given == ERROR_SUCCESS &&
                    GetNamedSecurityInfoA(path.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                          &owner, nullptr, nullptr, nullptr,
                                          &descriptor) == ERROR_SUCCESS &&
                    EqualSid(owner, system);
  LocalFree(descriptor);
  LocalFree(system);
  if (given != ERROR_SUCCESS) GTEST_SKIP() << "giving a file to another owner needs privileges";
  if (!kept) GTEST_SKIP() << "this system keeps no other owner of a file (Wine does not)";
  ASSERT_TRUE(ReplaceWholeFile(folder.Path("t.ini"), {"new"}).ok());
  EXPECT_THAT(folder.Names(), ElementsAre(theirs, "t.ini"));
}
#endif

// A file with a second name (a hard link): replacing one name would leave
// the other with the old content, silently. Refused, naming the count.
TEST(ReplaceTest, AFileWithSeveralNamesIsNotSplitUnlessAllowed) {
  TempFolder folder;
  folder.Write("a.ini", "old");
  std::filesystem::create_hard_link(folder.Path("a.ini"), folder.Path("b.ini"));
  const Status refused = ReplaceWholeFile(folder.Path("a.ini"), {"new"});
  EXPECT_EQ(refused.code(), EMLINK);
  EXPECT_THAT(refused.message(), HasSubstr(folder.Path("a.ini") + ": the file has 2 names"));
  EXPECT_EQ(folder.Read("a.ini"), "old");
  ASSERT_TRUE(ReplaceWholeFile(folder.Path("a.ini"), {"new"}, {.allow_split_links = true}).ok());
  EXPECT_EQ(folder.Read("a.ini"), "new");
  EXPECT_EQ(folder.Read("b.ini"), "old");
}

// Messages name the target as the caller gave it, never the temporary
// (on Linux "/proc/self/fd/N"), and tell a read-only file system from a
// permission.
TEST(ReplaceTest, MessagesNameTheTargetAndTheRealReason) {
  TempFolder folder;
  const std::string target = folder.Path("t.ini");
  {
    FaultyHost faulty;
    ScopedHost in_use(faulty);
    faulty.SetFullDisk(true);
    faulty.FailCall(HostCall::kWrite, 1);
    const Status full = ReplaceWholeFile(target, {"new"});
    EXPECT_EQ(full.message(), "write " + target + ": injected failure");
    faulty.FailCall(HostCall::kPutInPlace, 1);
    EXPECT_THAT(ReplaceWholeFile(target, {"new"}).message(),
                ::testing::StartsWith("rename " + target + ": injected failure"));
  }
  struct ReadOnlyFileSystem final : HostWrapper {
    using HostWrapper::HostWrapper;
    Status InspectPath(std::string_view path, PathInfo* info) override {
      Status status = HostWrapper::InspectPath(path, info);
      info->writable = false;
      info->unwritable_reason = EROFS;
      return status;
    }
  } read_only(PlatformHost());
  folder.Write("t.ini", "old");
  ScopedHost in_use(read_only);
  const Status refused = ReplaceWholeFile(target, {"new"});
  EXPECT_EQ(refused.message(), target + ": not writable (read-only file system)");
  EXPECT_EQ(refused.code(), EROFS);
}

#ifndef _WIN32
// What another user made in a shared sticky folder (as /tmp, with the
// kernel's own protections off, as in many containers): a link of theirs is
// not followed, a file of theirs is neither replaced nor written, and a
// temporary of theirs is not removed, whatever the caller allows. Needs a
// second owner, given by chown: root only (CI runs as root).
TEST(ReplaceTest, InASharedStickyFolderNothingOfAnotherUsersIsFollowedWrittenOrRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to another user (chown) needs root";
  constexpr uid_t kOther = 65534;
  const ReplaceRules anyway{.allow_unwritable = true, .allow_split_links = true};
  TempFolder folder;
  const std::string shared = folder.Path("tmp");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  folder.Write("secret", "secret");

  const std::string link = shared + "/out.enc";
  ASSERT_EQ(symlink(folder.Path("secret").c_str(), link.c_str()), 0);
  ASSERT_EQ(lchown(link.c_str(), kOther, kOther), 0);
  const Status followed = ReplaceWholeFile(link, {"new"}, anyway);
  EXPECT_THAT(followed.message(), HasSubstr("made by another user; not followed"));
  WriterLock lock;
  EXPECT_FALSE(lock.Acquire(link).ok());
  EXPECT_EQ(folder.Read("secret"), "secret");
  ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);  // a link of our own leads on
  ASSERT_TRUE(ReplaceWholeFile(link, {"new"}, anyway).ok());
  EXPECT_EQ(folder.Read("secret"), "new");

  const std::string theirs = shared + "/plain.ini";
  folder.Write("tmp/plain.ini", "theirs");
  ASSERT_EQ(chown(theirs.c_str(), kOther, kOther), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
  const Status written = ReplaceWholeFile(theirs, {"plain text"}, anyway);
  EXPECT_THAT(written.message(), HasSubstr("owned by another user, in a sticky folder"));
  EXPECT_EQ(folder.Read("tmp/plain.ini"), "theirs");

  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string stale = "tmp/.ic" + std::to_string(child) + ".abcdef.tmp";
  folder.Write(stale, "theirs");
  ASSERT_EQ(chown(folder.Path(stale).c_str(), kOther, kOther), 0);
  ASSERT_TRUE(ReplaceWholeFile(shared + "/new.ini", {"new"}).ok());
  EXPECT_TRUE(std::filesystem::exists(folder.Path(stale)));
}
#endif

class WriterLockTest : public ::testing::Test {
 protected:
  void SetUp() override { SetWriterLockWait(std::chrono::milliseconds(50)); }
  void TearDown() override { SetWriterLockWait(saved_); }
  std::chrono::milliseconds saved_ = WriterLockWait();
};

TEST_F(WriterLockTest, ASecondWriterGivesUpNamingTheFile) {
  MemoryHost memory;
  ScopedHost in_use(memory);
  for (const char* path : {"/home/user/t.ini", "/home/user/missing.ini"}) {
    if (std::string_view(path).ends_with("t.ini")) {
      ASSERT_TRUE(memory.WriteWholeFile(path, "x").ok());
    }
    ASSERT_TRUE(memory.HoldLockElsewhere(path).ok());
    WriterLock lock;
    Status status = lock.Acquire(path);
    EXPECT_THAT(status.message(), HasSubstr(std::string(path) + " is being written by another"));
    ASSERT_TRUE(memory.HoldLockElsewhere(path, false).ok());
    EXPECT_TRUE(lock.Acquire(path).ok());
    WriterLock again;  // inside one process the lock is shared
    EXPECT_TRUE(again.Acquire(path).ok());
  }
}

#ifdef _WIN32
// Between processes: a child holds the lock of a file and of a missing
// file's folder; this process waits, then gives up, and gets both once the
// child is gone (killed: no stale lock). The child is this program, told by
// the environment to hold the locks until its input ends.
TEST_F(WriterLockTest, AKilledHolderLeavesNoLock) {
  TempFolder folder;
  folder.Write("t.ini", "x");
  const std::string file = folder.Path("t.ini");
  const std::string missing = folder.Path("missing.ini");
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_ready = nullptr, write_ready = nullptr;
  ASSERT_TRUE(CreatePipe(&read_ready, &write_ready, &inherit, 0));
  SetHandleInformation(read_ready, HANDLE_FLAG_INHERIT, 0);
  ASSERT_TRUE(SetEnvironmentVariableA("INICRYPT_TEST_HOLD_LOCKS", (file + "|" + missing).c_str()));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_ready;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  char line[MAX_PATH + 64] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, line, MAX_PATH), 0u);
  std::string command =
      std::string("\"") + line + "\" --gtest_filter=WriterLockChild.HoldsLocksWhenAsked";
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &process));
  SetEnvironmentVariableA("INICRYPT_TEST_HOLD_LOCKS", nullptr);
  CloseHandle(write_ready);
  // The child's test framework writes its own lines first.
  char c = 0;
  DWORD got = 0;
  while (c != '\1' && c != '\2') ASSERT_TRUE(ReadFile(read_ready, &c, 1, &got, nullptr) && got == 1);
  ASSERT_EQ(c, '\1');
  for (const std::string& path : {file, missing}) {
    WriterLock lock;
    EXPECT_THAT(lock.Acquire(path).message(), HasSubstr(path + " is being written by another"));
  }
  // The file's lock keeps no reader out.
  EXPECT_EQ(folder.Read("t.ini"), "x");
  TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(read_ready);
  for (const std::string& path : {file, missing}) {
    WriterLock lock;
    EXPECT_TRUE(lock.Acquire(path).ok()) << path;
  }
}

// The child of AKilledHolderLeavesNoLock; in a run of its own it does nothing.
TEST(WriterLockChild, HoldsLocksWhenAsked) {
  const char* paths = std::getenv("INICRYPT_TEST_HOLD_LOCKS");
  if (paths == nullptr) return;
  const std::string both(paths);
  const size_t bar = both.find('|');
  WriterLock file, missing;
  const bool held = file.Acquire(both.substr(0, bar)).ok() && missing.Acquire(both.substr(bar + 1)).ok();
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), held ? "\1" : "\2", 1, &written, nullptr);
  Sleep(INFINITE);
}

// A second program holding the target open, sharing reading only (a server
// reading its config.ini, a virus scanner): this test program run again,
// told by the environment which file to hold and for how long.
class HeldOpenByChild {
 public:
  HeldOpenByChild(const std::string& path, DWORD ms) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE write_ready = nullptr;
    if (!CreatePipe(&read_ready_, &write_ready, &inherit, 0)) return;
    SetHandleInformation(read_ready_, HANDLE_FLAG_INHERIT, 0);
    SetEnvironmentVariableA("INICRYPT_TEST_HOLD_OPEN", (std::to_string(ms) + "|" + path).c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_ready;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    char line[MAX_PATH + 64] = {};
    GetModuleFileNameA(nullptr, line, MAX_PATH);
    std::string command =
        std::string("\"") + line + "\" --gtest_filter=ReplaceChild.HoldsTheFileOpenWhenAsked";
    const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process_);
    SetEnvironmentVariableA("INICRYPT_TEST_HOLD_OPEN", nullptr);
    CloseHandle(write_ready);
    // The child's test framework writes its own lines first.
    char c = 0;
    DWORD got = 0;
    while (started && c != '\1' && c != '\2' && ReadFile(read_ready_, &c, 1, &got, nullptr) &&
           got == 1) {
    }
    held_ = c == '\1';
  }
  ~HeldOpenByChild() {
    if (process_.hProcess != nullptr) {
      TerminateProcess(process_.hProcess, 9);
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    if (read_ready_ != nullptr) CloseHandle(read_ready_);
  }
  HeldOpenByChild(const HeldOpenByChild&) = delete;
  HeldOpenByChild& operator=(const HeldOpenByChild&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE read_ready_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool held_ = false;
};

// A rename over a file another program holds open is refused by Windows:
// the replacement waits a bounded time for it to let go, then fails saying
// the file is in use, the old file intact and no temporary left.
TEST(ReplaceTest, WaitsForAProgramThatHoldsTheTargetOpen) {
  TempFolder folder;
  folder.Write("config.ini", "old");
  const std::string path = folder.Path("config.ini");
  {
    HeldOpenByChild holder(path, 300);
    ASSERT_TRUE(holder.held());
    ASSERT_TRUE(ReplaceWholeFile(path, {"new"}).ok());
  }
  EXPECT_EQ(folder.Read("config.ini"), "new");
  {
    HeldOpenByChild holder(path, INFINITE);
    ASSERT_TRUE(holder.held());
    const Status refused = ReplaceWholeFile(path, {"newer"});
    EXPECT_THAT(refused.message(), HasSubstr("in use by another program"));
    EXPECT_THAT(refused.message(), HasSubstr("the old file is intact"));
    EXPECT_EQ(folder.Read("config.ini"), "new");
  }
  EXPECT_THAT(folder.Names(), ElementsAre("config.ini"));
}

// The child of WaitsForAProgramThatHoldsTheTargetOpen; in a run of its own
// it does nothing.
TEST(ReplaceChild, HoldsTheFileOpenWhenAsked) {
  const char* asked = std::getenv("INICRYPT_TEST_HOLD_OPEN");
  if (asked == nullptr) return;
  const std::string both(asked);
  const size_t bar = both.find('|');
  const DWORD ms = static_cast<DWORD>(std::stoul(both.substr(0, bar)));
  HANDLE file = CreateFileA(both.substr(bar + 1).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), file != INVALID_HANDLE_VALUE ? "\1" : "\2", 1,
            &written, nullptr);
  Sleep(ms);
  CloseHandle(file);
}
#else
// Between processes: a child holds the lock; this process waits, then gives
// up, and gets it once the child is gone (killed: no stale lock). The lock
// file the killed child left is used, and removed when let go.
TEST_F(WriterLockTest, AKilledHolderLeavesNoLock) {
  TempFolder folder;
  folder.Write("t.ini", "x");
  testing::LockHeldByChild writer(folder.Path("t.ini"));
  ASSERT_TRUE(writer.held());
  WriterLock lock;
  EXPECT_THAT(lock.Acquire(folder.Path("t.ini")).message(), HasSubstr(folder.Path("t.ini")));
  writer.Kill();
  EXPECT_TRUE(std::filesystem::exists(folder.Path(".t.ini.iclock")));
  EXPECT_TRUE(lock.Acquire(folder.Path("t.ini")).ok());
  lock.Release();
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.ini"});
}

// A process that may only read the file cannot keep the writers waiting:
// neither by the locks a reader may take on what it opened (an fcntl read
// lock, a flock), nor by taking the writers' lock itself (it may not make
// the lock file, so it takes none).
TEST_F(WriterLockTest, AReaderCannotKeepTheWritersWaiting) {
  TempFolder folder;
  folder.Write("t.ini", "x");
  const std::string file = folder.Path("t.ini");
  const bool root = geteuid() == 0;
  if (root) {
    std::filesystem::permissions(std::filesystem::path(file).parent_path(),
                                 std::filesystem::perms(0755));
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t reader = fork();
  if (reader == 0) {
    const int fd = open(file.c_str(), O_RDONLY);
    struct flock range {};
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    char held = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0 &&
                        fcntl(fd, F_SETLK, &range) == 0 ? 'y' : 'n';
    WriterLock lock;
    if (root && (setgid(65534) != 0 || setuid(65534) != 0 || !lock.Acquire(file).ok())) held = 'n';
    (void)!write(ready[1], &held, 1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  WriterLock lock;
  EXPECT_TRUE(lock.Acquire(file).ok());
  EXPECT_TRUE(ReplaceWholeFile(file, {"new"}).ok());
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

// In a sticky folder that anyone may write, a lock file another user
// planted, held by them, or a link planted in its place, keeps no writer
// waiting and leads nowhere; it is neither used nor removed. A second
// owner, given by chown and setuid: root only (CI runs as root).
TEST_F(WriterLockTest, ALockFilePlantedInAStickyFolderIsPassedBy) {
  if (geteuid() != 0) GTEST_SKIP() << "a second user (chown, setuid) needs root";
  constexpr uid_t kOther = 65534;
  TempFolder folder;
  const std::string shared = folder.Path("tmp");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  folder.Write("tmp/out.enc", "x");
  folder.Write("secret", "secret");
  ASSERT_EQ(symlink(folder.Path("secret").c_str(), (shared + "/.new.enc.iclock").c_str()), 0);
  ASSERT_EQ(lchown((shared + "/.new.enc.iclock").c_str(), kOther, kOther), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t planter = fork();
  if (planter == 0) {
    char held = 'n';
    if (setgid(kOther) == 0 && setuid(kOther) == 0) {
      const int fd = open((shared + "/.out.enc.iclock").c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &range) == 0 && flock(fd, LOCK_EX) == 0) held = 'y';
    }
    (void)!write(ready[1], &held, 1);
    pause();
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  for (const char* name : {"out.enc", "new.enc"}) {
    WriterLock lock;
    EXPECT_TRUE(lock.Acquire(shared + "/" + name).ok()) << name;
    EXPECT_TRUE(ReplaceWholeFile(shared + "/" + name, {"new"}).ok()) << name;
  }
  EXPECT_EQ(folder.Read("tmp/out.enc"), "new");
  EXPECT_EQ(folder.Read("secret"), "secret");
  EXPECT_TRUE(std::filesystem::exists(shared + "/.out.enc.iclock"));
  EXPECT_TRUE(std::filesystem::is_symlink(shared + "/.new.enc.iclock"));
  kill(planter, SIGKILL);
  waitpid(planter, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}
#endif

}  // namespace
}  // namespace inicrypt
