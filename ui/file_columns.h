// The columns of the open-file dialog in Chinese whatever the locale: its
// header ("名称", "大小", "类型", "修改日期"), the size ("262 字节"), the type
// ("文件夹", "ini 文件") and the date ("2026/12/13 11:23"). The toolkit takes
// those from the system's locale and from type names it does not translate;
// this model, put between the dialog and its file system model, gives them
// as the window's texts are given.
#pragma once

#include <QIdentityProxyModel>
#include <QString>

namespace inicrypt::ui {

class ChineseFileColumns final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
};

// The text of a size in bytes: "262 字节", "1.5 KB", "3.2 MB" (1 KB = 1024
// bytes).
QString ChineseSize(qint64 bytes);

}  // namespace inicrypt::ui
