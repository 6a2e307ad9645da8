// encrypt, decrypt, view and sample: the bytes they write and print.
#include "app/convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "app/jobs.h"
#include "app/run_directory.h"
#include "cli/file_bytes.h"
#include "cli_test_support.h"
#include "host/host.h"

namespace inicrypt::cli::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The window as far as the encrypt job needs it.
class StandInWindow final : public JobWindow {
 public:
  // What the job reads as the chosen path and password, and each message it shows, in order.
  Text path;
  Text password;
  std::vector<Text> messages;

  ControlText PathText(Text* text) override {
    *text = path;
    return ControlText::kOk;
  }
  ControlText PasswordText(Text* text) override {
    *text = password;
    return ControlText::kOk;
  }
  void SetPathText(std::string_view text) override { path = Text(text); }
  void Tell(std::string_view message) override { messages.emplace_back(message); }
  // Declining every question and cancelling every file choice keeps the job on the plain encrypt
  // path, with no sample offered and no other file chosen.
  bool AskYesNo(std::string_view) override { return false; }
  FileChoice ChooseFile(std::string_view, std::string_view, Text*) override {
    return FileChoice::kCancelled;
  }
  bool IsClosed() const override { return false; }
};

class CliConvertTest : public ::testing::Test {
 protected:
  // Full path of a file in this test's temporary folder.
  std::string P(std::string_view name) const { return folder_.Path(name); }

  TempFolder folder_;
  Cli cli_;
};

TEST_F(CliConvertTest, EncryptWritesTheBytesOfTheWindowsJob) {
  // Lines before the first header, a line without "=", a header the reader
  // lists but does not find, a comment only the profile service knows,
  // quotes it strips, a duplicate key and a repeated section.
  const std::string source =
      "top=0\r\n[a]\r\nk1=v1\r\n k2 = \" quoted \" \r\nk3\r\n[ b ]\r\nx=1\r\n"
      "[c]\r\n;note=2\r\ndup=1\r\ndup=2\r\n\r\n[a]\r\nlate=1\r\n";
  folder_.Write("source.ini", source);

  // The current folder is saved and restored around the job, so the CLI run and later tests see it
  // as before.
  Text current;
  ASSERT_TRUE(GetHost().GetCurrentFolder(&current).ok());
  ASSERT_TRUE(SetRunDirectory(folder_.Folder()));
  StandInWindow window;
  window.path = P("source.ini");
  window.password = "pw";
  // The job writes config.ini into the run directory. The CLI's out.ini must match it byte for
  // byte.
  EncryptJob(window);
  ASSERT_TRUE(GetHost().SetCurrentFolder(current).ok());
  ASSERT_EQ(window.messages, std::vector<Text>{Text(msg::kEncrypted)});

  const Result r = cli_.Run({"encrypt", "--pairs", P("source.ini"), "-o", P("out.ini")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(folder_.Read("out.ini"), folder_.Read("config.ini"));
  // Worked through the source: top=0 before any header is dropped, and k3 with no "=" is dropped.
  // The name is trimmed and the quotes stripped, so k2 keeps " quoted ". [ b ] and its x=1 vanish,
  // ;note=2 loses its value, only the first dup stays, and the repeated [a]'s late=1 is gone.
  EXPECT_EQ(Decipher(folder_.Read("out.ini"), "pw"),
            "[a]\r\nk1=v1\r\nk2= quoted \r\n[c]\r\n;note=\r\ndup=1\r\n");
}

TEST_F(CliConvertTest, SampleEncryptDecryptRoundTrip) {
  ASSERT_EQ(cli_.Run({"sample", "-o", P("s.ini")}).code, 0);
  EXPECT_EQ(folder_.Read("s.ini"), SampleConfiguration);
  if (kPosixFiles) {
    // A new output file is created readable by its owner only.
    EXPECT_EQ(folder_.Mode("s.ini"), 0600u);
  }

  folder_.Write("c.ini", "old");
  folder_.SetMode("c.ini", 0640);
  ASSERT_EQ(cli_.Run({"encrypt", P("s.ini"), "-o", P("c.ini")}).code, 0);
  // The sample is already in the layout the job writes.
  EXPECT_EQ(folder_.Read("c.ini"), Encipher(SampleConfiguration, "pw"));
  if (kPosixFiles) {
    // Overwriting an existing output keeps that file's own mode, 0640 here, instead of resetting
    // it to 0600.
    EXPECT_EQ(folder_.Mode("c.ini"), 0640u);
  }

  const Result plain = cli_.Run({"decrypt", P("c.ini")});
  EXPECT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(plain.out, SampleConfiguration);
  // Decrypt with no -o prints to stdout and leaves no extra file in the folder.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"c.ini", "s.ini"}));
}

TEST_F(CliConvertTest, RawKeepsTheBytesAsTheyStand) {
  const std::string plain = "; kept\n\n[s]\nk = v\n";
  folder_.Write("p.ini", plain);
  // With --raw, comments, blank lines and spacing survive, so the cipher text is exactly that of
  // the file as written.
  ASSERT_EQ(cli_.Run({"encrypt", "--raw", P("p.ini"), "-o", P("c.ini")}).code, 0);
  EXPECT_EQ(folder_.Read("c.ini"), Encipher(plain, "pw"));
  EXPECT_EQ(cli_.Run({"decrypt", "--raw", P("c.ini")}).out, plain);
  EXPECT_EQ(cli_.Run({"view", P("c.ini")}).out, plain);
}

TEST_F(CliConvertTest, DashIsStdinAndStdout) {
  cli_.stdin_bytes = std::string(SampleConfiguration);
  const Result enciphered = cli_.Run({"encrypt", "-", "-o", "-"});
  EXPECT_EQ(enciphered.out, Encipher(SampleConfiguration, "pw"));

  cli_.stdin_bytes = enciphered.out;
  EXPECT_EQ(cli_.Run({"decrypt", "-"}).out, SampleConfiguration);
  // decrypt prints code page 936 bytes, while view converts to UTF-8 for the terminal.
  EXPECT_EQ(cli_.Run({"view", "-"}).out, Utf8(SampleConfiguration));
  const std::string keys = std::string("\xB3\xCC\xD0\xF2\xB1\xE0\xD0\xB4\n") +  // 程序编写
                           std::string(kVersionKey) + "\n" +
                           "\xC5\xE4\xD6\xC3\xBD\xDA\n";  // 配置节
  // The section name is typed in UTF-8, and list prints its keys one per line, also in UTF-8.
  EXPECT_EQ(cli_.Run({"list", "-", Utf8(kMyConfig)}).out, Utf8(keys));
}

TEST_F(CliConvertTest, Utf8PlainFiles) {
  folder_.Write("u.ini", Utf8(SampleConfiguration));
  ASSERT_EQ(cli_.Run({"encrypt", "--encoding", "utf-8", P("u.ini"), "-o", P("c.ini")}).code, 0);
  EXPECT_EQ(folder_.Read("c.ini"), Encipher(SampleConfiguration, "pw"));
  // Both "utf-8" and "UTF8", as a separate or "=" argument, select the encoding.
  EXPECT_EQ(cli_.Run({"decrypt", "--encoding=UTF8", P("c.ini")}).out, Utf8(SampleConfiguration));
  EXPECT_EQ(cli_.Run({"sample", "--encoding", "utf-8"}).out, Utf8(SampleConfiguration));

  // 0xFF and 0xFE never occur in UTF-8, so the read is refused and no output file is created.
  folder_.Write("bad.ini", "[s]\nk=\xFF\xFE\n");
  const Result bad = cli_.Run({"encrypt", "--encoding", "utf-8", P("bad.ini"), "-o", P("x.ini")});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "inicrypt: encrypt: " + P("bad.ini") +
                         " is not UTF-8 text, or holds a character with no code page 936 form\n");
  EXPECT_FALSE(folder_.Exists("x.ini"));
}

TEST_F(CliConvertTest, NothingToEncryptWritesNothing) {
  folder_.Write("p.ini", "no pairs here\r\n");
  folder_.Write("c.ini", "old");
  const Result r = cli_.Run({"encrypt", "--pairs", P("p.ini"), "-o", P("c.ini")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "inicrypt: encrypt: " + P("p.ini") + " holds no pair to encrypt; nothing written\n");
  // A refused encrypt leaves an existing output exactly as it was.
  EXPECT_EQ(folder_.Read("c.ini"), "old");
}

TEST_F(CliConvertTest, NothingToDecryptKeepsTheOldOutput) {
  // Two texts with no usable pair: a lone header, and one whose lines lack "=" or have an empty
  // key.
  const std::string cases[] = {"[s]\r\n", "[s]\r\nno pair\r\n[t]\r\n=v\r\n"};
  for (const std::string& plain : cases) {
    folder_.Write("c.ini", Encipher(plain, "pw"));
    folder_.Write("out.ini", "old");
    const Result r = cli_.Run({"decrypt", "--pairs", P("c.ini"), "-o", P("out.ini")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "inicrypt: decrypt: " + P("c.ini") +
                         " holds no pair to decrypt; nothing written\n");
    EXPECT_EQ(folder_.Read("out.ini"), "old");
  }
}

// stdin is read in pieces up to the limit: a stream that never ends is
// refused, never read whole.
TEST(CliStreamTest, StdinStopsAtTheLimit) {
  std::string bytes;
  std::istringstream longer(std::string(200000, 'x'));
  // 200000 bytes against a limit of 100000 fails and leaves bytes empty. Exactly 100000 passes, so
  // the limit itself is allowed.
  const Status status = ReadStream(longer, "stdin", &bytes, 100000);
  EXPECT_EQ(status.message(), "stdin: too large (2 GiB or more)");
  EXPECT_TRUE(bytes.empty());
  std::istringstream exact(std::string(100000, 'x'));
  EXPECT_TRUE(ReadStream(exact, "stdin", &bytes, 100000).ok());
  EXPECT_EQ(bytes.size(), 100000u);
}

// Every verb that reads under the password says the same of a text with no
// section header, and exits with its own code; nothing is written.
TEST_F(CliConvertTest, AWrongPasswordHasItsOwnExitCode) {
  folder_.Write("c.ini", Encipher(SampleConfiguration, "pw"));
  const std::string before = folder_.Read("c.ini");
  cli_.environment["INICRYPT_PASSWORD"] = "wrong";
  // A new password is set as well, so rekey also has both of its passwords when it reaches the
  // read.
  cli_.environment["INICRYPT_NEW_PASSWORD"] = "new";
  const std::string why =
      ": " + P("c.ini") + " holds no section header under this password; the password may be wrong";
  const std::vector<std::vector<std::string>> cases = {
      {"list", P("c.ini")},
      {"get", P("c.ini"), "s", "k"},
      {"dump", P("c.ini")},
      {"decrypt", P("c.ini"), "-o", P("out.ini")},
      {"decrypt", "--pairs", P("c.ini"), "-o", P("out.ini")},
      {"view", P("c.ini")},
      {"set", P("c.ini"), "s", "k", "v"},
      {"rekey", P("c.ini")},
      {"edit", P("c.ini")},
  };
  for (const auto& args : cases) {
    const Result r = cli_.Run(args);
    // A wrong password exits with 3, apart from the 1 of other failures.
    EXPECT_EQ(r.code, 3) << args[0] << ": " << r.err;
    EXPECT_THAT(r.err, StartsWith("inicrypt: " + args[0] + why)) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
  EXPECT_FALSE(folder_.Exists("out.ini"));
  // Byte-for-byte unchanged, so set, rekey and edit wrote nothing back.
  EXPECT_EQ(folder_.Read("c.ini"), before);

  // A header, then noise: not text under this password. --force writes it,
  // with the warning.
  std::string noise = "[s]\n";
  // 37 is odd, so the first 256 values of (i * 37) & 0xFF take every byte value once: for i = 7,
  // 259 & 255 gives 3. This fills the text with control bytes that no plain text holds.
  for (int i = 0; i < 512; ++i) noise += static_cast<char>((i * 37) & 0xFF);
  folder_.Write("n.ini", Encipher(noise, "wrong"));
  const Result refused = cli_.Run({"decrypt", P("n.ini"), "-o", P("out.ini")});
  EXPECT_EQ(refused.code, 3);
  EXPECT_EQ(refused.err, "inicrypt: decrypt: " + P("n.ini") +
                             " does not look like text under this password; the password may "
                             "be wrong\n");
  EXPECT_FALSE(folder_.Exists("out.ini"));
  // --force writes the deciphered bytes as they stand, exits with 0 and prints a warning.
  const Result forced = cli_.Run({"decrypt", "--force", P("n.ini"), "-o", P("out.ini")});
  EXPECT_EQ(forced.code, 0);
  EXPECT_THAT(forced.err, StartsWith("inicrypt: decrypt: warning: "));
  EXPECT_EQ(folder_.Read("out.ini"), noise);

  // An empty file holds no text to judge.
  folder_.Write("e.ini", "");
  // An empty file has nothing to judge, so list and decrypt both succeed.
  EXPECT_EQ(cli_.Run({"list", P("e.ini")}).code, 0);
  EXPECT_EQ(cli_.Run({"decrypt", P("e.ini")}).code, 0);
}

}  // namespace
}  // namespace inicrypt::cli::testing
