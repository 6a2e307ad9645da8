// set FILE SECTION KEY VALUE: one value written with the INI writer, on a
// copy of FILE that replaces it when complete.
#include <inicrypt/ini_document.h>

#include "base/secure_clear.h"
#include "cli/command.h"
#include "cli/endpoints.h"
#include "cli/file_bytes.h"
#include "cli/passwords.h"
#include "cli/paths.h"
#include "cli/plain_text.h"
#include "cli/text_checks.h"
#include "ini/ini.h"

#include <cerrno>
#include <string>
#include <vector>

namespace inicrypt::cli {
namespace {

// The INI writer's own rule (CheckWritablePair), and besides it what would
// not come back as typed: a CR (the profile service of decrypt refuses it,
// and the reader drops one before a LF) and blanks around the key (the
// reader trims them). Empty when the pair can be written.
std::string CheckPair(const Text& section, const Text& key, const Text& value) {
  const bool has_cr = section.find('\r') != Text::npos || key.find('\r') != Text::npos ||
                      value.find('\r') != Text::npos;
  switch (has_cr ? PairProblem::kBreaksLine : CheckWritablePair(section, key, value)) {
    case PairProblem::kBreaksLine:
      return "names and values cannot hold line breaks, NUL or 0x1A bytes";
    case PairProblem::kBlankSection:
      return "the section name is blank";
    case PairProblem::kBlankKey:
      return "the key name is blank";
    case PairProblem::kKeyHoldsEquals:
      return "a key name cannot hold \"=\"";
    case PairProblem::kNone:
      break;
  }
  if (TrimBothEnds(key) != key) return "a key name cannot begin or end with blanks";
  return {};
}

// Refuses to add to a file that its password does not open: the INI writer
// would append lines enciphered under another password. With --plain, a
// file that shows no section header read plain may be enciphered: plain
// lines appended to it would spoil it. plain is the file's text, deciphered.
Status CheckOpens(const Invocation& inv, const Text& path, const std::string& plain) {
  if (inv.force || plain.empty() || HoldsSectionHeader(plain)) return Status::Ok();
  if (inv.plain) {
    return Status::Error(path +
                         " holds no section header read plain; it may be enciphered; nothing "
                         "changed (--force writes anyway)");
  }
  return Status::Error(path +
                           " holds no section header under this password; the password may be "
                           "wrong; nothing changed (--force writes anyway)",
                       StatusKind::kNoSectionHeader);
}

// True when the lines of a text end in LF alone: at least one LF, no CR LF.
bool EndsLinesWithLf(std::string_view plain) {
  return plain.find('\n') != std::string_view::npos && plain.find("\r\n") == std::string_view::npos;
}

// Sets the pair in the file's text in memory, by the INI writer's rules, and
// puts the new file in its place by one safe replacement. The writer ends
// the lines it writes with CR LF: in a file whose lines end in LF alone,
// those become LF too.
Status WritePair(const Text& path, std::string text, std::string_view password,
                 const Text& section, const Text& key, const Text& value, bool force,
                 bool lf_lines) {
  // Checked by the caller, with the command line's own rules.
  IniDocument document;
  Status edited = IniDocument::FromBytes(std::move(text), {}, &document, {.check_header = false});
  if (edited.ok()) edited = document.Set(section, key, value);
  if (!edited.ok()) return edited;
  text = document.PlainText();
  if (lf_lines) text = ReplaceSubtext(text, "\r\n", "\n");
  if (text.size() > kMaxWholeFileBytes) {
    return Status::Error("the file would pass 2^31 - 1 bytes", EFBIG);
  }
  if (Status s = TransformWhole(password, &text); !s.ok()) return s;
  return ReplaceWholeFile(path, {text}, TargetRules(force, /*enciphered=*/!password.empty()));
}

// Keys compare exactly, as the reader compares them: "maxuser" is another
// key than "MaxUser". When the section holds no key spelled as typed but one
// that differs only in letter case, a note names it, since the new line is
// added beside it.
void NoteKeyOfOtherCase(const Invocation& inv, std::string_view plain, const Text& section,
                        const Text& key) {
  IniDocument document;
  std::vector<std::string> keys;
  if (!IniDocument::FromBytes(std::string(plain), {}, &document, {.check_header = false}).ok() ||
      !document.Keys(section, &keys).found()) {
    return;
  }
  Text other;
  for (const std::string& listed : keys) {
    if (listed == key) return;
    if (other.empty() && EqualIgnoringCase(listed, key)) other = Text(listed);
  }
  if (other.empty()) return;
  inv.Note("note: [" + section + "] already has the key " + other + ", which differs from " +
           key + " only in letter case; keys compare exactly, so " + key +
           " was added beside it");
}

constexpr CommandInfo kInfo{
    .name = "set",
    .synopsis = "FILE SECTION KEY VALUE [--plain] [--force]",
    .summary = "set the value of a key (creates FILE)",
    .description =
        "Sets KEY in SECTION of FILE to VALUE with the window's INI writer: the\n"
        "key's line is replaced (the text before its \"=\" kept), or a \"KEY=VALUE\"\n"
        "line is added at the end of the section, or the section is appended with\n"
        "it. FILE is created when it is missing (with --ask-password the password\n"
        "is then asked twice). The change is made on a copy that replaces FILE\n"
        "when complete. An enciphered FILE that shows no section header under the\n"
        "password, or with --plain a FILE that shows none read plain, is left alone\n"
        "unless --force is given (exit code 3 for the password). A text that holds a\n"
        "NUL byte or starts with a UTF-8 or UTF-16 mark is not code page 936 INI\n"
        "text and is refused. The new or changed line ends as the file's lines do:\n"
        "LF in a file whose lines end in LF alone, else CR LF. Creating FILE needs\n"
        "a password (or --default-password). A VALUE that starts with \"-\" goes\n"
        "after \"--\": inicrypt set FILE net offset -- -5.\n",
    .options = kOptPassword | kOptPlain | kOptForce,
    .min_operands = 4,
    .max_operands = 4,
};

class Set final : public Command {
 public:
  Set() : Command(kInfo) {}

  int Run(Invocation& inv) const override {
    if (inv.operands[0] == kStdStream)
      return inv.Usage("set changes FILE in place; \"-\" is no file");
    Text path, section, key, value;
    Status status = ResolvePath(inv.operands[0], &path);
    if (status.ok()) status = TypedText(inv.operands[1], "the section name", &section);
    if (status.ok()) status = TypedText(inv.operands[2], "the key name", &key);
    if (status.ok()) status = TypedText(inv.operands[3], "the value", &value);
    if (!status.ok()) return inv.Fail(status);
    if (std::string problem = CheckPair(section, key, value); !problem.empty()) {
      return inv.Usage(problem);
    }
    // Held from the read to the write: writers in other processes wait.
    WriterLock lock;
    if (Status s = LockTarget(lock, path); !s.ok()) return inv.Fail(s);
    const bool exists = GetHost().GetPathKind(path) != PathKind::kMissing;
    std::string old_bytes;
    if (exists) {
      if (Status s = ReadWholeFile(path, &old_bytes); !s.ok()) return inv.Fail(s);
    }
    Text password;
    const WipeOnExit wipe_password(password);
    if (!inv.plain) {
      status = GetPassword(inv, exists ? PasswordUse::kOpen : PasswordUse::kCreate, &password);
      if (!status.ok()) return inv.Fail(status);
    }
    // The text in memory: deciphered once, checked, changed, enciphered.
    std::string plain = std::move(old_bytes);
    const WipeOnExit wipe_plain(plain);
    if (Status s = TransformWhole(password, &plain); !s.ok()) return inv.Fail(s);
    if (Status s = CheckIniText(plain, path, /*marks_only=*/true); !s.ok()) return inv.Fail(s);
    if (Status s = CheckOpens(inv, path, plain); !s.ok()) return inv.Fail(s);
    if (Status s = CheckIniText(plain, path); !s.ok()) return inv.Fail(s);
    const bool lf_lines = EndsLinesWithLf(plain);
    status = WritePair(path, plain, password, section, key, value, inv.force, lf_lines);
    if (!status.ok()) return inv.Fail(CannotWrite(path, status));
    NoteKeyOfOtherCase(inv, plain, section, key);
    return kExitOk;
  }
};

}  // namespace

const Command& SetCommand() {
  static const Set command;
  return command;
}

}  // namespace inicrypt::cli
