// The toolkit's own texts in Chinese, as the window's are, whatever the
// user's locale: Qt's translations (qtbase_zh_CN, Debian's
// qt6-translations-l10n) when installed, and beneath them the few texts the
// open-file dialog shows (its column headers, "Computer", "Folder", sizes),
// so that the dialog is Chinese also where they are missing.
#pragma once

namespace inicrypt::ui {

// Installs both into the running application, once; call after it exists.
// True when Qt's own translation file was found and loaded.
bool InstallToolkitTexts();

}  // namespace inicrypt::ui
