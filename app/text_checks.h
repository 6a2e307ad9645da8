// Which deciphered texts may be edited as code page 936 INI text: a text that
// starts with a UTF-8 or UTF-16 mark, or holds a NUL byte, is something
// else, and the INI writer would break it. Shared by the command line (set,
// edit, rekey) and the window's editor.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"

namespace inicrypt {

// Marks that start UTF-8 and UTF-16 texts.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
inline constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// Empty when text may be edited as code page 936 INI text; else what it is
// instead ("holds a NUL byte", "starts with a UTF-8 mark" ...). With
// marks_only, only a mark at the start counts.
std::string NotIniText(std::string_view text, bool marks_only = false);

// The refusal of such a text, naming it as shown. Callers check the marks
// first (a mark hides the first section header), then the password, then
// the rest (a wrong password gives NUL bytes too).
[[nodiscard]] Status CheckIniText(std::string_view text, std::string_view shown,
                                  bool marks_only = false);

}  // namespace inicrypt
