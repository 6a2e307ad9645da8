// inicrypt-gui.exe: the window; with a file as its argument, the editor of
// that file instead. For the window the run directory is fixed first
// (app/run_folder.h), then the window is built hidden, the start-up offer
// runs, and the window is shown until the user closes it.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // after windows.h
// clang-format on

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/run_folder.h"
#include "base/cp936_literal.h"
#include "base/fatal.h"
#include "host/terminal.h"
#include "ui/win32/dialogs.h"
#include "ui/win32/editor_window.h"
#include "ui/win32/main_window.h"

namespace {

using inicrypt::operator""_cp936;

constexpr std::string_view kNoRunDirectory = u8"无法确定运行目录"_cp936;
constexpr std::string_view kNoWindow = u8"载入启动窗口失败"_cp936;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // The controls of version 6 of the common controls, which the manifest
  // asks for, drawn in the system's current style.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  inicrypt::SetFatalHandler(&inicrypt::ui::ShowFatalBox);
  // inicrypt-gui.exe FILE (also a file dropped on the program, or "Open
  // with"): the editor of FILE, in a window of its own. The arguments are
  // the command line's, split as the C runtime splits it.
  if (const std::vector<std::string> args = inicrypt::ProgramArguments(0, nullptr); !args.empty()) {
    return inicrypt::ui::RunEditorWindow(args.front());
  }
  if (!inicrypt::InitWindowRunDirectory()) inicrypt::FatalError(std::nullopt, kNoRunDirectory);
  try {
    return inicrypt::ui::RunMainWindow();
  } catch (const std::exception&) {
    inicrypt::FatalError(std::nullopt, kNoWindow);
  }
}
