// The profile service over the host's files. A call reads the whole file once
// and walks it once; lines are views into that one buffer.
#include "profile/profile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <deque>
#include <unordered_map>
#include <vector>

#include "base/cp936.h"
#include "base/first_index.h"
#include "base/paths.h"
#include "host/host.h"
#include "host/replace.h"
#include "host/whole_file.h"

namespace inicrypt {
namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// Blanks in the file: space, tab and vertical tab.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }
bool IsSpace(char c) { return c == ' '; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
bool IsLead(char c) { return IsLeadByte(static_cast<unsigned char>(c)); }

// Start of the character after the one at i; a lead byte at the very end
// stands alone.
size_t NextChar(std::string_view s, size_t i) {
  return (IsLead(s[i]) && i + 1 < s.size()) ? i + 2 : i + 1;
}

// Position of the first c at a character boundary, or kNone.
size_t FindChar(std::string_view s, char c) {
  for (size_t i = 0; i < s.size(); i = NextChar(s, i)) {
    if (s[i] == c) return i;
  }
  return kNone;
}

// s without the characters at its end that pass is_blank. A blank byte that
// is the second byte of a two-byte character is no blank.
std::string_view TrimEnd(std::string_view s, bool (*is_blank)(char)) {
  if (s.empty() || !is_blank(s.back())) return s;  // the last character is no blank
  size_t end = 0;
  for (size_t i = 0; i < s.size(); i = NextChar(s, i)) {
    if (!is_blank(s[i])) end = NextChar(s, i);
  }
  return s.substr(0, end);
}

std::string_view SkipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string_view TrimBlanks(std::string_view s) { return TrimEnd(SkipBlanks(s), IsBlank); }

// The caller's section and key lose only the spaces at their ends: a tab
// stays part of the name.
std::string_view TrimSpaces(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  return TrimEnd(s.substr(i), IsSpace);
}

// One line of the file: its text without the line end, where it lies, and
// where the next line starts.
struct Line {
  std::string_view text;
  size_t begin = 0;
  size_t end = 0;   // begin + text.size()
  size_t next = 0;  // after the line end; equal to end when the line has none
};

// The line from begin up to end, a line break or the end of the file. CR LF
// is one line end; LF alone and CR alone are one each.
Line MakeLine(std::string_view file, size_t begin, size_t end) {
  size_t next = end;
  if (end < file.size()) {
    next += (file[end] == '\r' && end + 1 < file.size() && file[end + 1] == '\n') ? 2 : 1;
  }
  return Line{file.substr(begin, end - begin), begin, end, next};
}

// Hands out the lines of a file one after the other. The next CR and the next LF are each found
// once with memchr and kept, so a file is walked once whatever its line ends.
class LineReader {
 public:
  LineReader(std::string_view file, size_t start)
      : file_(file), pos_(start), next_cr_(Find('\r', start)), next_lf_(Find('\n', start)) {}

  bool Next(Line* line) {
    if (pos_ >= file_.size()) return false;
    if (next_cr_ < pos_) next_cr_ = Find('\r', pos_);
    if (next_lf_ < pos_) next_lf_ = Find('\n', pos_);
    *line = MakeLine(file_, pos_, std::min(next_cr_, next_lf_));
    pos_ = line->next;
    return true;
  }

 private:
  // Position of the next c from 'from' on, or the file's size.
  size_t Find(char c, size_t from) const {
    if (from >= file_.size()) return file_.size();
    const void* hit = std::memchr(file_.data() + from, c, file_.size() - from);
    return hit == nullptr ? file_.size()
                          : static_cast<size_t>(static_cast<const char*>(hit) - file_.data());
  }

  std::string_view file_;
  size_t pos_;
  size_t next_cr_;
  size_t next_lf_;
};

// The section name of a header line: the line's first non-blank byte is "[",
// and the name runs to the first "]" (the rest of the line is ignored), or
// to the end of the line when it has none; nothing when the line is no
// header.
std::optional<std::string_view> HeaderName(std::string_view text) {
  std::string_view body = SkipBlanks(text);
  if (body.empty() || body[0] != '[') return std::nullopt;
  body.remove_prefix(1);
  const size_t close = FindChar(body, ']');
  return TrimBlanks(close == kNone ? body : body.substr(0, close));
}

// Where a key of a section stands in a file, or where it would go.
struct Place {
  bool section_found = false;
  bool key_found = false;
  Line key_line;                       // the matching key line
  std::string_view stored_key;         // the key as it stands on that line
  std::string_view raw_value;          // everything after its first "="
  size_t insert_at = 0;                // after the section's last non-blank line
  bool insert_needs_line_end = false;  // that line ends the file with no line end
};

// A UTF-8 byte-order mark is not recognised: its bytes belong to the first
// line. (A UTF-16 file is converted before it is walked.)
size_t TextStart(std::string_view) { return 0; }

// The line that starts at begin. Its end is looked for byte by byte, as a
// header line is short and the next CR may lie far away or nowhere.
Line LineAt(std::string_view file, size_t begin) {
  size_t end = begin;
  while (end < file.size() && !IsLineBreak(file[end])) ++end;
  return MakeLine(file, begin, end);
}

// The header line of the first section named section. Only a "[" with
// nothing but blanks before it on its line can start a header, so the walk
// jumps from one "[" to the next and looks at no other line.
std::optional<Line> FindHeader(std::string_view file, std::string_view section) {
  const size_t start = TextStart(file);
  size_t pos = start;
  while (pos < file.size()) {
    const void* hit = std::memchr(file.data() + pos, '[', file.size() - pos);
    if (hit == nullptr) return std::nullopt;
    const size_t bracket = static_cast<size_t>(static_cast<const char*>(hit) - file.data());
    size_t begin = bracket;
    while (begin > start && IsBlank(file[begin - 1])) --begin;
    pos = bracket + 1;
    if (begin > start && !IsLineBreak(file[begin - 1])) continue;  // not first on its line
    const Line line = LineAt(file, begin);
    std::optional<std::string_view> name = HeaderName(line.text);
    if (name && EqualIgnoringCase(*name, section)) return line;
    pos = line.next;
  }
  return std::nullopt;
}

// Finds the first section named section, and in it the first key line whose
// key is key. Lines before the first header belong to no section.
Place Locate(std::string_view file, std::string_view section, std::string_view key) {
  Place place;
  const std::optional<Line> header = FindHeader(file, section);
  if (!header) return place;
  place.section_found = true;
  place.insert_at = header->next;
  place.insert_needs_line_end = header->next == header->end;
  LineReader lines(file, header->next);
  Line line;
  while (lines.Next(&line)) {
    std::string_view body = SkipBlanks(line.text);
    if (body.empty()) continue;                     // blank line
    if (body[0] == '[' && HeaderName(body)) break;  // the next section
    place.insert_at = line.next;
    place.insert_needs_line_end = line.next == line.end;
    if (body[0] == ';') continue;  // comment
    const size_t equals = FindChar(body, '=');
    if (equals == kNone) continue;  // no key line
    std::string_view stored_key = TrimBlanks(body.substr(0, equals));
    if (!EqualIgnoringCase(stored_key, key)) continue;
    place.key_found = true;
    place.key_line = line;
    place.stored_key = stored_key;
    place.raw_value = body.substr(equals + 1);
    return place;
  }
  return place;
}

// A value of two or more bytes between a pair of the same quotes loses them.
std::string_view Unquote(std::string_view value) {
  if (value.size() < 2 || (value[0] != '"' && value[0] != '\'') || value.back() != value[0]) {
    return value;
  }
  size_t last = 0;  // start of the last character: the closing quote must be one
  for (size_t i = 0; i < value.size(); i = NextChar(value, i)) last = i;
  return last == value.size() - 1 ? value.substr(1, value.size() - 2) : value;
}

// What a caller's buffer would hold: up to a NUL byte, at most
// kProfileValueMax bytes, never half a two-byte character.
Text Finish(std::string_view value) {
  value = value.substr(0, std::min(value.find('\0'), value.size()));
  const size_t max = static_cast<size_t>(kProfileValueMax);
  if (value.size() > max) {
    size_t cut = 0;
    while (cut < value.size() && NextChar(value, cut) <= max) cut = NextChar(value, cut);
    value = value.substr(0, cut);
  }
  return Text(value);
}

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

// --- writing ---

// Replace the bytes [from, to) of the old content with insert.
struct Edit {
  size_t from = 0;
  size_t to = 0;
  Text insert;
};

// The one change that sets key in section to value; nothing when the file
// would stay the same.
std::optional<Edit> PlanEdit(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value) {
  const Place place = Locate(file, section, key);
  if (place.key_found) {
    // The stored value, blanks aside, is already the value: nothing to write.
    if (TrimBlanks(place.raw_value) == value) return std::nullopt;
    Text line = ConcatTexts(place.stored_key, "=", value);
    if (line == place.key_line.text) return std::nullopt;
    // A replaced last line without a line end gains one.
    if (place.key_line.next == place.key_line.end) line += kLineEnd;
    return Edit{place.key_line.begin, place.key_line.end, std::move(line)};
  }
  const Text pair = ConcatTexts(key, "=", value, kLineEnd);
  if (place.section_found) {
    Text insert = place.insert_needs_line_end ? ConcatTexts(kLineEnd, pair) : pair;
    return Edit{place.insert_at, place.insert_at, std::move(insert)};
  }
  const bool open_last_line = file.size() > TextStart(file) && !IsLineBreak(file.back());
  Text insert = ConcatTexts(open_last_line ? kLineEnd : "", "[", section, "]", kLineEnd, pair);
  return Edit{file.size(), file.size(), std::move(insert)};
}

Status WritePieces(HostFile& file, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    if (Status status = file.Write(piece.data(), piece.size()); !status.ok()) return status;
  }
  return Status::Ok();
}

// Rewrites the open file from the edit on: the edit and the rest after it,
// then the new end. A failure can leave the file half written.
Status EditInPlace(HostFile& file, std::string_view content, const Edit& edit) {
  int64_t at = 0;
  const std::string_view rest = content.substr(edit.to);
  Status status = file.Seek(static_cast<int64_t>(edit.from), SeekOrigin::kStart, &at);
  if (status.ok()) status = WritePieces(file, {edit.insert, rest});
  if (status.ok()) status = file.SetEnd();
  Status closed = file.Close();
  return status.ok() ? closed : status;
}

bool HasLineBreak(std::string_view s) { return std::any_of(s.begin(), s.end(), IsLineBreak); }

}  // namespace

Lookup ProfileGetString(std::string_view path, std::string_view section, std::string_view key,
                        Text* value) {
  value->clear();
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  if (path.empty() || key.empty()) return Lookup::NotFound();
  Host& host = GetHost();
  std::unique_ptr<HostFile> file;
  if (Status status =
          host.OpenFile(path, FileAccess::kRead, FileShare::kAll, FileCreation::kOpenExisting, &file);
      !status.ok()) {
    if (host.GetPathKind(path) == PathKind::kMissing) return Lookup::NotFound();
    return Lookup::Failed(status);
  }
  std::string bytes;
  if (Status status = ReadWholeFile(*file, &bytes); !status.ok()) return Lookup::Failed(status);
  if (std::string_view(bytes).starts_with(kUtf16Mark)) (void)FromUtf16(&bytes);
  const Place place = Locate(bytes, section, key);
  if (!place.key_found) return Lookup::NotFound();
  *value = Finish(Unquote(TrimBlanks(place.raw_value)));
  return Lookup::Found();
}

Text ProfileGetString(std::string_view path, std::string_view section, std::string_view key,
                      std::string_view default_value) {
  Text value;
  if (ProfileGetString(path, section, key, &value).found()) return value;
  return Finish(TrimEnd(default_value, IsSpace));
}

bool IsProfilePair(std::string_view section, std::string_view key, std::string_view value) {
  return !TrimSpaces(section).empty() && !TrimSpaces(key).empty() && !HasLineBreak(section) &&
         !HasLineBreak(key) && !HasLineBreak(value);
}

Status ProfileWriteString(std::string_view path, std::string_view section, std::string_view key,
                          std::string_view value, bool sync) {
  if (path.empty() || !IsProfilePair(section, key, value)) {
    return Status::Error(
        "profile: refused an empty path, section or key, or a line break in a name or value");
  }
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  Host& host = GetHost();
  // Writers in other processes wait for each other.
  WriterLock lock;
  if (Status status = lock.Acquire(path); !status.ok()) return status;
  // Held open for writing, and closed to other writers, until the new file
  // is in place: a file we may not write is refused as it would be in place.
  std::unique_ptr<HostFile> old;
  std::string bytes;
  Status opened = host.OpenFile(path, FileAccess::kReadWrite, FileShare::kDenyWrite,
                                FileCreation::kOpenExisting, &old);
  if (opened.ok()) {
    if (Status status = ReadWholeFile(*old, &bytes); !status.ok()) return status;
  } else if (host.GetPathKind(path) != PathKind::kMissing) {
    return opened;
  }
  // A UTF-16 file is edited as code page 936 text and written back as
  // UTF-16; one holding a character that code page 936 lacks is refused
  // rather than have that character lost.
  const bool utf16 = std::string_view(bytes).starts_with(kUtf16Mark);
  if (utf16 && !FromUtf16(&bytes)) {
    return Status::Error(Text(path) +
                         ": a UTF-16 file with characters that code page 936 lacks; not changed");
  }
  const std::string_view content = bytes;
  const std::optional<Edit> edit = PlanEdit(content, section, key, value);
  if (!edit) return Status::Ok();
  if (utf16) {
    std::string whole =
        ConcatTexts(content.substr(0, edit->from), edit->insert, content.substr(edit->to));
    if (!ToUtf16(&whole)) return Status::Error("profile: the value has no UTF-16 form");
    if (!sync && old != nullptr) return EditInPlace(*old, {}, Edit{0, 0, std::move(whole)});
    if (old != nullptr) {
      if (Status closed = old->Close(); !closed.ok()) return closed;
    }
    return ReplaceWholeFile(path, {whole});
  }
  // A file being built under a temporary name by its owner is edited in
  // place: the owner replaces the real file only once it is complete.
  if (!sync && old != nullptr) return EditInPlace(*old, content, *edit);
  // Let go of the old file before the new one is renamed over it: Windows
  // refuses to rename over a file that is open. The writers' lock still
  // keeps other writers out.
  if (old != nullptr) {
    if (Status closed = old->Close(); !closed.ok()) return closed;
  }
  return ReplaceWholeFile(path,
                          {content.substr(0, edit->from), edit->insert, content.substr(edit->to)});
}


// --- a file held in memory ---

namespace {

enum class LineEnd : uint8_t { kOpen, kCrLf, kLf, kCr };

std::string_view EndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::kCrLf: return "\r\n";
    case LineEnd::kLf: return "\n";
    case LineEnd::kCr: return "\r";
    case LineEnd::kOpen: break;
  }
  return {};
}

// A line of a text in memory: 16 bytes.
struct TextLine {
  TextLine() = default;
  TextLine(std::string_view line, LineEnd line_end)
      : data(line.data()), size(static_cast<uint32_t>(line.size())), end(line_end) {}
  std::string_view text() const { return {data, size}; }
  void set_text(std::string_view line) {
    data = line.data();
    size = static_cast<uint32_t>(line.size());
  }

  const char* data = nullptr;
  uint32_t size = 0;
  LineEnd end = LineEnd::kOpen;
};

// What a line is to Locate.
enum class LineKind { kBlank, kHeader, kComment, kKey, kOther };

struct LineInfo {
  LineKind kind = LineKind::kOther;
  std::string_view name;  // a header's section name, a key line's stored key
  std::string_view raw_value;
};

LineInfo Classify(std::string_view text) {
  LineInfo info;
  const std::string_view body = SkipBlanks(text);
  if (body.empty()) {
    info.kind = LineKind::kBlank;
    return info;
  }
  if (body[0] == '[') {
    if (std::optional<std::string_view> name = HeaderName(body)) {
      info.kind = LineKind::kHeader;
      info.name = *name;
      return info;
    }
  }
  if (body[0] == ';') {
    info.kind = LineKind::kComment;
    return info;
  }
  const size_t equals = FindChar(body, '=');
  if (equals == kNone) return info;
  info.kind = LineKind::kKey;
  info.name = TrimBlanks(body.substr(0, equals));
  info.raw_value = body.substr(equals + 1);
  return info;
}

const char* const kRefusedPair =
    "profile: refused an empty path, section or key, or a line break in a name or value";

}  // namespace

struct ProfileText::Impl {
  struct Region {
    TextLine header;
    std::string_view name;
    std::vector<TextLine> body;
    size_t last_non_blank = 0;  // body lines up to the last non-blank one
    bool indexed = false;
    FirstIndex<CaseFoldHash, CaseFoldEqual> keys;  // body line numbers, by stored key
    // The stored key of a key line of the body.
    auto KeyOf() const {
      return [this](uint32_t line) { return Classify(body[line].text()).name; };
    }
  };

  std::string owned;
  std::string_view base;
  std::string_view mark;  // a byte-order mark the text starts with
  std::vector<TextLine> preamble;
  std::vector<Region> regions;
  std::unordered_map<std::string_view, uint32_t, CaseFoldHash, CaseFoldEqual> sections;
  std::deque<std::string> blocks;
  size_t size = 0;
  // Once an edit would make a line that the sections above do not model
  // (a key line that reads as a header or comment ...): the whole text,
  // edited by PlanEdit as the file would be.
  bool flat = false;
  std::string whole;

  void Parse() {
    size = base.size();
    const size_t start = TextStart(base);
    mark = base.substr(0, start);
    LineReader reader(base, start);
    Line line;
    while (reader.Next(&line)) {
      TextLine text_line{line.text, LineEnd::kOpen};
      if (line.next > line.end) {
        text_line.end = line.next - line.end == 2 ? LineEnd::kCrLf
                        : base[line.end] == '\n'  ? LineEnd::kLf
                                                  : LineEnd::kCr;
      }
      const LineInfo info = Classify(line.text);
      if (info.kind == LineKind::kHeader) {
        Region& region = regions.emplace_back();
        region.header = text_line;
        region.name = info.name;
        sections.emplace(info.name, static_cast<uint32_t>(regions.size() - 1));
        continue;
      }
      std::vector<TextLine>& lines = regions.empty() ? preamble : regions.back().body;
      lines.push_back(text_line);
      if (!regions.empty() && info.kind != LineKind::kBlank) {
        regions.back().last_non_blank = lines.size();
      }
    }
  }

  static void Index(Region& region) {
    if (region.indexed) return;
    region.indexed = true;
    const auto key_of = region.KeyOf();
    for (size_t i = 0; i < region.body.size(); ++i) {
      const LineInfo info = Classify(region.body[i].text());
      if (info.kind == LineKind::kKey) region.keys.Insert(static_cast<uint32_t>(i), key_of);
    }
  }

  std::string_view Keep(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    const size_t n = a.size() + b.size() + c.size();
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < n) {
      blocks.emplace_back();
      blocks.back().reserve(std::max<size_t>(n, size_t{1} << 20));
    }
    std::string& block = blocks.back();
    const size_t at = block.size();
    block.append(a).append(b).append(c);
    return std::string_view(block).substr(at, n);
  }

  // The last line of the text, if any.
  TextLine* LastLine() {
    if (!regions.empty()) {
      Region& region = regions.back();
      return region.body.empty() ? &region.header : &region.body.back();
    }
    return preamble.empty() ? nullptr : &preamble.back();
  }

  // A line that ends the text gets a line end before a line is put after it.
  void EndLine(TextLine* line) {
    if (line != nullptr && line->end == LineEnd::kOpen) {
      line->end = LineEnd::kCrLf;
      size += 2;
    }
  }

  void ForEachPiece(const std::function<void(std::string_view)>& sink) const {
    if (flat) {
      sink(whole);
      return;
    }
    sink(mark);
    auto lines = [&sink](const std::vector<TextLine>& list) {
      for (const TextLine& line : list) {
        sink(line.text());
        sink(EndBytes(line.end));
      }
    };
    lines(preamble);
    for (const Region& region : regions) {
      sink(region.header.text());
      sink(EndBytes(region.header.end));
      lines(region.body);
    }
  }

  void Flatten() {
    std::string text;
    text.reserve(size);
    ForEachPiece([&text](std::string_view piece) { text.append(piece); });
    whole = std::move(text);
    flat = true;
    preamble.clear();
    regions.clear();
    sections.clear();
    blocks.clear();
    owned.clear();
    owned.shrink_to_fit();
    base = {};
  }

  void SetFlat(std::string_view section, std::string_view key, std::string_view value) {
    const std::optional<Edit> edit = PlanEdit(whole, section, key, value);
    if (!edit) return;
    whole.replace(edit->from, edit->to - edit->from, edit->insert);
    size = whole.size();
  }

  // Sets a pair the way PlanEdit does, in the sections; false when the new
  // line would not read back as the key line it is meant to be (the caller
  // then goes flat).
  bool SetInSections(std::string_view section, std::string_view key, std::string_view value) {
    const auto found = sections.find(section);
    if (found == sections.end()) {
      const Text header = ConcatTexts("[", section, "]");
      const Text pair = ConcatTexts(key, "=", value);
      const LineInfo header_info = Classify(header);
      const LineInfo pair_info = Classify(pair);
      if (header_info.kind != LineKind::kHeader || header_info.name != section ||
          pair_info.kind != LineKind::kKey || pair_info.name != key) {
        return false;
      }
      EndLine(LastLine());
      Region& region = regions.emplace_back();
      region.header = TextLine{Keep(header), LineEnd::kCrLf};
      region.name = region.header.text().substr(1, section.size());
      region.body.push_back(TextLine{Keep(pair), LineEnd::kCrLf});
      region.last_non_blank = 1;
      region.indexed = true;
      region.keys.Insert(0, region.KeyOf());
      sections.emplace(region.name, static_cast<uint32_t>(regions.size() - 1));
      size += header.size() + pair.size() + 4;
      return true;
    }
    Region& region = regions[found->second];
    Index(region);
    const std::optional<uint32_t> line_of_key = region.keys.Find(key, region.KeyOf());
    if (line_of_key) {
      TextLine& line = region.body[*line_of_key];
      const LineInfo info = Classify(line.text());
      if (TrimBlanks(info.raw_value) == value) return true;
      const Text replaced = ConcatTexts(info.name, "=", value);
      if (replaced == line.text()) return true;
      const LineInfo now = Classify(replaced);
      if (now.kind != LineKind::kKey || now.name != info.name) return false;
      size = size - line.text().size() + replaced.size();
      line.set_text(Keep(replaced));
      EndLine(&line);  // a replaced last line gains its line end
      return true;
    }
    const Text pair = ConcatTexts(key, "=", value);
    const LineInfo pair_info = Classify(pair);
    if (pair_info.kind != LineKind::kKey || pair_info.name != key) return false;
    const size_t at = region.last_non_blank;
    EndLine(at == 0 ? &region.header : &region.body[at - 1]);
    region.body.insert(region.body.begin() + static_cast<ptrdiff_t>(at),
                       TextLine{Keep(pair), LineEnd::kCrLf});
    region.last_non_blank = at + 1;
    // Only blank lines, never indexed, follow the new line.
    region.keys.Insert(static_cast<uint32_t>(at), region.KeyOf());
    size += pair.size() + 2;
    return true;
  }
};

ProfileText::ProfileText(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ProfileText::ProfileText(std::string bytes) : impl_(std::make_unique<Impl>()) {
  impl_->owned = std::move(bytes);
  impl_->base = impl_->owned;
  impl_->Parse();
}

ProfileText ProfileText::Borrowing(std::string_view bytes) {
  auto impl = std::make_unique<Impl>();
  impl->base = bytes;
  impl->Parse();
  return ProfileText(std::move(impl));
}

ProfileText::~ProfileText() = default;
ProfileText::ProfileText(ProfileText&&) noexcept = default;
ProfileText& ProfileText::operator=(ProfileText&&) noexcept = default;

Lookup ProfileText::Get(std::string_view section, std::string_view key, Text* value) {
  value->clear();
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  if (key.empty()) return Lookup::NotFound();
  Impl& impl = *impl_;
  if (impl.flat) {
    const Place place = Locate(impl.whole, section, key);
    if (!place.key_found) return Lookup::NotFound();
    *value = Finish(Unquote(TrimBlanks(place.raw_value)));
    return Lookup::Found();
  }
  const auto found = impl.sections.find(section);
  if (found == impl.sections.end()) return Lookup::NotFound();
  Impl::Region& region = impl.regions[found->second];
  Impl::Index(region);
  const std::optional<uint32_t> line = region.keys.Find(key, region.KeyOf());
  if (!line) return Lookup::NotFound();
  const LineInfo info = Classify(region.body[*line].text());
  *value = Finish(Unquote(TrimBlanks(info.raw_value)));
  return Lookup::Found();
}

Status ProfileText::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (!IsProfilePair(section, key, value)) return Status::Error(kRefusedPair);
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  Impl& impl = *impl_;
  if (!impl.flat && !impl.SetInSections(section, key, value)) impl.Flatten();
  if (impl.flat) impl.SetFlat(section, key, value);
  return Status::Ok();
}

size_t ProfileText::size() const { return impl_->size; }

void ProfileText::ForEachPiece(const std::function<void(std::string_view)>& sink) const {
  impl_->ForEachPiece(sink);
}

std::string ProfileText::Bytes() const {
  std::string bytes;
  bytes.reserve(impl_->size);
  ForEachPiece([&bytes](std::string_view piece) { bytes.append(piece); });
  return bytes;
}


// --- a file held in memory, only read ---

struct ProfileReader::Impl {
  struct Region {
    std::string_view name;
    size_t begin = 0;  // the first line after the header
    size_t end = 0;    // the next header line, or the end of the text
    bool indexed = false;
    FirstIndex<CaseFoldHash, CaseFoldEqual> keys;  // where key lines start, by stored key
  };

  std::string_view text;
  std::vector<Region> regions;
  std::unordered_map<std::string_view, uint32_t, CaseFoldHash, CaseFoldEqual> sections;

  // The stored key of the key line that starts at a position.
  auto KeyOf() const {
    return [this](uint32_t at) { return Classify(LineAt(text, at).text).name; };
  }

  void Index(Region& region) {
    if (region.indexed) return;
    region.indexed = true;
    LineReader lines(text.substr(0, region.end), region.begin);
    Line line;
    const auto key_of = KeyOf();
    while (lines.Next(&line)) {
      if (Classify(line.text).kind == LineKind::kKey) {
        region.keys.Insert(static_cast<uint32_t>(line.begin), key_of);
      }
    }
  }
};

ProfileReader::ProfileReader(std::string_view bytes) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.text = bytes;
  LineReader lines(bytes, TextStart(bytes));
  Line line;
  while (lines.Next(&line)) {
    const std::string_view body = SkipBlanks(line.text);
    if (body.empty() || body[0] != '[') continue;
    const std::optional<std::string_view> name = HeaderName(body);
    if (!name) continue;
    if (!impl.regions.empty()) impl.regions.back().end = line.begin;
    Impl::Region& region = impl.regions.emplace_back();
    region.name = *name;
    region.begin = line.next;
    region.end = bytes.size();
    impl.sections.emplace(*name, static_cast<uint32_t>(impl.regions.size() - 1));
  }
}

ProfileReader::~ProfileReader() = default;

Lookup ProfileReader::Get(std::string_view section, std::string_view key, Text* value) {
  value->clear();
  section = TrimSpaces(section);
  key = TrimSpaces(key);
  if (key.empty()) return Lookup::NotFound();
  Impl& impl = *impl_;
  const auto found = impl.sections.find(section);
  if (found == impl.sections.end()) return Lookup::NotFound();
  Impl::Region& region = impl.regions[found->second];
  impl.Index(region);
  const std::optional<uint32_t> at = region.keys.Find(key, impl.KeyOf());
  if (!at) return Lookup::NotFound();
  *value = Finish(Unquote(TrimBlanks(Classify(LineAt(impl.text, *at).text).raw_value)));
  return Lookup::Found();
}

}  // namespace inicrypt
