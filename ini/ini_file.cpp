// The file-based INI calls: each reads its file once and asks the engine
// (ini_text.h); a write sets the value in memory and replaces the file once.
#include <algorithm>
#include <mutex>

#include "base/paths.h"
#include "host/folders.h"
#include "host/host.h"
#include "host/replace.h"
#include "host/whole_file.h"
#include "ini/ini.h"
#include "ini/ini_text.h"
#include "ini/line_rules.h"
#include "store/cipher.h"

namespace inicrypt {

Text NormalizePath(std::string_view path) {
  Text full(path);
  if (IsBareFileName(full)) full = ConcatTexts(SpecialFolder(FolderKind::kIniFiles), "\\", path);
  return ReplaceSubtext(full, "\\\\", "\\");
}

bool IsSectionHeader(std::string_view line) { return ini::HeaderLine(line); }

Text KeyOfLine(std::string_view line) {
  const size_t eq = ini::FindEquals(line);
  return eq == ini::kNoEquals ? Text() : Text(ini::KeyView(line, eq));
}

namespace {

bool IsBlank(std::string_view text) { return ini::TrimView(text).empty(); }

// A LF, NUL or 0x1A byte would end the line, or the whole text, early.
bool BreaksLine(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return c == '\n' || c == '\0' || c == '\x1A'; });
}

// The key line's first "=" must be the one after the key: the key holds no
// "=" where a character starts, and does not end in a lone lead byte, which
// the reader would trim off the key.
bool EndsAtItsEquals(std::string_view key) {
  size_t last = 0;
  for (size_t i = 0; i < key.size(); i += CharWidthAt(key, i)) last = i;
  if (!key.empty() && last + 1 == key.size() && IsLeadByte(static_cast<unsigned char>(key[last]))) {
    return false;
  }
  // With no lone lead byte at its end, the "=" after the key starts a
  // character: it is the first one unless the key holds one.
  return ini::FindEquals(key) == ini::kNoEquals;
}

// The text of the file at NormalizePath(path).
Status ReadIniText(std::string_view path, std::string_view password, ini::IniText* text) {
  std::string plain;
  if (Status read = ini::ReadPlainText(NormalizePath(path), password, &plain); !read.ok()) {
    return read;
  }
  *text = ini::IniText(std::move(plain));
  return Status::Ok();
}

}  // namespace

PairProblem CheckWritablePair(std::string_view section, std::string_view key,
                              std::string_view value) {
  if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value)) return PairProblem::kBreaksLine;
  if (IsBlank(section)) return PairProblem::kBlankSection;
  if (IsBlank(key)) return PairProblem::kBlankKey;
  if (!EndsAtItsEquals(key)) return PairProblem::kKeyHoldsEquals;
  return PairProblem::kNone;
}

namespace ini {

void TransformText(std::string_view password, std::string* bytes) {
  if (password.empty()) return;
  PositionCipher cipher;
  cipher.SetPassword(password, 0);
  cipher.TransformAt(0, reinterpret_cast<uint8_t*>(bytes->data()), bytes->size());
}

Status ReadPlainText(std::string_view path, std::string_view password, std::string* plain) {
  if (Status read = ReadWholeFile(path, plain); !read.ok()) return read;
  if (plain->size() > kMaxWholeFileBytes) {
    return Status::Error(Text(path) + ": too large (2 GiB or more)");
  }
  TransformText(password, plain);
  return Status::Ok();
}

Status CheckShowsHeader(const IniText& text, std::string_view shown) {
  if (text.size() == 0 || text.HasHeader()) return Status::Ok();
  return Status::Error(Text(shown) +
                           " shows no section header under this password; the password may be "
                           "wrong; nothing changed",
                       StatusKind::kNoSectionHeader);
}

Status ReplaceWithText(std::string_view path, std::string_view password, std::string plain) {
  TransformText(password, &plain);
  return ReplaceWholeFile(path, {plain});
}

Status WithWritersHeldOff(std::string_view path, const std::function<Status()>& edit) {
  // The writers' lock is shared by the holders of one process: this mutex
  // keeps the threads of the process from each other's read and write. A
  // writer may hold it again inside (a document saved by WriteIniValue).
  static std::recursive_mutex in_process;
  std::lock_guard hold(in_process);
  WriterLock lock;
  if (Status locked = lock.Acquire(path); !locked.ok()) return locked;
  return edit();
}

Status ListSections(std::string_view path, std::string_view password, TextList* sections) {
  IniText text;
  if (Status read = ReadIniText(path, password, &text); !read.ok()) return read;
  *sections = text.ListSections();
  return Status::Ok();
}

Lookup ListKeys(std::string_view path, std::string_view password, std::string_view section,
                TextList* keys) {
  IniText text;
  if (Status read = ReadIniText(path, password, &text); !read.ok()) return Lookup::Failed(read);
  return text.ListKeys(section, keys);
}

Lookup ReadValue(std::string_view path, std::string_view password, std::string_view section,
                 std::string_view key, Text* value) {
  value->clear();
  IniText text;
  if (Status read = ReadIniText(path, password, &text); !read.ok()) return Lookup::Failed(read);
  return text.ReadValue(section, key, value);
}

Status WriteValue(std::string_view path, std::string_view password, std::string_view section,
                  std::string_view key, std::string_view value) {
  if (IsBlank(path) || CheckWritablePair(section, key, value) != PairProblem::kNone) {
    return Status::Error(
        "INI: refused a blank path, section or key, a line end in a name or value, or a key "
        "holding \"=\"");
  }
  const Text file = NormalizePath(path);
  return WithWritersHeldOff(file, [&]() -> Status {
    std::string plain;
    if (GetHost().GetPathKind(file) != PathKind::kMissing) {
      if (Status read = ReadPlainText(file, password, &plain); !read.ok()) return read;
    }
    IniText text(std::move(plain));
    if (Status shows = CheckShowsHeader(text, file); !shows.ok()) {
      return shows;
    }
    if (Status set = text.Set(section, key, value); !set.ok()) return set;
    return ReplaceWithText(file, password, text.Bytes());
  });
}

}  // namespace ini

bool ListSections(std::string_view path, std::string_view password, TextList& sections) {
  return ini::ListSections(path, password, &sections).ok();
}

bool ListKeys(std::string_view path, std::string_view password, std::string_view section,
              TextList& keys) {
  return ini::ListKeys(path, password, section, &keys).found();
}

Text ReadValue(std::string_view path, std::string_view password, std::string_view section,
               std::string_view key, std::string_view default_value) {
  Text value;
  if (!ini::ReadValue(path, password, section, key, &value).found()) return Text(default_value);
  return ini::TrimView(value).empty() ? Text(default_value) : value;
}

bool WriteValue(std::string_view path, std::string_view password, std::string_view section,
                std::string_view key, std::string_view value) {
  return ini::WriteValue(path, password, section, key, value).ok();
}

}  // namespace inicrypt
