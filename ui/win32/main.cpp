// inicrypt-gui.exe: the window. The run directory is fixed first
// (app/run_folder.h), then the window is built hidden, the start-up offer
// runs, and the window is shown until the user closes it.
// clang-format off
#include <windows.h>
#include <commctrl.h>  // after windows.h
// clang-format on

#include <exception>
#include <optional>

#include "app/run_folder.h"
#include "base/cp936_literal.h"
#include "base/fatal.h"
#include "ui/win32/dialogs.h"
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
  if (!inicrypt::InitWindowRunDirectory()) inicrypt::FatalError(std::nullopt, kNoRunDirectory);
  try {
    return inicrypt::ui::RunMainWindow();
  } catch (const std::exception&) {
    inicrypt::FatalError(std::nullopt, kNoWindow);
  }
}
