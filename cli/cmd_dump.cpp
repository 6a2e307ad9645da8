// dump FILE [--json | --env]: every pair of the file, in file order, the
// ones get does not read marked as duplicates.
#include <set>
#include <string>
#include <vector>

#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/file_bytes.h"
#include "cli/passwords.h"
#include "cli/plain_text.h"
#include "cli/script_output.h"
#include "cli/text_checks.h"
#include "ini/ini.h"
#include "ini/line_rules.h"

namespace inicrypt::cli {
namespace {

struct Pair {
  Text section;
  Text key;
  Text value;
  bool duplicate = false;  // get reads another line for this section and key
};

// The lines of a text as the INI reader reads them: to LF, one CR dropped,
// a NUL or 0x1A byte ending the text, a trail byte ending no line.
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool at_end = i == text.size() || text[i] == '\0' || text[i] == '\x1a';
    if (at_end || text[i] == '\n') {
      std::string_view line = text.substr(start, i - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!at_end || !line.empty()) lines.push_back(line);
      if (at_end) break;
      start = i + 1;
    } else if (i + 1 < text.size() && CharWidthAt(text, i) == 2) {
      ++i;
    }
  }
  return lines;
}

// The name a header line is listed under: without any "[" or "]", trimmed.
Text ListedName(std::string_view line) {
  return TrimBothEnds(ReplaceSubtext(ReplaceSubtext(line, "["), "]"));
}

// Every pair under a header, in file order. A section is read at its first
// header line (letter case aside); pairs under a later header of the same
// name, and later lines of a key already seen in the section, are duplicates.
std::vector<Pair> PairsOf(std::string_view text) {
  const std::vector<std::string_view> lines = LinesOf(text);
  std::vector<Text> upper(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsSectionHeader(lines[i])) upper[i] = ToUpperCase(lines[i]);
  }
  std::vector<Pair> pairs;
  bool in_section = false;
  bool shadowed = false;
  Text section;
  std::set<Text> keys;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (IsSectionHeader(line)) {
      in_section = true;
      section = ListedName(line);
      const Text wanted = ToUpperCase("[" + section + "]");
      size_t first = 0;
      while (first < lines.size() && !(IsSectionHeader(lines[first]) && upper[first] == wanted)) {
        ++first;
      }
      shadowed = first != i;
      keys.clear();
      continue;
    }
    const size_t eq = ini::FindEquals(line);
    if (!in_section || eq == ini::kNoEquals) continue;
    Pair pair{section, Text(ini::KeyView(line, eq)), Text(line.substr(eq + 1)), shadowed};
    if (!keys.insert(pair.key).second) pair.duplicate = true;
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

std::string AsJson(const std::vector<Pair>& pairs) {
  std::string json = "[";
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    json += i == 0 ? "\n  " : ",\n  ";
    json += "{\"section\": " + JsonString(p.section) + ", \"key\": " + JsonString(p.key) +
            ", \"value\": " + JsonString(p.value) +
            ", \"duplicate\": " + (p.duplicate ? "true" : "false") + "}";
  }
  return json + (pairs.empty() ? "]\n" : "\n]\n");
}

// SECTION_KEY='VALUE' lines. What has no shell form is left out, and one
// warning counts those pairs and names the first few (a Chinese
// configuration can leave out most of its keys).
std::string AsShell(const Invocation& inv, const std::vector<Pair>& pairs) {
  constexpr size_t kNamed = 3;
  std::string shell;
  std::set<std::string> names;
  std::vector<std::string> left_out;
  for (const Pair& p : pairs) {
    if (p.duplicate) continue;
    const std::string name = ShellName(p.section, p.key);
    bool ok = false;
    const std::string value = ShellQuoted(p.value, &ok);
    const std::string what = "[" + p.section + "] " + p.key;
    if (name.empty()) {
      left_out.push_back(what + " (no shell variable name)");
    } else if (!ok) {
      left_out.push_back(what + " (a value with no form in the terminal's encoding)");
    } else if (!names.insert(name).second) {
      left_out.push_back(what + " (" + name + " a second time)");
    } else {
      shell += name + "=" + value + "\n";
    }
  }
  if (left_out.empty()) return shell;
  std::string warning = std::to_string(left_out.size()) +
                        (left_out.size() == 1 ? " pair" : " pairs") + " left out: ";
  for (size_t i = 0; i < left_out.size() && i < kNamed; ++i) {
    warning += (i == 0 ? "" : ", ") + left_out[i];
  }
  if (left_out.size() > kNamed) {
    warning += " and " + std::to_string(left_out.size() - kNamed) + " more";
  }
  inv.Warn(warning);
  return shell;
}

std::string AsLines(const std::vector<Pair>& pairs) {
  std::string text;
  for (const Pair& p : pairs) {
    text += p.section + "\t" + p.key + "\t" + p.value + (p.duplicate ? "\tduplicate\n" : "\n");
  }
  return text;
}

constexpr CommandInfo kInfo{
    .name = "dump",
    .synopsis = "FILE [--json | --env] [--plain]",
    .summary = "print every pair of a file, in file order",
    .description =
        "Prints every pair of FILE (\"-\": stdin) in file order: one line each,\n"
        "SECTION, KEY and VALUE separated by tabs, followed by \"duplicate\" for a\n"
        "pair that get does not read (a later line of the same key in the section,\n"
        "or a pair under a later header of the same section).\n"
        "\n"
        "--json prints a JSON array of {\"section\", \"key\", \"value\", \"duplicate\"}\n"
        "objects (UTF-8). --env prints SECTION_KEY='VALUE' lines for a POSIX shell\n"
        "(eval \"$(inicrypt dump --env FILE)\"): names in upper case, every other\n"
        "character \"_\"; duplicates, and names with no such form, are left out\n"
        "(a warning says which).\n",
    .options = kOptPassword | kOptPlain | kOptJson | kOptEnv,
    .min_operands = 1,
    .max_operands = 1,
};

class Dump final : public Command {
 public:
  Dump() : Command(kInfo) {}

  int Run(Invocation& inv) const override {
    Input input;
    if (Status s = OpenInput(inv.operands[0], &input); !s.ok()) return inv.Fail(s);
    Text password;
    const WipeOnExit wipe_password(password);
    if (!inv.plain) {
      if (Status s = GetPassword(inv, PasswordUse::kOpen, &password); !s.ok()) return inv.Fail(s);
    }
    std::string text;
    const WipeOnExit wipe_text(text);
    Status status = ReadInput(inv, input, &text);
    if (status.ok() && !inv.plain) status = TransformWhole(password, &text);
    if (status.ok()) status = CheckReadText(inv, text, !inv.plain, input.shown, password);
    if (!status.ok()) return inv.Fail(status);
    const std::vector<Pair> pairs = PairsOf(text);
    if (inv.json) status = PrintBytes(inv, AsJson(pairs));
    else if (inv.env) status = PrintBytes(inv, AsShell(inv, pairs));
    else status = PrintText(inv, AsLines(pairs));
    return status.ok() ? kExitOk : inv.Fail(status);
  }
};

}  // namespace

const Command& DumpCommand() {
  static const Dump command;
  return command;
}

}  // namespace inicrypt::cli
