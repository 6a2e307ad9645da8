// inicrypt-gui: the window. The run directory is fixed first (app/run_folder.h),
// then the window is built hidden, the start-up offer runs, and the window
// is shown until the user closes it.
#include <QApplication>
#include <QCoreApplication>

#include <iostream>

#include "app/events.h"
#include "app/run_directory.h"
#include "app/run_folder.h"
#include "base/cp936.h"
#include "base/cp936_literal.h"
#include "base/fatal.h"
#include "host/terminal.h"
#include "ui/dialogs.h"
#include "ui/editor_window.h"
#include "ui/main_window.h"
#include "ui/toolkit_texts.h"

namespace {

using inicrypt::operator""_cp936;

constexpr std::string_view kNoRunDirectory = u8"无法确定运行目录"_cp936;
constexpr std::string_view kNoWindow = u8"载入启动窗口失败"_cp936;

// Started from a terminal, the window says there where its files are kept:
// an installed copy keeps them in the per-user folder, which none of the
// window's own texts names.
void SayWhereTheFilesAre() {
  if (!inicrypt::GetTerminal().StandardErrorIsTerminal()) return;
  std::string line;
  if (inicrypt::Cp936ToLocale(inicrypt::RunDirectoryLine(inicrypt::RunDirectory()), &line)) {
    std::cerr << line << std::flush;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The toolkit's own texts (the file dialog's) in Chinese, as the window's.
  (void)inicrypt::ui::InstallToolkitTexts();
  inicrypt::SetFatalHandler(&inicrypt::ui::ShowFatalBox);
  // inicrypt-gui FILE: the editor of FILE, in a window of its own.
  if (QApplication::arguments().size() > 1) {
    return inicrypt::ui::RunEditorWindow(QApplication::arguments().at(1));
  }
  if (!inicrypt::InitWindowRunDirectory()) inicrypt::FatalError(std::nullopt, kNoRunDirectory);
  SayWhereTheFilesAre();
  inicrypt::SetEventPump([] { QCoreApplication::processEvents(); });
  try {
    return inicrypt::ui::RunMainWindow();
  } catch (const std::exception&) {
    inicrypt::FatalError(std::nullopt, kNoWindow);
  }
}
