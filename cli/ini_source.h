// The INI file that list and get look into: FILE (or stdin) read once under
// the password, or plain with --plain, as a document in memory.
#pragma once

#include <inicrypt/ini_document.h>

#include "base/status.h"
#include "base/text.h"
#include "cli/command.h"

namespace inicrypt::cli {

struct IniSource {
  IniDocument document;  // the text, deciphered
  Text shown;            // how messages name it
  TextList sections;
};

// Reads operand 0 of the invocation once (a file, or stdin), deciphers it
// under the password and checks its text (CheckReadText: an enciphered file
// that shows no section header is a wrong password, exit code 3).
[[nodiscard]] Status OpenIniSource(const Invocation& invocation, IniSource* source);

// The names as a list.
TextList AsTextList(const std::vector<std::string>& names);

// Prints each name on a line of its own.
[[nodiscard]] Status PrintNames(const Invocation& invocation, const TextList& names);

}  // namespace inicrypt::cli
