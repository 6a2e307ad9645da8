// INI access over the file store: section names, key names and single values
// read from, and single values written into, INI text held in a file that is
// enciphered (a non-empty password) or plain (the empty password).
//
// Layout as read: the text is read line by line (store/lines.h: a line ends
// at LF, one CR before it is dropped, a NUL or 0x1A byte ends the text). A
// line is a section header when, trimmed, its first byte is "[" and its last
// byte "]". Section S is found at the first line equal to "[" S "]" after both
// are upper-cased (ASCII only), the line untrimmed and S as given. A section
// runs to the next header line. A key line holds "=": its key is the text
// before the first "=", trimmed; its value everything after it. Keys compare
// byte for byte. There is no comment syntax. Trimming removes spaces and
// full-width spaces only; "=", "[" and "]" count only where a character
// starts (base/text.h). Byte-level cases: tests/ini/ini_read_test.cpp and
// tests/ini/ini_write_test.cpp.
//
// Every call reads the file at NormalizePath(path) once, deciphered, and
// answers from that text in memory (ini_text.h, where the rules live); a
// write reads once, sets the value in memory and replaces the file once.
// Nothing is cached between calls. The operations in namespace ini answer
// a failure to read with its Status and never take it for an empty text;
// the bool forms below them answer as they always have. All of them may be
// called from several threads at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "base/text.h"

namespace inicrypt {

// The path the INI calls below open: for a bare file name (base/paths.h)
// the folder of FolderKind::kIniFiles, "\" and the name; then every "\\"
// becomes "\", in one pass from the left (three backslashes become two,
// four become two). IniDocument takes paths as they are given.
Text NormalizePath(std::string_view path);

namespace ini {

// Fills *sections with the name of every header line in file order,
// duplicates and empty names included: the line without any "[" or "]",
// trimmed. On failure (the file cannot be opened or read) the list is
// untouched.
[[nodiscard]] Status ListSections(std::string_view path, std::string_view password,
                                  TextList* sections);

// Found: *keys holds the key of every key line under the first header of
// section. Not found: the file has no such section. Failed: the file cannot
// be opened or read. Unless found, the list is untouched.
Lookup ListKeys(std::string_view path, std::string_view password, std::string_view section,
                TextList* keys);

// Found: *value holds the value of the first line of key under the first
// header of section, all of its bytes after the first "=", untrimmed (it may
// be blank); a line "key=" (nothing after its only "=") is passed over. Not
// found: no such section, or no such key giving a value. Failed: the file
// cannot be opened or read. Unless found, *value is empty.
Lookup ReadValue(std::string_view path, std::string_view password, std::string_view section,
                 std::string_view key, Text* value);

// Sets key in section to value in the file, creating it when missing:
// - the first line of key under the first header of section becomes the
//   text before its first "=" as it stood, "=" and value;
// - a missing key gets the line key "=" value at the end of the section: in
//   front of the next header, or at the end of the text;
// - a missing section is added at the end of the text as "[" section "]" and
//   the key line.
// Lines written end with CR LF; a line that ends the text without a line end
// gets one before anything is added after it, and a replaced line loses
// exactly its own bytes and line end. Every other byte stays.
// Refused, with nothing opened, when path is blank or CheckWritablePair
// refuses the pair. Refused too, the file left as it was, when it exists,
// is not empty and shows no section header under the password (StatusKind::
// kNoSectionHeader): lines added under another password would spoil it.
// The file is read once and replaced once by the safe replacement
// (host/replace.h): a failure or a kill leaves the old file or the new one.
// The call holds the writers' lock of the file (a writer in another process
// is waited for a bounded time, then the call fails naming the file) and
// waits for the other writers of this process.
[[nodiscard]] Status WriteValue(std::string_view path, std::string_view password,
                                std::string_view section, std::string_view key,
                                std::string_view value);

// The text of the file at path (used as given), deciphered under password
// unless it is empty. Fails when the file cannot be read.
[[nodiscard]] Status ReadPlainText(std::string_view path, std::string_view password,
                                   std::string* plain);

// Enciphers, or deciphers (the same), a whole text under password; the
// empty password leaves it as it is.
void TransformText(std::string_view password, std::string* bytes);

// Puts the plain text in place of the file at path (used as given),
// enciphered under password unless it is empty, by the safe replacement.
[[nodiscard]] Status ReplaceWithText(std::string_view path, std::string_view password,
                                     std::string plain);

// Runs edit with every other INI writer of this process held off, and the
// writers' lock of path (used as given) held against other processes.
[[nodiscard]] Status WithWritersHeldOff(std::string_view path,
                                        const std::function<Status()>& edit);

}  // namespace ini

// The bool forms, each built on the operation of the same name above.

// ini::ListSections; false on failure.
[[nodiscard]] bool ListSections(std::string_view path, std::string_view password,
                                TextList& sections);
// ini::ListKeys; false when the section is not found or on failure.
[[nodiscard]] bool ListKeys(std::string_view path, std::string_view password,
                            std::string_view section, TextList& keys);
// ini::ReadValue, or a copy of default_value when the value is not found,
// is blank, or cannot be read.
[[nodiscard]] Text ReadValue(std::string_view path, std::string_view password,
                             std::string_view section, std::string_view key,
                             std::string_view default_value = {});
// ini::WriteValue; false when refused or on failure.
[[nodiscard]] bool WriteValue(std::string_view path, std::string_view password,
                              std::string_view section, std::string_view key,
                              std::string_view value);

// What keeps WriteValue from writing a pair, checked in this order.
enum class PairProblem {
  kNone,
  kBreaksLine,      // section, key or value holds a LF, NUL or 0x1A byte
  kBlankSection,    // the section is empty or blanks only
  kBlankKey,        // the key is empty or blanks only
  kKeyHoldsEquals,  // the key would not read back as the key of its line: it
                    // holds "=" where a character starts, or ends in a lone
                    // lead byte that would take the "=" for its second byte
};
[[nodiscard]] PairProblem CheckWritablePair(std::string_view section, std::string_view key,
                                            std::string_view value);

// Shared by reading and writing.

// True when the line, trimmed, starts with the byte "[" and ends with "]".
[[nodiscard]] bool IsSectionHeader(std::string_view line);
// The key of a line holding "=": the text before its first "=", trimmed.
[[nodiscard]] Text KeyOfLine(std::string_view line);

}  // namespace inicrypt
