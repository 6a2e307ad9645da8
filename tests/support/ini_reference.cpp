// The INI calls over the numbered store and the pair loops over them.
#include "tests/support/ini_reference.h"

#include <initializer_list>
#include <utility>

#include "app/staged_file.h"
#include "host/replace.h"
#include "ini/ini.h"
#include "ini/ini_text.h"
#include "ini/line_rules.h"
#include "profile/profile.h"
#include "profile/values.h"
#include "store/file_store.h"
#include "store/lines.h"

namespace inicrypt::reference {
namespace {

using ini::FindEquals;
using ini::HeaderLine;
using ini::KeyView;
using ini::kNoEquals;

// Holds a file open and closes it when it goes out of scope, unless Close
// was called.
class ScopedFile {
 public:
  ScopedFile() = default;
  ~ScopedFile() {
    if (file_ != 0) (void)store::Close(file_);
  }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;

  // Opens path under NormalizePath.
  [[nodiscard]] Status Open(std::string_view path, OpenMode mode, std::string_view password);
  // Closes the file; the host's failure to close is returned.
  [[nodiscard]] Status Close();
  FileNumber get() const { return file_; }

 private:
  FileNumber file_ = 0;
};

class LineScan {
 public:
  // Starts at the position of an open file.
  explicit LineScan(FileNumber file);

  // Reads the next line: found, not found at the end of the text, or failed.
  Lookup Next();

  FileNumber file() const { return file_; }
  // The last line read, without its line end.
  const Text& line() const { return line_; }
  // Where the last line read starts.
  int32_t line_start() const { return start_; }
  // Just after the bytes the last read consumed; once Next() has answered
  // not found, the end of the text.
  int32_t position() const { return position_; }

 private:
  FileNumber file_;
  Text line_;
  int32_t start_ = 0;
  int32_t position_ = 0;
};

// Reads lines until the header of section: the line, untrimmed, equal to
// "[" section "]" when both are upper-cased (ASCII letters only). When found
// the scan stands just after that line; when not, at the end of the text.
// Reads lines until the header of section. When found the scan stands just
// after that line; when not, at the end of the text.
Lookup ScanToSection(LineScan& scan, std::string_view section);

Status ScopedFile::Open(std::string_view path, OpenMode mode, std::string_view password) {
  if (Status status = Close(); !status.ok()) return status;
  return store::Open(NormalizePath(path), mode, ShareAll, password, &file_);
}

Status ScopedFile::Close() {
  if (file_ == 0) return Status::Ok();
  const FileNumber file = file_;
  file_ = 0;
  return store::Close(file);
}

LineScan::LineScan(FileNumber file) : file_(file) {
  (void)store::GetPosition(file, &position_);  // an unknown file fails on the first read
  start_ = position_;
}

Lookup LineScan::Next() {
  Lookup read = store::ReadLine(file_, &line_);  // reuses the storage of the last line
  if (!read.found()) return read;
  start_ = position_;
  if (Status status = store::GetPosition(file_, &position_); !status.ok()) {
    return Lookup::Failed(status);
  }
  return read;
}

Lookup ScanToSection(LineScan& scan, std::string_view section) {
  const Text header = ConcatTexts("[", section, "]");
  for (;;) {
    Lookup read = scan.Next();
    if (!read.found()) return read;
    if (EqualIgnoringCase(scan.line(), header)) return read;
  }
}


// True when line is a line of key that gives a value: it splits at "=" into
// at least two fields (so "key=" with nothing after its only "=" does not).
bool GivesValueFor(std::string_view line, size_t eq, std::string_view key) {
  return ini::KeyView(line, eq) == key && SplitText(line, "=").Count() >= 2;
}

// Inserts a line at a position.
Status InsertAt(FileNumber file, int32_t at, std::string_view line) {
  if (Status status = store::Seek(file, at); !status.ok()) return status;
  return store::InsertLine(file, line);
}

// Makes sure the text in front of at ends with a line end, so that what is
// inserted at at starts a line of its own. A lone CR gets its LF. *next is
// where the insertion now goes.
Status EndLineBefore(FileNumber file, int32_t at, int32_t* next) {
  *next = at;
  if (at == 0) return Status::Ok();
  unsigned char last = 0;
  int32_t got = 0;
  if (Status status = store::Seek(file, at - 1); !status.ok()) return status;
  if (Status status = store::Read(file, &last, 1, &got); !status.ok()) return status;
  if (got != 1) return Status::Error("INI: the file shrank during an edit");
  if (last == '\n') return Status::Ok();
  if (last == '\r') {
    // CR becomes CR LF.
    if (Status status = store::Seek(file, at - 1); !status.ok()) return status;
    if (Status status = store::DeleteData(file, 1); !status.ok()) return status;
    *next = at + 1;
    return InsertAt(file, at - 1, "");
  }
  *next = at + 2;
  return InsertAt(file, at, "");
}

// Inserts the lines at the end of the text, which the scan reached at at.
Status AddAtEndOfText(FileNumber file, int32_t at, std::initializer_list<std::string_view> lines) {
  if (Status status = EndLineBefore(file, at, &at); !status.ok()) return status;
  if (Status status = store::Seek(file, at); !status.ok()) return status;
  for (const std::string_view line : lines) {
    if (Status status = store::InsertLine(file, line); !status.ok()) return status;
  }
  return Status::Ok();
}

// Replaces the line the scan has just read, with its own line end, by the
// text before its first "=", "=" and value.
Status ReplaceLine(const LineScan& scan, size_t eq, std::string_view value) {
  const FileNumber file = scan.file();
  const int32_t start = scan.line_start();
  const Text line = ConcatTexts(std::string_view(scan.line()).substr(0, eq), "=", value);
  if (Status status = store::Seek(file, start); !status.ok()) return status;
  if (Status status = store::DeleteData(file, scan.position() - start); !status.ok()) return status;
  return InsertAt(file, start, line);
}

// Scans the section the scan stands in: replaces the first line of key, or
// adds the key line at the end of the section.
Status SetInSection(LineScan& scan, std::string_view key, std::string_view value) {
  const Text key_line = ConcatTexts(key, "=", value);
  Lookup read = scan.Next();
  for (; read.found(); read = scan.Next()) {
    const std::string_view line = scan.line();
    // The section ends in front of the next header.
    if (ini::HeaderLine(line)) return InsertAt(scan.file(), scan.line_start(), key_line);
    const size_t eq = ini::FindEquals(line);
    if (eq != ini::kNoEquals && ini::KeyView(line, eq) == key) return ReplaceLine(scan, eq, value);
  }
  if (read.failed()) return read.status();
  return AddAtEndOfText(scan.file(), scan.position(), {key_line});
}

Status Edit(FileNumber file, std::string_view section, std::string_view key,
            std::string_view value) {
  LineScan scan(file);
  const Lookup search = ScanToSection(scan, section);
  if (search.found()) return SetInSection(scan, key, value);
  if (search.failed()) return search.status();
  return AddAtEndOfText(file, scan.position(),
                        {ConcatTexts("[", section, "]"), ConcatTexts(key, "=", value)});
}


}  // namespace

Status ListSections(std::string_view path, std::string_view password, TextList* sections) {
  ScopedFile file;
  if (Status status = file.Open(path, OpenRead, password); !status.ok()) return status;
  TextList found;
  LineScan scan(file.get());
  Lookup read = scan.Next();
  for (; read.found(); read = scan.Next()) {
    if (HeaderLine(scan.line())) found.Append(ini::ListedName(scan.line()));
  }
  if (read.failed()) return read.status();
  *sections = std::move(found);
  return Status::Ok();
}

Lookup ListKeys(std::string_view path, std::string_view password, std::string_view section,
                TextList* keys) {
  ScopedFile file;
  if (Status status = file.Open(path, OpenRead, password); !status.ok()) {
    return Lookup::Failed(status);
  }
  LineScan scan(file.get());
  if (Lookup search = ScanToSection(scan, section); !search.found()) return search;
  TextList found;
  Lookup read = scan.Next();
  for (; read.found() && !HeaderLine(scan.line()); read = scan.Next()) {
    const size_t eq = FindEquals(scan.line());
    if (eq != kNoEquals) found.Append(KeyView(scan.line(), eq));
  }
  if (read.failed()) return read;
  *keys = std::move(found);
  return Lookup::Found();
}

Lookup ReadValue(std::string_view path, std::string_view password, std::string_view section,
                 std::string_view key, Text* value) {
  value->clear();
  ScopedFile file;
  if (Status status = file.Open(path, OpenRead, password); !status.ok()) {
    return Lookup::Failed(status);
  }
  LineScan scan(file.get());
  if (Lookup search = ScanToSection(scan, section); !search.found()) return search;
  Lookup read = scan.Next();
  for (; read.found() && !HeaderLine(scan.line()); read = scan.Next()) {
    const std::string_view line = scan.line();
    const size_t eq = FindEquals(line);
    if (eq == kNoEquals || !GivesValueFor(line, eq, key)) continue;
    *value = Text(line.substr(eq + 1));
    return Lookup::Found();
  }
  return read.failed() ? read : Lookup::NotFound();
}

Status WriteValue(std::string_view path, std::string_view password, std::string_view section,
                       std::string_view key, std::string_view value) {
  if (ini::TrimView(path).empty() ||
      CheckWritablePair(section, key, value) != PairProblem::kNone) {
    return Status::Error(
        "INI: refused a blank path, section or key, a line end in a name or value, or a key "
        "holding \"=\"");
  }
  // Writers in other processes wait for each other.
  WriterLock lock;
  if (Status status = lock.Acquire(NormalizePath(path)); !status.ok()) return status;
  ScopedFile file;
  if (Status status = file.Open(path, OpenOrCreateReadWrite, password); !status.ok()) {
    return status;
  }
  Status edited = Edit(file.get(), section, key, value);
  Status closed = file.Close();
  return edited.ok() ? closed : edited;
}

namespace {

ConvertResult Failed(ConvertOutcome outcome, ConvertResult result, Status error = {}) {
  result.outcome = outcome;
  result.error = std::move(error);
  return result;
}

}  // namespace

ConvertResult EncryptPairs(std::string_view source, std::string_view target,
                           std::string_view password) {
  ConvertResult result;
  TextList sections;
  TextList keys;
  if (Status listed = ListSections(source, {}, &sections); !listed.ok()) {
    return Failed(ConvertOutcome::kSourceUnreadable, result, listed);
  }
  result.sections = sections.Count();
  for (const Text& section : sections) {
    const Lookup listed = ListKeys(source, {}, section, &keys);
    if (listed.failed()) return Failed(ConvertOutcome::kSourceUnreadable, result, listed.status());
    if (listed.not_found()) continue;  // a header the listing spells otherwise
    for (const Text& key : keys) {
      Text value;  // empty when the profile service finds no such key
      const Lookup read = profile::ReadValue(source, section, key, &value);
      if (read.failed()) return Failed(ConvertOutcome::kSourceUnreadable, result, read.status());
      // A pair WriteValue refuses is passed over, not counted as a failed write.
      if (CheckWritablePair(section, key, value) != PairProblem::kNone) continue;
      if (Status written = WriteValue(target, password, section, key, value); !written.ok()) {
        return Failed(ConvertOutcome::kWriteFailed, result, written);
      }
      ++result.pairs;
    }
  }
  if (result.pairs == 0) return Failed(ConvertOutcome::kNothingFound, result);
  return result;
}

namespace {

ConvertResult DecryptPairsInto(std::string_view names_file, std::string_view values_file,
                           std::string_view password, std::string_view output) {
  ConvertResult result;
  TextList sections;
  TextList keys;
  if (Status listed = ListSections(names_file, password, &sections); !listed.ok()) {
    return Failed(ConvertOutcome::kSourceUnreadable, result, listed);
  }
  result.sections = sections.Count();
  if (result.sections == 0) return Failed(ConvertOutcome::kNothingFound, result);
  for (const Text& section : sections) {
    const Lookup listed = ListKeys(names_file, password, section, &keys);
    if (listed.failed()) return Failed(ConvertOutcome::kSourceUnreadable, result, listed.status());
    if (listed.not_found()) continue;  // a header the listing spells otherwise
    for (const Text& key : keys) {
      Text value;
      const Lookup read = ReadValue(values_file, password, section, key, &value);
      if (read.failed()) return Failed(ConvertOutcome::kValuesUnreadable, result, read.status());
      if (read.not_found()) ++result.missing;
      if (TrimBothEnds(value).empty()) value.clear();  // missing and blank values are empty
      // A pair the profile service refuses (a CR inside a line of an
      // enciphered file comes through the INI reader) is passed over.
      if (!IsProfilePair(section, key, value)) continue;
      if (Status written = profile::WriteValue(output, section, key, value, ProfileSync::kByCaller);
          !written.ok()) {
        return Failed(ConvertOutcome::kWriteFailed, result, written);
      }
      ++result.pairs;
    }
  }
  return result;
}

}  // namespace

ConvertResult EncryptConfigByPairs(std::string_view source, std::string_view target,
                                   std::string_view password) {
  TextList sections;
  if (Status listed = ListSections(source, {}, &sections); !listed.ok()) {
    return Failed(ConvertOutcome::kSourceUnreadable, {}, listed);
  }
  WriterLock lock;
  if (Status locked = lock.Acquire(target); !locked.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, {}, locked);
  }
  StagedFile staged(target);
  Status created = staged.Create(/*copy_target=*/false);
  if (!created.ok()) return Failed(ConvertOutcome::kWriteFailed, {}, created);
  ConvertResult result = EncryptPairs(source, staged.path(), password);
  if (result.outcome != ConvertOutcome::kDone) return result;
  Status committed = staged.Commit();
  if (!committed.ok()) return Failed(ConvertOutcome::kWriteFailed, result, committed);
  return result;
}

ConvertResult DecryptConfigByPairs(std::string_view names_file, std::string_view values_file,
                                   std::string_view password, std::string_view output) {
  TextList sections;
  if (Status listed = ListSections(names_file, password, &sections); !listed.ok()) {
    return Failed(ConvertOutcome::kSourceUnreadable, {}, listed);
  }
  if (sections.Count() == 0) return Failed(ConvertOutcome::kNothingFound, {});
  WriterLock lock;
  if (Status locked = lock.Acquire(output); !locked.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, {}, locked);
  }
  // Plain text: a new output is readable by its owner only.
  StagedFile staged(output, ReplaceRules{.new_file_mode = 0600});
  Status created = staged.Create(/*copy_target=*/true);
  if (!created.ok()) return Failed(ConvertOutcome::kWriteFailed, {}, created);
  ConvertResult result = DecryptPairsInto(names_file, values_file, password, staged.path());
  if (result.outcome != ConvertOutcome::kDone || result.pairs == 0) return result;
  Status committed = staged.Commit();
  if (!committed.ok()) return Failed(ConvertOutcome::kWriteFailed, result, committed);
  return result;
}

}  // namespace inicrypt::reference
