// dump FILE [--json | --env]: every pair of the file, in file order, the
// ones get does not read marked as duplicates.
#include <inicrypt/ini_document.h>

#include <set>
#include <string>
#include <utility>

#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/file_bytes.h"
#include "cli/passwords.h"
#include "cli/plain_text.h"
#include "cli/script_output.h"
#include "cli/text_checks.h"

namespace inicrypt::cli {
namespace {

// One JSON object a pair.
class JsonOut {
 public:
  void Add(const IniPair& p) {
    json_ += json_.size() == 1 ? "\n  " : ",\n  ";
    json_ += "{\"section\": " + JsonString(p.section) + ", \"key\": " + JsonString(p.key) +
             ", \"value\": " + JsonString(p.value) +
             ", \"duplicate\": " + (p.duplicate ? "true" : "false") + "}";
  }
  std::string Finish() { return json_ + (json_.size() == 1 ? "]\n" : "\n]\n"); }

 private:
  std::string json_ = "[";
};

// SECTION_KEY='VALUE' lines. What has no shell form is left out, and one
// warning counts those pairs and names the first few (a Chinese
// configuration can leave out most of its keys).
class ShellOut {
 public:
  explicit ShellOut(const Invocation& inv) : inv_(inv) {}
  void Add(const IniPair& p) {
    if (p.duplicate) return;
    const std::string name = ShellName(p.section, p.key);
    bool ok = false;
    const std::string value = ShellQuoted(p.value, &ok);
    const std::string what = "[" + p.section + "] " + p.key;
    if (name.empty()) {
      left_out_.push_back(what + " (no shell variable name)");
    } else if (!ok) {
      left_out_.push_back(what + " (a value with no form in the terminal's encoding)");
    } else if (!names_.insert(name).second) {
      left_out_.push_back(what + " (" + name + " a second time)");
    } else {
      shell_ += name + "=" + value + "\n";
    }
  }
  std::string Finish() {
    WarnLeftOut();
    return std::move(shell_);
  }

 private:
  // One warning that counts the pairs left out and names the first few.
  void WarnLeftOut() const {
    constexpr size_t kNamed = 3;
    if (left_out_.empty()) return;
    std::string warning = std::to_string(left_out_.size()) +
                          (left_out_.size() == 1 ? " pair" : " pairs") + " left out: ";
    for (size_t i = 0; i < left_out_.size() && i < kNamed; ++i) {
      warning += (i == 0 ? "" : ", ") + left_out_[i];
    }
    if (left_out_.size() > kNamed) {
      warning += " and " + std::to_string(left_out_.size() - kNamed) + " more";
    }
    inv_.Warn(warning);
  }

  const Invocation& inv_;
  std::set<std::string> names_;
  std::vector<std::string> left_out_;
  std::string shell_;
};

// SECTION, KEY and VALUE separated by tabs, one line a pair.
class LinesOut {
 public:
  // Room for the lines of a text of this many bytes, made once: a string
  // grown step by step holds its old and new copies at once.
  explicit LinesOut(size_t text_bytes) { text_.reserve(text_bytes + text_bytes / 2); }
  void Add(const IniPair& p) {
    text_.append(p.section).append("\t").append(p.key).append("\t").append(p.value);
    text_.append(p.duplicate ? "\tduplicate\n" : "\n");
  }
  std::string Finish() { return std::move(text_); }

 private:
  std::string text_;
};

// Every pair of the document in file order, through out.
template <class Out>
Status Render(const IniDocument& document, Out& out, std::string* text) {
  Status status = document.ForEachPair([&out](const IniPair& pair) { out.Add(pair); });
  if (status.ok()) *text = out.Finish();
  return status;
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
    // Checked above, with the command line's own rules.
    const size_t text_bytes = text.size();
    std::string result;
    const WipeOnExit wipe_result(result);
    {
      // The document is let go before the result is printed (and converted).
      IniDocument document;
      status = IniDocument::FromBytes(std::move(text), {}, &document, {.check_header = false});
      if (status.ok() && inv.json) {
        JsonOut out;
        status = Render(document, out, &result);
      } else if (status.ok() && inv.env) {
        ShellOut out(inv);
        status = Render(document, out, &result);
      } else if (status.ok()) {
        LinesOut out(text_bytes);
        status = Render(document, out, &result);
      }
    }
    if (status.ok()) status = inv.json || inv.env ? PrintBytes(inv, result) : PrintText(inv, result);
    return status.ok() ? kExitOk : inv.Fail(status);
  }
};

}  // namespace

const Command& DumpCommand() {
  static const Dump command;
  return command;
}

}  // namespace inicrypt::cli
