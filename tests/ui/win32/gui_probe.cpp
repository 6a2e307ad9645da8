// Looks at a running inicrypt-gui.exe from outside, for the smoke test
// (tools/smoke-windows-gui.sh). Prints UTF-8; exit code 0 when what was
// asked for holds. The font, the class's background and the password box's
// text are not given to other programs: the window's own test
// (window_test.cpp) checks those.
//   inicrypt-gui-probe box SECONDS     waits for a message box (or the
//                                      editor's password question); prints
//                                      its caption, a tab, its text, and for
//                                      the question a tab and the reason the
//                                      last password was refused, if any
//   inicrypt-gui-probe buttons SECONDS waits for a message box; prints its
//                                      buttons' texts in their order, a tab
//                                      between them
//   inicrypt-gui-probe editor SECONDS  waits for the editor; prints its
//                                      title, a tab, the count of sections
//                                      listed
//   inicrypt-gui-probe window SECONDS  waits for the main window, then checks
//                                      it against the control table
//   inicrypt-gui-probe where CONTROL   the screen point at the middle of a
//                                      control: path, choose, password,
//                                      encrypt or decrypt
//   inicrypt-gui-probe frame SECONDS   waits for the editor; prints its frame
//                                      as WIDTHxHEIGHT+X+Y
//   inicrypt-gui-probe gone SECONDS    waits until no window of the tool
//                                      (the main window or the editor) is left
//   inicrypt-gui-probe fill FILE       puts the UTF-8 text of FILE into the
//                                      main window's path box, as a pasted
//                                      text would be; prints the box's text
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/cp936.h"
#include "ui/layout.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/editor_window.h"
#include "ui/win32/main_window.h"
#include "ui/win32/password_dialog.h"

namespace inicrypt::ui {
namespace {

constexpr wchar_t kMainClass[] = L"inicrypt.MainWindow";
constexpr wchar_t kEditorClass[] = L"inicrypt.EditorWindow";

std::string Utf8(std::wstring_view wide) {
  std::string out;
  (void)WideToUtf8(wide, &out);
  return out;
}

std::string Utf8Of(std::string_view cp936) {
  std::string out;
  (void)Cp936ToUtf8(cp936, &out);
  return out;
}

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

struct Search {
  const wchar_t* class_name;
  HWND found;
};

BOOL CALLBACK TakeIfVisible(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (IsWindowVisible(window) && ClassOf(window) == search->class_name) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The first visible top-level window of class name, or null.
HWND FindVisible(const wchar_t* class_name) {
  Search search{class_name, nullptr};
  EnumWindows(&TakeIfVisible, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitFor(const wchar_t* class_name, double seconds) {
  for (DWORD start = GetTickCount();;) {
    if (HWND window = FindVisible(class_name)) return window;
    if (GetTickCount() - start > seconds * 1000) return nullptr;
    Sleep(100);
  }
}

// The rectangle of control relative to its parent's client area.
RECT PlaceOf(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

HWND ControlOf(HWND window, std::string_view name) {
  for (const ControlRow& row : kControls) {
    if (row.name != name) continue;
    const HWND parent = row.parent.empty() ? window : ControlOf(window, row.parent);
    return parent == nullptr ? nullptr : GetDlgItem(parent, ControlIdOf(name));
  }
  return nullptr;
}

int Box(double seconds) {
  const HWND box = WaitFor(L"#32770", seconds);
  if (box == nullptr) {
    std::puts("no message box");
    return 1;
  }
  // A message box shows its text in the static control 0xFFFF, as the
  // password question its prompt.
  const HWND text = GetDlgItem(box, kPromptId);
  std::printf("%s\t%s", Utf8(TextOf(box)).c_str(),
              text != nullptr ? Utf8(TextOf(text)).c_str() : "");
  if (const HWND note = GetDlgItem(box, kNoteId); note != nullptr) {
    std::printf("\t%s", Utf8(TextOf(note)).c_str());
  }
  std::puts("");
  return 0;
}

int Buttons(double seconds) {
  const HWND box = WaitFor(L"#32770", seconds);
  if (box == nullptr) {
    std::puts("no message box");
    return 1;
  }
  // In the order the box holds them, which is the order it shows them.
  const char* separator = "";
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) != L"Button") continue;
    std::printf("%s%s", separator, Utf8(TextOf(child)).c_str());
    separator = "\t";
  }
  std::puts("");
  return 0;
}

int Editor(double seconds) {
  const HWND editor = WaitFor(kEditorClass, seconds);
  if (editor == nullptr) {
    std::puts("no editor");
    return 1;
  }
  const LRESULT sections = SendMessageW(GetDlgItem(editor, kEditorSectionsId), LB_GETCOUNT, 0, 0);
  std::printf("%s\t%ld\n", Utf8(TextOf(editor)).c_str(), static_cast<long>(sections));
  return 0;
}

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::printf("wrong: %s\n", what.c_str());
  }
}

const wchar_t* ExpectedClass(ControlKind kind) {
  switch (kind) {
    case ControlKind::kEditBox:
      return L"Edit";
    case ControlKind::kLabel:
      return L"Static";
    case ControlKind::kButton:
    case ControlKind::kGroupBox:
      break;
  }
  return L"Button";
}

int CheckWindow(double seconds) {
  const HWND window = WaitFor(kMainClass, seconds);
  if (window == nullptr) {
    std::puts("no main window");
    return 1;
  }
  RECT frame{};
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  std::printf("window %ldx%ld at %ld,%ld: %s\n", frame.right - frame.left, frame.bottom - frame.top,
              frame.left, frame.top, Utf8(TextOf(window)).c_str());
  Check(width == kOuterWidth && height == kOuterHeight, "outer frame size");
  Check(frame.left == (GetSystemMetrics(SM_CXSCREEN) - width) / 2 &&
            frame.top == (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
        "centred on the screen");
  Text title;
  Check(Narrow(TextOf(window), &title) && title == kWindowTitle, "title");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  Check((style & WS_SYSMENU) && (style & WS_MINIMIZEBOX) && !(style & WS_MAXIMIZEBOX) &&
            !(style & WS_THICKFRAME),
        "frame: fixed, a minimise box, no maximise box");
  for (const ControlRow& row : kControls) {
    const std::string name = Utf8Of(row.name);
    const HWND control = ControlOf(window, row.name);
    if (control == nullptr) {
      Check(false, name + ": missing");
      continue;
    }
    const RECT place = PlaceOf(control);
    std::printf("%-24s %-7s %4ld %4ld %4ld %4ld %s\n", name.c_str(), Utf8(ClassOf(control)).c_str(),
                place.left, place.top, place.right - place.left, place.bottom - place.top,
                row.password ? "(password)" : Utf8(TextOf(control)).c_str());
    Check(ClassOf(control) == ExpectedClass(row.kind), name + ": class");
    Check(place.left == row.x && place.top == row.y && place.right - place.left == row.width &&
              place.bottom - place.top == row.height,
          name + ": place and size");
    const auto control_style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    Check(((control_style & WS_TABSTOP) != 0) == row.tab_stop, name + ": tab stop");
    Check(IsWindowVisible(control) && IsWindowEnabled(control), name + ": visible and enabled");
    if (row.password) {
      // Its text is not given to other programs; the window's own test
      // reads it.
      Check((control_style & ES_PASSWORD) && SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0) == '*',
            name + ": shows *");
    } else {
      Text text;
      Check(Narrow(TextOf(control), &text) && text == row.text, name + ": text");
    }
  }
  std::puts(failures == 0 ? "ok" : "the window differs from the table");
  return failures == 0 ? 0 : 1;
}

int Frame(double seconds) {
  const HWND editor = WaitFor(kEditorClass, seconds);
  if (editor == nullptr) {
    std::puts("no editor");
    return 1;
  }
  RECT frame{};
  GetWindowRect(editor, &frame);
  std::printf("%ldx%ld+%ld+%ld\n", frame.right - frame.left, frame.bottom - frame.top, frame.left,
              frame.top);
  return 0;
}

int Where(std::string_view alias) {
  const std::pair<std::string_view, std::string_view> aliases[] = {
      {"path", kPathBox},          {"choose", kChooseButton},   {"password", kPasswordBox},
      {"encrypt", kEncryptButton}, {"decrypt", kDecryptButton},
  };
  const HWND window = FindVisible(kMainClass);
  for (const auto& [short_name, name] : aliases) {
    if (short_name != alias || window == nullptr) continue;
    const HWND control = ControlOf(window, name);
    if (control == nullptr) break;
    RECT rect{};
    GetWindowRect(control, &rect);
    std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    return 0;
  }
  std::puts("no such control");
  return 1;
}

// Keys typed through X lose, now and then, a character that has no key of
// its own (xdotool maps one for it on the fly): a path with Chinese in it
// is put into the box whole instead, which is what the window's job reads.
int Fill(const char* file) {
  std::string utf8;
  if (FILE* in = std::fopen(file, "rb"); in != nullptr) {
    for (int c; (c = std::fgetc(in)) != EOF;) utf8 += static_cast<char>(c);
    std::fclose(in);
  }
  std::wstring wide;
  const HWND window = FindVisible(kMainClass);
  const HWND box = window == nullptr ? nullptr : ControlOf(window, kPathBox);
  if (utf8.empty() || !Utf8ToWide(utf8, &wide) || box == nullptr) {
    std::puts("no text or no path box");
    return 1;
  }
  // Messages, not GetWindowText, which gives another process's control's
  // caption, never its text.
  SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  std::wstring now(static_cast<size_t>(SendMessageW(box, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  now.resize(static_cast<size_t>(SendMessageW(box, WM_GETTEXT, static_cast<WPARAM>(now.size()),
                                              reinterpret_cast<LPARAM>(now.data()))));
  std::printf("%s\n", Utf8(now).c_str());
  return now == wide ? 0 : 1;
}

int Gone(double seconds) {
  for (DWORD start = GetTickCount();;) {
    if (FindWindowW(kMainClass, nullptr) == nullptr &&
        FindWindowW(kEditorClass, nullptr) == nullptr) {
      return 0;
    }
    if (GetTickCount() - start > seconds * 1000) {
      std::puts("the window is still there");
      return 1;
    }
    Sleep(100);
  }
}

}  // namespace
}  // namespace inicrypt::ui

int main(int argc, char** argv) {
  using namespace inicrypt::ui;
  if (argc != 3) return 2;
  const std::string_view command = argv[1];
  const double seconds = std::atof(argv[2]);
  int result = 2;
  if (command == "box") result = Box(seconds);
  if (command == "buttons") result = Buttons(seconds);
  if (command == "editor") result = Editor(seconds);
  if (command == "frame") result = Frame(seconds);
  if (command == "window") result = CheckWindow(seconds);
  if (command == "where") result = Where(argv[2]);
  if (command == "gone") result = Gone(seconds);
  if (command == "fill") result = Fill(argv[2]);
  std::fflush(stdout);
  return result;
}
