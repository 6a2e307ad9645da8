// list FILE [SECTION]: the section names, or the key names of one section.
#include "cli/command.h"
#include "cli/ini_source.h"
#include "cli/source_command.h"
#include "cli/plain_text.h"
#include "cli/script_output.h"

namespace inicrypt::cli {
namespace {

// One operand lists the sections; a second one names the section whose keys are listed.
constexpr CommandInfo kInfo{
    .name = "list",
    .synopsis = "FILE [SECTION] [--plain] [--json]",
    .summary = "list the sections, or the keys of a section",
    .description =
        "Prints the section names of FILE (\"-\": stdin), one a line, in file order;\n"
        "with SECTION, the key names of that section. Sections and keys are found\n"
        "as the window finds them: a section by its header line \"[SECTION]\", letter\n"
        "case aside; only its first header counts. A missing SECTION gives exit code 1.\n"
        "With --json the names are printed as one JSON array of strings (UTF-8).\n",
    .options = kOptPassword | kOptPlain | kOptJson,
    .min_operands = 1,
    .max_operands = 2,
};

// A SourceCommand: the IniSource arrives already read.
class List final : public SourceCommand {
 public:
  List() : SourceCommand(kInfo) {}

 protected:
  // With one operand the names come straight from source.sections, with no further lookup.
  int RunWithSource(Invocation& inv, const IniSource& source) const override {
    if (inv.operands.size() == 1) return Print(inv, source.sections);
    Text section;
    if (Status s = TypedText(inv.operands[1], "the section name", &section); !s.ok()) {
      return inv.Fail(s);
    }
    TextList keys;
    // A non-OK code from KeysOf, such as for a missing section, is passed through unchanged.
    if (const int code = KeysOf(inv, source, section, &keys); code != kExitOk) return code;
    return Print(inv, keys);
  }

 private:
  // Shared by both cases. With --json every name goes into one array followed by a newline;
  // otherwise PrintNames prints them.
  static int Print(const Invocation& inv, const TextList& names) {
    Status s = inv.json ? PrintBytes(inv, JsonArray(names) + "\n") : PrintNames(inv, names);
    return s.ok() ? kExitOk : inv.Fail(s);
  }
};

}  // namespace

// A function-local static, built once.
const Command& ListCommand() {
  static const List command;
  return command;
}

}  // namespace inicrypt::cli
