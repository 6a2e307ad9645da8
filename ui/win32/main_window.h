// The tool's main window on Windows, in plain Win32: a path box with its
// choose button (a file dropped on the box fills it with its path), a
// password box, the encrypt and decrypt buttons and three labels, made from
// the control table of ui/layout.h. The jobs reach it
// through JobWindow, as they reach the Qt window on Linux.
//
// Sizes are the table's pixels at 96 dots per inch; on a screen of another
// density (the program is per-monitor DPI aware) every place, size and the
// font are scaled by dpi / 96, and again when the window moves to a screen
// of another density.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

#include "app/job_window.h"

namespace inicrypt::ui {

// The control id of row i of kControls is kFirstControlId + i.
inline constexpr int kFirstControlId = 1000;
// The control id of the control named name; 0 when the table lacks it.
int ControlIdOf(std::string_view name);

class MainWindow final : public JobWindow {
 public:
  MainWindow() = default;
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Builds the window hidden, with every control. False when the system
  // cannot make it.
  [[nodiscard]] bool Create();
  // Centres the outer frame on the screen, shows and activates the window
  // and gives the path box the focus.
  void ShowCentred();

  HWND handle() const { return window_; }
  // The control named name (null when the table lacks it or the window is gone).
  HWND Control(std::string_view name) const;

  // The pre-translation of a queued message: Tab (to the next control of the
  // cycle) and Esc (a close request) without Ctrl, Shift or Alt are taken
  // here for the window and its controls. True when msg was consumed.
  bool PreTranslate(const MSG& msg);

  // JobWindow.
  [[nodiscard]] ControlText PathText(Text* text) override;
  [[nodiscard]] ControlText PasswordText(Text* text) override;
  void SetPathText(std::string_view text) override;
  void Tell(std::string_view message) override;
  [[nodiscard]] bool AskYesNo(std::string_view question) override;
  FileChoice ChooseFile(std::string_view folder, std::string_view filter, Text* file_name) override;
  bool IsClosed() const override { return closed_; }
  // Which pair of how many, in the title; no control moves.
  void ShowProgress(int64_t done, int64_t total) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK GroupProc(HWND group, UINT message, WPARAM w, LPARAM l);
  // The path box's: a file dropped on it fills it with its path.
  static LRESULT CALLBACK PathBoxProc(HWND box, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  bool BuildControls();
  // Places every control and sets the font for the window's density.
  void Layout();
  void MakeFont();
  int Scaled(int pixels) const;
  void OnClick(int id);
  // Runs a command with the three buttons disabled, so that no second one
  // starts while it lets events run.
  void RunCommand(void (*command)(JobWindow&));
  void MoveFocusOn();
  ControlText BoxText(std::string_view name, Text* text) const;
  // ShowMessageBox, the window active again afterwards when it was before.
  int ShowBox(std::string_view text, int style);

  HWND window_ = nullptr;
  std::vector<HWND> controls_;    // row i of kControls
  WNDPROC group_proc_ = nullptr;  // the group box's own procedure
  WNDPROC path_proc_ = nullptr;   // the path box's own procedure
  HFONT font_ = nullptr;
  bool own_font_ = false;  // font_ was made here (another density)
  int dpi_ = 96;
  CommonDlg file_dialog_;  // 通用对话框1
  bool closed_ = false;
  bool quit_when_destroyed_ = true;
};

// The creation event: the start-up offer runs while the window is still
// hidden; then, unless it has been closed meanwhile, the window is shown.
void StartMainWindow(MainWindow& window);

// Lets the pending messages run, each through window's pre-translation; a
// quit request stays for the main loop. The pump ProcessEvents uses.
void PumpEvents(MainWindow& window);

// Runs the message loop, each message through window's pre-translation,
// until the quit request; returns its exit code.
int RunMessageLoop(MainWindow& window);

// Runs the tool: the window is built hidden and started, and the loop runs
// until the window is closed. Returns the exit code, 0. A window that
// cannot be built is a fatal error.
int RunMainWindow();

}  // namespace inicrypt::ui
