// What commands check of the texts they read before they trust them: the
// encoding of a plain file given to encrypt, whether a deciphered text looks
// like what its password should give, whether a text is code page 936 INI
// text the INI writer may splice, and where a result may go.
#pragma once

#include <string>
#include <string_view>

#include "app/text_checks.h"
#include "base/status.h"
#include "base/text.h"
#include "cli/command.h"

namespace inicrypt::cli {

// Without --encoding (or INICRYPT_ENCODING), refuses plain bytes that start
// with a UTF-8 or UTF-16 mark or are valid UTF-8 holding multi-byte
// characters: enciphered as they stand, their names would come back as other
// characters. The message names both choices.
[[nodiscard]] Status CheckPlainEncoding(const Invocation& invocation, std::string_view bytes,
                                        std::string_view shown);

// True when bytes are valid UTF-8 and hold at least one multi-byte character.
bool IsUtf8WithMultiByte(std::string_view bytes);

// True when at least nine bytes in ten are printable code page 936 text
// (printable ASCII, a lead byte with its trail byte), tab, CR or LF.
bool LooksLikeText(std::string_view plain);

// The failure of a text that shows no sign of its password: exit code 3.
Status WrongPassword(std::string_view shown);

// A reading verb's status for a text that shows no sign of its password
// (exit code 3): when the bytes as they stood before deciphering (the first
// MiB of plain enciphered again under password) are text with a section
// header, the file is plain, and the message says "SHOWN looks like plain INI
// text: use --plain" (for a verb without --plain, that it is not
// enciphered); the exit code stays 3. Any other status is returned as it is.
Status PlainFileHint(const Invocation& invocation, const Status& status, std::string_view plain,
                     std::string_view password, std::string_view shown);

// OK for an empty text, one that starts with a UTF-8 or UTF-16 mark, or one
// holding a section header that looks like text; otherwise WrongPassword
// (with what is missing in the message).
[[nodiscard]] Status CheckDeciphered(std::string_view plain, std::string_view shown);

// For encrypt: refuses (WrongPassword's exit code 3) a plain text that does
// not look like text, or that shows no section header while deciphering it
// under password shows one: enciphering it again would write the plain text
// back to disk. Empty and marked texts pass. plain may be the input's first
// piece only.
[[nodiscard]] Status CheckToEncipher(std::string_view plain, std::string_view password,
                                     std::string_view shown);

// NotIniText and CheckIniText (app/text_checks.h): the refusal of set, edit
// and rekey for a text that is not code page 936 INI text.

// For list, get and dump: reads the file at path (deciphered under password
// unless it is empty), warns when it is not code page 936 INI text, and
// fails with WrongPassword when an enciphered, non-empty text that does not
// start with a mark holds no section header. *plain (when given) receives the text.
[[nodiscard]] Status CheckSourceText(const Invocation& invocation, std::string_view path,
                                     std::string_view password, std::string_view shown,
                                     std::string* plain = nullptr);

// The same over a text in memory (deciphered when enciphered, under
// password).
[[nodiscard]] Status CheckReadText(const Invocation& invocation, std::string_view text,
                                   bool enciphered, std::string_view shown,
                                   std::string_view password);

// True when the command's result goes to stdout and stdout is a terminal.
bool ResultToTerminal(const Invocation& invocation);

// Refuses to put enciphered bytes on a terminal.
[[nodiscard]] Status RefuseCipherOnTerminal(const Invocation& invocation);

// UTF-16 bytes (little-endian unless a big-endian mark starts them; the
// mark dropped) as UTF-8, and UTF-8 as UTF-16LE with its mark. False for
// broken surrogates or an odd length.
bool Utf16ToUtf8(std::string_view utf16, std::string* utf8);
void Utf8ToUtf16Le(std::string_view utf8, std::string* utf16);

}  // namespace inicrypt::cli
