// One class per command behind a small interface. The dispatcher (cli.h)
// parses the options a command accepts into an Invocation and runs it; the
// command reports through the Invocation's console and returns the exit code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "base/text.h"
#include "cli/console.h"

namespace inicrypt::cli {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // failure, or not found
inline constexpr int kExitUsage = 2;
// No section header under this password (or not text at all): the password
// is probably wrong.
inline constexpr int kExitWrongPassword = 3;

// Options a command may accept (a bit set).
enum OptionFlag : unsigned {
  kOptOutput = 1u << 0,       // -o, --output FILE
  kOptRaw = 1u << 1,          // --raw
  kOptEncoding = 1u << 2,     // --encoding cp936|utf-8
  kOptPassword = 1u << 3,     // --password-file FILE, --ask-password
  kOptNewPassword = 1u << 4,  // --new-password-file FILE
  kOptPlain = 1u << 5,        // --plain
  kOptForce = 1u << 6,        // --force
  kOptPairs = 1u << 7,        // --pairs
  kOptJson = 1u << 8,         // --json
  kOptEnv = 1u << 9,          // --env
  kOptQuiet = 1u << 10,       // -q, --quiet (every command)
  kOptInPlace = 1u << 11,     // -i, --in-place
};

// The encoding of plain files read or written whole.
enum class PlainEncoding { kCp936, kUtf8, kUtf16 };

// One run of one command: its parsed arguments and where it reports.
struct Invocation {
  Invocation(Console& console_in, std::string_view verb_in) : console(console_in), verb(verb_in) {}

  Console& console;
  std::string_view verb;
  unsigned command_options = 0;  // the OptionFlag bits the command accepts
  std::vector<std::string> operands;  // as typed, in the locale's encoding
  std::optional<std::string> output;  // -o; absent means stdout
  std::optional<std::string> password_file;
  std::optional<std::string> new_password_file;
  std::optional<int> password_fd;
  bool ask_password = false;
  bool default_password = false;  // --default-password: said so explicitly
  bool raw = false;
  bool pairs = false;
  bool plain = false;
  bool force = false;
  bool json = false;
  bool env = false;
  bool quiet = false;  // -q: no notes, no progress line
  bool in_place = false;  // -i: each FILE replaced by its result
  // Passwords already asked for, when one run goes over several files
  // (many_files.h): the password sources are read once, not per file.
  const Text* known_password = nullptr;
  const Text* known_new_password = nullptr;
  PlainEncoding encoding = PlainEncoding::kCp936;
  // --encoding or INICRYPT_ENCODING was given; without it encrypt refuses
  // plain input that looks like UTF-8 or UTF-16 text.
  bool encoding_given = false;

  // "inicrypt: VERB: message" on stderr; returns kExitFailure (for a status
  // of kind StatusKind::kNoSectionHeader, kExitWrongPassword). The message
  // is code page 936 (paths and names in it are shown in the locale's
  // encoding).
  int Fail(std::string_view message) const;
  int Fail(const Status& status) const {
    const int code = Fail(status.message());
    return status.kind() == StatusKind::kNoSectionHeader ? kExitWrongPassword : code;
  }
  // The same, followed by a pointer to --help; returns kExitUsage.
  int Usage(std::string_view message) const;
  // "inicrypt: VERB: warning: message" on stderr.
  void Warn(std::string_view message) const;
  // "inicrypt: VERB: message" on stderr, for notes that are no failure;
  // nothing with --quiet.
  void Note(std::string_view message) const;
};

// What the dispatcher and the help texts know of a command.
struct CommandInfo {
  std::string_view name;
  std::string_view synopsis;     // the operands after the name ("FILE [-o OUT]")
  std::string_view summary;      // one line for the tool's --help
  std::string_view description;  // for its own --help; lines end with LF
  unsigned options = 0;          // OptionFlag bits it accepts
  int min_operands = 0;
  int max_operands = 0;
  bool many_files = false;  // takes several FILEs, each changed in place
};

// max_operands of a command that takes several FILEs.
inline constexpr int kManyOperands = 1 << 20;

class Command {
 public:
  explicit Command(const CommandInfo& info) : info_(info) {}
  virtual ~Command() = default;

  const CommandInfo& info() const { return info_; }
  std::string_view Name() const { return info_.name; }
  // Runs with options parsed and operands counted; returns the exit code.
  virtual int Run(Invocation& invocation) const = 0;

 private:
  CommandInfo info_;
};

// Every command, in the order the tool's --help lists them.
const std::vector<const Command*>& AllCommands();

// The commands (one file each).
const Command& EncryptCommand();
const Command& DecryptCommand();
const Command& ViewCommand();
const Command& ListCommand();
const Command& GetCommand();
const Command& SetCommand();
const Command& EditCommand();
const Command& RekeyCommand();
const Command& SampleCommand();
const Command& DumpCommand();
const Command& DiffCommand();

}  // namespace inicrypt::cli
