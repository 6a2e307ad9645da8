/*
 * Opens the single operand for list and get and turns it into a parsed document with its section
 * names. It reads the bytes once, from a file or stdin, and asks for a password unless --plain is
 * given. It runs the bytes through TransformWhole, checks the text with the command line's rules,
 * and only then parses it. The password and the raw text are wiped by WipeOnExit guards on every
 * return path. AsTextList and PrintNames convert those names and print them one per line.
 */
#include "cli/ini_source.h"

#include <utility>

#include "base/secure_clear.h"
#include "cli/endpoints.h"
#include "cli/file_bytes.h"
#include "cli/passwords.h"
#include "cli/plain_text.h"
#include "cli/text_checks.h"

namespace inicrypt::cli {

Status OpenIniSource(const Invocation& invocation, IniSource* source) {
  Input input;
  if (Status s = OpenInput(invocation.operands[0], &input); !s.ok()) return s;
  source->shown = input.shown;
  Text password;
  const WipeOnExit wipe_password(password);
  if (!invocation.plain) {
    if (Status s = GetPassword(invocation, PasswordUse::kOpen, &password); !s.ok()) return s;
  }
  std::string text;
  const WipeOnExit wipe_text(text);
  // A failure on stdin is passed on as it is; for a named file it is replaced by a plain "cannot
  // read" message that names the file.
  if (Status s = ReadInput(invocation, input, &text); !s.ok()) {
    return input.from_stdin() ? s : Status::Error("cannot read " + input.shown);
  }
  if (Status s = TransformWhole(password, &text); !s.ok()) return s;
  // The third argument tells CheckReadText whether a password was in play: under --plain the
  // password stays empty.
  if (Status s = CheckReadText(invocation, text, !password.empty(), input.shown, password);
      !s.ok()) {
    return s;
  }
  // Checked above, with the command line's own rules.
  const IniOptions options{.check_header = false};
  // The text is moved into the document. The wipe guard still clears whatever the moved-from
  // string holds on exit.
  if (Status s = IniDocument::FromBytes(std::move(text), {}, &source->document, options); !s.ok()) {
    return s;
  }
  std::vector<std::string> sections;
  if (Status s = source->document.Sections(&sections); !s.ok()) return s;
  source->sections = AsTextList(sections);
  return Status::Ok();
}

TextList AsTextList(const std::vector<std::string>& names) {
  TextList list;
  for (const std::string& name : names) list.Append(name);
  return list;
}

Status PrintNames(const Invocation& invocation, const TextList& names) {
  Text text;
  for (const Text& name : names) text += name + "\n";
  return PrintText(invocation, text);
}

}  // namespace inicrypt::cli
