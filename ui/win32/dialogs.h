// The two modal services between the system and the user on Windows: the
// message box and the open-file dialog of a CommonDlg, over the system's
// own MessageBoxW and GetOpenFileNameW.
//
// Texts stay code page 936 up to the call and are converted to UTF-16 with
// code page 936 named (base/cp936.h), so the boxes show the same characters
// whatever ANSI code page the system runs in; the A functions would read the
// same bytes in the system's code page, which is 936 only on a Chinese
// system. The filter keeps its zero bytes through the conversion.
//
// Tests answer both without showing anything, through hooks: a hook set here
// receives what would have been handed to the system and returns its answer.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/job_window.h"
#include "ui/message_style.h"
#include "base/text.h"

namespace inicrypt::ui {

// The style handed to the system: style with MB_TASKMODAL (0x2000) added
// unless it has MB_SYSTEMMODAL (0x1000), which it then keeps unchanged.
uint32_t HostStyleOf(int style);
// The button code of the system's answer: IDOK (1) to IDNO (7) less one;
// any other value, 0 (the box failed) included, counts as OK (0).
int ButtonCodeOf(int host_result);

struct MessageRequest {
  Text text;     // code page 936
  Text caption;  // "信息：" unless one was given
  uint32_t host_style = 0;
  std::vector<Text> labels;  // the buttons' own texts, when they have them (AskChoice)
};
// Returns the system's result (IDOK, IDYES ...).
using MessageHook = std::function<int(const MessageRequest&)>;
// With a hook set, ShowMessageBox asks it instead of showing a box; an
// empty function removes it.
void SetMessageHook(MessageHook hook);

// Shows text in a box with no owner, the caption "信息：" when caption is
// empty, and HostStyleOf(style). Returns the button code.
int ShowMessageBox(std::string_view text, int style, std::string_view caption = {});

// A question with three answers, named by labels (code page 936), with the
// question icon: 0, 1 or 2 for the button pressed, 2 when the box is closed
// otherwise. The system's box with Yes, No and Cancel, whose buttons are
// given the labels as it opens; a message hook sees that style (with the
// labels in the request) and answers IDYES, IDNO or IDCANCEL.
int AskChoice(std::string_view text, const std::array<std::string_view, 3>& labels);

// The fatal error box: caption "错误", the error icon, one OK button.
void ShowFatalBox(const Text& box_text);

// The system's form of a Filter text: white space (0x09-0x0D, 0x20) at its
// end dropped, "||" added unless it then ends in "||", and every "|" that is
// not the second byte of a two-byte character turned into a zero byte, so
// that the list ends in two zero bytes. Empty when nothing is left.
Text HostFilterOf(std::string_view filter);

// Everything GetOpenFileNameW is handed for a CommonDlg, in code page 936.
struct FileRequest {
  Text filter;                // HostFilterOf(dialog.filter); empty: no filter
  uint32_t filter_index = 0;  // from 1; 0 without a filter
  Text file_name;             // what the 260-byte buffer starts with
  Text title;                 // empty: not handed over (the system's title)
  Text initial_folder;        // empty: not handed over
  Text default_extension;     // without its dot, as the system takes it
  uint32_t flags = 0;         // OFN_ bits
};
FileRequest RequestOf(const CommonDlg& dialog);

// Returns the chosen full path, or nothing for a cancel.
using FileHook = std::function<std::optional<std::wstring>(const FileRequest&)>;
void SetFileHook(FileHook hook);

// Opens the dialog over owner (disabled meanwhile; the focus goes back to
// the control that had it). After a choice dialog.file_name becomes the
// chosen path; a path with no code page 936 form leaves it unchanged.
FileChoice ChooseFile(HWND owner, CommonDlg& dialog);

// Code page 936 <-> UTF-16 for the controls; a text with no form in the
// other encoding gives false and an empty result.
std::wstring Wide(std::string_view cp936);
[[nodiscard]] bool Narrow(std::wstring_view wide, Text* cp936);

// Registers a top-level window class of the tool, with the looks its
// windows share: the arrow cursor, the button face behind, the program's
// icon. False when the system refuses it.
[[nodiscard]] bool RegisterToolWindowClass(HINSTANCE instance, WNDPROC procedure,
                                           const wchar_t* class_name);

}  // namespace inicrypt::ui
