/*
 * Whole-file byte helpers: an existence check before reading, stream reading in 64 KiB pieces up
 * to a size cap, a write that cuts the file to the new length and syncs it, and the position
 * cipher applied to a whole buffer in place. The same TransformWhole call serves for deciphering
 * and for enciphering, as set uses it both ways.
 */
#include "cli/file_bytes.h"

#include <cerrno>
#include <cstdint>
#include <istream>
#include <limits>
#include <memory>

#include "base/text.h"
#include "host/whole_file.h"
#include "ini/ini.h"
#include "ini/ini_text.h"
#include "store/cipher.h"

namespace inicrypt::cli {

Status CheckInputFile(std::string_view path) {
  // Any kind other than missing or folder passes.
  switch (GetHost().GetPathKind(path)) {
    case PathKind::kMissing:
      return Status::Error(std::string(path) + ": no such file");
    case PathKind::kFolder:
      return Status::Error(std::string(path) + ": is a folder");
    default:
      return Status::Ok();
  }
}

Status ReadWholeFile(std::string_view path, std::string* bytes) {
  if (Status s = CheckInputFile(path); !s.ok()) return s;
  return inicrypt::ReadWholeFile(path, bytes);
}

Status ReadStream(std::istream& in, std::string_view shown, std::string* bytes,
                  size_t max_bytes) {
  constexpr size_t kPiece = size_t{1} << 16;
  bytes->clear();
  for (;;) {
    // The cap is tested at the top of each round, before the next piece is read.
    if (bytes->size() > max_bytes) {
      bytes->clear();
      return Status::Error(std::string(shown) + ": too large (2 GiB or more)", EFBIG);
    }
    const size_t size = bytes->size();
    bytes->resize(size + kPiece);
    in.read(bytes->data() + size, static_cast<std::streamsize>(kPiece));
    // The buffer shrinks back to the bytes actually read; a short or failed read ends the loop.
    bytes->resize(size + static_cast<size_t>(in.gcount()));
    if (in.gcount() == 0 || !in) break;
  }
  // End of input sets only failbit and eofbit, so only badbit counts as a read error.
  if (in.bad()) {
    bytes->clear();
    return Status::Error("cannot read " + std::string(shown));
  }
  return Status::Ok();
}

Status WriteWholeFile(std::string_view path, std::string_view bytes, FileCreation creation) {
  std::unique_ptr<HostFile> file;
  // Write, then SetEnd to cut off any longer old content, then Sync, then Close; the first failure
  // is returned at once.
  Status status = GetHost().OpenFile(path, FileAccess::kWrite, FileShare::kAll, creation, &file);
  if (!status.ok()) return status;
  if (status = file->Write(bytes.data(), bytes.size()); !status.ok()) return status;
  if (status = file->SetEnd(); !status.ok()) return status;
  if (status = file->Sync(); !status.ok()) return status;
  return file->Close();
}

Status TransformWhole(std::string_view password, std::string* bytes) {
  // Sizes above INT32_MAX are refused before the cipher runs. It starts at offset 0, so each byte
  // is transformed by its position in the whole file.
  if (bytes->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return Status::Error("the file is too large (2 GiB or more)");
  }
  PositionCipher cipher;
  cipher.SetPassword(password, 0);
  cipher.TransformAt(0, reinterpret_cast<uint8_t*>(bytes->data()), bytes->size());
  return Status::Ok();
}

bool HoldsSectionHeader(std::string_view plain) { return ini::HoldsHeaderLine(plain); }

}  // namespace inicrypt::cli
