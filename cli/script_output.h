// Output for scripts: JSON strings and shell assignments of code page 936
// names and values.
#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace inicrypt::cli {

// A JSON string (quotes included) holding text converted to UTF-8; a text
// with no UTF-8 form shows its bytes of 0x80 or more as \xHH.
std::string JsonString(std::string_view text);

// A JSON array of strings.
std::string JsonArray(const TextList& texts);

// The shell variable name for a pair: SECTION_KEY in upper case, every byte
// outside A-Z, a-z, 0-9 and "_" made "_", "_" put before a leading digit.
// Empty when the names hold no byte of that kind at all or a byte of 0x80 or
// more (such names have no faithful shell form).
std::string ShellName(std::string_view section, std::string_view key);

// The value in single quotes for a POSIX shell, in the locale's encoding
// (text with no form there comes back empty, *ok false).
std::string ShellQuoted(std::string_view text, bool* ok);

}  // namespace inicrypt::cli
