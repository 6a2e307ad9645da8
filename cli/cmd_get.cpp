// get FILE SECTION KEY: one value.
#include <algorithm>

#include "cli/command.h"
#include "cli/ini_source.h"
#include "cli/source_command.h"
#include "cli/plain_text.h"
#include "cli/script_output.h"

namespace inicrypt::cli {
namespace {

// Exactly three operands: FILE, SECTION and KEY.
constexpr CommandInfo kInfo{
    .name = "get",
    .synopsis = "FILE SECTION KEY [--plain] [--json]",
    .summary = "print the value of a key",
    .description =
        "Prints the value of KEY in SECTION of FILE (\"-\": stdin): everything after\n"
        "the first \"=\" of the key's first line in the section, as it stands. Key\n"
        "names compare exactly, letter case included. A missing section or key gives\n"
        "exit code 1; a key with an empty value prints an empty line.\n"
        "With --json: {\"section\": ..., \"key\": ..., \"value\": ...} on one line (UTF-8).\n",
    .options = kOptPassword | kOptPlain | kOptJson,
    .min_operands = 3,
    .max_operands = 3,
};

// A SourceCommand: RunWithSource receives an IniSource that is already built, so this class only
// looks up and prints.
class Get final : public SourceCommand {
 public:
  Get() : SourceCommand(kInfo) {}

 protected:
  // The flow is: convert the two name operands, get the section's keys, check membership, read the
  // value, then print.
  int RunWithSource(Invocation& inv, const IniSource& source) const override {
    Text section;
    Text key;
    // The key operand is converted only when the section name was.
    Status status = TypedText(inv.operands[1], "the section name", &section);
    if (status.ok()) status = TypedText(inv.operands[2], "the key name", &key);
    if (!status.ok()) return inv.Fail(status);
    TextList keys;
    // A non-OK code from KeysOf is returned as it stands, without a second message here.
    if (const int code = KeysOf(inv, source, section, &keys); code != kExitOk) return code;
    // An exact comparison over the list. For example, "Port" does not match "port".
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      return inv.Fail("no key " + key + " in section [" + section + "] of " + source.shown);
    }
    Text value;
    // A failed lookup reports its own status through inv.Fail.
    if (const Lookup read = source.document.Get(section, key, &value); read.failed()) {
      return inv.Fail(read.status());
    }
    // For example, a value of "  " is cleared, so only "\n" is printed (or "" in the JSON).
    if (TrimBothEnds(value).empty()) value.clear();  // a blank value prints as an empty line
    // JSON goes out as bytes through PrintBytes. Plain output goes through PrintText with a
    // trailing newline.
    const Status s = inv.json ? PrintBytes(inv, "{\"section\": " + JsonString(section) +
                                                    ", \"key\": " + JsonString(key) +
                                                    ", \"value\": " + JsonString(value) + "}\n")
                              : PrintText(inv, value + "\n");
    if (!s.ok()) return inv.Fail(s);
    return kExitOk;
  }
};

}  // namespace

const Command& GetCommand() {
  static const Get command;
  return command;
}

}  // namespace inicrypt::cli
