/*
 * Builds and runs the tool's main window from the kControls table. Each row becomes a child
 * control with id kFirstControlId plus its row, group boxes are created first so that rows naming
 * them as parent can go inside, and every position is scaled from 96 DPI. MainWindow serves the
 * job code through BoxText, ShowProgress, Tell, AskYesNo and ChooseFile, while RunCommand disables
 * the three buttons around a job. PumpEvents, installed for the life of RunMainWindow, dispatches
 * pending messages without waiting. Tab and Esc are handled before dispatch by PreTranslate.
 */
#include "ui/win32/main_window.h"

#include <shellapi.h>

#include <optional>
#include <string>

#include "app/events.h"
#include "app/jobs.h"
#include "base/cp936_literal.h"
#include "base/fatal.h"
#include "ui/layout.h"
#include "ui/win32/dialogs.h"

namespace inicrypt::ui {
namespace {

constexpr wchar_t kClassName[] = L"inicrypt.MainWindow";
constexpr std::string_view kNoWindow = u8"载入启动窗口失败"_cp936;
constexpr int kDesignDpi = 96;
// With no sizing border or maximize box, the window cannot be resized, so the fixed layout always
// fits.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The window's density: GetDpiForWindow where the system has it (Windows
// 10 1607 on), else the density of the screen.
int DpiOf(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Looked up at run time, once, so the program still loads on systems whose user32 lacks the
  // function.
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi != nullptr) {
    // A result of 0 falls through to the screen's density.
    if (const UINT dpi = get_dpi(window); dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

// The rows of the tab cycle: the tab stops from the last control of the
// list to the first.
std::vector<size_t> TabCycle() {
  std::vector<size_t> cycle;
  // Walks the table backwards. For tab stops at rows 1, 3 and 5 the cycle is {5, 3, 1}.
  for (size_t i = std::size(kControls); i-- > 0;) {
    if (kControls[i].tab_stop) cycle.push_back(i);
  }
  return cycle;
}

bool ModifierHeld() {
  // GetKeyState's high bit means the key is down, which makes the value negative; Shift+Tab and
  // other combinations are left to default handling.
  return GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_MENU) < 0;
}

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD extended_style;
};

ControlClass ClassOf(const ControlRow& row) {
  const DWORD tab = row.tab_stop ? WS_TABSTOP : 0;
  switch (row.kind) {
    case ControlKind::kEditBox:
      return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | (row.password ? ES_PASSWORD : 0u) | tab,
              WS_EX_CLIENTEDGE};
    case ControlKind::kButton:
      return {L"BUTTON", BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE | tab, 0};
    case ControlKind::kLabel:
      return {L"STATIC", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX | tab, 0};
    case ControlKind::kGroupBox:
      return {L"BUTTON", BS_GROUPBOX | WS_CLIPSIBLINGS | tab, 0};
  }
  // Reached only by a kind outside the enum: a plain STATIC.
  return {L"STATIC", 0, 0};
}

size_t RowOf(std::string_view name) {
  for (size_t i = 0; i < std::size(kControls); ++i) {
    if (kControls[i].name == name) return i;
  }
  // The table's size means not found; with duplicate names the first row wins.
  return std::size(kControls);
}

bool RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
  // Registered once per process; a failure is not retried.
  static const bool registered = RegisterToolWindowClass(instance, procedure, kClassName);
  return registered;
}

}  // namespace

int ControlIdOf(std::string_view name) {
  const size_t row = RowOf(name);
  // Row 2 gets kFirstControlId+2; an unknown name gets 0.
  return row < std::size(kControls) ? kFirstControlId + static_cast<int>(row) : 0;
}

MainWindow::~MainWindow() {
  // Taken down by its owner, not closed by the user: no quit request.
  quit_when_destroyed_ = false;
  if (window_ != nullptr) DestroyWindow(window_);
  // Only a font made by MakeFont is deleted; the stock font is not.
  if (own_font_) DeleteObject(font_);
}

bool MainWindow::Create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterWindowClass(instance, &MainWindow::WindowProc)) return false;
  const std::wstring title = Wide(kWindowTitle);
  // Hidden (no WS_VISIBLE) while it is built and while the start-up offer runs.
  if (CreateWindowExW(0, kClassName, title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                      kOuterWidth, kOuterHeight, nullptr, nullptr, instance, this) == nullptr) {
    return false;
  }
  dpi_ = DpiOf(window_);
  MakeFont();
  if (!BuildControls()) return false;
  Layout();
  return true;
}

bool MainWindow::BuildControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // Null entries let the parent lookup tell a row that has not been created yet.
  controls_.assign(std::size(kControls), nullptr);
  // Containers first, so that their children have a parent to go into.
  for (bool containers : {true, false}) {
    for (size_t i = 0; i < std::size(kControls); ++i) {
      const ControlRow& row = kControls[i];
      if ((row.kind == ControlKind::kGroupBox) != containers) continue;
      const size_t parent_row = RowOf(row.parent);
      const HWND parent = row.parent.empty()              ? window_
                          : parent_row < controls_.size() ? controls_[parent_row]
                                                          : nullptr;
      // Fails for a parent name that is not in the table, or a parent row that is not a group box
      // and so does not exist during the first pass.
      if (parent == nullptr) return false;
      const ControlClass control_class = ClassOf(row);
      // Created at unscaled positions relative to their parent; Layout moves them.
      const HWND control = CreateWindowExW(
          control_class.extended_style, control_class.name, Wide(row.text).c_str(),
          WS_CHILD | WS_VISIBLE | control_class.style, row.x, row.y, row.width, row.height, parent,
          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))),
          instance, nullptr);
      if (control == nullptr) return false;
      if (row.password) SendMessageW(control, EM_SETPASSWORDCHAR, '*', 0);
      if (row.kind == ControlKind::kGroupBox) {
        // Its children's notifications (the clicks of the two job buttons)
        // go to the group box; it hands them on to the window.
        group_proc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::GroupProc)));
        SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      }
      controls_[i] = control;
    }
  }
  // A file dropped on the path box fills the box with its path.
  const HWND path_box = controls_[RowOf(kPathBox)];
  path_proc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      path_box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::PathBoxProc)));
  SetWindowLongPtrW(path_box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // WM_DROPFILES then goes to the box itself, where PathBoxProc catches it.
  DragAcceptFiles(path_box, TRUE);
  return true;
}

// 100 pixels at 120 DPI become 125.
int MainWindow::Scaled(int pixels) const { return MulDiv(pixels, dpi_, kDesignDpi); }

void MainWindow::MakeFont() {
  // Releases the font made for the previous DPI before choosing again.
  if (own_font_) DeleteObject(font_);
  own_font_ = false;
  font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (dpi_ == kDesignDpi) return;
  // The stock font is made for the system's density; another screen gets a
  // copy of it scaled to its own.
  LOGFONTW look{};
  HDC screen = GetDC(nullptr);
  const int system_dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // The stock font is kept when the window's DPI equals the system's, or when its LOGFONT cannot
  // be read.
  if (system_dpi == dpi_ || GetObjectW(font_, sizeof look, &look) == 0) return;
  // A height of -12 at a system DPI of 96 becomes -18 on a 144 DPI window.
  look.lfHeight = MulDiv(look.lfHeight, dpi_, system_dpi);
  // If creation fails, the stock font stays and own_font_ stays false.
  if (HFONT scaled = CreateFontIndirectW(&look); scaled != nullptr) {
    font_ = scaled;
    own_font_ = true;
  }
}

void MainWindow::Layout() {
  for (size_t i = 0; i < controls_.size(); ++i) {
    const ControlRow& row = kControls[i];
    SetWindowPos(controls_[i], nullptr, Scaled(row.x), Scaled(row.y), Scaled(row.width),
                 Scaled(row.height), SWP_NOZORDER | SWP_NOACTIVATE);
    // TRUE redraws each control in the new font.
    SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  // SWP_NOMOVE keeps the window where it is and changes only its scaled outer size.
  SetWindowPos(window_, nullptr, 0, 0, Scaled(kOuterWidth), Scaled(kOuterHeight),
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void MainWindow::ShowCentred() {
  if (window_ == nullptr) return;
  RECT frame{};
  GetWindowRect(window_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centres on the primary screen; SWP_NOACTIVATE leaves activation to the two calls that follow.
  SetWindowPos(window_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
               SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  SetFocus(Control(kPathBox));
}

HWND MainWindow::Control(std::string_view name) const {
  const size_t row = RowOf(name);
  // closed_ is set at WM_DESTROY, so a running job gets null while the window is going; unknown
  // names and an empty controls_ also give null.
  return closed_ || row >= controls_.size() ? nullptr : controls_[row];
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  return self->Handle(message, w, l);
}

LRESULT CALLBACK MainWindow::GroupProc(HWND group, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(group, GWLP_USERDATA));
  // The buttons inside a group box send WM_COMMAND to the box as their parent. It is forwarded to
  // the main window so that OnClick sees the click.
  if (self != nullptr && message == WM_COMMAND) return SendMessageW(self->window_, message, w, l);
  const WNDPROC own = self != nullptr ? self->group_proc_ : nullptr;
  return own != nullptr ? CallWindowProcW(own, group, message, w, l)
                        : DefWindowProcW(group, message, w, l);
}

LRESULT CALLBACK MainWindow::PathBoxProc(HWND box, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(box, GWLP_USERDATA));
  if (message == WM_DROPFILES) {
    const auto drop = reinterpret_cast<HDROP>(w);
    // The first file of the drop, as the Qt window takes it.
    std::wstring path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
    // Releases the drop handle, including when the path came back empty and the box is left
    // unchanged.
    DragFinish(drop);
    if (!path.empty()) SetWindowTextW(box, path.c_str());
    return 0;
  }
  const WNDPROC own = self != nullptr ? self->path_proc_ : nullptr;
  return own != nullptr ? CallWindowProcW(own, box, message, w, l)
                        : DefWindowProcW(box, message, w, l);
}

LRESULT MainWindow::Handle(UINT message, WPARAM w, LPARAM l) {
  const HWND window = window_;
  switch (message) {
    case WM_COMMAND:
      // Only button clicks act; other notifications, such as edit changes, are ignored.
      if (HIWORD(w) == BN_CLICKED) OnClick(LOWORD(w));
      return 0;
    case WM_DPICHANGED: {
      // The new DPI is in the high word of w (the x and y values are equal).
      dpi_ = HIWORD(w);
      MakeFont();
      Layout();
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      // The suggested rectangle from l replaces the size Layout just set.
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      // The only window of the tool: its end is the end of the loop. A job
      // running meanwhile stops after its current value (IsClosed).
      closed_ = true;
      if (quit_when_destroyed_) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = nullptr;
      // Control already returns null through closed_; clearing drops the handles of the destroyed
      // children.
      controls_.clear();
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

void MainWindow::OnClick(int id) {
  // Turns the id back into a table row; only the three named buttons do anything.
  const int row = id - kFirstControlId;
  if (row < 0 || static_cast<size_t>(row) >= std::size(kControls)) return;
  const std::string_view name = kControls[row].name;
  if (name == kChooseButton) {
    ChooseConfigFile(*this);
  } else if (name == kEncryptButton) {
    RunCommand(&EncryptJob);
  } else if (name == kDecryptButton) {
    RunCommand(&DecryptJob);
  }
}

void MainWindow::RunCommand(void (*command)(JobWindow&)) {
  const HWND buttons[] = {Control(kChooseButton), Control(kEncryptButton), Control(kDecryptButton)};
  // A disabled control loses the focus; the window holds it meanwhile, so
  // that Esc still reaches the pre-translation.
  const HWND had_focus = GetFocus();
  bool focus_on_button = false;
  for (HWND button : buttons) focus_on_button = focus_on_button || button == had_focus;
  if (focus_on_button) SetFocus(window_);
  // Disabled so that a click dispatched by PumpEvents during the job cannot start another one.
  for (HWND button : buttons) EnableWindow(button, FALSE);
  command(*this);
  // If the window closed during the job, its controls are gone; nothing is re-enabled.
  if (closed_) return;
  for (HWND button : buttons) EnableWindow(button, TRUE);
  // The focus goes back only if it is still on the window where it was parked.
  if (focus_on_button && GetFocus() == window_) SetFocus(had_focus);
}

void MainWindow::MoveFocusOn() {
  // Built once, since the table is constant.
  static const std::vector<size_t> cycle = TabCycle();
  const HWND focus = GetFocus();
  size_t at = cycle.size();
  for (size_t i = 0; i < cycle.size(); ++i) {
    if (controls_[cycle[i]] == focus) at = i;
  }
  for (size_t step = 1; step <= cycle.size(); ++step) {
    // When the focus is not on a tab stop, at equals the cycle's size and the search starts at
    // cycle[0], the last tab-stop row. Otherwise it moves to lower rows and wraps: with cycle {5,
    // 3, 1}, row 1 goes to row 5.
    const size_t next = at == cycle.size() ? step - 1 : (at + step) % cycle.size();
    const HWND control = controls_[cycle[next]];
    // Hidden or disabled controls are skipped; if none qualify, the focus stays where it is.
    if (IsWindowVisible(control) && IsWindowEnabled(control)) {
      SetFocus(control);
      // An edit box reached by Tab has its text selected, as in a dialog.
      if (kControls[cycle[next]].kind == ControlKind::kEditBox) {
        SendMessageW(control, EM_SETSEL, 0, -1);
      }
      return;
    }
  }
}

bool MainWindow::PreTranslate(const MSG& msg) {
  if (window_ == nullptr || (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)) {
    return false;
  }
  if (msg.hwnd != window_ && !IsChild(window_, msg.hwnd)) return false;
  // Only plain Tab or Esc. Esc posts WM_CLOSE, which DefWindowProcW turns into destruction;
  // returning true keeps the key from being dispatched.
  if ((msg.wParam != VK_TAB && msg.wParam != VK_ESCAPE) || ModifierHeld()) return false;
  if (msg.wParam == VK_TAB) {
    MoveFocusOn();
  } else {
    PostMessageW(window_, WM_CLOSE, 0, 0);
  }
  return true;
}

ControlText MainWindow::BoxText(std::string_view name, Text* text) const {
  // Cleared first, so every failure leaves an empty text.
  text->clear();
  const HWND box = Control(name);
  if (box == nullptr) return ControlText::kGone;
  std::wstring wide(static_cast<size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
  wide.resize(static_cast<size_t>(GetWindowTextW(box, wide.data(), static_cast<int>(wide.size()))));
  // kUnrepresentable when Narrow fails on the box's text.
  return Narrow(wide, text) ? ControlText::kOk : ControlText::kUnrepresentable;
}

ControlText MainWindow::PathText(Text* text) { return BoxText(kPathBox, text); }

ControlText MainWindow::PasswordText(Text* text) { return BoxText(kPasswordBox, text); }

void MainWindow::SetPathText(std::string_view text) {
  if (const HWND box = Control(kPathBox); box != nullptr) SetWindowTextW(box, Wide(text).c_str());
}

void MainWindow::ShowProgress(int64_t done, int64_t total) {
  if (window_ == nullptr) return;
  std::wstring title = Wide(kWindowTitle);
  // With done 3 and total 10 the title gets " 3/10"; a total of 0 or less restores the plain
  // title.
  if (total > 0) title += L" " + std::to_wstring(done) + L"/" + std::to_wstring(total);
  SetWindowTextW(window_, title.c_str());
}

int MainWindow::ShowBox(std::string_view text, int style) {
  const bool was_active = window_ != nullptr && GetActiveWindow() == window_;
  const HWND had_focus = GetFocus();
  const int code = ShowMessageBox(text, style);
  // The box has no owner: when it closes, the system need not give the
  // activation back to the window, which would then take no keys.
  if (was_active && !closed_ && GetActiveWindow() != window_) {
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
    if (had_focus != nullptr && IsWindow(had_focus)) SetFocus(had_focus);
  }
  return code;
}

void MainWindow::Tell(std::string_view message) { (void)ShowBox(message, kStyleOk); }

bool MainWindow::AskYesNo(std::string_view question) {
  // True only for Yes.
  return ShowBox(question, kStyleYesNoQuestion) == kButtonYes;
}

FileChoice MainWindow::ChooseFile(std::string_view folder, std::string_view filter,
                                  Text* file_name) {
  // file_dialog_ is a member, so the dialog's state carries from one call to the next.
  file_dialog_.initial_folder = Text(folder);
  file_dialog_.filter = Text(filter);
  // The owner is the active window: the main window when its button was
  // clicked.
  const HWND active = GetActiveWindow();
  // Falls back to the main window when nothing is active.
  const FileChoice choice = ui::ChooseFile(active != nullptr ? active : window_, file_dialog_);
  *file_name = file_dialog_.file_name;
  return choice;
}

void StartMainWindow(MainWindow& window) {
  StartupOffer(window);
  // The offer runs while the window is hidden; if it closed the window, the window is not shown.
  if (!window.IsClosed()) window.ShowCentred();
}

void PumpEvents(MainWindow& window) {
  MSG msg;
  // Drains every queued message without waiting.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // PeekMessageW took WM_QUIT out of the queue; posting it again lets RunMessageLoop's
      // GetMessageW see it and end.
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the main loop
      return;
    }
    if (!window.PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

int RunMessageLoop(MainWindow& window) {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!window.PreTranslate(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // On WM_QUIT the exit code is its wParam; when an error (-1) ended the loop it is 0.
  return msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
}

int RunMainWindow() {
  MainWindow window;
  if (!window.Create()) FatalError(std::nullopt, kNoWindow);
  // Installed before the start-up offer so that jobs started from it can pump events.
  SetEventPump([&window] { PumpEvents(window); });
  StartMainWindow(window);
  const int code = RunMessageLoop(window);
  // Removed before window goes out of scope, so the pump never refers to a destroyed window.
  SetEventPump({});
  return code;
}

}  // namespace inicrypt::ui
