// Fuzz target: the profile service's reader and writer on one file, against
// a model of its rules that reads and edits a byte string held in memory.
// After each write the file must hold the model's bytes and the call must
// succeed exactly when the model accepts the pair; each read must give the
// model's value, or the default when the model finds none. The file lives in
// the in-memory host.
//
// Input: one flag byte (bit 0: the file exists at the start), then fields
// separated by 0xFF bytes: the file's bytes, then (section, key, value)
// triples, at most 16 of them. Each triple is written, then read back; the
// value field of a triple whose key starts with "?" is the default of a read
// alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "profile/profile.h"
#include "fuzz/harness.h"

namespace {

using fuzzing::Fields;
using fuzzing::Machine;
using inicrypt::Text;

void Check(bool condition, const char* what) { fuzzing::Check("profile_fuzz", condition, what); }

constexpr char kPath[] = "/tmp/profile.ini";

// --- the model: the service's rules over a byte string ---

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// The service's own character step: a byte of 0x80 or more and the byte
// after it, whatever that byte is.
size_t Step(std::string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]) >= 0x80 && i + 1 < s.size() ? 2 : 1;
}

// Blanks off both ends; a blank that is the second byte of a character stays.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  size_t end = 0;
  for (size_t i = 0; i < s.size(); i += Step(s, i)) {
    if (!IsBlank(s[i])) end = i + Step(s, i);
  }
  return s.substr(0, end);
}

// The caller's names lose only spaces at their ends (a space that is the
// second byte of a character stays).
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  size_t end = 0;
  for (size_t i = 0; i < s.size(); i += Step(s, i)) {
    if (s[i] != ' ') end = i + Step(s, i);
  }
  return s.substr(0, end);
}

// Positions of c where a character starts.
std::vector<size_t> Find(std::string_view s, char c) {
  std::vector<size_t> at;
  for (size_t i = 0; i < s.size(); i += Step(s, i)) {
    if (s[i] == c) at.push_back(i);
  }
  return at;
}

struct ModelLine {
  std::string_view text;  // without its line end
  size_t begin = 0;
  size_t next = 0;  // after its line end (CR LF, LF or CR), or its end
};

// The lines; a UTF-8 byte-order mark belongs to the first.
std::vector<ModelLine> Lines(std::string_view file) {
  std::vector<ModelLine> lines;
  size_t at = 0;
  while (at < file.size()) {
    size_t end = at;
    while (end < file.size() && !IsBreak(file[end])) ++end;
    size_t next = end;
    if (end < file.size()) next += file.substr(end, 2) == "\r\n" ? 2 : 1;
    lines.push_back({file.substr(at, end - at), at, next});
    at = next;
  }
  return lines;
}

// The name of a header line: first non-blank byte "[", the name up to the
// first "]" (or the line's end when it has none), trimmed.
std::optional<std::string_view> HeaderName(std::string_view line) {
  const std::string_view body = Trim(line);
  if (body.empty() || body[0] != '[') return std::nullopt;
  const std::vector<size_t> closes = Find(body.substr(1), ']');
  return Trim(closes.empty() ? body.substr(1) : body.substr(1, closes.front()));
}

struct Found {
  bool section = false;
  std::optional<size_t> line;  // the key's line
  size_t key_begin = 0, key_size = 0;  // the key as it stands, in that line
  std::string_view raw_value;          // after the key line's first "="
  size_t insert_at = 0;                // after the section's last non-blank line
  bool insert_needs_line_end = false;
};

Found Locate(std::string_view file, const std::vector<ModelLine>& lines, std::string_view section,
             std::string_view key) {
  Found found;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    const std::optional<std::string_view> name = HeaderName(lines[i].text);
    if (name && inicrypt::EqualIgnoringCase(*name, section)) break;
  }
  if (i == lines.size()) return found;
  found.section = true;
  const auto after = [&](size_t k) {
    found.insert_at = lines[k].next;
    found.insert_needs_line_end = lines[k].next == lines[k].begin + lines[k].text.size();
  };
  after(i);
  for (++i; i < lines.size(); ++i) {
    const std::string_view text = lines[i].text;
    const std::string_view body = text.substr(text.find_first_not_of(" \t\v") == std::string_view::npos
                                                  ? text.size()
                                                  : text.find_first_not_of(" \t\v"));
    if (body.empty()) continue;
    if (HeaderName(body)) break;
    after(i);
    if (body[0] == ';') continue;
    const std::vector<size_t> equals = Find(body, '=');
    if (equals.empty()) continue;
    const std::string_view stored = Trim(body.substr(0, equals[0]));
    if (!inicrypt::EqualIgnoringCase(stored, key)) continue;
    found.line = i;
    found.key_begin = static_cast<size_t>(stored.data() - file.data()) - lines[i].begin;
    found.key_size = stored.size();
    found.raw_value = body.substr(equals[0] + 1);
    return found;
  }
  return found;
}

// What a read hands back of a value: quotes off, cut at NUL and at the limit.
std::string Finish(std::string_view value, bool unquote) {
  if (unquote && value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
      value.back() == value[0]) {
    size_t last = 0;
    for (size_t i = 0; i < value.size(); i += Step(value, i)) last = i;
    if (last == value.size() - 1) value = value.substr(1, value.size() - 2);
  }
  value = value.substr(0, value.find('\0'));
  size_t cut = 0;
  while (cut < value.size() && cut + Step(value, cut) <= inicrypt::kProfileValueMax) {
    cut += Step(value, cut);
  }
  return std::string(value.substr(0, cut));
}

std::string ModelRead(std::optional<std::string_view> file, std::string_view section,
                      std::string_view key, std::string_view default_value) {
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  if (file && !key.empty()) {
    const Found found = Locate(*file, Lines(*file), section, key);
    if (found.line) return Finish(Trim(found.raw_value), true);
  }
  // Trailing spaces off; a space that is the second byte of a character stays.
  size_t end = 0;
  for (size_t i = 0; i < default_value.size(); i += Step(default_value, i)) {
    if (default_value[i] != ' ') end = i + Step(default_value, i);
  }
  return Finish(default_value.substr(0, end), false);
}

// The model of ProfileWriteString; false when the pair is refused.
bool ModelWrite(std::optional<std::string>* file, std::string_view section, std::string_view key,
                std::string_view value) {
  for (std::string_view text : {section, key, value}) {
    for (char c : text) {
      if (IsBreak(c)) return false;
    }
  }
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  if (section.empty() || key.empty()) return false;
  std::string& bytes = file->has_value() ? **file : file->emplace();
  const std::vector<ModelLine> lines = Lines(bytes);
  const Found found = Locate(bytes, lines, section, key);
  const std::string pair = std::string(key) + "=" + std::string(value) + "\r\n";
  if (found.line) {
    if (Trim(found.raw_value) == value) return true;
    const ModelLine& line = lines[*found.line];
    std::string replaced =
        std::string(line.text.substr(found.key_begin, found.key_size)) + "=" + std::string(value);
    if (replaced == line.text) return true;
    // A replaced last line without a line end gains one.
    if (line.next == line.begin + line.text.size()) replaced += "\r\n";
    bytes.replace(line.begin, line.text.size(), replaced);
  } else if (found.section) {
    bytes.insert(found.insert_at, (found.insert_needs_line_end ? "\r\n" : "") + pair);
  } else {
    const bool open = !bytes.empty() && !IsBreak(bytes.back());
    bytes += (open ? "\r\n[" : "[") + std::string(section) + "]\r\n" + pair;
  }
  return true;
}

// --- the file in the in-memory host ---

std::optional<std::string> Load() { return Machine().ReadWholeFile(kPath); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> fields = Fields(input.substr(1));

  Machine();
  std::optional<std::string> model;
  if ((input[0] & 1) != 0) {
    model.emplace(fields[0]);
    Check(Machine().WriteWholeFile(kPath, *model).ok(), "write whole file");
  }
  for (size_t f = 1; f + 2 < fields.size() && f <= 3 * 16; f += 3) {
    const std::string_view section = fields[f], key = fields[f + 1], value = fields[f + 2];
    if (key.starts_with("?")) {
      const std::string_view read_key = key.substr(1);
      Check(inicrypt::ProfileGetString(kPath, section, read_key, value) ==
                ModelRead(model, section, read_key, value),
            "a read gives the model's value or the default");
      continue;
    }
    const bool accepted = ModelWrite(&model, section, key, value);
    const bool written = inicrypt::ProfileWriteString(kPath, section, key, value).ok();
    Check(written == accepted, "written exactly when the model accepts the pair");
    Check(Load() == model, "the file is the model's");
    Check(inicrypt::ProfileGetString(kPath, section, key, "\x01") ==
              ModelRead(model, section, key, "\x01"),
          "the value reads as the model reads it");
  }
  (void)Machine().DeleteFile(kPath);
  return 0;
}
