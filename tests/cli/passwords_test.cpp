// Where passwords come from, and rekey.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/convert.h"
#include "cli_test_support.h"
#include "host/host.h"

namespace inicrypt::cli::testing {
namespace {

using Prompts = std::vector<std::string>;

// Fixture for password sources: each test gets its own temporary folder with the sample
// configuration as s.ini, and a Cli whose environment, typed secrets and descriptors the test
// fills before each Run.
class CliPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // s.ini is the input that Encrypt always reads; its expected output is Encipher of the sample
    // under the password a case names.
    folder_.Write("s.ini", SampleConfiguration);
    // Cleared so that no password arrives through the environment unless a case puts it there; the
    // refusal and fallback tests rely on there being none.
    cli_.environment.clear();
  }
  std::string P(std::string_view name) const { return folder_.Path(name); }
  // Encrypts the sample with extra arguments; the password it was enciphered
  // under must be expected.
  Result Encrypt(std::vector<std::string> extra) {
    // The output goes to c.ini so that tests can compare it byte for byte. Extra arguments follow
    // the fixed ones, so flags come after the input and -o.
    std::vector<std::string> args{"encrypt", P("s.ini"), "-o", P("c.ini")};
    args.insert(args.end(), extra.begin(), extra.end());
    return cli_.Run(args);
  }

  TempFolder folder_;
  Cli cli_;
};

// Each case shows which source wins: an explicit flag (file, prompt, descriptor,
// --default-password) beats INICRYPT_PASSWORD, which is used only when no flag is given.
TEST_F(CliPasswordTest, SourcesInTheirOrder) {
  // The first line ends in CR LF and the expected password is "secret", so the CR goes with the
  // line end and the second line is never read.
  folder_.Write("pw.txt", "secret\r\nsecond line\n");
  // The prompt is fed the UTF-8 form of these bytes, but the file must be enciphered under the
  // bytes themselves, so typed text is converted to code page 936 before use.
  const std::string cp936_password = "\xC3\xDC\xC2\xEB";  // 密码
  // One row per source: the environment, the lines the prompt returns, the extra arguments, the
  // password the output must be enciphered under, and the prompts shown, in order.
  const struct {
    std::map<std::string, std::string> environment;
    std::deque<std::string> secrets;
    std::vector<std::string> extra;
    std::string password;
    Prompts prompts;
  } cases[] = {
      {{}, {}, {"--password-file", P("pw.txt")}, "secret", {}},
      {{{"INICRYPT_PASSWORD", "env"}}, {}, {"--password-file=" + P("pw.txt")}, "secret", {}},
      {{{"INICRYPT_PASSWORD", "env"}}, {}, {}, "env", {}},
      {{{"INICRYPT_PASSWORD", "env"}},
       {"typed", "typed"},
       {"--ask-password"},
       "typed",
       {"Password: ", "Again: "}},
      {{},
       {Utf8(cp936_password), Utf8(cp936_password)},
       {"--ask-password"},
       cp936_password,
       {"Password: ", "Again: "}},
      {{{"INICRYPT_PASSWORD", "env"}}, {}, {"--password-fd", "5"}, "from-fd", {}},
      {{{"INICRYPT_PASSWORD", "env"}}, {}, {"--default-password"}, "73580647", {}},
  };
  // Descriptor 5 holds two lines and the case expects "from-fd", so only the first line is taken,
  // as with a password file.
  cli_.descriptors[5] = "from-fd\nnot this\n";
  // One Cli runs every case. Environment and secrets are reset each turn, and each encrypt
  // overwrites c.ini.
  for (const auto& c : cases) {
    cli_.environment = c.environment;
    cli_.secrets = c.secrets;
    const Result r = Encrypt(c.extra);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.prompts, c.prompts);
    EXPECT_EQ(folder_.Read("c.ini"), Encipher(SampleConfiguration, c.password)) << c.password;
  }
}

// What is written needs a password source, or --default-password said
// explicitly; what is read falls back to the default with a note.
TEST_F(CliPasswordTest, OnlyReadingFallsBackToTheDefaultPassword) {
  // The same refusal serves encrypt and set, since both write; each run prefixes its own command
  // name.
  const std::string refused =
      "no password given for what is written: use --password-file, --ask-password or "
      "INICRYPT_PASSWORD, or --default-password to write under the well-known default password "
      "73580647\n";
  // With no source, encrypt exits 1 and c.ini must not exist, so the password is settled before
  // anything is written.
  const Result encrypt = Encrypt({});
  EXPECT_EQ(encrypt.code, 1);
  EXPECT_EQ(encrypt.err, "inicrypt: encrypt: " + refused);
  EXPECT_FALSE(folder_.Exists("c.ini"));
  const Result set = cli_.Run({"set", P("new.ini"), "s", "k", "v"});
  EXPECT_EQ(set.code, 1);
  EXPECT_EQ(set.err, "inicrypt: set: " + refused);
  EXPECT_FALSE(folder_.Exists("new.ini"));

  const Result said = Encrypt({"--default-password"});
  EXPECT_EQ(said.code, 0) << said.err;
  EXPECT_EQ(said.err, "");
  EXPECT_EQ(folder_.Read("c.ini"), Encipher(SampleConfiguration, "73580647"));

  // With no source, reading falls back to the default and succeeds, but notes this on stderr. -q,
  // before or after the command name, silences only that note.
  const Result read = cli_.Run({"list", P("c.ini")});
  EXPECT_EQ(read.code, 0);
  EXPECT_EQ(read.err,
            "inicrypt: list: no --password-file, --ask-password or INICRYPT_PASSWORD; using "
            "the default password 73580647\n");
  EXPECT_EQ(cli_.Run({"list", "-q", P("c.ini")}).err, "");
  EXPECT_EQ(cli_.Run({"-q", "list", P("c.ini")}).err, "");

  // rekey: the old password may fall back, the new one may not.
  const Result rekey = cli_.Run({"rekey", P("c.ini")});
  // rekey opens the file under the fallback default, but the new password has no source, so it
  // exits 1. EndsWith is used because the fallback note for the old password comes first.
  EXPECT_EQ(rekey.code, 1);
  EXPECT_THAT(rekey.err, ::testing::EndsWith(
                             "inicrypt: rekey: no password given for what is written: use "
                             "--new-password-file, --ask-password or INICRYPT_NEW_PASSWORD, or "
                             "--default-password to write under the well-known default password "
                             "73580647\n"));
  EXPECT_EQ(folder_.Read("c.ini"), Encipher(SampleConfiguration, "73580647"));
  // With only INICRYPT_NEW_PASSWORD set, the old password falls back to the default quietly, and
  // the file is rekeyed to "new".
  cli_.environment = {{"INICRYPT_NEW_PASSWORD", "new"}};
  EXPECT_EQ(cli_.Run({"rekey", "-q", P("c.ini")}).code, 0);
  // INICRYPT_PASSWORD now opens the file under "new", and --default-password names the new
  // password, so the file returns to the default.
  cli_.environment = {{"INICRYPT_PASSWORD", "new"}};
  EXPECT_EQ(cli_.Run({"rekey", "--default-password", P("c.ini")}).code, 0);
  EXPECT_EQ(folder_.Read("c.ini"), Encipher(SampleConfiguration, "73580647"));
}

// --password-file - takes the first line of stdin, and only it.
TEST_F(CliPasswordTest, APasswordFromStdin) {
  folder_.Write("c.ini", Encipher(SampleConfiguration, "piped"));
  // The file is enciphered under "piped", so a clean list with no fallback note proves that only
  // the first stdin line was used.
  cli_.stdin_bytes = "piped\nrest\n";
  const Result r = cli_.Run({"list", "--password-file", "-", P("c.ini")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// A source that is there but cannot be used is an error, never the default.
TEST_F(CliPasswordTest, RefusedPasswords) {
  // A first line that is only CR LF gives an empty password, which is refused rather than replaced
  // by the default.
  folder_.Write("empty.txt", "\r\nsecond\n");
  // The explicit length keeps the NUL and the bytes after it; a bare literal would stop at the
  // NUL.
  folder_.Write("inner.txt", std::string("abc\0def\n", 8));
  folder_.Write("lead.txt", std::string("\0abc\n", 5));
  // c.ini holds a marker text, and every refused run must leave it untouched.
  folder_.Write("c.ini", "old");
  const std::string no_form = "environment INICRYPT_PASSWORD: its value has no code page 936 form";
  const std::string nul = " holds a NUL byte";
  const struct {
    std::map<std::string, std::string> environment;
    std::deque<std::string> secrets;
    std::vector<std::string> extra;
    std::string err;
  } cases[] = {
      {{}, {"one", "two"}, {"--ask-password"}, "the passwords typed do not match"},
      {{}, {}, {"--ask-password"}, "no terminal"},
      {{}, {}, {"--password-file", P("empty.txt")}, "an empty password is not supported"},
      {{}, {}, {"--password-file", P("none.txt")}, P("none.txt") + ": no such file"},
      {{}, {}, {"--password-file", P("inner.txt")}, "the password in " + P("inner.txt") + nul},
      {{}, {}, {"--password-file", P("lead.txt")}, "the password in " + P("lead.txt") + nul},
      {{{"INICRYPT_PASSWORD", "\xF0\x9F\x98\x80"}}, {}, {}, no_form},  // an emoji
      {{{"INICRYPT_PASSWORD", "pw\xFF"}}, {}, {}, no_form},              // not UTF-8
      {{{"INICRYPT_PASSWORD", ""}},
       {},
       {},
       "INICRYPT_PASSWORD is set but empty; an empty password is not supported"},
      {{}, {}, {"--password-fd", "7"}, "read file descriptor: bad"},
  };
  for (const auto& c : cases) {
    cli_.environment = c.environment;
    cli_.secrets = c.secrets;
    const Result r = Encrypt(c.extra);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "inicrypt: encrypt: " + c.err + "\n");
    EXPECT_EQ(folder_.Read("c.ini"), "old");
  }
  folder_.Write("c.ini", Encipher(SampleConfiguration, "pw"));
  // The old password opens the file, but the new one has no code page 936 form. rekey must fail
  // naming INICRYPT_NEW_PASSWORD and leave the file under "pw".
  cli_.environment = {{"INICRYPT_PASSWORD", "pw"}, {"INICRYPT_NEW_PASSWORD", "\xF0\x9F\x98\x80"}};
  const Result rekey = cli_.Run({"rekey", P("c.ini")});
  EXPECT_EQ(rekey.code, 1);
  EXPECT_THAT(rekey.err, ::testing::HasSubstr("INICRYPT_NEW_PASSWORD"));
  EXPECT_EQ(folder_.Read("c.ini"), Encipher(SampleConfiguration, "pw"));
}

// Once a password is held, the process keeps its memory out of core dumps.
TEST_F(CliPasswordTest, APasswordHeldProtectsTheProcessMemory) {
  // Built around the host from GetHost. Only ProtectProcessMemory is overridden, and it counts
  // calls instead of acting.
  struct CountingHost : HostWrapper {
    using HostWrapper::HostWrapper;
    void ProtectProcessMemory() override { ++calls; }
    int calls = 0;
  } host(GetHost());
  // Installs the counting host for the runs below.
  ScopedHost in_use(host);
  ASSERT_EQ(cli_.Run({"sample", "-o", P("s2.ini")}).code, 0);
  EXPECT_EQ(host.calls, 0);  // no password, no plain copy
  cli_.environment = {{"INICRYPT_PASSWORD", "pw"}};
  // encrypt holds a password from the environment. At least one call is required, not exactly one.
  ASSERT_EQ(Encrypt({}).code, 0);
  EXPECT_GE(host.calls, 1);
}

// Reading an existing file asks once, with no "Again: " confirmation, so the secrets queue needs
// only one answer.
TEST_F(CliPasswordTest, AnExistingFilesPasswordIsAskedOnce) {
  folder_.Write("c.ini", Encipher(SampleConfiguration, "pw"));
  cli_.secrets = {"pw"};
  const Result r =
      cli_.Run({"get", "--ask-password", P("c.ini"), Utf8(kMyConfig), Utf8(kVersionKey)});
  EXPECT_EQ(r.out, "1.0\n");
  EXPECT_EQ(r.prompts, Prompts{"Password: "});
}

TEST_F(CliPasswordTest, RekeyEnciphersTheSameTextUnderTheNewPassword) {
  folder_.Write("c.ini", Encipher(SampleConfiguration, "old"));
  // The permissions must survive the rewrite; they are checked only where kPosixFiles holds.
  folder_.SetMode("c.ini", 0604);
  // Answers in prompt order: the old password, then the new one twice.
  cli_.secrets = {"old", "new", "new"};
  const Result r = cli_.Run({"rekey", "--ask-password", P("c.ini")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.prompts, (Prompts{"Password: ", "New password: ", "Again: "}));
  EXPECT_EQ(folder_.Read("c.ini"), Encipher(SampleConfiguration, "new"));
  if (kPosixFiles) {
    EXPECT_EQ(folder_.Mode("c.ini"), 0604u);
  }

  cli_.environment = {{"INICRYPT_PASSWORD", "new"}, {"INICRYPT_NEW_PASSWORD", "newer"}};
  EXPECT_EQ(cli_.Run({"rekey", P("c.ini")}).code, 0);
  EXPECT_EQ(folder_.Read("c.ini"), Encipher(SampleConfiguration, "newer"));
}

TEST_F(CliPasswordTest, RekeyLeavesAFileTheOldPasswordDoesNotOpen) {
  const std::string enciphered = Encipher(SampleConfiguration, "pw");
  folder_.Write("c.ini", enciphered);
  // "typo" deciphers to text with no section header, so rekey exits 3 and the file keeps its exact
  // bytes.
  cli_.environment = {{"INICRYPT_PASSWORD", "typo"}, {"INICRYPT_NEW_PASSWORD", "new"}};
  const Result r = cli_.Run({"rekey", P("c.ini")});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "inicrypt: rekey: " + P("c.ini") +
                       " holds no section header under this password; the password may be "
                       "wrong; nothing changed (--force rekeys anyway)\n");
  EXPECT_EQ(folder_.Read("c.ini"), enciphered);
}

}  // namespace
}  // namespace inicrypt::cli::testing
