/*
 * A proxy that keeps the source model's rows and replaces only display texts. It changes the size,
 * type and modified columns and the horizontal header. The name column and all other roles pass
 * through unchanged. If the source is not a QFileSystemModel, every value passes through.
 */
#include "ui/file_columns.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>

namespace inicrypt::ui {
namespace {

// The columns of the file system model.
enum Column { kName = 0, kSize = 1, kType = 2, kModified = 3 };

constexpr const char* kHeaders[] = {"名称", "大小", "类型", "修改日期"};

// The type is read from QFileInfo's suffix, the text after the last dot: "a.ini" gives "ini 文件".
QString TypeOf(const QFileInfo& info) {
  if (info.isDir()) return QString::fromUtf8("文件夹");
  if (info.suffix().isEmpty()) return QString::fromUtf8("文件");
  return info.suffix() + QString::fromUtf8(" 文件");
}

}  // namespace

// Sizes of 1024 bytes and up are divided by 1024 per unit, stopping at TB, with one decimal. For
// example, 1536 gives 1.5 KB, and 3355443 gives 3276.8, then 3.2 MB.
QString ChineseSize(qint64 bytes) {
  if (bytes < 1024) return QString::number(bytes) + QString::fromUtf8(" 字节");
  constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double size = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (size >= 1024 && unit < 3) {
    size /= 1024;
    ++unit;
  }
  return QString::number(size, 'f', 1) + " " + kUnits[unit];
}

QVariant ChineseFileColumns::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || files == nullptr || index.column() == kName) {
    return QIdentityProxyModel::data(index, role);
  }
  const QModelIndex source = mapToSource(index);
  const QFileInfo info = files->fileInfo(source);
  switch (index.column()) {
    case kSize:
      // Folders show an empty size.
      return info.isDir() ? QString() : ChineseSize(info.size());
    case kType:
      return TypeOf(info);
    case kModified:
      // The fixed pattern gives one format whatever the system locale.
      return QLocale(QLocale::Chinese, QLocale::China)
          .toString(files->lastModified(source), QStringLiteral("yyyy/M/d H:mm"));
    default:
      return QIdentityProxyModel::data(index, role);
  }
}

QVariant ChineseFileColumns::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the four horizontal display headers are replaced. Everything else comes from the source.
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
    return QString::fromUtf8(kHeaders[section]);
  }
  return QIdentityProxyModel::headerData(section, orientation, role);
}

}  // namespace inicrypt::ui
