/*
 * Parses the arguments that follow a verb against a table of option rows, each tied to a flag bit.
 * A command's declared mask, plus -q, decides which rows can match. Each matched option is stored
 * into the Invocation by Apply as it is read. Checks that need every option, such as operand
 * counts and exclusions, run once after the loop. The same table drives CommandHelp, which lays
 * out usage, description and option columns to fit kHelpWidth with Wrapped and HelpColumns.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <system_error>

#include "cli/paths.h"
#include <string_view>

namespace inicrypt::cli {
namespace {

// One option row. flag is the bit a command must declare for the row to match. The four password
// sources share kOptPassword, so declaring it accepts all of them.
struct OptionInfo {
  std::string_view long_name;
  char short_name;  // 0: none
  OptionFlag flag;
  bool takes_value;
  std::string_view value_name;
  std::string_view help;
};

// Rows appear in the help text in this order.
constexpr OptionInfo kOptions[] = {
    {"output", 'o', kOptOutput, true, "OUT", "write to OUT instead of stdout (\"-\": stdout)"},
    {"in-place", 'i', kOptInPlace, false, "", "replace each FILE by its result"},
    {"raw", 0, kOptRaw, false, "",
     "the bytes as they stand (the default; comments, order, blank lines kept)"},
    {"pairs", 0, kOptPairs, false, "", "what the window writes: pairs only, in its layout"},
    {"encoding", 0, kOptEncoding, true, "ENC",
     "encoding of the plain file: cp936 (keeps the bytes), utf-8 or utf-16"},
    {"plain", 0, kOptPlain, false, "", "FILE is a plain INI file: no password"},
    {"password-file", 0, kOptPassword, true, "F",
     "the password is the first line of F (\"-\": stdin)"},
    {"password-fd", 0, kOptPassword, true, "N",
     "the password is the first line read from file descriptor N"},
    {"ask-password", 0, kOptPassword, false, "",
     "ask for the password on the terminal, without echo"},
    {"default-password", 0, kOptPassword, false, "",
     "use the well-known default password 73580647 (anyone can read the result)"},
    {"new-password-file", 0, kOptNewPassword, true, "F", "the new password is the first line of F"},
    {"json", 0, kOptJson, false, "", "print JSON (UTF-8)"},
    {"env", 0, kOptEnv, false, "", "print SECTION_KEY='VALUE' lines for a shell"},
    {"force", 0, kOptForce, false, "",
     "go on even when FILE holds no section header under\n"
     "                           the password; also replace a target not writable,\n"
     "                           or one name of a file with several (hard links);\n"
     "                           never another user's file or link in a sticky folder"},
    {"quiet", 'q', kOptQuiet, false, "",
     "no notes and no progress line on stderr (warnings and errors stay)"},
};

// Every command takes -q.
constexpr unsigned kAlwaysAccepted = kOptQuiet;

// Returns the first row with that long name whose flag is accepted. A real option the command does
// not declare is therefore reported as unknown.
const OptionInfo* FindLong(std::string_view name, unsigned accepted) {
  for (const OptionInfo& o : kOptions) {
    if (o.long_name == name && (accepted & o.flag) != 0) return &o;
  }
  return nullptr;
}

const OptionInfo* FindShort(char name, unsigned accepted) {
  for (const OptionInfo& o : kOptions) {
    // The zero test keeps rows without a short name from ever matching.
    if (o.short_name != 0 && o.short_name == name && (accepted & o.flag) != 0) return &o;
  }
  return nullptr;
}

// Stores one option's value; returns a problem or the empty string.
std::string Apply(const OptionInfo& o, const std::string& value, Invocation& inv) {
  // Dispatches on the long name rather than the flag, since several rows share kOptPassword.
  // Options without a value receive "".
  if (o.long_name == "output") {
    inv.output = value;
  } else if (o.long_name == "in-place") {
    inv.in_place = true;
  } else if (o.long_name == "raw") {
    inv.raw = true;
  } else if (o.long_name == "encoding") {
    // ParseEncoding ignores ASCII letter case, so "UTF-8" and "utf8" both select UTF-8.
    std::optional<PlainEncoding> e = ParseEncoding(value);
    if (!e) return "unknown encoding '" + value + "' (cp936, utf-8 or utf-16)";
    inv.encoding = *e;
    inv.encoding_given = true;
  } else if (o.long_name == "pairs") {
    inv.pairs = true;
  } else if (o.long_name == "password-fd") {
    int fd = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), fd);
    // The whole value must be a number: "3x" fails the end test, "-1" parses but fails fd < 0, and
    // a number too large for int sets an error.
    if (error != std::errc() || end != value.data() + value.size() || fd < 0) {
      return "--password-fd takes a file descriptor number, not '" + value + "'";
    }
    inv.password_fd = fd;
  } else if (o.long_name == "default-password") {
    inv.default_password = true;
  } else if (o.long_name == "json") {
    inv.json = true;
  } else if (o.long_name == "env") {
    inv.env = true;
  } else if (o.long_name == "quiet") {
    inv.quiet = true;
  } else if (o.long_name == "plain") {
    inv.plain = true;
  } else if (o.long_name == "password-file") {
    inv.password_file = value;
  } else if (o.long_name == "ask-password") {
    inv.ask_password = true;
  } else if (o.long_name == "new-password-file") {
    inv.new_password_file = value;
  } else if (o.long_name == "force") {
    inv.force = true;
  }
  return {};
}

}  // namespace

std::string UnknownOption(const std::string& arg, unsigned accepted) {
  std::string problem = "unknown option '" + arg + "'";
  // Any argument starting with "-p" counts here, so "-p", "-pw" and "-pfoo" all get the password
  // hint.
  const bool password_typed = arg == "--password" || arg.starts_with("--password=") ||
                              arg.starts_with("-p") || arg.starts_with("--pass=") ||
                              arg == "--pass";
  // The password hint is given only to commands that accept password options at all.
  if (password_typed && (accepted & kOptPassword) != 0) {
    problem +=
        ": no option takes the password itself, where other users could read it; use "
        "--password-file F, --ask-password or the environment variable INICRYPT_PASSWORD";
  } else if (arg.size() > 1 && (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.')) {
    problem += ": an operand that starts with \"-\" goes after \"--\" (... -- " + arg + ")";
  }
  return problem;
}

namespace {

// Several FILEs, or -i: each file is replaced by its own result.
std::string CheckManyFiles(const Command& command, const Invocation& inv) {
  // More than one operand counts as several only for commands that declare many_files.
  const bool several = inv.operands.size() > 1 && command.info().many_files;
  if (!several && !inv.in_place) return {};
  if (inv.output && inv.in_place) return "-i and -o exclude each other";
  if (inv.output) return "-o takes one FILE; with several, use -i to replace each in place";
  // For example, encrypt a.ini b.ini without -i is refused when encrypt accepts -i.
  if (several && !inv.in_place && (command.info().options & kOptInPlace) != 0) {
    return "several FILEs are only changed in place: add -i (--in-place)";
  }
  for (const std::string& operand : inv.operands) {
    // stdin or stdout cannot be replaced in place, so a "-" operand is refused whenever files are
    // changed in place.
    if (operand == kStdStream) return "\"-\" is no file to change in place";
  }
  return {};
}

// Problems that only show once every option has been read.
std::string CheckCombination(const Command& command, const Invocation& inv) {
  const int count = static_cast<int>(inv.operands.size());
  if (count < command.info().min_operands) return "missing operand";
  if (count > command.info().max_operands) return "too many operands";
  // Counts the password sources given: each option contributes 0 or 1.
  const int sources = int{inv.password_file.has_value()} + int{inv.password_fd.has_value()} +
                      int{inv.ask_password} + int{inv.default_password};
  // rekey may combine --default-password with exactly one other source, since there it names the
  // new password. Three sources are refused even for rekey.
  if (sources > 1 && !(sources == 2 && inv.default_password && command.Name() == "rekey")) {
    return "--password-file, --password-fd, --ask-password and --default-password exclude "
           "each other";
  }
  if (inv.plain && sources > 0) return "--plain takes no password";
  if (inv.raw && inv.pairs) return "--raw and --pairs exclude each other";
  if (inv.json && inv.env) return "--json and --env exclude each other";
  if (std::string problem = CheckManyFiles(command, inv); !problem.empty()) return problem;
  // Both the password and the file would have to come from stdin.
  if (inv.password_file == kStdStream && !inv.operands.empty() &&
      inv.operands[0] == kStdStream) {
    return "stdin cannot hold both the password and the file";
  }
  return {};
}

}  // namespace

std::optional<PlainEncoding> ParseEncoding(std::string_view name) {
  std::string lower;
  // Only ASCII capitals are lowered. Other bytes stay as they are and so never match a name.
  for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "cp936" || lower == "gbk") return PlainEncoding::kCp936;
  if (lower == "utf-8" || lower == "utf8") return PlainEncoding::kUtf8;
  if (lower == "utf-16" || lower == "utf16") return PlainEncoding::kUtf16;
  return std::nullopt;
}

ParseResult ParseOptions(const Command& command, const std::vector<std::string>& args,
                         Invocation& inv) {
  ParseResult result;
  const unsigned accepted = command.info().options | kAlwaysAccepted;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-", empty strings, anything not starting with "-", and everything after "--" are operands,
    // kept in order among the options.
    if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
      inv.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after --help: unknown or malformed options still report a problem, but the
      // combination checks are skipped.
      result.help = true;
      continue;
    }
    const OptionInfo* o = nullptr;
    std::optional<std::string> value;
    if (arg.starts_with("--")) {
      const size_t eq = arg.find('=');
      // With "=", the length eq - 2 cuts out the name: "--output=x.ini" has eq 8, giving "output"
      // and the value "x.ini". Without "=", npos takes the rest.
      o = FindLong(std::string_view(arg).substr(2, eq == std::string::npos ? eq : eq - 2),
                   accepted);
      if (eq != std::string::npos) value = arg.substr(eq + 1);
    } else {
      o = FindShort(arg[1], accepted);
      // Everything after the letter is its value: "-ox.ini" gives x.ini to -o. Flags cannot be
      // clustered, because "-iq" gives -i the value "q", which it refuses.
      if (arg.size() > 2) value = arg.substr(2);
    }
    if (o == nullptr) {
      result.problem = UnknownOption(arg, accepted);
      return result;
    }
    // "--raw=" counts as a value, even though it is empty, and is refused.
    if (!o->takes_value && value) {
      result.problem = "option '--" + std::string(o->long_name) + "' takes no value";
      return result;
    }
    if (o->takes_value && !value) {
      if (i + 1 >= args.size()) {
        result.problem = "option '--" + std::string(o->long_name) + "' needs a value";
        return result;
      }
      // The next argument is taken as it stands, even when it starts with "-", so "-o -" writes to
      // stdout.
      value = args[++i];
    }
    result.problem = Apply(*o, value.value_or(""), inv);
    if (!result.problem.empty()) return result;
  }
  if (!result.help) result.problem = CheckCombination(command, inv);
  return result;
}

namespace {

// words after first (already laid out), wrapped at spaces to kHelpWidth,
// further lines starting with indent spaces.
std::string Wrapped(std::string first, std::string_view words, size_t indent) {
  std::string text;
  size_t start = 0;
  // When words is empty the loop never runs, and the result is empty, first included.
  while (start < words.size()) {
    size_t end = words.size();
    // room is the number of columns left after the text already on the line. A 29-column first
    // part leaves 51. A first part at or past kHelpWidth leaves 0, so each word goes on its own
    // line.
    const size_t room = kHelpWidth > first.size() ? kHelpWidth - first.size() : 0;
    if (end - start > room) {
      // Breaks at the last space within room. With none after start, it breaks at the next space,
      // letting an over-long word overflow. With no space at all, it takes the rest.
      end = words.rfind(' ', start + room);
      if (end == std::string_view::npos || end <= start) end = words.find(' ', start);
      if (end == std::string_view::npos) end = words.size();
    }
    first.append(words.substr(start, end - start));
    text += first + "\n";
    // Each continuation line starts with indent spaces, and room is recomputed from that length on
    // the next pass.
    first.assign(indent, ' ');
    // Steps over the space the line broke at, so no continuation line starts with a space.
    start = end < words.size() ? end + 1 : end;
  }
  return text;
}

}  // namespace

std::string HelpColumns(std::string_view left, std::string_view help) {
  std::string line(left);
  // Pads left to kHelpIndent columns, or two spaces past a longer left: "  -o, --output OUT" (18
  // columns) becomes 29.
  line.resize(std::max(line.size() + 2, kHelpIndent), ' ');
  return Wrapped(line, help, kHelpIndent);
}

std::string CommandHelp(const Command& command) {
  const std::string usage = "Usage: inicrypt " + std::string(command.Name()) + " ";
  // Continuation lines of the synopsis are indented to the length of "Usage: inicrypt VERB ".
  std::string text = Wrapped(usage, command.info().synopsis, usage.size()) + "\n";
  // Description lines are written to fit; one that does not is wrapped.
  std::string_view description = command.info().description;
  while (!description.empty()) {
    const size_t end = description.find('\n');
    const std::string_view line = description.substr(0, end);
    // Lines within kHelpWidth are copied as they stand; longer ones are wrapped with no indent.
    text += line.size() > kHelpWidth ? Wrapped("", line, 0) : std::string(line) + "\n";
    // A last line without a trailing newline is consumed whole, which ends the loop.
    description.remove_prefix(end == std::string_view::npos ? description.size() : end + 1);
  }
  text += "\nOptions:\n";
  for (const OptionInfo& o : kOptions) {
    if ((command.info().options & o.flag) == 0) continue;
    // Rows without a short name get six spaces so that their long names line up after "  -o, ".
    std::string left = o.short_name ? std::string("  -") + o.short_name + ", " : "      ";
    left.append("--").append(o.long_name);
    if (o.takes_value) left.append(" ").append(o.value_name);
    text += HelpColumns(left, o.help);
  }
  text += HelpColumns("  -q, --quiet", "no notes and no progress line on stderr (warnings and errors stay)");
  text += HelpColumns("  -h, --help", "show this help");
  text += HelpColumns("  --", "ends the options: what follows are operands, even when they start with \"-\"");
  // The note on password sources is shown only to commands that accept password options.
  if ((command.info().options & kOptPassword) != 0) {
    text +=
        "\nThe password comes from --password-file, --password-fd, --ask-password or\n"
        "the environment variable INICRYPT_PASSWORD. Reading a file, with none of them\n"
        "the default password 73580647 is used and a line on stderr says so; writing\n"
        "a new file needs one of them, or --default-password. From a file, a stream\n"
        "or a descriptor the password is the first line: one LF or CR LF ending it\n"
        "is dropped. A password holding a NUL byte is refused.\n";
  }
  return text;
}

}  // namespace inicrypt::cli
