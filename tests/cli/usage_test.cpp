// Wrong usage and unreadable inputs: exit codes and the exact messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/convert.h"
#include "cli/command.h"
#include "cli/options.h"
#include "cli_test_support.h"
#include "host/faulty_host.h"

namespace inicrypt::cli::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Fixture for the usage tests: each test gets a fresh TempFolder holding a.ini, enciphered under
// "pw", and an empty folder "dir", and a Cli that runs the program's commands against them.
class CliUsageTest : public ::testing::Test {
 protected:
  // The folder "dir" is what list and rekey must refuse with "is a folder" rather than trying to
  // read it.
  void SetUp() override {
    folder_.Write("a.ini", Encipher(SampleConfiguration, "pw"));
    std::filesystem::create_directory(folder_.Path("dir"));
  }
  std::string P(std::string_view name) const { return folder_.Path(name); }

  TempFolder folder_;
  Cli cli_;
};

// Each case pins the exit code and the whole of stderr, and stdout must stay empty. Wrong usage
// gives code 2 plus a "Try ..." line naming the right help, while a missing file, a missing
// section or a missing key gives code 1 with no hint.
TEST_F(CliUsageTest, MessagesNameWhatFailedAndWhere) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  const std::string a = P("a.ini");
  const Case cases[] = {
      {{"view", P("missing.ini")}, 1, "inicrypt: view: " + P("missing.ini") + ": no such file\n"},
      {{"list", P("dir")}, 1, "inicrypt: list: " + P("dir") + ": is a folder\n"},
      {{"rekey", P("dir")}, 1, "inicrypt: rekey: " + P("dir") + ": is a folder\n"},
      {{"get", a, "s", "k"}, 1, "inicrypt: get: no section [s] in " + a + "\n"},
      {{"get", a, Utf8(kMyConfig), "k"},
       1,
       "inicrypt: get: no key k in section [" + Utf8(kMyConfig) + "] of " + a + "\n"},
      {{"list", a, "s"}, 1, "inicrypt: list: no section [s] in " + a + "\n"},
      {{}, 2, "inicrypt: missing command\nTry 'inicrypt --help'.\n"},
      {{"frob", a}, 2, "inicrypt: unknown command 'frob'\nTry 'inicrypt --help'.\n"},
      {{"--frob"}, 2, "inicrypt: unknown option '--frob'\nTry 'inicrypt --help'.\n"},
      {{"get", a, "s"}, 2, "inicrypt: get: missing operand\nTry 'inicrypt get --help'.\n"},
      {{"view", a, "b"}, 2, "inicrypt: view: too many operands\nTry 'inicrypt view --help'.\n"},
      {{"view", a, "--raw"},
       2,
       "inicrypt: view: unknown option '--raw'\nTry 'inicrypt view --help'.\n"},
      {{"decrypt", a, "-o"},
       2,
       "inicrypt: decrypt: option '--output' needs a value\nTry 'inicrypt decrypt --help'.\n"},
      {{"encrypt", a, "--encoding=latin1"},
       2,
       "inicrypt: encrypt: unknown encoding 'latin1' (cp936, utf-8 or utf-16)\n"
       "Try 'inicrypt encrypt --help'.\n"},
      {{"list", a, "--ask-password", "--password-file", a},
       2,
       "inicrypt: list: --password-file, --password-fd, --ask-password and --default-password "
       "exclude each other\n"
       "Try 'inicrypt list --help'.\n"},
      {{"decrypt", a, "--raw", "--pairs"},
       2,
       "inicrypt: decrypt: --raw and --pairs exclude each other\n"
       "Try 'inicrypt decrypt --help'.\n"},
      {{"list", "-", "--password-file", "-"},
       2,
       "inicrypt: list: stdin cannot hold both the password and the file\n"
       "Try 'inicrypt list --help'.\n"},
      {{"get", a, "s", "k", "--password-fd", "x"},
       2,
       "inicrypt: get: --password-fd takes a file descriptor number, not 'x'\n"
       "Try 'inicrypt get --help'.\n"},
      {{"set", "-", "s", "k", "v"},
       2,
       "inicrypt: set: set changes FILE in place; \"-\" is no file\n"
       "Try 'inicrypt set --help'.\n"},
  };
  // The same Cli runs every case in turn, so each message must come out the same whatever ran
  // before it.
  for (const Case& c : cases) {
    const Result r = cli_.Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(CliUsageTest, UnreadableFileReportsTheHostsReason) {
  FaultyHost faulty;
  ScopedHost in_use(faulty);
  // An open made to fail through FaultyHost must be reported as the call, the path and the host's
  // own reason text, here "injected failure".
  faulty.FailCall(HostCall::kOpen, 1);
  const Result r = cli_.Run({"view", P("a.ini")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "inicrypt: view: open " + P("a.ini") + ": injected failure\n");
}

// A file of 2 GiB (sparse: nothing is stored) is refused before it is read
// whole: a clear message, never an exception or a machine out of memory.
TEST_F(CliUsageTest, InputsOfTwoGigabytesAreRefusedUnread) {
  // 1 << 31 is 2147483648 bytes, exactly 2 GiB, the smallest size the message "2 GiB or more"
  // covers. The file is sparse, so a command that read it whole would need that much memory.
  std::filesystem::resize_file(folder_.path() / "a.ini", uint64_t{1} << 31);
  const std::vector<std::vector<std::string>> commands = {
      {"view", P("a.ini")},
      {"set", P("a.ini"), "s", "k", "v"},
      {"encrypt", "--raw", P("a.ini"), "-o", P("out.ini")},
      {"rekey", P("a.ini")},
  };
  // Gives rekey its new password, so that each command gets as far as looking at the input file.
  cli_.environment["INICRYPT_NEW_PASSWORD"] = "new";
  for (const auto& command : commands) {
    const Result r = cli_.Run(command);
    EXPECT_EQ(r.code, 1) << command[0];
    EXPECT_THAT(r.err, HasSubstr(P("a.ini") + ": too large (2 GiB or more)")) << command[0];
  }
  // A refused input must not leave a partial output file behind.
  EXPECT_FALSE(folder_.Exists("out.ini"));
}

TEST_F(CliUsageTest, OutputIntoMissingFolderFailsAndSaysWhere) {
  const Result r = cli_.Run({"sample", "-o", P("no/x.ini")});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, StartsWith("inicrypt: sample: cannot write " + P("no/x.ini") + ": "));
  // The system's wording for a missing folder is checked only where files are POSIX, where ENOENT
  // reads "No such file or directory".
  if (kPosixFiles) {
    EXPECT_THAT(r.err, HasSubstr("No such file or directory"));
  }
}

TEST_F(CliUsageTest, HelpForTheToolAndEveryCommand) {
  const Result tool = cli_.Run({"--help"});
  EXPECT_EQ(tool.code, 0);
  EXPECT_THAT(tool.out, HasSubstr("read SECURITY.md"));
  // For each command: the tool's help lists it on an indented line, its own help opens with its
  // usage line, and "help NAME" prints the same text as "NAME --help".
  for (const Command* command : AllCommands()) {
    const std::string name(command->Name());
    EXPECT_THAT(tool.out, HasSubstr("\n  " + name + " ")) << name;
    const Result help = cli_.Run({name, "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_THAT(help.out, StartsWith("Usage: inicrypt " + name + " "));
    EXPECT_EQ(cli_.Run({"help", name}).out, help.out);
  }
  // Every help fits 80 columns.
  std::vector<std::string> helps{tool.out};
  // CommandHelp is measured directly, next to the tool's help, so every text shown is held to the
  // 80-column limit.
  for (const Command* command : AllCommands()) helps.push_back(CommandHelp(*command));
  for (const std::string& help : helps) {
    // A line's width is the distance from its start to the next '\n'. An 80-character line passes,
    // while 81 characters fail and print the line.
    for (size_t at = 0, end; at < help.size(); at = end + 1) {
      end = help.find('\n', at);
      EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
    }
  }
  const Result version = cli_.Run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_THAT(version.out, StartsWith("inicrypt 1."));
}

std::string SourceFile(const std::string& name) {
  // The path steps three folders up from the test data folder to reach the file named relative to
  // the program's sources. It is read as binary, so the bytes are compared unchanged.
  std::ifstream in(std::string(INICRYPT_TEST_DATA) + "/../../../" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The manual page writes "-" as "\-".
  for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// The manual page, the README and the three shell completions know every
// command and every option that --help gives it.
TEST_F(CliUsageTest, ManualReadmeAndCompletionsAgreeWithTheHelp) {
  // The three completion files are in bash, zsh and fish form, and each must mention every command
  // name.
  const std::string files[] = {"cli/inicrypt.1", "README.md", "cli/completions/inicrypt.bash",
                               "cli/completions/_inicrypt", "cli/completions/inicrypt.fish"};
  for (const std::string& file : files) {
    const std::string text = SourceFile(file);
    for (const Command* command : AllCommands()) {
      const std::string name(command->Name());
      EXPECT_NE(text.find(name), std::string::npos) << file << ": " << name;
      const std::string help = cli_.Run({name, "--help"}).out;
      // Only help lines starting with two spaces are scanned. From each, the first "--" word is
      // taken up to a space, '=' or newline, so "  -o, --output=FILE" yields "--output".
      for (size_t at = help.find("\n  "); at != std::string::npos; at = help.find("\n  ", at + 1)) {
        const size_t dashes = help.find("--", at);
        // A "--" found after the end of this line belongs to a later line, so this line names no
        // long option.
        if (dashes == std::string::npos || dashes > help.find('\n', at + 1)) continue;
        const size_t end = help.find_first_of(" =\n", dashes);
        const std::string option = help.substr(dashes, end - dashes);
        if (option == "--" || option == "--help") continue;
        // fish completions name a long option as "-l output", without its dashes, so that form is
        // searched for instead.
        const bool fish = file.ends_with(".fish");
        EXPECT_NE(text.find(fish ? "-l " + option.substr(2) : option), std::string::npos)
            << file << ": " << name << " " << option;
      }
    }
  }
}

}  // namespace
}  // namespace inicrypt::cli::testing
