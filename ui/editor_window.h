// The editor of one enciphered file (inicrypt-gui FILE): the deciphered text
// in a plain text editor, a list of its sections beside it, headers, keys
// and comments highlighted. The text lives in memory only (EditSession):
// Ctrl+S enciphers it back into the file; closing wipes it.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/edit_session.h"

class QCloseEvent;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QToolBar;

namespace inicrypt::ui {

// Asks for a password with prompt; note says why the last one was refused
// (empty at first). Nothing for a cancel.
using PasswordAsker =
    std::function<std::optional<QString>(const QString& prompt, const QString& note)>;

// The password question: a small dialog whose box starts with the default
// password, selected; Enter opens.
std::optional<QString> AskPasswordInDialog(const QString& prompt, const QString& note);

class EditorWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // Asks for the password until the file opens (a text that shows no
  // section header under it is asked again); a file that cannot be opened
  // is told. Nothing when it did not open.
  static std::unique_ptr<EditorWindow> Open(const Text& path, PasswordAsker ask);
  ~EditorWindow() override;

  // Ctrl+S: writes the text; false when nothing was written.
  bool Save(bool overwrite = false);
  // Writes the file under a new password, asked for.
  void ChangePassword();
  // Updates the list of sections now (it follows edits after a short pause).
  void RefreshSections();

 signals:
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  EditorWindow(std::unique_ptr<EditSession> session, PasswordAsker ask);
  void BuildMenus();
  void ShowSessionText();
  void Reload();
  void FindNext();
  void JumpToSection(int block);

  std::unique_ptr<EditSession> session_;
  PasswordAsker ask_;
  QPlainTextEdit* text_ = nullptr;
  QListWidget* sections_ = nullptr;
  QToolBar* find_bar_ = nullptr;
  QLineEdit* find_box_ = nullptr;
};

// Runs the editor of file (as given on the command line) until it is
// closed. Returns the exit code: 0, or 1 when the file did not open.
int RunEditorWindow(const QString& file);

}  // namespace inicrypt::ui
