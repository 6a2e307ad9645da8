// Fuzz target: the command line's option parser.
//
// Input: one byte choosing the command, then its arguments separated by
// NUL bytes (an argument never holds one). Checked: parsing ends; an
// accepted command line has an allowed number of operands, sets only
// options the command declares, never both password sources, and keeps
// every operand as typed; parsing the same arguments twice agrees.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/console.h"
#include "cli/options.h"
#include "fuzz/harness.h"

namespace {

using inicrypt::cli::Command;
using inicrypt::cli::Invocation;

// Hands the condition and its message to the harness, tagged with this target's name.
void Check(bool condition, const char* what) { fuzzing::Check("options_fuzz", condition, what); }

// True when any bit of flag is set in the option mask the command declares in its info.
bool Accepts(const Command& command, unsigned flag) { return (command.info().options & flag) != 0; }

// Compares the listed Invocation fields one by one; a field added to Invocation but not listed
// here escapes the parse-twice check below.
bool Same(const Invocation& a, const Invocation& b) {
  return a.operands == b.operands && a.output == b.output && a.password_file == b.password_file &&
         a.new_password_file == b.new_password_file && a.ask_password == b.ask_password &&
         a.raw == b.raw && a.plain == b.plain && a.force == b.force && a.encoding == b.encoding &&
         a.encoding_given == b.encoding_given && a.password_fd == b.password_fd &&
         a.default_password == b.default_password && a.pairs == b.pairs && a.json == b.json &&
         a.env == b.env && a.quiet == b.quiet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace cli = inicrypt::cli;
  if (size < 1) return 0;
  const auto& commands = cli::AllCommands();
  // Any first byte picks a command by remainder; with five commands, byte 7 picks the one at index
  // 2.
  const Command& command = *commands[data[0] % commands.size()];
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Splits the rest at each NUL: "a\0\0b" gives "a", "", "b", while a single trailing NUL adds no
  // empty argument, because rest is empty after it.
  while (!rest.empty()) {
    // Taking the minimum turns npos into the remaining length, so the last argument runs to the
    // end.
    const size_t cut = std::min(rest.find('\0'), rest.size());
    args.emplace_back(rest.substr(0, cut));
    rest = rest.substr(std::min(cut + 1, rest.size()));
  }

  std::istringstream in;
  std::ostringstream out, err;
  // Input is empty and both output streams are captured. The first callback clears the value it is
  // handed and succeeds; the second always fails, so parsing never waits on a terminal.
  cli::Console console{in, out, err, [](std::string_view, std::optional<inicrypt::Text>* value) {
                           value->reset();
                           return inicrypt::Status::Ok();
                         },
                       [](std::string_view, std::string*) {
                         return inicrypt::Status::Error("no terminal");
                       }};
  // Two fresh invocations parsed from the same arguments; any state carried between parses shows
  // up as a difference.
  Invocation first(console, command.Name()), second(console, command.Name());
  const cli::ParseResult result = cli::ParseOptions(command, args, first);
  const cli::ParseResult again = cli::ParseOptions(command, args, second);
  Check(result.help == again.help && result.problem == again.problem && Same(first, second),
        "parsing twice agrees");
  Check(out.str().empty() && err.str().empty(), "parsing prints nothing");

  // Each operand must equal one of the arguments exactly, untouched by the parser.
  for (const std::string& operand : first.operands) {
    Check(std::find(args.begin(), args.end(), operand) != args.end(), "operands as typed");
  }
  Check(first.operands.size() <= args.size(), "no more operands than arguments");
  // The remaining checks apply only to an accepted command line; a reported problem or a help
  // request ends the input here.
  if (!result.problem.empty() || result.help) return 0;

  const auto& info = command.info();
  const int operands = static_cast<int>(first.operands.size());
  Check(operands >= info.min_operands && operands <= info.max_operands, "operand count");
  Check(!first.output || Accepts(command, cli::kOptOutput), "-o only where declared");
  Check(!first.raw || Accepts(command, cli::kOptRaw), "--raw only where declared");
  // Any encoding other than kCp936 counts as set, so it needs the declared option.
  Check(first.encoding == cli::PlainEncoding::kCp936 || Accepts(command, cli::kOptEncoding),
        "--encoding only where declared");
  Check(!(first.password_file || first.ask_password) || Accepts(command, cli::kOptPassword),
        "password options only where declared");
  Check(!first.new_password_file || Accepts(command, cli::kOptNewPassword),
        "--new-password-file only where declared");
  Check(!first.plain || Accepts(command, cli::kOptPlain), "--plain only where declared");
  Check(!first.force || Accepts(command, cli::kOptForce), "--force only where declared");
  Check(!first.pairs || Accepts(command, cli::kOptPairs), "--pairs only where declared");
  Check(!first.json || Accepts(command, cli::kOptJson), "--json only where declared");
  Check(!first.env || Accepts(command, cli::kOptEnv), "--env only where declared");
  Check(!(first.password_fd || first.default_password) || Accepts(command, cli::kOptPassword),
        "password options only where declared");
  // Each password source counts as one; a password file plus the default password gives 2.
  const int sources = int{first.password_file.has_value()} + int{first.password_fd.has_value()} +
                      int{first.ask_password} + int{first.default_password};
  // Two sources pass only for rekey when one of them is the default password; any third source
  // fails.
  Check(sources <= 1 || (sources == 2 && first.default_password && command.Name() == "rekey"),
        "one password source");
  // The next three checks each forbid a pair of options from being set together.
  Check(!(first.plain && sources > 0), "--plain takes no password");
  Check(!(first.raw && first.pairs), "--raw or --pairs");
  Check(!(first.json && first.env), "--json or --env");
  return 0;
}
