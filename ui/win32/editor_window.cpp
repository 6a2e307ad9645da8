/*
 * Runs a single-file editor in plain Win32. Open asks for the password until the EditSession opens
 * the file, Create builds a hidden top-level window with a section list and a multi-line edit
 * control, and RunEditorWindow pumps messages until that window is destroyed. Text moves from the
 * session into the control through ControlTextOf, and back through DisplayTextOf when saving; the
 * temporary copies are wiped or cleared right after use. The edit control's modify flag is the
 * unsaved-changes state that the title, the close prompt and the password change all read. WipeAll
 * empties the control and closes the session before the window goes.
 */
#include "ui/win32/editor_window.h"

#include <algorithm>
#include <span>
#include <utility>

#include "app/jobs.h"
#include "base/cp936.h"
#include "base/secure_clear.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/editor_text.h"

namespace inicrypt::ui {
namespace {

constexpr wchar_t kClassName[] = L"inicrypt.EditorWindow";
// The sizes below are pixels at 96 DPI, scaled by MulDiv(value, dpi_, 96); at 144 DPI the 720×480
// window becomes 1080×720.
constexpr int kDesignDpi = 96;
constexpr int kWidth = 720;
constexpr int kHeight = 480;
constexpr int kListWidth = 150;
constexpr int kGap = 4;
// The list follows edits after this pause (ms).
constexpr UINT_PTR kSectionsTimer = 1;
// Setting a timer again with the same id restarts it, so a burst of keystrokes refreshes the list
// once, 200 ms after the last one.
constexpr UINT kSectionsPause = 200;
// The find dialog's box: what it can hold.
constexpr size_t kFindLength = 256;

struct MenuItem {
  std::string_view text;
  const wchar_t* keys;  // shown after a tab; empty: none
  int command;
};

// Each command id is used both as the menu item's id and as the accelerator's id, so OnCommand
// handles a click and a key the same way.
constexpr MenuItem kFileItems[] = {
    {msg::kSaveAction, L"Ctrl+S", kCommandSave},
    {msg::kReloadAction, L"", kCommandReload},
    {msg::kChangePasswordAction, L"", kCommandChangePassword},
    {msg::kCloseAction, L"Ctrl+W", kCommandClose},
};
constexpr MenuItem kEditItems[] = {
    {msg::kUndoAction, L"Ctrl+Z", kCommandUndo},
    {msg::kRedoAction, L"Ctrl+Y", kCommandRedo},
    {msg::kFindAction, L"Ctrl+F", kCommandFind},
    {msg::kFindNextAction, L"F3", kCommandFindNext},
};

// Builds one popup menu with each item's keys after a tab, then appends the popup to the bar under
// its title.
HMENU MenuOf(std::string_view title, std::span<const MenuItem> items, HMENU bar) {
  const HMENU menu = CreatePopupMenu();
  for (const MenuItem& item : items) {
    std::wstring text = Wide(item.text);
    // keys is an empty string, never null, for an item without a shortcut.
    if (*item.keys != L'\0') text += std::wstring(L"\t") + item.keys;
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.command), text.c_str());
  }
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), Wide(title).c_str());
  return menu;
}

HMENU BuildMenuBar() {
  const HMENU bar = CreateMenu();
  MenuOf(msg::kFileMenu, kFileItems, bar);
  MenuOf(msg::kEditMenu, kEditItems, bar);
  return bar;
}

// The keys of the menus (Ctrl+F4 closes too, as it does a document window).
HACCEL BuildKeys() {
  // FVIRTKEY makes each key field a virtual-key code; for letters the code is the uppercase
  // character, so 'S' is the S key.
  ACCEL keys[] = {
      {FVIRTKEY | FCONTROL, 'S', kCommandSave},    {FVIRTKEY | FCONTROL, 'W', kCommandClose},
      {FVIRTKEY | FCONTROL, VK_F4, kCommandClose}, {FVIRTKEY | FCONTROL, 'Z', kCommandUndo},
      {FVIRTKEY | FCONTROL, 'Y', kCommandRedo},    {FVIRTKEY | FCONTROL, 'F', kCommandFind},
      {FVIRTKEY, VK_F3, kCommandFindNext},
  };
  // The destructor destroys this table.
  return CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

bool RegisterEditorClass(HINSTANCE instance, WNDPROC procedure) {
  // The function-local static makes registration run once per process; later calls return the
  // first result, so a failure is not retried.
  static const bool registered = RegisterToolWindowClass(instance, procedure, kClassName);
  return registered;
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  // Falls back to 96 when there is no screen DC, or when the DC reports a value that is not
  // positive.
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

// Sets a control's text, first writing spaces over the text it holds, so
// that its buffer keeps none of the old characters.
void OverwriteText(HWND control, const wchar_t* text) {
  const int length = GetWindowTextLengthW(control);
  if (length > 0) SetWindowTextW(control, std::wstring(static_cast<size_t>(length), L' ').c_str());
  SetWindowTextW(control, text);
  // Without this, Ctrl+Z could bring the previous text back from the control's undo buffer.
  SendMessageW(control, EM_EMPTYUNDOBUFFER, 0, 0);
}

UINT FindMessage() {
  // A registered message has no compile-time value, so Handle compares it before its switch
  // instead of using a case label.
  static const UINT message = RegisterWindowMessageW(FINDMSGSTRINGW);
  return message;
}

}  // namespace

// note starts empty and then carries the reason for the next ask. A cancelled prompt returns
// nothing, a text without a code page 936 form is asked for again, a no-header result counts as a
// wrong password, and any other failure is shown once before giving up.
std::unique_ptr<EditorWindow> EditorWindow::Open(const Text& path, PasswordAsker ask) {
  auto session = std::make_unique<EditSession>();
  std::string_view note;
  while (true) {
    std::optional<std::wstring> typed = ask(msg::kPasswordPrompt, note);
    if (!typed) return nullptr;
    Text password;
    // The narrowed password is wiped on every pass through the loop, whichever way that pass
    // leaves it.
    const WipeOnExit wipe(password);
    const bool converted = Narrow(*typed, &password);
    Wipe(&*typed);
    if (!converted) {
      note = msg::kPasswordUnsupported;
      continue;
    }
    const Status opened = session->Open(path, password);
    if (opened.ok()) break;
    if (opened.code() == kNoSectionHeaderCode) {
      note = msg::kWrongPassword;
      continue;
    }
    (void)ShowMessageBox(std::string(msg::kCannotOpen) + opened.message(), kStyleOk);
    return nullptr;
  }
  // Built with new because the constructor is private. If Create fails, the destructor still runs
  // and closes the session.
  std::unique_ptr<EditorWindow> window(new EditorWindow(std::move(session), std::move(ask)));
  if (!window->Create()) return nullptr;
  return window;
}

EditorWindow::EditorWindow(std::unique_ptr<EditSession> session, PasswordAsker ask)
    : session_(std::move(session)), ask_(std::move(ask)), find_buffer_(kFindLength, L'\0') {}

EditorWindow::~EditorWindow() {
  // Taken down by its owner, not closed by the user: no quit request.
  quit_when_destroyed_ = false;
  if (window_ != nullptr) {
    WipeAll();
    DestroyWindow(window_);
  }
  if (keys_ != nullptr) DestroyAcceleratorTable(keys_);
  // Reached even when Create failed and no window exists.
  session_->Close();
  Wipe(&find_buffer_);
}

bool EditorWindow::Create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterEditorClass(instance, &EditorWindow::WindowProc)) return false;
  dpi_ = ScreenDpi();
  font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));  // the main window's
  keys_ = BuildKeys();
  // WindowProc stores this and sets window_ during WM_NCCREATE, so window_ is usable as soon as
  // this returns. There is no WS_VISIBLE: RunEditorWindow shows the window.
  if (CreateWindowExW(0, kClassName, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                      CW_USEDEFAULT, MulDiv(kWidth, dpi_, kDesignDpi),
                      MulDiv(kHeight, dpi_, kDesignDpi), nullptr, BuildMenuBar(), instance,
                      this) == nullptr) {
    return false;
  }
  // The child's id travels as its HMENU and comes back as LOWORD(w) of WM_COMMAND.
  const auto child = [&](DWORD extended, const wchar_t* type, DWORD style, int id) {
    const HWND control =
        CreateWindowExW(extended, type, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (control != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    return control;
  };
  // LBS_NOTIFY sends the selection and double-click notifications OnCommand uses;
  // LBS_NOINTEGRALHEIGHT lets the list fill the height exactly.
  sections_ = child(WS_EX_CLIENTEDGE, L"LISTBOX",
                    LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP, kEditorSectionsId);
  // ES_NOHIDESEL keeps a found match visible while the find dialog has the focus; ES_WANTRETURN
  // makes Enter insert a line break.
  text_ = child(WS_EX_CLIENTEDGE, L"EDIT",
                ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_WANTRETURN |
                    WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
                kEditorTextId);
  if (sections_ == nullptr || text_ == nullptr) return false;
  SendMessageW(text_, EM_SETLIMITTEXT, 0, 0);  // as long as the system allows
  // Children were created with zero size; Layout places them before the text is shown.
  Layout();
  ShowSessionText();
  return true;
}

void EditorWindow::Layout() {
  RECT client{};
  GetClientRect(window_, &client);
  const int list = MulDiv(kListWidth, dpi_, kDesignDpi);
  const int gap = MulDiv(kGap, dpi_, kDesignDpi);
  MoveWindow(sections_, 0, 0, list, client.bottom, TRUE);
  // The list takes a fixed scaled width on the left, and the text takes the rest after the gap. At
  // 96 DPI the text starts at 154 and is client.right−154 wide; max keeps a narrow window's width
  // from going negative.
  MoveWindow(text_, list + gap, 0, std::max(0, static_cast<int>(client.right) - list - gap),
             client.bottom, TRUE);
}

LRESULT CALLBACK EditorWindow::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    // WM_NCCREATE is the first message that carries this from CreateWindowExW's last argument.
    // Messages before it find no user data and go to DefWindowProcW.
    auto* self = static_cast<EditorWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<EditorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  return self->Handle(message, w, l);
}

LRESULT EditorWindow::Handle(UINT message, WPARAM w, LPARAM l) {
  // Copied because WM_NCDESTROY nulls window_ before the DefWindowProcW call at the end.
  const HWND window = window_;
  if (message == FindMessage()) {
    OnFindMessage();
    return 0;
  }
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(w), HIWORD(w));
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_SETFOCUS:
      // Activating the window puts the caret in the text.
      SetFocus(text_);
      return 0;
    case WM_TIMER:
      // Killed first so that the refresh runs once per pause, not every 200 ms.
      KillTimer(window_, kSectionsTimer);
      RefreshSections();
      return 0;
    case WM_CLOSE:
      // DefWindowProcW would destroy the window unasked; here MayClose can veto, and the text is
      // wiped before destruction.
      if (MayClose()) {
        WipeAll();
        DestroyWindow(window_);
      }
      return 0;
    case WM_DESTROY:
      // The program's only window: its end is the end of the loop.
      if (quit_when_destroyed_) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      // After this, stray messages go to DefWindowProcW. The null window_ makes IsClosed true and
      // lets the destructor skip DestroyWindow.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = text_ = sections_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

void EditorWindow::OnCommand(int id, int notification) {
  switch (id) {
    case kEditorTextId:
      if (notification != EN_CHANGE) return;
      // Any change not made by Undo breaks the undo/redo pairing, so Ctrl+Y does nothing until the
      // next undo.
      if (!undoing_) just_undone_ = false;
      UpdateTitle();
      SetTimer(window_, kSectionsTimer, kSectionsPause, nullptr);
      return;
    case kEditorSectionsId:
      if (notification == LBN_SELCHANGE || notification == LBN_DBLCLK) {
        // LB_GETCURSEL can give -1 with no selection; JumpToSection ignores negative rows.
        JumpToSection(static_cast<int>(SendMessageW(sections_, LB_GETCURSEL, 0, 0)));
        // No row stays chosen, so that a click on the same section jumps again.
        SendMessageW(sections_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      }
      return;
    case kCommandSave:
      (void)Save();
      return;
    case kCommandReload:
      Reload();
      return;
    case kCommandChangePassword:
      ChangePassword();
      return;
    case kCommandClose:
      // Posting WM_CLOSE sends Ctrl+W through the same MayClose path as the title bar's close
      // button.
      PostMessageW(window_, WM_CLOSE, 0, 0);
      return;
    case kCommandUndo:
    case kCommandRedo:
      Undo(id == kCommandRedo);
      return;
    case kCommandFind:
      ShowFind();
      return;
    case kCommandFindNext:
      FindNext();
      return;
    default:
      return;
  }
}

std::wstring EditorWindow::ControlText() const {
  // One more than the length leaves room for the null GetWindowTextW writes; the resize keeps only
  // the characters copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(text_)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(text_, text.data(), static_cast<int>(text.size()))));
  return text;
}

void EditorWindow::ShowSessionText() {
  std::string shown = session_->DisplayText();
  std::wstring wide = ControlTextOf(shown);
  SecureClear(&shown);
  OverwriteText(text_, wide.c_str());  // no undo across a reload
  Wipe(&wide);
  // Freshly loaded text counts as saved for the title and the close prompt.
  SendMessageW(text_, EM_SETMODIFY, FALSE, 0);
  just_undone_ = false;
  // Refreshes the list and the title now rather than waiting for the timer.
  RefreshSections();
  UpdateTitle();
}

void EditorWindow::UpdateTitle() {
  const bool modified = SendMessageW(text_, EM_GETMODIFY, 0, 0) != 0;
  SetWindowTextW(window_, EditorTitleOf(Wide(session_->path()), modified).c_str());
}

// Rebuilds the list from scratch. Row i of the list box pairs with section_starts_[i]; this holds
// because the list has no LBS_SORT, so LB_ADDSTRING appends in order.
void EditorWindow::RefreshSections() {
  std::wstring text = ControlText();
  std::vector<SectionMark> sections = SectionsOf(text);
  Wipe(&text);
  SendMessageW(sections_, LB_RESETCONTENT, 0, 0);
  section_starts_.clear();
  for (SectionMark& section : sections) {
    SendMessageW(sections_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(section.name.c_str()));
    section_starts_.push_back(section.start);
    // The list box keeps its own copy of the string, so the name can be wiped at once.
    Wipe(&section.name);
  }
}

void EditorWindow::JumpToSection(int row) {
  // Rejects -1 (no selection) and rows left over from an older list.
  if (row < 0 || static_cast<size_t>(row) >= section_starts_.size()) return;
  const auto start = static_cast<WPARAM>(section_starts_[static_cast<size_t>(row)]);
  SendMessageW(text_, EM_SETSEL, start, static_cast<LPARAM>(start));
  const LRESULT line = SendMessageW(text_, EM_LINEFROMCHAR, start, 0);
  const LRESULT first = SendMessageW(text_, EM_GETFIRSTVISIBLELINE, 0, 0);
  SendMessageW(text_, EM_LINESCROLL, 0, line - first);  // its header at the top
  SendMessageW(text_, EM_SCROLLCARET, 0, 0);
  SetFocus(text_);
}

void EditorWindow::Undo(bool redo) {
  if (redo && !just_undone_) return;
  if (!redo && SendMessageW(text_, EM_CANUNDO, 0, 0) == 0) return;
  // undoing_ keeps the EN_CHANGE caused by EM_UNDO from clearing just_undone_.
  undoing_ = true;
  SendMessageW(text_, EM_UNDO, 0, 0);
  undoing_ = false;
  // Ctrl+Z from false sets true; Ctrl+Y then runs EM_UNDO, which reverts that undo, and sets
  // false. A second Ctrl+Z also reverts it and sets false, so Ctrl+Y does nothing after it.
  just_undone_ = !redo && !just_undone_;
}

bool EditorWindow::Save(bool overwrite) {
  std::wstring shown = ControlText();
  std::string display = DisplayTextOf(shown);
  Wipe(&shown);
  const Status saved = session_->Save(display, overwrite);
  SecureClear(&display);
  if (saved.ok()) {
    SendMessageW(text_, EM_SETMODIFY, FALSE, 0);
    UpdateTitle();
    return true;
  }
  // kFileChangedCode means the session refused because the file changed on disk. Choice 0 reloads
  // and discards the edits (nothing written, so false), choice 1 writes over the file, and
  // anything else cancels.
  if (saved.code() != kFileChangedCode) {
    (void)Tell(std::string(msg::kNotSaved) + saved.message());
    return false;
  }
  switch (Choose(msg::kChangedOnDisk, {msg::kReload, msg::kOverwrite, msg::kCancel})) {
    case 0:
      Reload();
      return false;
    case 1:
      return Save(/*overwrite=*/true);
    default:
      return false;
  }
}

void EditorWindow::Reload() {
  // On failure the control keeps its text and its modify flag. On success the edits and the undo
  // step are replaced by the file's text.
  if (const Status s = session_->Reload(); !s.ok()) {
    (void)Tell(std::string(msg::kCannotOpen) + s.message());
    return;
  }
  ShowSessionText();
}

void EditorWindow::ChangePassword() {
  // The session is given no text here, so edits that exist only in the control would not be part
  // of what it writes.
  if (SendMessageW(text_, EM_GETMODIFY, 0, 0) != 0) {
    (void)Tell(msg::kSaveFirst);
    return;
  }
  // The note is empty. The checks below run in order: no code page 936 form, empty, same as the
  // current password, then the change itself.
  std::optional<std::wstring> typed = ask_(msg::kNewPasswordPrompt, {});
  if (!typed) return;
  Text password;
  const WipeOnExit wipe(password);
  const bool converted = Narrow(*typed, &password);
  Wipe(&*typed);
  if (!converted) {
    (void)Tell(msg::kPasswordUnsupported);
  } else if (password.empty()) {
    (void)Tell(msg::kEmptyPassword);
  } else if (session_->HasPassword(password)) {
    (void)Tell(msg::kSameNewPassword);
  } else if (const Status s = session_->ChangePassword(password); !s.ok()) {
    (void)Tell(std::string(msg::kNotSaved) + s.message());
  } else {
    (void)Tell(msg::kPasswordChanged);
  }
}

void EditorWindow::ShowFind() {
  // Only one find dialog exists; Ctrl+F while it is open just activates it.
  if (find_dialog_ != nullptr) {
    SetActiveWindow(find_dialog_);
    return;
  }
  // find_ is a member because the modeless dialog keeps a pointer to it and writes Flags and the
  // buffer while it is open. The buffer is not reset, so the last search text reappears.
  find_ = FINDREPLACEW{};
  find_.lStructSize = sizeof find_;
  find_.hwndOwner = window_;
  // FR_HIDEWHOLEWORD hides the whole-word box, since FindInText has no such mode.
  find_.Flags = FR_DOWN | FR_HIDEWHOLEWORD;
  find_.lpstrFindWhat = find_buffer_.data();
  find_.wFindWhatLen = static_cast<WORD>(find_buffer_.size());
  find_dialog_ = FindTextW(&find_);
}

void EditorWindow::OnFindMessage() {
  // The dialog reports through find_.Flags: FR_DIALOGTERM when it closes (its handle is then
  // dropped), FR_FINDNEXT for its Find Next button.
  if ((find_.Flags & FR_DIALOGTERM) != 0) {
    find_dialog_ = nullptr;
  } else if ((find_.Flags & FR_FINDNEXT) != 0) {
    FindNext();
  }
}

void EditorWindow::FindNext() {
  // Stops at the first null; the rest of the fixed buffer is zeros.
  const std::wstring_view sought(find_buffer_.c_str());
  if (sought.empty()) {
    ShowFind();
    return;
  }
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(text_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // F3 with no dialog open always searches down; otherwise the dialog's direction and case option
  // apply.
  const bool down = find_dialog_ == nullptr || (find_.Flags & FR_DOWN) != 0;
  std::wstring text = ControlText();
  const std::optional<size_t> at =
      FindInText(text, sought, down ? end : start, down, (find_.Flags & FR_MATCHCASE) != 0);
  Wipe(&text);
  if (!at) {
    (void)Tell(msg::kNotFound);
    return;
  }
  // Selects the match, so the next F3 continues past it.
  SendMessageW(text_, EM_SETSEL, *at, static_cast<LPARAM>(*at + sought.size()));
  SendMessageW(text_, EM_SCROLLCARET, 0, 0);
}

bool EditorWindow::MayClose() {
  if (SendMessageW(text_, EM_GETMODIFY, 0, 0) == 0) return true;
  // Choice 0 closes only if the save wrote the file; choice 1 closes and discards the edits;
  // cancel keeps the window open.
  switch (Choose(msg::kAskSave, {msg::kSave, msg::kDontSave, msg::kCancel})) {
    case 0:
      return Save();
    case 1:
      return true;
    default:
      return false;
  }
}

void EditorWindow::WipeAll() {
  // The find dialog and the timer go first, so neither acts on the text after it is gone.
  if (find_dialog_ != nullptr) DestroyWindow(find_dialog_);
  find_dialog_ = nullptr;
  KillTimer(window_, kSectionsTimer);
  // Spaces are written over the text before it is emptied, and the undo buffer is cleared.
  OverwriteText(text_, L"");
  SendMessageW(sections_, LB_RESETCONTENT, 0, 0);
  section_starts_.clear();
  session_->Close();
}

// Tell and Choose note the focus before the modal box and hand it to ComeBack. Choose returns the
// index of the chosen label.
int EditorWindow::Tell(std::string_view text) {
  const HWND had_focus = GetFocus();
  const int code = ShowMessageBox(text, kStyleOk);
  ComeBack(had_focus);
  return code;
}

int EditorWindow::Choose(std::string_view text, const std::array<std::string_view, 3>& labels) {
  const HWND had_focus = GetFocus();
  const int answer = AskChoice(text, labels);
  ComeBack(had_focus);
  return answer;
}

// The boxes have no owner: when one closes, the system need not give the
// activation back to the editor, which would then take no keys.
void EditorWindow::ComeBack(HWND had_focus) {
  // Does nothing when the window is gone or already active.
  if (window_ == nullptr || GetActiveWindow() == window_) return;
  SetForegroundWindow(window_);
  SetActiveWindow(window_);
  if (had_focus != nullptr && IsWindow(had_focus)) SetFocus(had_focus);
}

bool EditorWindow::PreTranslate(MSG& msg) {
  // The find dialog gets its own Tab and Enter handling first.
  if (find_dialog_ != nullptr && IsDialogMessageW(find_dialog_, &msg)) return true;
  if (window_ == nullptr || keys_ == nullptr) return false;
  // Accelerators apply only to messages for the editor or its children, so keys typed in other
  // windows are left alone.
  if (msg.hwnd != window_ && !IsChild(window_, msg.hwnd)) return false;
  return TranslateAcceleratorW(window_, keys_, &msg) != 0;
}

int RunEditorWindow(std::string_view file) {
  Text path;
  // A path with no code page 936 form ends with exit code 1.
  if (!Utf8ToCp936(file, &path)) {
    (void)ShowMessageBox(msg::kPathUnsupported, kStyleOk);
    return 1;
  }
  // Captured by reference: null while Open asks for the first password, then the editor's handle,
  // so later password dialogs are owned by it.
  HWND owner = nullptr;  // the editor, once it stands
  std::unique_ptr<EditorWindow> window =
      EditorWindow::Open(path, [&owner](std::string_view prompt, std::string_view note) {
        return AskPasswordInDialog(owner, prompt, note);
      });
  if (!window) return 1;
  owner = window->handle();
  ShowWindow(owner, SW_SHOW);
  SetForegroundWindow(owner);
  SetFocus(window->text_box());
  MSG msg{};
  // GetMessageW returns 0 for the WM_QUIT posted on WM_DESTROY and -1 on error; either ends the
  // loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (window->PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace inicrypt::ui
