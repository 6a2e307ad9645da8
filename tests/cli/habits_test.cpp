// What users of other tools try first: several files at once, -i, a
// password on the command line, a plain file given to a reading verb,
// comparing two enciphered files, keys that differ only in letter case.
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/convert.h"
#include "cli/cli.h"
#include "cli/command.h"
#include "cli_test_support.h"
#include "host/host.h"

namespace inicrypt::cli::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class CliHabitsTest : public ::testing::Test {
 protected:
  std::string P(std::string_view name) const { return folder_.Path(name); }

  TempFolder folder_;
  Cli cli_;
};

TEST_F(CliHabitsTest, SeveralFilesInPlaceEachReplacedOnItsOwn) {
  folder_.Write("a.ini", "[a]\r\nk=1\r\n");
  folder_.Write("b.ini", "[b]\n; kept\nk=2\n");
  Result r = cli_.Run({"encrypt", "-i", P("a.ini"), P("b.ini")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(folder_.Read("a.ini"), Encipher("[a]\r\nk=1\r\n", "pw"));
  EXPECT_EQ(folder_.Read("b.ini"), Encipher("[b]\n; kept\nk=2\n", "pw"));

  // rekey stops at the first file it cannot rekey and says what was done.
  folder_.Write("c.ini", Encipher("[c]\r\n", "other"));
  folder_.Write("d.ini", Encipher("[d]\r\n", "pw"));
  cli_.environment["INICRYPT_NEW_PASSWORD"] = "new";
  r = cli_.Run({"rekey", P("a.ini"), P("b.ini"), P("c.ini"), P("d.ini")});
  EXPECT_EQ(r.code, 3);
  EXPECT_THAT(r.err, HasSubstr("inicrypt: rekey: stopped at " + P("c.ini") + "; done: " +
                               P("a.ini") + ", " + P("b.ini") + "; not changed: " + P("c.ini") +
                               ", " + P("d.ini") + "\n"));
  EXPECT_EQ(folder_.Read("a.ini"), Encipher("[a]\r\nk=1\r\n", "new"));
  EXPECT_EQ(folder_.Read("b.ini"), Encipher("[b]\n; kept\nk=2\n", "new"));
  EXPECT_EQ(folder_.Read("c.ini"), Encipher("[c]\r\n", "other"));
  EXPECT_EQ(folder_.Read("d.ini"), Encipher("[d]\r\n", "pw"));

  // decrypt -i, one file or several, with the password read once from stdin.
  cli_.environment.clear();
  cli_.stdin_bytes = "new\n";
  r = cli_.Run({"decrypt", "--password-file", "-", "-i", P("a.ini"), P("b.ini")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(folder_.Read("a.ini"), "[a]\r\nk=1\r\n");
  EXPECT_EQ(folder_.Read("b.ini"), "[b]\n; kept\nk=2\n");
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"a.ini", "b.ini", "c.ini", "d.ini"}));
}

TEST_F(CliHabitsTest, SeveralFilesWrongUsage) {
  folder_.Write("a.ini", "[a]\r\n");
  folder_.Write("b.ini", "[b]\r\n");
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{"encrypt", P("a.ini"), P("b.ini"), "-o", P("o.ini")},
       "-o takes one FILE; with several, use -i to replace each in place"},
      {{"decrypt", P("a.ini"), P("b.ini")},
       "several FILEs are only changed in place: add -i (--in-place)"},
      {{"encrypt", "-i", P("a.ini"), "-o", P("o.ini")}, "-i and -o exclude each other"},
      {{"decrypt", "-i", "-"}, "\"-\" is no file to change in place"},
      {{"rekey", P("a.ini"), "-"}, "\"-\" is no file to change in place"},
      {{"view", P("a.ini"), P("b.ini")}, "too many operands"},
      {{"rekey", "-i", P("a.ini")}, "unknown option '-i'"},
  };
  for (const auto& c : cases) {
    const Result r = cli_.Run(c.args);
    EXPECT_EQ(r.code, 2) << c.problem;
    EXPECT_THAT(r.err, StartsWith("inicrypt: " + c.args[0] + ": " + c.problem + "\n"));
  }
  EXPECT_EQ(folder_.Read("a.ini"), "[a]\r\n");
  EXPECT_FALSE(folder_.Exists("o.ini"));
}

// New enciphered files follow the umask, as cp and openssl make them; new
// plain files stay the user's alone.
TEST_F(CliHabitsTest, NewEncipheredFilesFollowTheUmaskPlainOnesStayPrivate) {
  if (!kPosixFiles) GTEST_SKIP() << "no permission bits";
  folder_.Write("s.ini", SampleConfiguration);
  folder_.Write("u.ini", "[a]\nk=v\n");
  folder_.Write("c.ini", Encipher(SampleConfiguration, "pw"));
  const uint32_t usual = GetHost().UsualFileMode();
  const struct {
    std::vector<std::string> args;
    std::string made;
    uint32_t mode;
  } cases[] = {
      {{"encrypt", P("s.ini"), "-o", P("e1.ini")}, "e1.ini", usual},
      {{"encrypt", "--pairs", P("s.ini"), "-o", P("e2.ini")}, "e2.ini", usual},
      {{"encrypt", "--encoding", "utf-8", P("u.ini"), "-o", P("e3.ini")}, "e3.ini", usual},
      {{"set", P("e4.ini"), "s", "k", "v"}, "e4.ini", usual},
      {{"decrypt", P("c.ini"), "-o", P("p1.ini")}, "p1.ini", 0600},
      {{"decrypt", "--pairs", P("c.ini"), "-o", P("p2.ini")}, "p2.ini", 0600},
      {{"set", "--plain", P("p3.ini"), "s", "k", "v"}, "p3.ini", 0600},
      {{"sample", "-o", P("p4.ini")}, "p4.ini", 0600},
  };
  for (const auto& c : cases) {
    const Result r = cli_.Run(c.args);
    ASSERT_EQ(r.code, 0) << c.made << ": " << r.err;
    EXPECT_EQ(folder_.Mode(c.made), c.mode) << c.made;
  }
  // An enciphered file readable by all that is deciphered in place becomes
  // the owner's alone; enciphering in place keeps the mode.
  for (const bool plain_result : {true, false}) {
    folder_.Write("d.ini", plain_result ? Encipher(SampleConfiguration, "pw") : SampleConfiguration);
    std::filesystem::permissions(P("d.ini"), std::filesystem::perms(0644));
    const Result r = cli_.Run({plain_result ? "decrypt" : "encrypt", "-i", P("d.ini")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(folder_.Mode("d.ini"), plain_result ? 0600u : 0644u);
  }
}

TEST_F(CliHabitsTest, MessagesThatGuide) {
  folder_.Write("c.ini", Encipher(SampleConfiguration, "pw"));
  const std::string password_hint =
      ": no option takes the password itself, where other users could read it; use "
      "--password-file F, --ask-password or the environment variable INICRYPT_PASSWORD\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"list", "--password", "x", P("c.ini")},
       "inicrypt: list: unknown option '--password'" + password_hint},
      {{"get", "-p", "x", P("c.ini"), "s", "k"},
       "inicrypt: get: unknown option '-p'" + password_hint},
      {{"--password=x", "list", P("c.ini")}, "inicrypt: unknown option '--password=x'" + password_hint},
      {{"set", P("c.ini"), "net", "offset", "-5"},
       "inicrypt: set: unknown option '-5': an operand that starts with \"-\" goes after \"--\" "
       "(... -- -5)\n"},
      {{"sample", "-p"}, "inicrypt: sample: unknown option '-p'\n"},
  };
  for (const auto& c : cases) {
    const Result r = cli_.Run(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, StartsWith(c.err));
  }
  // The value itself, after "--", is taken.
  EXPECT_EQ(cli_.Run({"set", P("c.ini"), "net", "offset", "--", "-5"}).code, 0);
}

// A plain file given to a verb that reads enciphered files: exit code 3 as
// for a wrong password, and a message that says what the file is.
TEST_F(CliHabitsTest, APlainFileGivenToAReadingVerbIsNamedSo) {
  folder_.Write("p.ini", SampleConfiguration);
  folder_.Write("noise.ini", std::string(200, '\x01'));
  const std::string plain = P("p.ini") + " looks like plain INI text: ";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"list", P("p.ini")}, plain + "use --plain"},
      {{"get", P("p.ini"), "a", "b"}, plain + "use --plain"},
      {{"dump", P("p.ini")}, plain + "use --plain"},
      {{"view", P("p.ini")}, plain + "it is not enciphered"},
      {{"decrypt", P("p.ini")}, plain + "it is not enciphered"},
      {{"decrypt", "--pairs", P("p.ini")}, plain + "it is not enciphered"},
      {{"decrypt", "--encoding", "utf-8", P("p.ini")}, plain + "it is not enciphered"},
      // Noise is no plain text: the password may be wrong.
      {{"list", P("noise.ini")}, P("noise.ini") + " holds no section header under this password"},
  };
  for (const auto& c : cases) {
    const Result r = cli_.Run(c.args);
    EXPECT_EQ(r.code, 3) << c.args[0];
    EXPECT_THAT(r.err, StartsWith("inicrypt: " + c.args[0] + ": " + c.message)) << c.args[0];
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(cli_.Run({"list", "--plain", P("p.ini")}).code, 0);
}

TEST_F(CliHabitsTest, SetNamesAKeyThatDiffersOnlyInCase) {
  folder_.Write("c.ini", Encipher("[game]\r\nMaxUser=800\r\n", "pw"));
  Result r = cli_.Run({"set", P("c.ini"), "game", "maxuser", "5"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err,
            "inicrypt: set: note: [game] already has the key MaxUser, which differs from maxuser "
            "only in letter case; keys compare exactly, so maxuser was added beside it\n");
  EXPECT_EQ(Decipher(folder_.Read("c.ini"), "pw"), "[game]\r\nMaxUser=800\r\nmaxuser=5\r\n");
  // Once the key is there as typed, or with -q, nothing is said.
  EXPECT_EQ(cli_.Run({"set", P("c.ini"), "game", "maxuser", "6"}).err, "");
  EXPECT_EQ(cli_.Run({"-q", "set", P("c.ini"), "game", "MAXUSER", "7"}).err, "");
}

TEST_F(CliHabitsTest, DiffOfTwoEncipheredFiles) {
  folder_.Write("a.ini", Encipher("[a]\nk=1\nx=2\n", "pw"));
  folder_.Write("b.ini", Encipher("[a]\nk=2\nx=2\n", "pw"));
  folder_.Write("n.ini", Encipher("[a]\nk=1\nx=2\n", "new"));
  Result r = cli_.Run({"diff", P("a.ini"), P("b.ini")});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out, "--- " + P("a.ini") + "\n+++ " + P("b.ini") +
                       "\n@@ -1,3 +1,3 @@\n [a]\n-k=1\n+k=2\n x=2\n");
  EXPECT_EQ(cli_.Run({"diff", P("a.ini"), P("a.ini")}).code, 0);
  // B under rekey's new password.
  cli_.environment["INICRYPT_NEW_PASSWORD"] = "new";
  r = cli_.Run({"diff", P("a.ini"), P("n.ini")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Trouble is 2, never 0: a missing file, a wrong password, a plain file.
  cli_.environment.erase("INICRYPT_NEW_PASSWORD");
  folder_.Write("p.ini", "[a]\nk=1\nx=2\n");
  for (const std::string& b : {P("none.ini"), P("n.ini"), P("p.ini")}) {
    r = cli_.Run({"diff", P("a.ini"), b});
    EXPECT_EQ(r.code, 2) << b;
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("inicrypt: diff: " + b));
  }
  EXPECT_EQ(cli_.Run({"diff", P("a.ini")}).code, 2);
}

}  // namespace
}  // namespace inicrypt::cli::testing
