// The editor of one enciphered file on Windows (inicrypt-gui.exe FILE), in
// plain Win32: the deciphered text in a multi-line edit control, a list of
// its sections beside it that jumps to each, the menus and keys of the Qt
// editor (ui/editor_window.h). The text lives in memory only (EditSession):
// Ctrl+S enciphers it back into the file; closing wipes it. Headers, keys
// and comments are not highlighted here: the edit control has one colour.
#pragma once

// clang-format off
#include <windows.h>
#include <commdlg.h>  // after windows.h
// clang-format on

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/edit_session.h"
#include "ui/win32/password_dialog.h"

namespace inicrypt::ui {

// The menu commands, also the accelerators' ids.
enum EditorCommand : int {
  kCommandSave = 200,
  kCommandReload,
  kCommandChangePassword,
  kCommandClose,
  kCommandUndo,
  kCommandRedo,
  kCommandFind,
  kCommandFindNext,
};
// The children's ids.
inline constexpr int kEditorTextId = 300;
inline constexpr int kEditorSectionsId = 301;

class EditorWindow final {
 public:
  // Asks for the password until the file opens (a text that shows no
  // section header under it is asked again); a file that cannot be opened
  // is told. Nothing when it did not open. The window is built hidden.
  static std::unique_ptr<EditorWindow> Open(const Text& path, PasswordAsker ask);
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  HWND handle() const { return window_; }
  HWND text_box() const { return text_; }
  HWND section_list() const { return sections_; }
  bool IsClosed() const { return window_ == nullptr; }

  // Ctrl+S: writes the text; false when nothing was written.
  bool Save(bool overwrite = false);
  // Writes the file under a new password, asked for.
  void ChangePassword();
  // Updates the list of sections now (it follows edits after a short pause).
  void RefreshSections();
  // Puts the caret at the start of the list's row-th section.
  void JumpToSection(int row);

  // Accelerators and the find dialog's keys; true when msg was consumed.
  bool PreTranslate(MSG& msg);

 private:
  EditorWindow(std::unique_ptr<EditSession> session, PasswordAsker ask);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  bool Create();
  void Layout();
  void OnCommand(int id, int notification);
  void ShowSessionText();
  void UpdateTitle();
  void Reload();
  void Undo(bool redo);
  void ShowFind();
  void FindNext();
  void OnFindMessage();
  // Asks before a close with unsaved changes; false to stay open.
  bool MayClose();
  // Wipes the text out of the controls and the session.
  void WipeAll();
  std::wstring ControlText() const;
  int Tell(std::string_view text);
  int Choose(std::string_view text, const std::array<std::string_view, 3>& labels);
  void ComeBack(HWND had_focus);

  std::unique_ptr<EditSession> session_;
  PasswordAsker ask_;
  HWND window_ = nullptr;
  HWND text_ = nullptr;
  HWND sections_ = nullptr;
  HACCEL keys_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  std::vector<size_t> section_starts_;  // where each listed section's line starts
  // The edit control undoes one step, and undoing again redoes it: redo is
  // an undo right after an undo.
  bool just_undone_ = false;
  bool undoing_ = false;
  bool quit_when_destroyed_ = true;
  // The find dialog (modeless) and what it holds.
  HWND find_dialog_ = nullptr;
  FINDREPLACEW find_{};
  std::wstring find_buffer_;
};

// Runs the editor of file (as given on the command line, UTF-8) until it is
// closed. Returns the exit code: 0, or 1 when the file did not open.
int RunEditorWindow(std::string_view file);

}  // namespace inicrypt::ui
