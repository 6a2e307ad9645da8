// What the in-memory host does beyond the file contract it shares with the
// platform's host: its starting machine, permissions, a full disk, files
// that outlive their names, and the process calls it answers itself.
#include "host/memory_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace inicrypt::testing {
namespace {

class MemoryHostTest : public ::testing::Test {
 protected:
  // Opens with every sharing mode and keeps the status in last_, so that after a nullptr result
  // the test can check the error code and message.
  std::unique_ptr<HostFile> Open(const std::string& path, FileAccess access,
                                 FileCreation creation = FileCreation::kOpenAlways) {
    std::unique_ptr<HostFile> file;
    // kOpenAlways is the default creation mode, so a missing path is created.
    last_ = host_.OpenFile(path, access, FileShare::kAll, creation, &file);
    return file;
  }

  // gtest builds a new fixture for each test, so each test starts from a fresh in-memory machine.
  MemoryHost host_;
  Status last_;
};

TEST_F(MemoryHostTest, StartsAsAUsersMachine) {
  Text text;
  ASSERT_TRUE(IsOk(host_.GetCurrentFolder(&text)));
  EXPECT_EQ(text, "/home/user");
  ASSERT_TRUE(IsOk(host_.GetProgramPath(&text)));
  // The program path it reports names a file that exists on the in-memory machine.
  EXPECT_EQ(host_.GetPathKind(text), PathKind::kFile);
  // Special folders already end in a separator.
  EXPECT_EQ(host_.GetSpecialFolder(FolderKind::kIniFiles), "/home/user/.config/");
  EXPECT_EQ(host_.GetSpecialFolder(FolderKind::kTemporary), "/tmp/");
  EXPECT_EQ(host_.GetEnvironment("HOME"), "/home/user");
  // A value set through the host comes back byte for byte, without conversion.
  host_.SetEnvironment("INICRYPT_PASSWORD", "\xD6\xB5");
  EXPECT_EQ(host_.GetEnvironment("INICRYPT_PASSWORD"), "\xD6\xB5");
  // A name containing '=' finds nothing.
  EXPECT_EQ(host_.GetEnvironment("INICRYPT_PASSWORD=x"), "");
  EXPECT_EQ(host_.GetPathKind("/tmp"), PathKind::kFolder);
}

TEST_F(MemoryHostTest, RelativePathsFollowTheCurrentFolder) {
  ASSERT_TRUE(IsOk(host_.CreateFolders("a/b")));
  // The backslash is taken as a separator, and "a\\b" is resolved against /home/user.
  ASSERT_TRUE(IsOk(host_.SetCurrentFolder("a\\b")));
  // ".." is taken against the current folder /home/user/a/b, giving /home/user/a/f.ini.
  ASSERT_TRUE(IsOk(host_.WriteWholeFile("../f.ini", "x")));
  EXPECT_EQ(host_.ReadWholeFile("/home/user/a/f.ini"), "x");
  // Using a file as the current folder fails with ENOTDIR.
  EXPECT_EQ(host_.SetCurrentFolder("../f.ini").code(), ENOTDIR);
  // The current folder removed under us is an error, as getcwd's is.
  ASSERT_TRUE(IsOk(host_.DeleteFolder("/home/user/a/b")));
  Text folder;
  EXPECT_EQ(host_.GetCurrentFolder(&folder).code(), ENOENT);
  // A 256-byte name is looked up as missing, but creating one fails with ENAMETOOLONG.
  EXPECT_EQ(host_.GetPathKind(std::string(256, 'n')), PathKind::kMissing);
  EXPECT_EQ(host_.WriteWholeFile("/tmp/" + std::string(256, 'n'), "").code(), ENAMETOOLONG);
}

TEST_F(MemoryHostTest, PermissionBitsAreObeyed) {
  ASSERT_TRUE(IsOk(host_.WriteWholeFile("/tmp/f", "old")));
  // With mode 0400 the owner may read and not write, so the write open fails and the read open
  // succeeds.
  ASSERT_TRUE(IsOk(host_.SetFileMode("/tmp/f", 0400)));
  EXPECT_EQ(Open("/tmp/f", FileAccess::kWrite), nullptr);
  EXPECT_EQ(last_.code(), EACCES);
  // The message takes the form "open <path>: <error text>".
  EXPECT_EQ(last_.message(), "open /tmp/f: Permission denied");
  EXPECT_NE(Open("/tmp/f", FileAccess::kRead), nullptr);
  ASSERT_TRUE(IsOk(host_.CreatePrivateFolder("/tmp/p")));
  ASSERT_TRUE(IsOk(host_.SetFileMode("/tmp/p", 0500)));
  // A folder with mode 0500 has no write bit, so no entry can be made in it; a rename into it
  // fails the same way.
  EXPECT_EQ(Open("/tmp/p/new", FileAccess::kWrite), nullptr);
  EXPECT_EQ(last_.code(), EACCES);
  EXPECT_EQ(host_.RenameFile("/tmp/f", "/tmp/p/f").code(), EACCES);
  ASSERT_TRUE(IsOk(host_.WriteWholeFile("/tmp/p/in", "")));
  // Mode 0600 drops the search bit, so a path through the folder cannot be resolved and the file
  // inside appears missing.
  ASSERT_TRUE(IsOk(host_.SetFileMode("/tmp/p", 0600)));
  EXPECT_EQ(host_.GetPathKind("/tmp/p/in"), PathKind::kMissing);  // no passing through
  // The refused write open left the old content untouched.
  EXPECT_EQ(host_.ReadWholeFile("/tmp/f"), "old");
}

TEST_F(MemoryHostTest, FullDiskWritesWhatFitsThenFails) {
  auto file = Open("/tmp/big", FileAccess::kReadWrite);
  ASSERT_NE(file, nullptr);
  // Capacity is set just 4 bytes above current use, so the 6-byte write stores "abcd" and then
  // fails with ENOSPC.
  host_.SetCapacity(host_.UsedBytes() + 4);
  Status status = file->Write("abcdef", 6);
  EXPECT_EQ(status.code(), ENOSPC);
  // The message takes the form "write <path>: <error text>".
  EXPECT_EQ(status.message(), "write /tmp/big: No space left on device");
  EXPECT_EQ(host_.ReadWholeFile("/tmp/big"), "abcd");
  // Space comes back when a file goes.
  ASSERT_TRUE(IsOk(file->Close()));
  ASSERT_TRUE(IsOk(host_.DeleteFile("/tmp/big")));
  // The deleted file's 4 bytes are free again, and "wxyz" fills them exactly.
  EXPECT_TRUE(IsOk(host_.WriteWholeFile("/tmp/small", "wxyz")));
}

TEST_F(MemoryHostTest, OpenFileKeepsItsBytesWhenItsNameGoes) {
  ASSERT_TRUE(IsOk(host_.WriteWholeFile("/tmp/old", "old")));
  ASSERT_TRUE(IsOk(host_.WriteWholeFile("/tmp/new", "new")));
  auto held = Open("/tmp/old", FileAccess::kRead, FileCreation::kOpenExisting);
  ASSERT_NE(held, nullptr);
  // The rename moves the name "/tmp/old" to the other file, but the held handle still reads the
  // bytes it opened.
  ASSERT_TRUE(IsOk(host_.RenameFile("/tmp/new", "/tmp/old")));
  char bytes[8] = {};
  size_t got = 0;
  ASSERT_TRUE(IsOk(held->Read(bytes, sizeof bytes, &got)));
  EXPECT_EQ(std::string(bytes, got), "old");
  EXPECT_EQ(host_.ReadWholeFile("/tmp/old"), "new");
  // Only one name is left in /tmp: the rename used up "new", and the file still held has no name.
  EXPECT_EQ(host_.Names("/tmp"), std::vector<std::string>{"old"});
}

TEST_F(MemoryHostTest, RunningAProgramFailsClearlyUnlessAnswered) {
  int code = 0;
  // Without a runner, RunProgram fails with ENOSYS and sets the exit code to -1.
  Status status = host_.RunProgram("vi", TextList{"/tmp/f"}, &code);
  EXPECT_EQ(status.code(), ENOSYS);
  EXPECT_EQ(status.message(), "run vi: this host runs no programs");
  EXPECT_EQ(code, -1);
  // The runner stands in for the program: it gets the name, the arguments and the exit code slot,
  // and here it edits the file the way an editor would.
  host_.SetProgramRunner([this](std::string_view, const TextList& arguments, int* exit_code) {
    *exit_code = 0;
    return host_.WriteWholeFile(arguments.At(1), "edited");
  });
  // Once a runner is set, RunProgram calls it and returns its status.
  ASSERT_TRUE(IsOk(host_.RunProgram("vi", TextList{"/tmp/f"}, &code)));
  EXPECT_EQ(host_.ReadWholeFile("/tmp/f"), "edited");

}

TEST_F(MemoryHostTest, ItsTerminalAnswersOnlyQueuedSecretLines) {
  MemoryTerminal terminal(host_);
  std::string line = "stale";
  // With nothing queued, ReadSecretLine fails with ENOTTY, as with no terminal, and clears the
  // line.
  EXPECT_EQ(terminal.ReadSecretLine("Password: ", &line).code(), ENOTTY);
  EXPECT_EQ(line, "");
  // A queued line is handed out by the next ReadSecretLine.
  terminal.AddSecretLine("secret");
  ASSERT_TRUE(IsOk(terminal.ReadSecretLine("Password: ", &line)));
  EXPECT_EQ(line, "secret");
}

TEST_F(MemoryHostTest, InterruptRemovesRegisteredFilesThenFolders) {
  ASSERT_TRUE(IsOk(host_.CreateFolders("/tmp/d")));
  ASSERT_TRUE(IsOk(host_.WriteWholeFile("/tmp/d/inner", "")));
  ASSERT_TRUE(IsOk(host_.WriteWholeFile("/home/user/relative", "")));
  ASSERT_TRUE(IsOk(host_.WriteWholeFile("/tmp/kept", "")));
  MemoryTerminal terminal(host_);
  terminal.RemoveOnInterrupt("/tmp/d");
  terminal.RemoveOnInterrupt("/tmp/d/inner");
  // A relative path is resolved against the current folder, /home/user, at registration, so the
  // list below holds "/home/user/relative".
  terminal.RemoveOnInterrupt("relative");
  terminal.RemoveOnInterrupt("/tmp/kept");
  terminal.ForgetOnInterrupt("/tmp/kept");
  // Paths are listed absolute, in the order registered, without the forgotten one.
  EXPECT_EQ(terminal.InterruptPaths(),
            (std::vector<Text>{"/tmp/d", "/tmp/d/inner", "/home/user/relative"}));
  // All files go before any folder, so /tmp/d is already empty when it is removed, even though it
  // was registered before the file inside it.
  terminal.Interrupt();
  EXPECT_EQ(host_.Names("/tmp"), std::vector<std::string>{"kept"});
  EXPECT_EQ(host_.GetPathKind("/home/user/relative"), PathKind::kMissing);
  // The registrations are cleared once they have been acted on.
  EXPECT_TRUE(terminal.InterruptPaths().empty());
}

}  // namespace
}  // namespace inicrypt::testing
