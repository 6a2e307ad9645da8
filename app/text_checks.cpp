/*
 * Finds deciphered texts that are not code page 936 INI text and turns that finding into a refusal
 * naming the text.
 */
#include "app/text_checks.h"

namespace inicrypt {

std::string NotIniText(std::string_view text, bool marks_only) {
  if (text.starts_with(kUtf8Mark)) return "starts with a UTF-8 mark";
  if (text.starts_with(kUtf16LeMark) || text.starts_with(kUtf16BeMark)) {
    return "starts with a UTF-16 mark";
  }
  // Marks are checked before NUL bytes, so a text with both is reported by its mark.
  if (!marks_only && text.find('\0') != std::string_view::npos) return "holds a NUL byte";
  return {};
}

Status CheckIniText(std::string_view text, std::string_view shown, bool marks_only) {
  const std::string what = NotIniText(text, marks_only);
  // An empty finding lets the text pass.
  if (what.empty()) return Status::Ok();
  return Status::Error(std::string(shown) + " " + what +
                       ": it is not code page 936 INI text, and the INI writer would break "
                       "it; nothing changed");
}

}  // namespace inicrypt
