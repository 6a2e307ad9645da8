/*
 * Converts editor text between the edit session's UTF-8, where lines end in "\n", and the edit
 * control's UTF-16, where they end in "\r\n". It finds section headers and sought text in the
 * control's text and builds the editor's title. The wide copies made on the way are cleared with
 * SecureClear (Wipe) before they are dropped.
 */
#include "ui/win32/editor_text.h"

#include <algorithm>
#include <cwctype>

#include "app/edit_session.h"
#include "base/cp936.h"
#include "base/secure_clear.h"
#include "ui/win32/dialogs.h"

namespace inicrypt::ui {
namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool SameCharacter(wchar_t a, wchar_t b, bool match_case) {
  // Without match_case, both units are folded with towlower under the current C locale.
  return a == b || (!match_case && std::towlower(a) == std::towlower(b));
}

// Where sought occurs in text[first, last) (the last match when backward).
std::optional<size_t> FindBetween(std::wstring_view text, std::wstring_view sought, size_t first,
                                  size_t last, bool backward, bool match_case) {
  if (last < first || last - first < sought.size()) return std::nullopt;
  // The number of start positions: for [2, 10) and a sought text of 3 units, count is 6, so a
  // forward search tries 2 to 7 and a backward one 7 down to 2.
  const size_t count = last - first - sought.size() + 1;
  for (size_t k = 0; k < count; ++k) {
    const size_t at = backward ? last - sought.size() - k : first + k;
    if (std::equal(sought.begin(), sought.end(), text.begin() + static_cast<ptrdiff_t>(at),
                   [&](wchar_t a, wchar_t b) { return SameCharacter(a, b, match_case); })) {
      return at;
    }
  }
  return std::nullopt;
}

}  // namespace

std::wstring ControlTextOf(std::string_view display) {
  std::wstring wide;
  // Text that is not valid UTF-8 gives an empty control text.
  if (!Utf8ToWide(display, &wide)) return {};  // the session's text is UTF-8
  std::wstring out;
  out.reserve(wide.size() + wide.size() / 16);
  for (wchar_t c : wide) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  Wipe(&wide);
  return out;
}

std::string DisplayTextOf(std::wstring_view control) {
  std::wstring joined;
  joined.reserve(control.size());
  for (size_t i = 0; i < control.size(); ++i) {
    const wchar_t c = control[i];
    // Drops only the "\r" of a "\r\n"; a lone "\r" is kept.
    if (c == L'\r' && i + 1 < control.size() && control[i + 1] == L'\n') continue;
    // An unpaired surrogate becomes U+FFFD.
    const bool paired = IsHighSurrogate(c)
                            ? i + 1 < control.size() && IsLowSurrogate(control[i + 1])
                        : IsLowSurrogate(c) ? i > 0 && IsHighSurrogate(control[i - 1])
                                            : true;
    joined += paired ? c : L'\xFFFD';
  }
  std::string utf8;
  (void)WideToUtf8(joined, &utf8);  // every surrogate is paired now
  Wipe(&joined);
  return utf8;
}

std::vector<SectionMark> SectionsOf(std::wstring_view control) {
  std::vector<SectionMark> sections;
  Text line;
  const WipeOnExit wipe(line);
  // The <= also reads a last line with no "\r\n" after it. Example: "a\r\nb" (4 units) reads lines
  // at 0 and 3; start then becomes 6 and the loop ends. Offsets are in UTF-16 units.
  for (size_t start = 0; start <= control.size();) {
    size_t end = control.find(L"\r\n", start);
    if (end == std::wstring_view::npos) end = control.size();
    // A line with no code page 936 form is not taken as a section.
    if (Narrow(control.substr(start, end - start), &line) &&
        LookOfLine(line, false).kind == LineKind::kHeader) {
      sections.push_back({Wide(SectionNameOf(line)), start});
    }
    start = end + 2;
  }
  return sections;
}

std::wstring EditorTitleOf(std::wstring_view path, bool modified) {
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring title(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
  if (modified) title += L'*';
  return title + L" - " + Wide(msg::kEditorTitle);
}

std::optional<size_t> FindInText(std::wstring_view text, std::wstring_view sought, size_t from,
                                 bool down, bool match_case) {
  if (sought.empty()) return std::nullopt;
  from = std::min(from, text.size());
  if (down) {
    if (auto at = FindBetween(text, sought, from, text.size(), false, match_case)) return at;
    // Wraps to the start, up to from + size - 1, so a match that begins before from and runs
    // across it is still found. Example: "abcab", "ab", from 4: the first search is too short, and
    // the second finds 0.
    return FindBetween(text, sought, 0, std::min(text.size(), from + sought.size() - 1), false,
                       match_case);
  }
  if (auto at = FindBetween(text, sought, 0, from, true, match_case)) return at;
  // The backward search wraps to matches ending after from; for from 1 and a sought text of 3
  // units, tail is 0.
  const size_t tail = from >= sought.size() - 1 ? from - (sought.size() - 1) : 0;
  return FindBetween(text, sought, tail, text.size(), true, match_case);
}

void Wipe(std::wstring* text) {
  // The characters are cleared before clear(), which leaves them in the string's storage.
  if (!text->empty()) SecureClear(text->data(), text->size() * sizeof(wchar_t));
  text->clear();
}

}  // namespace inicrypt::ui
