// Fuzz target: a sequence of WriteValue calls on one file, plain or
// enciphered, against a model of the writer's rules that edits a byte string
// held in memory. After each call the file's text must be the model's byte
// for byte, the call must succeed exactly when the model accepts the pair,
// and ReadValue and ListSections must answer what the model reads. The file
// lives in the in-memory host.
//
// Input: one flag byte (bit 0: enciphered), then fields separated by 0xFF
// bytes: the file's first text, then (section, key, value) triples, at most
// 16 of them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "ini/ini.h"
#include "store/file_store.h"
#include "fuzz/harness.h"

namespace {

using fuzzing::Fields;
using fuzzing::Machine;
using inicrypt::Text;

void Check(bool condition, const char* what) { fuzzing::Check("writes_fuzz", condition, what); }

constexpr char kPath[] = "/tmp/writes.ini";
constexpr char kPassword[] = "73580647";

// --- the model: the writer's rules over a byte string ---

bool EndsText(char c) { return c == '\0' || c == '\x1A'; }

// Where the text ends: the first NUL or 0x1A byte, else the end.
size_t TextEnd(std::string_view file) {
  for (size_t i = 0; i < file.size(); ++i) {
    if (EndsText(file[i])) return i;
  }
  return file.size();
}

struct ModelLine {
  std::string_view text;  // without the LF, and without one CR before its end
  size_t start = 0;
  size_t next = 0;  // after its LF, or the end of the text
};

// A line ends at LF (a LF is never the second byte of a character) or where
// the text ends; one CR at its end is dropped.
std::vector<ModelLine> Lines(std::string_view file) {
  std::vector<ModelLine> lines;
  const size_t end = TextEnd(file);
  size_t start = 0;
  while (start < end) {
    size_t stop = start;
    while (stop < end && file[stop] != '\n') ++stop;
    std::string_view text = file.substr(start, stop - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const size_t next = stop < end ? stop + 1 : end;
    lines.push_back({text, start, next});
    start = next;
  }
  return lines;
}

// The position of the first "=" that starts a character, or npos.
size_t FirstEquals(std::string_view line) {
  const int found = inicrypt::FindText(line, "=");
  return found < 1 ? std::string_view::npos : static_cast<size_t>(found - 1);
}

bool IsHeader(std::string_view line) {
  const Text t = inicrypt::TrimBothEnds(line);
  return !t.empty() && t.front() == '[' && t.back() == ']';
}

// The index of the first line that is the header of section (both upper-cased,
// the line as it stands), or npos.
size_t HeaderIndex(const std::vector<ModelLine>& lines, std::string_view section) {
  const Text header = "[" + Text(section) + "]";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (inicrypt::EqualIgnoringCase(lines[i].text, header)) return i;
  }
  return std::string_view::npos;
}

bool Accepted(std::string_view section, std::string_view key, std::string_view value) {
  for (std::string_view text : {section, key, value}) {
    for (char c : text) {
      if (c == '\n' || EndsText(c)) return false;
    }
  }
  if (inicrypt::TrimBothEnds(section).empty() || inicrypt::TrimBothEnds(key).empty()) return false;
  // The key line's first "=" must be the one after the key, and the key must
  // not end in a lead byte with nothing after it (it would be trimmed off).
  if (FirstEquals(key) != std::string_view::npos) return false;
  size_t last = 0;
  for (size_t i = 0; i < key.size(); i += inicrypt::CharWidthAt(key, i)) last = i;
  return !(last + 1 == key.size() && inicrypt::IsLeadByte(static_cast<unsigned char>(key[last])));
}

// Appends lines at the end of the text, after giving its last line a line
// end (a lone CR gets its LF).
void AddAtEnd(std::string* file, std::vector<std::string> lines) {
  size_t at = TextEnd(*file);
  if (at > 0 && (*file)[at - 1] != '\n') {
    file->insert(at, (*file)[at - 1] == '\r' ? "\n" : "\r\n");
    at += (*file)[at] == '\n' ? 1 : 2;
  }
  std::string block;
  for (const std::string& line : lines) block += line + "\r\n";
  file->insert(at, block);
}

// The model of WriteValue; false when the pair or the file is refused.
bool ModelWrite(std::string* file, std::string_view section, std::string_view key,
                std::string_view value) {
  if (!Accepted(section, key, value)) return false;
  const std::string key_line = std::string(key) + "=" + std::string(value);
  const std::vector<ModelLine> lines = Lines(*file);
  // A file that is not empty and shows no header is left alone.
  bool shows_header = false;
  for (const ModelLine& line : lines) shows_header = shows_header || IsHeader(line.text);
  if (!file->empty() && !shows_header) return false;
  const size_t header = HeaderIndex(lines, section);
  if (header == std::string_view::npos) {
    AddAtEnd(file, {"[" + std::string(section) + "]", key_line});
    return true;
  }
  for (size_t i = header + 1; i < lines.size(); ++i) {
    const ModelLine& line = lines[i];
    if (IsHeader(line.text)) {
      file->insert(line.start, key_line + "\r\n");
      return true;
    }
    const size_t eq = FirstEquals(line.text);
    if (eq != std::string_view::npos &&
        inicrypt::TrimBothEnds(line.text.substr(0, eq)) == key) {
      const std::string replaced =
          std::string(line.text.substr(0, eq)) + "=" + std::string(value) + "\r\n";
      file->replace(line.start, line.next - line.start, replaced);
      return true;
    }
  }
  AddAtEnd(file, {key_line});
  return true;
}

// The model of ReadValue: the first line of key with something after its
// "=" under the first header of section.
std::optional<std::string> ModelRead(std::string_view file, std::string_view section,
                                     std::string_view key) {
  const std::vector<ModelLine> lines = Lines(file);
  const size_t header = HeaderIndex(lines, section);
  if (header == std::string_view::npos) return std::nullopt;
  for (size_t i = header + 1; i < lines.size() && !IsHeader(lines[i].text); ++i) {
    const std::string_view text = lines[i].text;
    const size_t eq = FirstEquals(text);
    if (eq == std::string_view::npos || eq + 1 == text.size()) continue;
    if (inicrypt::TrimBothEnds(text.substr(0, eq)) == key) return std::string(text.substr(eq + 1));
  }
  return std::nullopt;
}

// The model of ListSections: every header line without "[" and "]", trimmed.
std::vector<std::string> ModelSections(std::string_view file) {
  std::vector<std::string> sections;
  for (const ModelLine& line : Lines(file)) {
    if (!IsHeader(line.text)) continue;
    // "[" and "]" taken out where a character starts (a lone lead byte at
    // the end goes with them), then trimmed.
    const Text name = inicrypt::ReplaceSubtext(inicrypt::ReplaceSubtext(line.text, "["), "]");
    sections.push_back(inicrypt::TrimBothEnds(name));
  }
  return sections;
}

// --- the file in the in-memory host ---

void Store(std::string_view bytes, std::string_view password) {
  const inicrypt::FileNumber file =
      inicrypt::OpenFile(kPath, inicrypt::CreateWrite, inicrypt::ShareAll, password);
  Check(file != 0, "open for writing");
  Check(inicrypt::store::Write(file, bytes.data(), static_cast<int32_t>(bytes.size())).ok(),
        "write");
  inicrypt::CloseFile(file);
}

std::string Load(std::string_view password) {
  const inicrypt::FileNumber file =
      inicrypt::OpenFile(kPath, inicrypt::OpenRead, inicrypt::ShareAll, password);
  Check(file != 0, "open for reading");
  int32_t length = 0;
  Check(inicrypt::store::GetLength(file, &length).ok(), "length");
  std::string bytes(static_cast<size_t>(length), '\0');
  int32_t got = 0;
  Check(inicrypt::store::Read(file, bytes.data(), length, &got).ok() && got == length, "read");
  inicrypt::CloseFile(file);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view password = (input[0] & 1) != 0 ? kPassword : "";
  const std::vector<std::string_view> fields = Fields(input.substr(1));

  Machine();
  std::string model(fields[0]);
  Store(model, password);
  for (size_t f = 1; f + 2 < fields.size() && f <= 3 * 16; f += 3) {
    const std::string_view section = fields[f], key = fields[f + 1], value = fields[f + 2];
    const bool accepted = ModelWrite(&model, section, key, value);
    const inicrypt::Status written = inicrypt::ini::WriteValue(kPath, password, section, key, value);
    if (written.ok() != accepted) std::fprintf(stderr, "%s\n", written.message().c_str());
    Check(written.ok() == accepted, "accepted exactly when the model accepts the pair");
    Check(Load(password) == model, "the text is the model's");

    Text read;
    const inicrypt::Lookup lookup = inicrypt::ini::ReadValue(kPath, password, section, key, &read);
    const std::optional<std::string> expected = ModelRead(model, section, key);
    Check(!lookup.failed(), "read does not fail");
    Check(lookup.found() == expected.has_value(), "value found as the model finds it");
    Check(!expected || read == *expected, "value read as the model reads it");
  }
  inicrypt::TextList sections;
  Check(inicrypt::ini::ListSections(kPath, password, &sections).ok(), "list sections");
  const std::vector<std::string> expected = ModelSections(model);
  Check(sections.Count() == static_cast<int>(expected.size()), "as many sections as the model");
  for (size_t i = 0; i < expected.size(); ++i) {
    Check(sections.At(static_cast<int>(i) + 1) == expected[i], "sections as the model lists them");
  }
  (void)Machine().DeleteFile(kPath);
  return 0;
}
