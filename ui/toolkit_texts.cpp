#include "ui/toolkit_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace inicrypt::ui {
namespace {

// A text of the toolkit: its context and its English source.
struct ToolkitText {
  const char* context;
  const char* source;
  const char* chinese;  // UTF-8
};

// What the open-file dialog shows besides the labels and buttons the window
// sets itself and the columns it fills itself (file_columns.h): its
// tooltips, the names read aloud, its menu and the "Computer" of its side
// bar, in the words of Qt's own translation.
constexpr ToolkitText kDialogTexts[] = {
    {"QFileSystemModel", "Computer", "计算机"},
    {"QFileSystemModel", "My Computer", "我的电脑"},
    {"QFileSystemModel", "Name", "名称"},
    {"QFileSystemModel", "Size", "大小"},
    {"QFileSystemModel", "Type", "类型"},
    {"QFileSystemModel", "Kind", "类型"},
    {"QFileSystemModel", "Date Modified", "修改日期"},
    {"QFileDialog", "Back", "后退"},
    {"QFileDialog", "Forward", "前进"},
    {"QFileDialog", "Parent Directory", "父目录"},
    {"QFileDialog", "Create New Folder", "新建文件夹"},
    {"QFileDialog", "List View", "列表视图"},
    {"QFileDialog", "Detail View", "详情视图"},
    {"QFileDialog", "Sidebar", "侧边栏"},
    {"QFileDialog", "List of places and bookmarks", "位置和书签列表"},
    {"QFileDialog", "Files", "文件"},
    {"QFileDialog", "Go back", "后退"},
    {"QFileDialog", "Go forward", "前进"},
    {"QFileDialog", "Go to the parent directory", "转到父目录"},
    {"QFileDialog", "Create a New Folder", "新建一个文件夹"},
    {"QFileDialog", "Change to list view mode", "更改为列表视图模式"},
    {"QFileDialog", "Change to detail view mode", "更改为详情视图模式"},
    {"QFileDialog", "All Files (*)", "所有文件 (*)"},
    {"QFileDialog", "&Rename", "重命名(&R)"},
    {"QFileDialog", "&Delete", "删除(&D)"},
    {"QFileDialog", "Show &hidden files", "显示隐藏文件(&H)"},
    {"QFileDialog", "&New Folder", "新建文件夹(&N)"},
    {"QFileDialog", "New Folder", "新建文件夹"},
    {"QFileDialog", "Remove", "移除"},
    {"QFileDialog", "Recent Places", "最近位置"},
    {"QFileDialog", "Directories", "目录"},
    {"QFileDialog", "Directory:", "目录："},
    {"QFileDialog", "Open", "打开"},
    {"QFileDialog", "Alt+Left", "Alt+左方向键"},
    {"QFileDialog", "Alt+Right", "Alt+右方向键"},
    {"QFileDialog", "Alt+Up", "Alt+上方向键"},
};

// Answers the texts of kDialogTexts; nothing for the rest, which the next
// translator (or the English source) gives.
class DialogTexts final : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    (void)n;
    if (context == nullptr || source == nullptr) return {};
    for (const ToolkitText& t : kDialogTexts) {
      if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, source) == 0) {
        return QString::fromUtf8(t.chinese);
      }
    }
    return {};
  }
};

}  // namespace

bool InstallToolkitTexts() {
  QCoreApplication* app = QCoreApplication::instance();
  // Consulted last: installed first.
  QCoreApplication::installTranslator(new DialogTexts(app));
  auto* qt_texts = new QTranslator(app);
  if (!qt_texts->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete qt_texts;
    return false;
  }
  QCoreApplication::installTranslator(qt_texts);
  return true;
}

}  // namespace inicrypt::ui
