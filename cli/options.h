// Command-line options of one command: GNU style, options and operands in
// any order, "--opt=value" or "--opt value", "-o value" or "-ovalue", "--"
// ending the options, "-" being an operand (stdin or stdout).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace inicrypt::cli {

struct ParseResult {
  bool help = false;    // --help was given
  std::string problem;  // non-empty: wrong usage, described
};

// Fills the invocation from the arguments that follow the verb, accepting
// only the options the command declares, and checks the operand count.
ParseResult ParseOptions(const Command& command, const std::vector<std::string>& args,
                         Invocation& invocation);

// "unknown option 'ARG'", with a hint where a habit from other tools led to
// it: a password on the command line (when accepted holds kOptPassword), a
// negative number that belongs after "--".
std::string UnknownOption(const std::string& arg, unsigned accepted);

// cp936 (gbk), utf-8 (utf8) or utf-16 (utf16), letter case aside.
std::optional<PlainEncoding> ParseEncoding(std::string_view name);

// Help texts fit this many columns; option descriptions start at kHelpIndent.
inline constexpr size_t kHelpWidth = 80;
inline constexpr size_t kHelpIndent = 29;

// "LEFT   HELP" with HELP starting at kHelpIndent (or two spaces after a
// longer LEFT) and wrapped at spaces to kHelpWidth, its further lines
// indented to kHelpIndent.
std::string HelpColumns(std::string_view left, std::string_view help);

// The full --help text of a command.
std::string CommandHelp(const Command& command);

}  // namespace inicrypt::cli
