// The profile service over the host's files: a call reads the whole file
// once into the model of profile_text.cpp and answers from it; a write
// changes the model and puts the file back once.
#include "profile/profile.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "base/cp936.h"
#include "host/host.h"
#include "host/replace.h"
#include "host/whole_file.h"
#include "profile/layout.h"

namespace inicrypt {
namespace {

using profile_layout::TrimName;

constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// --- UTF-16 files ---

// The UTF-16 little-endian file (its mark first) as code page 936 text, in
// place. A character that code page 936 lacks becomes "?", as the system's
// conversion gives it; false when there was one.
bool FromUtf16(std::string* bytes) {
  bool whole = true;
  const std::string_view in = std::string_view(*bytes).substr(kUtf16Mark.size());
  Text text;
  for (size_t i = 0; i + 1 < in.size(); i += 2) {
    uint32_t c = static_cast<unsigned char>(in[i]) | (static_cast<unsigned char>(in[i + 1]) << 8);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < in.size()) {
      const uint32_t low =
          static_cast<unsigned char>(in[i + 2]) | (static_cast<unsigned char>(in[i + 3]) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c < 0x80) {
      text += static_cast<char>(c);
      continue;
    }
    char encoded[4];
    size_t n = 0;
    if (c < 0x800) {
      encoded[n++] = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      encoded[n++] = static_cast<char>(0xE0 | (c >> 12));
      encoded[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      encoded[n++] = static_cast<char>(0xF0 | (c >> 18));
      encoded[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      encoded[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    encoded[n++] = static_cast<char>(0x80 | (c & 0x3F));
    Text one;
    if (Utf8ToCp936(std::string_view(encoded, n), &one)) {
      text += one;
    } else {
      text += '?';
      whole = false;
    }
  }
  *bytes = std::move(text);
  return whole;
}

// Code page 936 text as a UTF-16 little-endian file, its mark first.
bool ToUtf16(std::string* text) {
  std::string utf8;
  if (!Cp936ToUtf8(*text, &utf8)) return false;
  std::string out(kUtf16Mark);
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += n;
    const auto put = [&out](uint32_t unit) {
      out += static_cast<char>(unit & 0xFF);
      out += static_cast<char>(unit >> 8);
    };
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  *text = std::move(out);
  return true;
}

// --- reading and writing files ---

// Reads the file at path into *bytes, a UTF-16 file as code page 936 text
// (*utf16 then true; *whole false when a character had no code page 936
// form). A missing file is not found.
Lookup ReadProfileFile(HostFile* open, std::string_view path, std::string* bytes, bool* utf16,
                       bool* whole) {
  Host& host = GetHost();
  std::unique_ptr<HostFile> own;
  if (open == nullptr) {
    if (Status status = host.OpenFile(path, FileAccess::kRead, FileShare::kAll,
                                      FileCreation::kOpenExisting, &own);
        !status.ok()) {
      if (host.GetPathKind(path) == PathKind::kMissing) return Lookup::NotFound();
      return Lookup::Failed(status);
    }
    open = own.get();
  }
  if (Status status = ReadWholeFile(*open, bytes); !status.ok()) return Lookup::Failed(status);
  *utf16 = std::string_view(*bytes).starts_with(kUtf16Mark);
  *whole = !*utf16 || FromUtf16(bytes);
  return Lookup::Found();
}

// The pieces of the new file; a UTF-16 one converted back, in *converted.
Status NewContent(const ProfileText& text, bool utf16, std::string* converted,
                  std::vector<std::string_view>* pieces) {
  if (utf16) {
    *converted = text.Bytes();
    if (!ToUtf16(converted)) return Status::Error("profile: the value has no UTF-16 form");
    pieces->push_back(*converted);
    return Status::Ok();
  }
  text.ForEachPiece([pieces](std::string_view piece) { pieces->push_back(piece); });
  return Status::Ok();
}

Status WritePieces(HostFile& file, const std::vector<std::string_view>& pieces) {
  for (std::string_view piece : pieces) {
    if (Status status = file.Write(piece.data(), piece.size()); !status.ok()) return status;
  }
  return Status::Ok();
}

// Rewrites the open file from its start, then sets its new end. A failure
// can leave it half written.
Status WriteInPlace(HostFile& file, const std::vector<std::string_view>& pieces) {
  int64_t at = 0;
  Status status = file.Seek(0, SeekOrigin::kStart, &at);
  if (status.ok()) status = WritePieces(file, pieces);
  if (status.ok()) status = file.SetEnd();
  Status closed = file.Close();
  return status.ok() ? closed : status;
}

// Puts the pieces in place of the file at path by a replacement.
Status Replace(std::string_view path, const std::vector<std::string_view>& pieces) {
  Replacement replacement(path);
  Status status = replacement.Begin();
  if (status.ok()) status = WritePieces(replacement.file(), pieces);
  if (status.ok()) status = replacement.Commit();
  return status;
}

}  // namespace

Lookup ProfileGetString(std::string_view path, std::string_view section, std::string_view key,
                        Text* value) {
  value->clear();
  if (path.empty() || TrimName(key).empty()) return Lookup::NotFound();
  std::string bytes;
  bool utf16 = false;
  bool whole = true;
  const Lookup read = ReadProfileFile(nullptr, path, &bytes, &utf16, &whole);
  if (!read.found()) return read;
  return ProfileReader(bytes).Get(section, key, value);
}

Text ProfileGetString(std::string_view path, std::string_view section, std::string_view key,
                      std::string_view default_value) {
  Text value;
  if (ProfileGetString(path, section, key, &value).found()) return value;
  return profile_layout::DefaultValue(default_value);
}

Status ProfileWriteString(std::string_view path, std::string_view section, std::string_view key,
                          std::string_view value, bool sync) {
  if (path.empty() || !IsProfilePair(section, key, value)) {
    return Status::Error(
        "profile: refused an empty path, section or key, or a line break in a name or value");
  }
  // Writers in other processes wait for each other.
  WriterLock lock;
  if (Status status = lock.Acquire(path); !status.ok()) return status;
  // Held open for writing, and closed to other writers, until the new file
  // is in place: a file we may not write is refused as it would be in place.
  std::unique_ptr<HostFile> old;
  std::string bytes;
  bool utf16 = false;
  bool whole = true;
  if (Status opened = GetHost().OpenFile(path, FileAccess::kReadWrite, FileShare::kDenyWrite,
                                         FileCreation::kOpenExisting, &old);
      opened.ok()) {
    if (Lookup read = ReadProfileFile(old.get(), path, &bytes, &utf16, &whole); read.failed()) {
      return read.status();
    }
  } else if (GetHost().GetPathKind(path) != PathKind::kMissing) {
    return opened;
  }
  // A UTF-16 file is edited as code page 936 text and written back as
  // UTF-16; one holding a character that code page 936 lacks is refused
  // rather than have that character lost.
  if (!whole) {
    return Status::Error(Text(path) +
                         ": a UTF-16 file with characters that code page 936 lacks; not changed");
  }
  ProfileText text(std::move(bytes));
  bool changed = false;
  if (Status set = text.Set(section, key, value, &changed); !set.ok() || !changed) return set;
  std::string converted;
  std::vector<std::string_view> pieces;
  if (Status made = NewContent(text, utf16, &converted, &pieces); !made.ok()) return made;
  // A file being built under a temporary name by its owner is edited in
  // place: the owner replaces the real file only once it is complete.
  if (!sync && old != nullptr) return WriteInPlace(*old, pieces);
  // Let go of the old file before the new one is renamed over it: Windows
  // refuses to rename over a file that is open. The writers' lock still
  // keeps other writers out.
  if (old != nullptr) {
    if (Status closed = old->Close(); !closed.ok()) return closed;
  }
  return Replace(path, pieces);
}

}  // namespace inicrypt
