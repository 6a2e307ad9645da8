// Where the writing verbs put their result: devices, FIFOs and links, and
// writers in several processes at once.
#ifdef _WIN32
#include <gtest/gtest.h>

TEST(CliTargetsTest, NeedsPosix) { GTEST_SKIP() << "devices, FIFOs, symbolic links and fork() are POSIX; the writers' lock between processes is tested under Windows in host_tests (WriterLockTest)"; }
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/convert.h"
#include "cli_test_support.h"
#include "host/host.h"
#include "host/replace.h"
#include "tests/support/lock_child.h"

namespace inicrypt::cli::testing {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

TEST(CliTargetsTest, OutputToDevicesFifosAndLinks) {
  TempFolder folder;
  Cli cli;
  // /dev/null takes the bytes and stays a device.
  Result r = cli.Run({"sample", "-o", "/dev/null"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // A FIFO is written, not replaced.
  const std::string fifo = folder.Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  r = cli.Run({"sample", "-o", fifo});
  EXPECT_EQ(r.code, 0) << r.err;
  std::string got(1024, '\0');
  got.resize(static_cast<size_t>(read(reader, got.data(), got.size())));
  close(reader);
  EXPECT_EQ(got, SampleConfiguration);
  EXPECT_TRUE(fs::is_fifo(fifo));
  // A link is followed; the file it leads to is replaced and keeps its mode.
  folder.Write("real.ini", "old");
  folder.SetMode("real.ini", 0640);
  fs::create_symlink("real.ini", folder.path() / "link.ini");
  r = cli.Run({"sample", "-o", folder.Path("link.ini")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(folder.path() / "link.ini"));
  EXPECT_EQ(folder.Read("real.ini"), SampleConfiguration);
  EXPECT_EQ(folder.Mode("real.ini"), 0640u);
  // set through the link as well.
  folder.Write("real.ini", Encipher(SampleConfiguration, "pw"));
  r = cli.Run({"set", folder.Path("link.ini"), "s", "k", "v"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(folder.path() / "link.ini"));
  EXPECT_THAT(Decipher(folder.Read("real.ini"), "pw"), HasSubstr("[s]\r\nk=v\r\n"));
  EXPECT_EQ(folder.Mode("real.ini"), 0640u);
  // A new file is the user's alone; nothing else is left in the folder.
  r = cli.Run({"sample", "-o", folder.Path("new.ini")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(folder.Mode("new.ini"), 0600u);
  EXPECT_EQ(folder.Names().size(), 4u);
}

// Two processes set keys of their own in one file at once: none is lost.
// encrypt run twice over one file would write the plain text back: the
// second run is refused (exit code 3), and so is an input that does not look
// like text; --force only warns.
TEST(CliTargetsTest, EncryptRefusesWhatIsEncipheredAlready) {
  TempFolder folder;
  Cli cli;
  cli.environment["INICRYPT_PASSWORD"] = "pw";
  const std::string c = folder.Path("c.ini");
  folder.Write("c.ini", SampleConfiguration);
  Result r = cli.Run({"encrypt", c, "-o", c});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string once = Encipher(SampleConfiguration, "pw");
  EXPECT_EQ(folder.Read("c.ini"), once);
  r = cli.Run({"encrypt", c, "-o", c});
  EXPECT_EQ(r.code, 3);
  EXPECT_THAT(r.err, HasSubstr(c + " shows no section header, but deciphered under this "
                                   "password it does: enciphered already"));
  EXPECT_EQ(folder.Read("c.ini"), once);
  folder.Write("other.ini", Encipher(SampleConfiguration, "other"));
  r = cli.Run({"encrypt", folder.Path("other.ini"), "-o", folder.Path("out.ini")});
  EXPECT_EQ(r.code, 3);
  EXPECT_THAT(r.err, HasSubstr("does not look like plain INI text"));
  EXPECT_FALSE(fs::exists(folder.Path("out.ini")));
  r = cli.Run({"encrypt", "--force", c, "-o", c});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("warning"));
  EXPECT_EQ(folder.Read("c.ini"), SampleConfiguration);
}

// A file with a second name (a hard link) is not split: set and rekey
// refuse, naming the count; --force replaces this name only.
TEST(CliTargetsTest, AFileWithTwoNamesIsNotSplitUnlessForced) {
  TempFolder folder;
  Cli cli;
  cli.environment = {{"INICRYPT_PASSWORD", "pw"}, {"INICRYPT_NEW_PASSWORD", "new"}};
  const std::string old = Encipher(SampleConfiguration, "pw");
  folder.Write("c.ini", old);
  fs::create_hard_link(folder.Path("c.ini"), folder.Path("d.ini"));
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"set", folder.Path("c.ini"), "s", "k", "v"},
        std::vector<std::string>{"rekey", folder.Path("c.ini")}}) {
    const Result r = cli.Run(command);
    EXPECT_EQ(r.code, 1) << command[0];
    EXPECT_THAT(r.err, HasSubstr(folder.Path("c.ini") + ": the file has 2 names"));
    EXPECT_THAT(r.err, HasSubstr("(--force replaces this name only)"));
    EXPECT_EQ(folder.Read("c.ini"), old);
  }
  const Result r = cli.Run({"set", "--force", folder.Path("c.ini"), "s", "k", "v"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(Decipher(folder.Read("c.ini"), "pw"), HasSubstr("[s]\r\nk=v\r\n"));
  EXPECT_EQ(folder.Read("d.ini"), old);
}

TEST(CliTargetsTest, WritersInTwoProcessesLoseNothing) {
  TempFolder folder;
  folder.Write("c.ini", Encipher("[s]\r\n", "pw"));
  const std::string program = INICRYPT_PROGRAM;
  const std::string script =
      "for i in 1 2 3 4 5 6 7 8 9 10; do"
      " INICRYPT_PASSWORD=pw '" + program + "' set '" + folder.Path("c.ini") + "' s a$i $i &"
      " INICRYPT_PASSWORD=pw '" + program + "' set '" + folder.Path("c.ini") + "' s b$i $i;"
      " wait; done";
  int exit_code = -1;
  ASSERT_TRUE(GetHost().RunProgram("/bin/sh", TextList{"-c", script}, &exit_code).ok());
  EXPECT_EQ(exit_code, 0);
  const std::string plain = Decipher(folder.Read("c.ini"), "pw");
  for (int i = 1; i <= 10; ++i) {
    for (const char* key : {"a", "b"}) {
      const std::string line = key + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
      EXPECT_THAT(plain, HasSubstr(line));
    }
  }
  EXPECT_EQ(folder.Names().size(), 1u);
}

// Another process holds the file: every writing command waits a while, then
// says so and leaves the file as it was.
TEST(CliTargetsTest, AHeldFileMakesEveryWriterGiveUpNamingIt) {
  TempFolder folder;
  const std::string old_bytes = Encipher(SampleConfiguration, "pw");
  folder.Write("c.ini", old_bytes);
  folder.Write("plain.ini", SampleConfiguration);
  folder.Write("enc.ini", old_bytes);
  const inicrypt::testing::LockHeldByChild writer(folder.Path("c.ini"));
  ASSERT_TRUE(writer.held());
  const auto saved = WriterLockWait();
  SetWriterLockWait(std::chrono::milliseconds(100));
  TempFolder scratch;
  inicrypt::testing::ScopedEnv tmpdir("TMPDIR", scratch.Folder());
  Cli cli;
  cli.environment["INICRYPT_NEW_PASSWORD"] = "new";
  cli.environment["VISUAL"] = "sed -i s/=1.0/=2.0/";
  const std::string target = folder.Path("c.ini");
  const std::vector<std::vector<std::string>> commands = {
      {"set", target, "s", "k", "v"},
      {"encrypt", folder.Path("plain.ini"), "-o", target},
      {"decrypt", folder.Path("enc.ini"), "-o", target},
      {"rekey", target},
      {"edit", target},
      {"sample", "-o", target},
  };
  for (const auto& command : commands) {
    const Result r = cli.Run(command);
    EXPECT_EQ(r.code, 1) << command[0];
    EXPECT_THAT(r.err, HasSubstr(target + " is being written by another process")) << command[0];
    EXPECT_EQ(folder.Read("c.ini"), old_bytes) << command[0];
  }
  SetWriterLockWait(saved);
}

}  // namespace
}  // namespace inicrypt::cli::testing
#endif  // _WIN32
