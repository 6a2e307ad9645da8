/*
 * Opens one enciphered file and edits its deciphered text in memory. Open asks for a password
 * until EditSession accepts one, and builds the window only after that succeeds. A highlighter
 * colours each line by LookOfLine and passes "a header came before" from block to block. Edits
 * restart a short timer that rebuilds the section list, and clicking the list jumps to the block
 * number stored in each item. Every plain copy of text or password made along the way is wiped.
 * Closing clears the editor, its undo history and the session, then emits Closed.
 */
#include "ui/editor_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/convert.h"
#include "app/jobs.h"
#include "base/secure_clear.h"
#include "ui/dialogs.h"
#include "ui/icon.h"
#include "ui/layout.h"
#include "ui/qt_text.h"

namespace inicrypt::ui {
namespace {

// Block states of the highlighter: a header line has come before.
constexpr int kUnderHeader = 1;

// Wipes a text handed out by the editor.
void Wipe(QString* text) {
  // Only a non-empty text is cleared, and the length is counted in bytes: 5 QChars make 10 bytes.
  if (!text->isEmpty())
    SecureClear(text->data(), static_cast<size_t>(text->size()) * sizeof(QChar));
  text->clear();
}

// The foreground is always set. The weight is set only for bold, so other text keeps the
// document's weight.
QTextCharFormat Format(const QColor& color, bool bold = false) {
  QTextCharFormat format;
  format.setForeground(color);
  if (bold) format.setFontWeight(QFont::Bold);
  return format;
}

// Headers, keys and comments, as the INI reader sees each line.
class IniHighlighter final : public QSyntaxHighlighter {
 public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

 protected:
  // The first block's previous state is -1, so it starts outside any header. A header sets the
  // state and other lines keep it, so every block after the first header carries kUnderHeader. A
  // line ToCp936 rejects gets no format but still passes the state on.
  void highlightBlock(const QString& text) override {
    bool under_header = previousBlockState() == kUnderHeader;
    Text line;
    const WipeOnExit wipe(line);
    if (ToCp936(text, &line)) {
      const LineLook look = LookOfLine(line, under_header);
      if (look.kind == LineKind::kHeader) {
        setFormat(0, static_cast<int>(text.size()), Format(QColor(0x00, 0x33, 0x99), true));
        under_header = true;
      } else if (look.kind == LineKind::kKey) {
        // key_end counts bytes of the CP936 line, so the key is converted back to count QChars. A
        // key "名" is 2 bytes in CP936 but 1 QChar, so 1 character is coloured.
        const auto key =
            static_cast<int>(Qs(std::string_view(line).substr(0, look.key_end)).size());
        setFormat(0, key, Format(QColor(0x80, 0x00, 0x40)));
      } else if (look.kind == LineKind::kOther) {
        setFormat(0, static_cast<int>(text.size()), Format(QColor(0x2E, 0x7D, 0x32)));
      }
    }
    // When a block's state changes, QSyntaxHighlighter highlights the following blocks again, so a
    // new or removed header recolours everything below it.
    setCurrentBlockState(under_header ? kUnderHeader : 0);
  }
};

// The window's font: the main window's.
QFont WindowFont() {
  QFont font = QApplication::font();
  font.setPixelSize(kFontPixels);
  return font;
}

}  // namespace

// The dialog lives on the stack, and its widgets are its children, so all of them go with it. The
// box starts with the default password selected, so typing replaces it. The box has the same
// object name as the main window's password box.
std::optional<QString> AskPasswordInDialog(const QString& prompt, const QString& note) {
  QDialog dialog;
  dialog.setWindowTitle(Qs(msg::kEditorTitle));
  dialog.setFont(WindowFont());
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(prompt, &dialog));
  auto* box = new QLineEdit(Qs(kDefaultPassword), &dialog);
  box->setObjectName(Qs(kPasswordBox));
  box->setEchoMode(QLineEdit::Password);
  box->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");  // "*", as the main window
  box->selectAll();
  layout->addWidget(box);
  if (!note.isEmpty()) {
    auto* refused = new QLabel(note, &dialog);
    refused->setWordWrap(true);
    refused->setStyleSheet("color: #b00020;");
    layout->addWidget(refused);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(Qs(msg::kOpen));
  buttons->button(QDialogButtonBox::Cancel)->setText(Qs(msg::kCancel));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  box->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return box->text();
}

// One session is kept across all attempts. The typed text is wiped right after conversion, and the
// CP936 copy is wiped at the end of each pass. A password that cannot be converted, or that gives
// kNoSectionHeader, is asked for again with a note. Any other failure is shown, and the result is
// null.
std::unique_ptr<EditorWindow> EditorWindow::Open(const Text& path, PasswordAsker ask) {
  auto session = std::make_unique<EditSession>();
  QString note;
  while (true) {
    std::optional<QString> typed = ask(Qs(msg::kPasswordPrompt), note);
    if (!typed) return nullptr;
    Text password;
    const WipeOnExit wipe(password);
    const bool converted = ToCp936(*typed, &password);
    Wipe(&*typed);
    if (!converted) {
      note = Qs(msg::kPasswordUnsupported);
      continue;
    }
    const Status opened = session->Open(path, password);
    if (opened.ok()) break;
    if (opened.kind() == StatusKind::kNoSectionHeader) {
      note = Qs(msg::kWrongPassword);
      continue;
    }
    (void)ShowMessageBox(std::string(msg::kCannotOpen) + opened.message(), kStyleOk);
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<EditorWindow>(new EditorWindow(std::move(session), std::move(ask)));
}

EditorWindow::EditorWindow(std::unique_ptr<EditSession> session, PasswordAsker ask)
    : session_(std::move(session)), ask_(std::move(ask)) {
  setFont(WindowFont());
  QIcon icon;
  for (int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(DrawIcon(size)));
  setWindowIcon(icon);
  QString name = QFileInfo(Qs(session_->path())).fileName();
  // Qt shows "[*]" only while the window is marked modified.
  setWindowTitle(name + "[*] - " + Qs(msg::kEditorTitle));
  sections_ = new QListWidget;
  sections_->setObjectName("sections");
  text_ = new QPlainTextEdit;
  text_->setObjectName("text");
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The highlighter is a child of the document and lives as long as the document does.
  new IniHighlighter(text_->document());
  auto* split = new QSplitter;
  split->addWidget(sections_);
  split->addWidget(text_);
  split->setStretchFactor(1, 1);
  split->setSizes({150, 550});
  setCentralWidget(split);
  BuildMenus();
  resize(720, 480);
  // This runs before the contentsChanged connections below, so loading the first text does not
  // start the timer. ShowSessionText fills the list itself.
  ShowSessionText();
  text_->setFocus();
  // Each change restarts this single-shot timer, so the list is rebuilt only after 200 ms without
  // an edit.
  auto* pause = new QTimer(this);
  pause->setSingleShot(true);
  pause->setInterval(200);
  connect(text_->document(), &QTextDocument::contentsChanged, pause, qOverload<>(&QTimer::start));
  connect(pause, &QTimer::timeout, this, &EditorWindow::RefreshSections);
  // Undo back past a save leaves the text changed without a signal of its own.
  connect(text_->document(), &QTextDocument::contentsChanged, this,
          [this] { setWindowModified(text_->document()->isModified()); });
  connect(text_->document(), &QTextDocument::modificationChanged, this,
          &QWidget::setWindowModified);
  // Both a click and activation (Enter, or a double-click) jump to the section.
  connect(sections_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { JumpToSection(item->data(Qt::UserRole).toInt()); });
  connect(sections_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { JumpToSection(item->data(Qt::UserRole).toInt()); });
}

EditorWindow::~EditorWindow() {
  // A normal close has already closed the session in closeEvent, so this only acts when the window
  // goes without one.
  if (session_->is_open()) session_->Close();
}

void EditorWindow::BuildMenus() {
  struct Item {
    std::string_view text;
    QKeySequence keys;
    std::function<void()> run;
  };
  QMenu* file = menuBar()->addMenu(Qs(msg::kFileMenu));
  const Item file_items[] = {
      {msg::kSaveAction, QKeySequence::Save, [this] { (void)Save(); }},
      {msg::kReloadAction, {}, [this] { Reload(); }},
      {msg::kChangePasswordAction, {}, [this] { ChangePassword(); }},
      {msg::kCloseAction, QKeySequence::Close, [this] { close(); }},
  };
  // With this as the context object, the lambdas are not called once the window is gone.
  for (const Item& item : file_items) file->addAction(Qs(item.text), item.keys, this, item.run);
  QMenu* edit = menuBar()->addMenu(Qs(msg::kEditMenu));
  find_bar_ = addToolBar(Qs(msg::kFindLabel));
  find_bar_->addWidget(new QLabel(Qs(msg::kFindLabel)));
  find_box_ = new QLineEdit;
  find_box_->setObjectName("find");
  find_bar_->addWidget(find_box_);
  // The find bar stays hidden until the Find action shows it. Enter in its box runs FindNext.
  find_bar_->hide();
  connect(find_box_, &QLineEdit::returnPressed, this, &EditorWindow::FindNext);
  const Item edit_items[] = {
      {msg::kUndoAction, QKeySequence::Undo, [this] { text_->undo(); }},
      {msg::kRedoAction, QKeySequence::Redo, [this] { text_->redo(); }},
      {msg::kFindAction, QKeySequence::Find,
       [this] {
         find_bar_->show();
         find_box_->setFocus();
         find_box_->selectAll();
       }},
      {msg::kFindNextAction, QKeySequence::FindNext, [this] { FindNext(); }},
  };
  for (const Item& item : edit_items) edit->addAction(Qs(item.text), item.keys, this, item.run);
}

// DisplayText is read as UTF-8. Both the std::string and the QString copies are wiped once the
// editor holds the text.
void EditorWindow::ShowSessionText() {
  std::string shown = session_->DisplayText();
  QString text = QString::fromStdString(shown);
  SecureClear(&shown);
  text_->setPlainText(text);  // no undo across a reload
  Wipe(&text);
  // The loaded text counts as unchanged, so "[*]" goes and a close does not ask to save it.
  text_->document()->setModified(false);
  RefreshSections();
}

// Every header line counts here, whatever comes before it. Each item stores its block number,
// which is only valid until the text changes.
void EditorWindow::RefreshSections() {
  sections_->clear();
  Text line;
  const WipeOnExit wipe(line);
  for (QTextBlock block = text_->document()->begin(); block.isValid(); block = block.next()) {
    if (!ToCp936(block.text(), &line)) continue;
    if (LookOfLine(line, false).kind != LineKind::kHeader) continue;
    auto* item = new QListWidgetItem(Qs(SectionNameOf(line)), sections_);
    item->setData(Qt::UserRole, block.blockNumber());
  }
}

void EditorWindow::JumpToSection(int block) {
  const QTextBlock target = text_->document()->findBlockByNumber(block);
  // The block may be gone if the text shrank since the list was built.
  if (!target.isValid()) return;
  QTextCursor cursor(target);
  text_->setTextCursor(cursor);
  text_->centerCursor();
  text_->setFocus();
}

void EditorWindow::FindNext() {
  const QString sought = find_box_->text();
  if (sought.isEmpty()) return;
  if (text_->find(sought)) return;
  const QTextCursor at = text_->textCursor();
  text_->moveCursor(QTextCursor::Start);  // once round from the top
  if (!text_->find(sought)) {
    // If the second search also fails, the cursor goes back to where it was before the wrap.
    text_->setTextCursor(at);
    statusBar()->showMessage(Qs(msg::kNotFound), 3000);
  }
}

// Save returns false whenever nothing was written, including Reload and Cancel.
bool EditorWindow::Save(bool overwrite) {
  QString shown = text_->toPlainText();
  std::string utf8 = shown.toStdString();
  Wipe(&shown);
  const Status saved = session_->Save(utf8, overwrite);
  SecureClear(&utf8);
  if (saved.ok()) {
    text_->document()->setModified(false);
    return true;
  }
  if (saved.kind() != StatusKind::kFileChanged) {
    (void)ShowMessageBox(std::string(msg::kNotSaved) + saved.message(), kStyleOk);
    return false;
  }
  // AskChoice returns 0 for reload, 1 for overwrite, and 2 for cancel or a box closed some other
  // way. Reload drops the edits.
  switch (AskChoice(msg::kChangedOnDisk, {msg::kReload, msg::kOverwrite, msg::kCancel})) {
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
  // When the reload fails, the editor keeps the text it had.
  if (const Status s = session_->Reload(); !s.ok()) {
    (void)ShowMessageBox(std::string(msg::kCannotOpen) + s.message(), kStyleOk);
    return;
  }
  ShowSessionText();
}

// The text must be unmodified first. The checks then run in order: conversion, empty, same as the
// current password, and only then the change.
void EditorWindow::ChangePassword() {
  if (text_->document()->isModified()) {
    (void)ShowMessageBox(msg::kSaveFirst, kStyleOk);
    return;
  }
  std::optional<QString> typed = ask_(Qs(msg::kNewPasswordPrompt), {});
  if (!typed) return;
  Text password;
  const WipeOnExit wipe(password);
  const bool converted = ToCp936(*typed, &password);
  Wipe(&*typed);
  if (!converted) {
    (void)ShowMessageBox(msg::kPasswordUnsupported, kStyleOk);
  } else if (password.empty()) {
    (void)ShowMessageBox(msg::kEmptyPassword, kStyleOk);
  } else if (session_->HasPassword(password)) {
    (void)ShowMessageBox(msg::kSameNewPassword, kStyleOk);
  } else if (const Status s = session_->ChangePassword(password); !s.ok()) {
    (void)ShowMessageBox(std::string(msg::kNotSaved) + s.message(), kStyleOk);
  } else {
    (void)ShowMessageBox(msg::kPasswordChanged, kStyleOk);
  }
}

void EditorWindow::closeEvent(QCloseEvent* event) {
  if (text_->document()->isModified()) {
    // Cancel (or closing the box) keeps the window open, and so does a save that writes nothing.
    // Don't Save goes straight to clearing.
    const int answer = AskChoice(msg::kAskSave, {msg::kSave, msg::kDontSave, msg::kCancel});
    if (answer == 2 || (answer == 0 && !Save())) {
      event->ignore();
      return;
    }
  }
  // The text leaves memory with the window: the editor's and the session's.
  text_->document()->clearUndoRedoStacks();
  text_->clear();
  sections_->clear();
  session_->Close();
  event->accept();
  // RunEditorWindow connects Closed to quitting the application.
  emit Closed();
}

// The absolute path must convert to CP936, or the editor does not start and the exit code is 1.
// The window is destroyed after exec returns.
int RunEditorWindow(const QString& file) {
  Text path;
  if (!ToCp936(QFileInfo(file).absoluteFilePath(), &path)) {
    (void)ShowMessageBox(msg::kPathUnsupported, kStyleOk);
    return 1;
  }
  std::unique_ptr<EditorWindow> window = EditorWindow::Open(path, &AskPasswordInDialog);
  if (!window) return 1;
  QObject::connect(window.get(), &EditorWindow::Closed, qApp, &QCoreApplication::quit);
  window->show();
  QApplication::exec();
  return 0;
}

}  // namespace inicrypt::ui
