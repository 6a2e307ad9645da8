/*
 * Shows the program's message boxes and open-file dialog with Qt, or routes them to hooks when one
 * is set. A style number is split into a button set and an icon. Boxes and dialogs get Chinese
 * labels and a minimum width, and the pressed button becomes a program button code. RequestOf
 * turns CommonDlg settings into a FileRequest. ChooseFile gives that request to the file hook or
 * to a real dialog, and writes the chosen path back only if it has a code page 936 form. Each hook
 * lives in a function-local static, so setting one affects every later call until it is cleared.
 */
#include "ui/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QPointer>
#include <QSpacerItem>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/jobs.h"
#include "base/cp936_literal.h"
#include "ui/file_columns.h"
#include "ui/file_filter.h"
#include "ui/qt_text.h"

namespace inicrypt::ui {
namespace {

constexpr std::string_view kErrorCaption = u8"错误"_cp936;

// A function-local static is built on first use, so the hook exists before any caller reaches it,
// whatever the order of static initialisation.
MessageHook& TheMessageHook() {
  static MessageHook hook;
  return hook;
}

FileHook& TheFileHook() {
  static FileHook hook;
  return hook;
}

// The low four bits pick the buttons; 0 and any value above 5 fall back to OK alone. For 0x24, the
// low bits are 4, which gives Yes and No.
QMessageBox::StandardButtons ButtonsOfStyle(int style) {
  using B = QMessageBox;
  switch (style & 0xF) {
    case 1:
      return B::Ok | B::Cancel;
    case 2:
      return B::Abort | B::Retry | B::Ignore;
    case 3:
      return B::Yes | B::No | B::Cancel;
    case 4:
      return B::Yes | B::No;
    case 5:
      return B::Retry | B::Cancel;
    default:
      return B::Ok;
  }
}

// Bits 0x70 pick the icon: 0x24 masks to 0x20, which gives a question mark. Any value not listed
// shows no icon.
QMessageBox::Icon IconOfStyle(int style) {
  switch (style & 0x70) {
    case 0x10:
      return QMessageBox::Critical;
    case 0x20:
      return QMessageBox::Question;
    case 0x30:
      return QMessageBox::Warning;
    case 0x40:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// The texts of the standard buttons, in the words of the host's own boxes.
struct ButtonText {
  QMessageBox::StandardButton button;
  std::string_view text;  // code page 936
};
// The table covers exactly the seven standard buttons that ButtonsOfStyle can produce.
constexpr ButtonText kButtonTexts[] = {
    {QMessageBox::Ok, u8"确定"_cp936},     {QMessageBox::Cancel, u8"取消"_cp936},
    {QMessageBox::Yes, u8"是"_cp936},      {QMessageBox::No, u8"否"_cp936},
    {QMessageBox::Abort, u8"中止"_cp936},  {QMessageBox::Retry, u8"重试"_cp936},
    {QMessageBox::Ignore, u8"忽略"_cp936},
};

// Wide enough for a name and the other three columns whole.
constexpr int kFileDialogWidth = 680;

// Room a window manager takes in a title bar besides the caption: the
// window's icon and its buttons (close, and often more), with margins.
constexpr int kTitleBarRoom = 160;

// The toolkit's own dialog; nothing when it is cancelled.
std::optional<QString> RunFileDialog(QWidget* owner, const FileRequest& request) {
  // QPointer becomes null if the widget is deleted while the modal dialog runs, so focus is only
  // restored to a widget that still exists.
  QPointer<QWidget> had_focus = QApplication::focusWidget();
  QFileDialog dialog(owner, request.title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Dressing comes first; it switches to the toolkit's own dialog, whose widgets it then adjusts.
  DressFileDialog(dialog);
  // The host's default title of an open dialog.
  if (request.title.isEmpty()) dialog.setWindowTitle(Qs(u8"打开"_cp936));
  dialog.setFileMode(request.mode);
  // Empty request fields leave the dialog's own defaults.
  if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
  if (!request.file_name.isEmpty()) dialog.selectFile(request.file_name);
  if (!request.filters.isEmpty()) {
    dialog.setNameFilters(request.filters);
    // Selecting a filter only has an effect once the list is set.
    dialog.selectNameFilter(request.selected_filter);
  }
  dialog.setDefaultSuffix(request.default_suffix);
  const int result = dialog.exec();
  if (had_focus) had_focus->setFocus();
  // A dialog accepted with no selection counts as cancelled.
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

}  // namespace

BoxLook LookOfStyle(int style) { return {ButtonsOfStyle(style), IconOfStyle(style)}; }

// Buttons not listed, Ok among them, read as kButtonOk.
int ButtonCodeOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Cancel:
      return kButtonCancel;
    case QMessageBox::Abort:
      return kButtonAbort;
    case QMessageBox::Retry:
      return kButtonRetry;
    case QMessageBox::Ignore:
      return kButtonIgnore;
    case QMessageBox::Yes:
      return kButtonYes;
    case QMessageBox::No:
      return kButtonNo;
    default:
      return kButtonOk;
  }
}

void SetMessageHook(MessageHook hook) { TheMessageHook() = std::move(hook); }

// With a hook set, no box is built and the hook's answer is converted like a real one. An empty
// caption falls back to the default caption.
int ShowMessageBox(std::string_view text, int style, std::string_view caption) {
  MessageRequest request{Qs(text), Qs(caption.empty() ? msg::kDefaultCaption : caption), style,
                         LookOfStyle(style), {}};
  if (TheMessageHook()) return ButtonCodeOf(TheMessageHook()(request));
  QMessageBox box(request.look.icon, request.caption, request.text, request.look.buttons);
  // Plain text keeps a message such as one containing "<config.ini>" from being read as markup.
  box.setTextFormat(Qt::PlainText);
  DressMessageBox(box);
  return ButtonCodeOf(static_cast<QMessageBox::StandardButton>(box.exec()));
}

// Asks a question with the style 0x23, which per the style helpers gives Yes, No and Cancel with a
// question icon. The three labels go on those buttons in that order. Yes gives 0 and No gives 1;
// any other answer, Cancel included, gives 2.
int AskChoice(std::string_view text, const std::array<std::string_view, 3>& labels) {
  constexpr int kStyleYesNoCancelQuestion = 0x23;
  MessageRequest request{Qs(text), Qs(msg::kDefaultCaption), kStyleYesNoCancelQuestion,
                         LookOfStyle(kStyleYesNoCancelQuestion), {}};
  for (std::string_view label : labels) request.labels << Qs(label);
  QMessageBox::StandardButton pressed = QMessageBox::Cancel;
  if (TheMessageHook()) {
    pressed = TheMessageHook()(request);
  } else {
    QMessageBox box(request.look.icon, request.caption, request.text, request.look.buttons);
    box.setTextFormat(Qt::PlainText);
    DressMessageBox(box);
    const QMessageBox::StandardButton order[] = {QMessageBox::Yes, QMessageBox::No,
                                                 QMessageBox::Cancel};
    // box.button is non-null for all three, because style 3 gives exactly Yes, No and Cancel.
    for (size_t i = 0; i < labels.size(); ++i) box.button(order[i])->setText(request.labels[i]);
    pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  }
  return pressed == QMessageBox::Yes ? 0 : pressed == QMessageBox::No ? 1 : 2;
}

void DressMessageBox(QMessageBox& box) {
  for (const ButtonText& b : kButtonTexts) {
    // A button that the box lacks gives null and is skipped.
    if (QAbstractButton* button = box.button(b.button)) button->setText(Qs(b.text));
  }
  // A short text makes a narrow box, and a window manager then cuts its
  // caption ("信..."): a spacer as wide as the caption and the title bar's
  // own room keeps it whole.
  const int caption = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle());
  const int wanted = caption + kTitleBarRoom;
  // The spacer spans every column of a new bottom row. If the layout is not a grid, only the
  // minimum width applies.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box.setMinimumWidth(wanted);
}

void DressFileDialog(QFileDialog& dialog) {
  // The labels and columns set below only exist on the toolkit's own widget-based dialog.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The columns' texts in Chinese, and wide enough for them ("262 字节"
  // whole, not "262…").
  dialog.setProxyModel(new ChineseFileColumns(&dialog));
  // The detail view is found by its object name; if it is absent, the columns keep their default
  // sizing.
  if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The name column takes the spare width, and the rest size to their contents.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  // This only widens: a dialog already wider than 680 keeps its width.
  dialog.resize(std::max(dialog.width(), kFileDialogWidth), dialog.height());
  dialog.setLabelText(QFileDialog::Accept, Qs(u8"打开"_cp936));
  dialog.setLabelText(QFileDialog::Reject, Qs(u8"取消"_cp936));
  dialog.setLabelText(QFileDialog::LookIn, Qs(u8"查找范围:"_cp936));
  dialog.setLabelText(QFileDialog::FileName, Qs(u8"文件名:"_cp936));
  dialog.setLabelText(QFileDialog::FileType, Qs(u8"文件类型:"_cp936));
}

void ShowFatalBox(const Text& box_text) {
  // Without a QApplication no box can be shown, so the raw bytes go to stderr.
  if (QApplication::instance() == nullptr) {
    std::fwrite(box_text.data(), 1, box_text.size(), stderr);
    return;
  }
  (void)ShowMessageBox(box_text, kStyleIconError, kErrorCaption);
}

void SetFileHook(FileHook hook) { TheFileHook() = std::move(hook); }

FileRequest RequestOf(const CommonDlg& dialog) {
  FileRequest request;
  request.title = Qs(dialog.dialog_title);
  request.folder = Qs(dialog.initial_folder);
  request.file_name = Qs(dialog.file_name);
  // ParseFilter resolves the index. types.selected indexes the converted list, so it is read only
  // when that list is non-empty.
  const FileTypes types = ParseFilter(dialog.filter, dialog.filter_index);
  for (const FileType& type : types.types) request.filters << Qs(QtFilterOf(type));
  if (!request.filters.isEmpty()) request.selected_filter = request.filters[types.selected];
  std::string_view extension = dialog.default_extension;
  // A leading dot is dropped, so ".ini" and "ini" both give the suffix "ini".
  if (extension.starts_with('.')) extension.remove_prefix(1);
  request.default_suffix = Qs(extension);
  request.mode = dialog.file_must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile;
  return request;
}

// dialog.file_name changes only on kChosen. A cancel or an unconvertible path leaves the earlier
// name in place.
FileChoice ChooseFile(QWidget* owner, CommonDlg& dialog) {
  const FileRequest request = RequestOf(dialog);
  const std::optional<QString> chosen =
      TheFileHook() ? TheFileHook()(request) : RunFileDialog(owner, request);
  if (!chosen) return FileChoice::kCancelled;
  Text path;
  if (!ToCp936(*chosen, &path)) return FileChoice::kUnrepresentable;
  dialog.file_name = path;
  return FileChoice::kChosen;
}

}  // namespace inicrypt::ui
