// The open-file dialog as the user sees it, read from its widgets: every
// text Chinese whatever the locale, and its columns wide enough for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QRegularExpression>
#include <QTreeView>

#include "tests/support/support.h"
#include "ui/dialogs.h"
#include "ui/file_columns.h"

namespace inicrypt::ui {
namespace {

// A word of ASCII letters in a text shown to the user, apart from file name
// patterns and extensions ("(*.ini)", "ini 文件").
bool HoldsEnglish(QString text) {
  text.remove(QRegularExpression(QStringLiteral("\\(\\*\\.[a-z]+\\)|\\b(ini|jpg) ")));
  text.remove(QStringLiteral("Alt+"));
  return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")));
}

// Shows the dialog in folder and lets its file list load.
void ShowIn(QFileDialog& dialog, const QString& folder) {
  dialog.setDirectory(folder);
  dialog.setNameFilters({QString::fromUtf8("文本文件(*.ini)"), QString::fromUtf8("图片(*.jpg)")});
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  QElapsedTimer waited;
  waited.start();
  while (details->model()->rowCount(details->rootIndex()) < 2 && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// The texts of every row of the detail view, column by column.
std::vector<QStringList> Rows(const QTreeView& details) {
  std::vector<QStringList> rows;
  const QAbstractItemModel& model = *details.model();
  for (int r = 0; r < model.rowCount(details.rootIndex()); ++r) {
    QStringList row;
    for (int c = 0; c < 4; ++c) {
      row << model.index(r, c, details.rootIndex()).data().toString();
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(FileDialogTextsTest, EveryTextIsChineseAndNoColumnIsCut) {
  testing::TempFolder folder;
  folder.Write("样板config.ini", std::string(262, 'x'));
  std::filesystem::create_directory(folder.path() / std::filesystem::u8path("备份"));
  QFileDialog dialog;
  DressFileDialog(dialog);
  ShowIn(dialog, QString::fromStdString(folder.Folder()));

  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(details, nullptr);
  QHeaderView* header = details->header();
  QStringList headers;
  for (int c = 0; c < 4; ++c) headers << details->model()->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers.join('|'), QString::fromUtf8("名称|大小|类型|修改日期"));
  const std::vector<QStringList> rows = Rows(*details);
  ASSERT_EQ(rows.size(), 2u);
  for (const QStringList& row : rows) {
    if (row[0] == QString::fromUtf8("样板config.ini")) {
      EXPECT_EQ(row[1], QString::fromUtf8("262 字节"));
      EXPECT_EQ(row[2], QString::fromUtf8("ini 文件"));
    } else {
      EXPECT_EQ(row[0], QString::fromUtf8("备份"));
      EXPECT_EQ(row[2], QString::fromUtf8("文件夹"));
    }
    EXPECT_TRUE(row[3].contains(QRegularExpression(QStringLiteral("^\\d{4}/\\d+/\\d+ \\d+:\\d\\d$"))))
        << row[3].toStdString();
    // Whole, not "262…".
    for (int c = 1; c < 4; ++c) {
      EXPECT_GT(header->sectionSize(c), details->fontMetrics().horizontalAdvance(row[c]))
          << row[c].toStdString();
      EXPECT_GT(header->sectionSize(c), header->fontMetrics().horizontalAdvance(headers[c])) << c;
    }
  }

  auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
  ASSERT_NE(sidebar, nullptr);
  QStringList places;
  for (int r = 0; r < sidebar->model()->rowCount(); ++r) {
    places << sidebar->model()->index(r, 0).data().toString();
  }
  EXPECT_TRUE(places.contains(QString::fromUtf8("计算机"))) << places.join('|').toStdString();

  // Every label, button, tooltip and list entry the widgets show.
  QStringList shown;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) shown << label->text();
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
    shown << button->text() << button->toolTip();
  }
  for (const QComboBox* box : dialog.findChildren<QComboBox*>()) {
    if (box->objectName() == "lookInCombo") continue;  // the folder's path
    for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
  }
  shown << headers;  // the places besides "计算机" are folders' names
  for (const QStringList& row : rows) shown << row.mid(1);
  for (const QString& text : shown) EXPECT_FALSE(HoldsEnglish(text)) << text.toStdString();
  EXPECT_TRUE(shown.contains(QString::fromUtf8("后退")));        // a tool button's tip
  EXPECT_TRUE(shown.contains(QString::fromUtf8("查找范围:")));

  // The picture in docs/ comes from here.
  if (const char* picture = std::getenv("INICRYPT_SCREENSHOT")) {
    dialog.setWindowTitle(QString::fromUtf8("打开"));
    EXPECT_TRUE(dialog.grab().save(QString::fromLocal8Bit(picture)));
  }
}

TEST(FileDialogTextsTest, SizesInChinese) {
  EXPECT_EQ(ChineseSize(0), QString::fromUtf8("0 字节"));
  EXPECT_EQ(ChineseSize(1023), QString::fromUtf8("1023 字节"));
  EXPECT_EQ(ChineseSize(1536), "1.5 KB");
  EXPECT_EQ(ChineseSize(int64_t{3} << 20), "3.0 MB");
  EXPECT_EQ(ChineseSize(int64_t{5} << 40), "5.0 TB");
  EXPECT_EQ(ChineseSize(int64_t{5} << 50), "5120.0 TB");
}

}  // namespace
}  // namespace inicrypt::ui
