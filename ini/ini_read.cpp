// Reading: path rule, section and key lists, single values.
#include "base/paths.h"
#include "host/folders.h"
#include "ini/ini.h"
#include "ini/ini_text.h"
#include "ini/line_rules.h"
#include "ini/line_scan.h"

namespace inicrypt {

using ini::LineScan;
using ini::ScopedFile;

// The header test belongs to ini::HeaderLine; this only exposes it.
bool IsSectionHeader(std::string_view line) { return ini::HeaderLine(line); }

Text KeyOfLine(std::string_view line) {
  // A line with no "=" gives an empty key, the same as a line whose key part is empty.
  const size_t eq = ini::FindEquals(line);
  return eq == ini::kNoEquals ? Text() : Text(ini::KeyView(line, eq));
}

namespace {

// True when line is a line of key that gives a value: it splits at "=" into
// at least two fields (so "key=" with nothing after its only "=" does not).
bool GivesValueFor(std::string_view line, size_t eq, std::string_view key) {
  return ini::KeyView(line, eq) == key && SplitText(line, "=").Count() >= 2;
}

}  // namespace

namespace ini {

// Whether the scan reaches the section, ends without it, or fails is returned as ScanToSection
// reports it.
Lookup FindSection(FileNumber file, std::string_view section) {
  LineScan scan(file);
  return ScanToSection(scan, section);
}

Status ListSections(std::string_view path, std::string_view password, TextList* sections) {
  ScopedFile file;
  if (Status status = file.Open(path, OpenRead, password); !status.ok()) return status;
  TextList found;
  LineScan scan(file.get());
  // The loop ends at the end of the file or at a failure; the check below tells the two apart.
  Lookup read = scan.Next();
  for (; read.found(); read = scan.Next()) {
    // Every header is listed in file order, duplicates included, under the name ListedName gives
    // it.
    if (HeaderLine(scan.line())) found.Append(ListedName(scan.line()));
  }
  if (read.failed()) return read.status();
  *sections = std::move(found);
  return Status::Ok();
}

// Keys come from the section's lines up to the next header. Any line with "=" counts, including
// "key=" lines and repeated keys; a section with no keys is still found.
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
  // On a failed read, *keys is left as it was.
  if (read.failed()) return read;
  *keys = std::move(found);
  return Lookup::Found();
}

// The first line of key that gives a value wins. The walk stops at the next header, so a later
// section of the same name is not searched; the value is everything after the first "=".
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
  // Reaching the section's end without a match is NotFound, unless the scan failed.
  return read.failed() ? read : Lookup::NotFound();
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
  // The default is returned when the lookup fails, or when the value is blank after trimming.
  // Otherwise the value is returned untrimmed.
  return ini::TrimView(value).empty() ? Text(default_value) : value;
}

bool FindSection(FileNumber file, std::string_view section) {
  // Gives only found or not; a failed scan reads as false, the same as a missing section.
  return ini::FindSection(file, section).found();
}

}  // namespace inicrypt
