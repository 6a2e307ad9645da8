// The editor's password question on Windows: a small modal dialog with the
// prompt, a box that starts with the default password, selected (shown as
// "*", as the main window's box), the reason the last password was refused
// when there is one, and 打开 / 取消. Enter opens, Esc cancels.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace inicrypt::ui {

// Asks for a password with prompt; note says why the last one was refused
// (empty at first). Both code page 936. Nothing for a cancel; the caller
// wipes the answer.
using PasswordAsker =
    std::function<std::optional<std::wstring>(std::string_view prompt, std::string_view note)>;

// The dialog, over owner (may be null). The text of its box is wiped
// before the dialog goes.
std::optional<std::wstring> AskPasswordInDialog(HWND owner, std::string_view prompt,
                                                std::string_view note);

// The class the dialog's controls and the probe know it by: the system's
// dialog class; the prompt is its static control kPromptId.
inline constexpr int kPromptId = 0xFFFF;
inline constexpr int kPasswordBoxId = 100;
inline constexpr int kNoteId = 101;

}  // namespace inicrypt::ui
