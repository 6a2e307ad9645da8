// Build tool: writes the icon for installation.
//   inicrypt-make-icon SIZE FILE.png   one size, as a PNG
//   inicrypt-make-icon ico FILE.ico    the Windows icon: 16 to 256 pixels
// The Windows build takes the icon from ui/win32/inicrypt.ico, written by
// the second form (a cross build has no Qt to draw it with).
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/icon.h"

namespace {

void Put16(QByteArray& out, uint16_t value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>(value >> 8));
}

void Put32(QByteArray& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<uint16_t>(value >> 16));
}

// One image of an icon file: a 32-bit bitmap with its transparency mask
// (rows from the bottom up), or for 256 pixels a PNG, as Windows takes it.
QByteArray IconImage(int size) {
  const QImage image = inicrypt::ui::DrawIcon(size).convertToFormat(QImage::Format_ARGB32);
  QByteArray out;
  if (size >= 256) {
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
  }
  const int mask_row = ((size + 31) / 32) * 4;
  Put32(out, 40);  // BITMAPINFOHEADER
  Put32(out, static_cast<uint32_t>(size));
  Put32(out, static_cast<uint32_t>(size * 2));  // the colours and the mask
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);  // BI_RGB
  Put32(out, static_cast<uint32_t>(size * size * 4 + mask_row * size));
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < size; ++x) Put32(out, row[x]);  // B G R A in the file
  }
  for (int y = size - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    QByteArray bits(mask_row, '\0');
    for (int x = 0; x < size; ++x) {
      if (qAlpha(row[x]) == 0) bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
    }
    out.append(bits);
  }
  return out;
}

bool WriteIco(const QString& path) {
  const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};
  std::vector<QByteArray> images;
  for (int size : sizes) images.push_back(IconImage(size));
  QByteArray out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, static_cast<uint16_t>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int size = sizes[i];
    out.append(static_cast<char>(size >= 256 ? 0 : size));
    out.append(static_cast<char>(size >= 256 ? 0 : size));
    out.append('\0');  // no palette
    out.append('\0');
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<uint32_t>(images[i].size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const QByteArray& image : images) out.append(image);
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const QString path = QString::fromLocal8Bit(argv[2]);
  if (std::strcmp(argv[1], "ico") == 0) return WriteIco(path) ? 0 : 1;
  const int size = std::atoi(argv[1]);
  if (size < 16 || size > 1024) return 2;
  return inicrypt::ui::DrawIcon(size).save(path, "PNG") ? 0 : 1;
}
