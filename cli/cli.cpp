/*
 * Runs the command-line tool. RunCli reads the first argument for the tool's own help, version and
 * quiet flags; otherwise it finds the named command in AllCommands and passes the remaining
 * arguments to RunCommand. RunCommand parses options into an Invocation, answers --help, reports
 * usage problems, and takes the encoding from the environment when none was given. It then runs
 * the command and turns any escaping exception into a failure. The Invocation methods write every
 * message to console.err with an "inicrypt: verb:" prefix, and Fail and Usage return the exit code
 * for the caller to pass back.
 */
#include "cli/cli.h"

#include <exception>
#include <new>
#include <ostream>
#include <string>

#include "cli/command.h"
#include "cli/options.h"

namespace inicrypt::cli {
namespace {

constexpr std::string_view kProgram = "inicrypt";

// Searches AllCommands by exact name and returns nullptr when nothing matches, which every caller
// reports as an unknown command.
const Command* FindCommand(std::string_view name) {
  for (const Command* command : AllCommands()) {
    if (command->Name() == name) return command;
  }
  return nullptr;
}

// A usage error at tool level: unlike Invocation::Usage it names no command and points at the
// tool's help. It returns kExitUsage.
int ToolUsage(Console& console, const std::string& problem) {
  console.err << kProgram << ": " << problem << "\nTry 'inicrypt --help'.\n";
  return kExitUsage;
}

// INICRYPT_ENCODING stands for --encoding when that is not given.
std::string EncodingFromEnvironment(const Command& command, Invocation& invocation) {
  // The variable is skipped when --encoding was given or the command does not accept kOptEncoding,
  // so an explicit option always wins over it.
  if (invocation.encoding_given || (command.info().options & kOptEncoding) == 0) return {};
  std::optional<Text> value;
  // A failed lookup, an unset variable and, on the next line, an empty value all count as not set
  // rather than as errors.
  if (!invocation.console.environment("INICRYPT_ENCODING", &value).ok() || !value) return {};
  if (value->empty()) return {};
  std::optional<PlainEncoding> encoding = ParseEncoding(*value);
  // An unknown value comes back as a problem text, which RunCommand reports through Usage (exit
  // 2).
  if (!encoding) return "INICRYPT_ENCODING: unknown encoding '" + *value + "' (cp936, utf-8 or utf-16)";
  invocation.encoding = *encoding;
  invocation.encoding_given = true;
  return {};
}

int RunCommand(const Command& command, const std::vector<std::string>& args, Console& console) {
  Invocation invocation{console, command.Name()};
  invocation.command_options = command.info().options;
  const ParseResult parsed = ParseOptions(command, args, invocation);
  // Help is tested before the problem, so when parsing sets both, the help is printed and the
  // problem goes unreported.
  if (parsed.help) {
    console.out << CommandHelp(command);
    return kExitOk;
  }
  if (!parsed.problem.empty()) return invocation.Usage(parsed.problem);
  // The environment is read only after the options parsed cleanly, so a bad option is reported
  // before a bad variable.
  if (std::string problem = EncodingFromEnvironment(command, invocation); !problem.empty()) {
    return invocation.Usage(problem);
  }
  // Nothing ends in an uncaught exception: what the libraries do not turn
  // into a Status (memory running out in the front end) is a failure here.
  try {
    return command.Run(invocation);
  } catch (const std::bad_alloc&) {
    return invocation.Fail("out of memory");
  } catch (const std::exception& e) {
    return invocation.Fail(std::string("internal error: ") + e.what());
  }
}

}  // namespace

int Invocation::Fail(std::string_view message) const {
  // Fail, Warn and Note pass the message through ForMessage; Usage writes it unchanged.
  console.err << kProgram << ": " << verb << ": " << ForMessage(message) << "\n";
  return kExitFailure;
}

int Invocation::Usage(std::string_view message) const {
  console.err << kProgram << ": " << verb << ": " << message << "\nTry 'inicrypt " << verb
              << " --help'.\n";
  return kExitUsage;
}

void Invocation::Warn(std::string_view message) const {
  console.err << kProgram << ": " << verb << ": warning: " << ForMessage(message) << "\n";
}

void Invocation::Note(std::string_view message) const {
  // Only Note is silenced by quiet; warnings and errors are always written.
  if (quiet) return;
  console.err << kProgram << ": " << verb << ": " << ForMessage(message) << "\n";
}

const std::vector<const Command*>& AllCommands() {
  // The vector is built on the first call. Its order is the order of ToolHelp's command list and
  // of FindCommand's search.
  static const std::vector<const Command*> commands = {
      &EncryptCommand(), &DecryptCommand(), &ViewCommand(),  &ListCommand(),   &GetCommand(),
      &SetCommand(),     &EditCommand(),    &RekeyCommand(), &SampleCommand(),
      &DumpCommand(),    &DiffCommand(),
  };
  return commands;
}

std::string ToolHelp() {
  std::string text =
      "Usage: inicrypt COMMAND [OPTIONS] OPERANDS...\n"
      "\n"
      "Enciphers and deciphers INI configuration files under a password, in the\n"
      "format the window writes: every byte XORed with a mask taken from the\n"
      "password and the byte's position.\n"
      "\n"
      "Options (before COMMAND):\n"
      "  -q, --quiet    no notes on stderr (warnings and errors stay)\n"
      "  -h, --help     show this help\n"
      "      --version  show the version\n"
      "\n"
      "Commands:\n";
  for (const Command* command : AllCommands()) {
    std::string left = "  " + std::string(command->Name());
    // Pads the name column to 11 characters: "  encrypt" (9) gains two spaces. resize would cut
    // names longer than 9 characters.
    left.resize(11, ' ');
    text += left + std::string(command->info().summary) + "\n";
  }
  text +=
      "\n"
      "Run 'inicrypt COMMAND --help' for the operands and options of a command.\n"
      "\"-\" names stdin or stdout wherever a file is read or written whole; \"--\"\n"
      "ends the options, so that a value starting with \"-\" can follow it\n"
      "(inicrypt set config.ini net offset -- -5).\n"
      "\n"
      "encrypt and decrypt keep the bytes as they stand (decrypt(encrypt(x)) is x):\n"
      "any program that reads INI files line by line reads them. --pairs gives\n"
      "exactly what the window writes: pairs only, in its layout. encrypt, decrypt\n"
      "and rekey take several files; -i (encrypt, decrypt) replaces each in place.\n"
      "\n"
      "Passwords: --password-file F (its first line; \"-\": stdin; a pipe, a FIFO or\n"
      "<(pass show x) will do), --password-fd N, --ask-password (from the\n"
      "terminal, without echo) or the environment variable INICRYPT_PASSWORD.\n"
      "No option takes the password itself. Commands that only read fall back to\n"
      "the default password 73580647 with a note on stderr; encrypt, set creating\n"
      "a file, edit creating a file and rekey's new password need a source or\n"
      "--default-password.\n"
      "\n"
      "Encodings: plain files are code page 936 (GBK). encrypt refuses plain input\n"
      "that looks like UTF-8 or UTF-16 unless --encoding (or INICRYPT_ENCODING)\n"
      "says what it is: utf-8 or utf-16 converts it, cp936 keeps the bytes.\n"
      "Enciphered bytes are never written to a terminal.\n"
      "\n"
      "Every file written is written whole beside its target and renamed over it,\n"
      "keeping the target's permissions; on failure the target stays as it was.\n"
      "New plain files are 0600, new enciphered files follow the umask.\n"
      "\n"
      "Exit codes: 0 success, 1 failure or not found, 2 wrong usage, 3 no section\n"
      "header under this password (the password is probably wrong). diff: 0 the\n"
      "same, 1 different, 2 trouble, as diff's.\n"
      "\n"
      "Security: no salt, no integrity check, RC4 and MD5: read SECURITY.md.\n";
  return text;
}

int RunCli(const std::vector<std::string>& args, Console& console) {
  if (args.empty()) return ToolUsage(console, "missing command");
  const std::string& first = args[0];
  if (first == "--help" || first == "-h" || first == "help") {
    // "help COMMAND" shows that command's help. "help" alone, -h and --help show the tool's help,
    // and any further arguments are ignored.
    if (first == "help" && args.size() > 1) {
      const Command* command = FindCommand(args[1]);
      if (command == nullptr) return ToolUsage(console, "unknown command '" + args[1] + "'");
      console.out << CommandHelp(*command);
      return kExitOk;
    }
    console.out << ToolHelp();
    return kExitOk;
  }
  if (first == "--version") {
    console.out << kProgram << " " << INICRYPT_VERSION << "\n";
    return kExitOk;
  }
  if (first == "-q" || first == "--quiet") {
    // The tool's own -q stands for every command's.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (rest.empty()) return ToolUsage(console, "missing command");
    // When an option follows -q instead of a command (for example "-q --help"), the rest is run
    // without adding --quiet.
    if (rest[0].starts_with("-")) return RunCli(rest, console);
    rest.insert(rest.begin() + 1, "--quiet");
    return RunCli(rest, console);
  }
  // Any other leading dash is rejected as an unknown option before any command lookup.
  if (first.starts_with("-")) return ToolUsage(console, UnknownOption(first, kOptPassword));
  const Command* command = FindCommand(first);
  if (command == nullptr) return ToolUsage(console, "unknown command '" + first + "'");
  // RunCommand receives only the arguments after the command name.
  return RunCommand(*command, std::vector<std::string>(args.begin() + 1, args.end()), console);
}

}  // namespace inicrypt::cli
