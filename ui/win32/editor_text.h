// What the Win32 editor does with the text of its edit control, apart from
// drawing: the control's form of the session's text and back, the sections
// for the list beside it, the title, and finding a text. No window is
// needed for any of it.
//
// The edit control holds UTF-16 with its lines joined by CR LF; the session
// (app/edit_session.h) hands out and takes UTF-8 joined by LF. Every line
// end goes through the session, which keeps each line's own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inicrypt::ui {

// The session's display text as the control shows it: LF -> CR LF, UTF-16.
// The caller wipes the result.
std::wstring ControlTextOf(std::string_view display);
// The control's text for the session: CR LF -> LF, UTF-8. A half of a
// surrogate pair standing alone becomes U+FFFD, which has no code page 936
// form, so that saving names it instead of dropping it.
std::string DisplayTextOf(std::wstring_view control);

// A section header of the control's text: the name the reader lists it
// under, and where its line starts (a character position of the control).
struct SectionMark {
  std::wstring name;
  size_t start = 0;
};
// Every header line, in order, duplicates included; a line with no code
// page 936 form is passed over.
std::vector<SectionMark> SectionsOf(std::wstring_view control);

// The window's title: the file's name (after the last \ or /), "*" while
// there are unsaved changes, then the editor's own title.
std::wstring EditorTitleOf(std::wstring_view path, bool modified);

// Where sought occurs in text, searching down from `from` (or up from it,
// ending before it) and then once round from the other end. match_case
// false: letters compared ignoring their case. Nothing when it does not
// occur, or sought is empty.
std::optional<size_t> FindInText(std::wstring_view text, std::wstring_view sought, size_t from,
                                 bool down, bool match_case);

// Overwrites a wide text's characters, then empties it.
void Wipe(std::wstring* text);

}  // namespace inicrypt::ui
