// encrypt, decrypt and view in memory and in pieces: no plain copy on disk,
// pieces that split characters and line ends, the progress line.
#include "cli/streams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "app/convert.h"
#include "base/cp936.h"
#include "cli/console.h"
#include "cli_test_support.h"
#include "host/host.h"

namespace inicrypt::cli::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Plain text is put on disk only where the user asked: the commands that
// read stdin or write stdout, or convert UTF-8, make nothing in the folder
// for temporary files. Here it is a file, where nothing can be made (not
// even by root): a command that tried would fail.
TEST(CliStreamsTest, PlainTextNeverLandsInTheTemporaryFolder) {
  if (!kPosixFiles) GTEST_SKIP() << "the commands run through /bin/sh";
  TempFolder work;
  TempFolder temporary;
  temporary.Write("not-a-folder", "");
  work.Write("c.ini", Encipher(SampleConfiguration, "pw"));
  work.Write("plain.ini", SampleConfiguration);
  std::string utf8;
  ASSERT_TRUE(Cp936ToUtf8(SampleConfiguration, &utf8));
  work.Write("utf8.ini", utf8);
  const std::string program = INICRYPT_PROGRAM;
  const std::string c = "'" + work.Path("c.ini") + "'";
  const std::string env = "TMPDIR='" + temporary.Path("not-a-folder") + "' INICRYPT_PASSWORD=pw ";
  const std::string run = env + "'" + program + "' ";
  const std::vector<std::string> commands = {
      run + "decrypt " + c + " > '" + work.Path("out1.ini") + "'",
      run + "decrypt - < " + c + " > '" + work.Path("out2.ini") + "'",
      run + "decrypt --encoding utf-8 " + c + " > '" + work.Path("out3.ini") + "'",
      run + "encrypt - < '" + work.Path("plain.ini") + "' > '" + work.Path("out4.ini") + "'",
      run + "encrypt --encoding utf-8 '" + work.Path("utf8.ini") + "' -o '" +
          work.Path("out5.ini") + "'",
      run + "view - < " + c + " > /dev/null",
      run + "decrypt --raw - < " + c + " > '" + work.Path("out6.ini") + "'",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    int exit_code = -1;
    ASSERT_TRUE(GetHost().RunProgram("/bin/sh", TextList{"-c", command}, &exit_code).ok());
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(temporary.Names(), std::vector<std::string>{"not-a-folder"});
  }
  EXPECT_EQ(work.Read("out1.ini"), work.Read("out2.ini"));
  EXPECT_EQ(work.Read("out3.ini"), utf8);
  EXPECT_EQ(Decipher(work.Read("out4.ini"), "pw"), SampleConfiguration);
  EXPECT_EQ(work.Read("out5.ini"), work.Read("out4.ini"));
  EXPECT_EQ(work.Read("out6.ini"), SampleConfiguration);
}

// Texts of several pieces, with two-byte characters and CR LF wherever the
// pieces meet: raw encrypt and decrypt give the bytes back, view prints them
// whole (the terminal's encoding is code page 936 or UTF-8 here).
TEST(CliStreamsTest, LargeTextsGoThroughInPieces) {
  TempFolder folder;
  Cli cli;
  std::mt19937 random(7);
  std::string plain = "[s]\r\n";
  const std::string parts[] = {"k=v\r\n", "\xB0\xA1", "\xD5\x5C", "ab", "\r\n", "x"};
  while (plain.size() < (size_t{9} << 20)) plain += parts[random() % 6];
  folder.Write("plain.ini", plain);
  Result r = cli.Run({"encrypt", "--raw", folder.Path("plain.ini"), "-o", folder.Path("c.ini")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(folder.Read("c.ini"), Encipher(plain, "pw"));
  r = cli.Run({"decrypt", "--raw", folder.Path("c.ini"), "-o", folder.Path("back.ini")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(folder.Read("back.ini"), plain);
  r = cli.Run({"view", folder.Path("c.ini")});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string expected;
  ASSERT_TRUE(ToTerminal(plain, &expected));
  EXPECT_TRUE(r.out == expected) << "view differs";
  // The same through stdin.
  cli.stdin_bytes = folder.Read("c.ini");
  r = cli.Run({"decrypt", "--raw", "-"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out == plain) << "decrypt --raw - differs";
  EXPECT_THAT(r.err, IsEmpty());
}

// Texts larger than one piece are judged on their first piece before any
// byte goes out: UTF-8 that is not said to be UTF-8 (a character cut where
// the first piece ends is no proof against it), and a deciphered text that
// does not look like its password's (exit code 3). Nothing is written.
TEST(CliStreamsTest, LargeTextsAreCheckedBeforeAnythingIsWritten) {
  TempFolder folder;
  Cli cli;
  std::string utf8 = "[s]\r\n";
  // Lines of 7 bytes: the first piece ends inside a character.
  while (utf8.size() < (size_t{5} << 20)) utf8 += "k=\xE4\xB8\xAD\r\n";
  folder.Write("utf8.ini", utf8);
  std::string plain = "[s]\r\n";
  while (plain.size() < (size_t{5} << 20)) plain += "key=value\r\n";
  folder.Write("c.ini", Encipher(plain, "pw"));
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"encrypt", folder.Path("utf8.ini"), "-o", folder.Path("out.ini")}, 1},
      {{"decrypt", "--password-file", folder.Path("wrong"), folder.Path("c.ini"), "-o",
        folder.Path("out.ini")},
       3},
      {{"decrypt", "--password-file", folder.Path("wrong"), folder.Path("c.ini")}, 3},
      {{"view", "--password-file", folder.Path("wrong"), folder.Path("c.ini")}, 3},
  };
  folder.Write("wrong", "nope\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Result r = cli.Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_FALSE(folder.Exists("out.ini"));
  }
}

// On a terminal, a job shows how far it is and wipes the line at the end;
// not with -q, and never when stderr is no terminal.
TEST(CliStreamsTest, ProgressLineOnlyOnATerminalAndNotWithQuiet) {
  TempFolder folder;
  std::string plain = "[s]\r\n";
  for (int i = 0; i < 3000; ++i) plain += "k" + std::to_string(i) + "=v\r\n";
  folder.Write("plain.ini", plain);
  SetProgressDelay(std::chrono::milliseconds(0));
  const struct {
    bool terminal;
    bool quiet;
    bool shown;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "terminal " << c.terminal << " quiet " << c.quiet);
    Cli cli;
    cli.err_is_terminal = c.terminal;
    std::vector<std::string> args = {"encrypt", "--pairs", folder.Path("plain.ini"), "-o",
                                     folder.Path("c.ini")};
    if (c.quiet) args.push_back("-q");
    const Result r = cli.Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    if (c.shown) {
      EXPECT_THAT(r.err, HasSubstr("\rinicrypt: encrypt: "));
      EXPECT_THAT(r.err, HasSubstr(" of 3000 pairs"));
      EXPECT_EQ(r.err.back(), '\r');  // wiped: spaces, back to the start
    } else {
      EXPECT_THAT(r.err, IsEmpty());
    }
    EXPECT_EQ(Decipher(folder.Read("c.ini"), "pw"), plain);
  }
  SetProgressDelay(std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace inicrypt::cli::testing
