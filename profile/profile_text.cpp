// The plain INI layout, once: one way to cut a text into lines (LineAt),
// one reading of a line (Classify), and one model that the
// lookups and the edits share: the lines before the first header, then a
// region for each header line with the lines under it. The headers are
// found by jumping from one "[" to the next, when the text is first asked
// for; a region's lines are walked in place the first time it is read, and
// split out when it is changed or read again; the sections and a region's
// keys are walked the first time and indexed from the second, and sections
// asked for in file order are found without a lookup. So a file call,
// which asks once, walks the file once, and a job that asks for every pair
// indexes each section once. The file calls (profile.cpp) read a file into
// this model and write it back from it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/first_index.h"
#include "base/secure_clear.h"
#include "profile/layout.h"
#include "profile/profile.h"

namespace inicrypt {
namespace {

constexpr size_t kNone = std::string_view::npos;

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

enum class LineKind { kBlank, kHeader, kComment, kKey, kOther };

struct LineInfo {
  LineKind kind = LineKind::kOther;
  std::string_view name;       // a header's section name, a key line's stored key
  std::string_view raw_value;  // a key line's text after its first "="
};

// What a line is: blank; a header; a comment (first non-blank byte ";"); a
// key line (any other line holding "=", its key the text before the first
// "="); or other text, which no lookup finds.
LineInfo Classify(std::string_view text) {
  LineInfo info;
  const std::string_view body = SkipBlanks(text);
  if (body.empty()) {
    info.kind = LineKind::kBlank;
  } else if (std::optional<std::string_view> name = HeaderName(body)) {
    info.kind = LineKind::kHeader;
    info.name = *name;
  } else if (body[0] == ';') {
    info.kind = LineKind::kComment;
  } else if (const size_t equals = FindChar(body, '='); equals != kNone) {
    info.kind = LineKind::kKey;
    info.name = TrimBlanks(body.substr(0, equals));
    info.raw_value = body.substr(equals + 1);
  }
  return info;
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

// The value a key line gives.
Text ValueOf(std::string_view line) { return Finish(Unquote(TrimBlanks(Classify(line).raw_value))); }

bool HasLineBreak(std::string_view s) { return std::any_of(s.begin(), s.end(), IsLineBreak); }

const char* const kRefusedPair =
    "profile: refused an empty path, section or key, or a line break in a name or value";

// --- lines ---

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

// A line: its text, followed in memory by its line end (none when it is the
// last line and has none).
struct TextLine {
  const char* data = nullptr;
  uint32_t size = 0;
  LineEnd end = LineEnd::kOpen;

  std::string_view text() const { return {data, size}; }
  std::string_view piece() const { return {data, size + EndBytes(end).size()}; }
};

// The line from begin up to end (a line break or the end of the text): CR
// LF is one line end, LF alone and CR alone are one each.
TextLine MakeLine(std::string_view text, size_t begin, size_t end) {
  LineEnd kind = LineEnd::kOpen;
  if (end < text.size()) {
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    kind = crlf ? LineEnd::kCrLf : text[end] == '\n' ? LineEnd::kLf : LineEnd::kCr;
  }
  return TextLine{text.data() + begin, static_cast<uint32_t>(end - begin), kind};
}

// The line that starts at begin.
TextLine LineAt(std::string_view text, size_t begin) {
  size_t end = begin;
  while (end < text.size() && !IsLineBreak(text[end])) ++end;
  return MakeLine(text, begin, end);
}

// Where the next header line starts, from 'from' (a line start) on, or
// kNone. Only a "[" with nothing but blanks before it on its line starts
// one, so the walk jumps from one "[" to the next and looks at no other
// line.
size_t NextHeader(std::string_view text, size_t from) {
  while (from < text.size()) {
    const void* hit = std::memchr(text.data() + from, '[', text.size() - from);
    if (hit == nullptr) return kNone;
    const size_t bracket = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    size_t begin = bracket;
    while (begin > 0 && IsBlank(text[begin - 1])) --begin;
    if (begin == 0 || IsLineBreak(text[begin - 1])) return begin;
    from = bracket + 1;  // not first on its line
  }
  return kNone;
}

// A header line and the lines under it up to the next header; the lines
// before the first header are a region without one.
// A region's lines once split out: most regions of a large file are never
// split (a read walks the lines in place), so a region keeps only a pointer.
struct Lines {
  std::vector<TextLine> body;
  size_t last_non_blank = 0;  // body lines up to the last non-blank one
  FirstIndex<CaseFoldHash, CaseFoldEqual> keys;  // body line numbers, by stored key
  bool indexed = false;

  // The stored key of a key line of the body.
  auto KeyOf() const {
    return [this](uint32_t line) { return Classify(body[line].text()).name; };
  }
};

struct Region {
  bool has_header() const { return header.data != nullptr; }

  TextLine header;
  std::string_view unsplit;  // the lines under the header, until split
  std::unique_ptr<Lines> lines;  // split out
  bool walked = false;  // asked for a key once, not indexed
};

}  // namespace

namespace profile_layout {

std::string_view TrimName(std::string_view name) {
  size_t i = 0;
  while (i < name.size() && IsSpace(name[i])) ++i;
  return TrimEnd(name.substr(i), IsSpace);
}

Text DefaultValue(std::string_view default_value) {
  return Finish(TrimEnd(default_value, IsSpace));
}

}  // namespace profile_layout

using profile_layout::TrimName;

bool IsProfilePair(std::string_view section, std::string_view key, std::string_view value) {
  return !TrimName(section).empty() && !TrimName(key).empty() && !HasLineBreak(section) &&
         !HasLineBreak(key) && !HasLineBreak(value);
}

// The model of one text: built by Parse, grown by Feed, read by Get.
struct ProfileText::Impl {
  std::string owned;
  std::string_view base;  // the text it was made from
  std::vector<Region> regions;  // regions[0]: the lines before the first header
  FirstIndex<CaseFoldHash, CaseFoldEqual> sections;  // the first region of each name
  std::vector<bool> first_of_name;  // by region, once indexed: the one sections keeps
  size_t next = 1;  // the region after the last one found: a job asks in order
  bool sections_walked = false;  // a section asked for once, not indexed
  bool sections_indexed = false;
  std::deque<std::string> blocks;  // the lines edits made
  size_t size = 0;
  bool parsed = false;  // the text is walked when first asked for

  // The section name of a region's header.
  auto NameOf() const {
    return [this](uint32_t region) { return *HeaderName(regions[region].header.text()); };
  }

  // One walk over the text, finding the header lines; the lines under each
  // are split out when the region is first asked for.
  void Parse() {
    size = base.size();
    regions.emplace_back();
    size_t body_begin = 0;
    for (size_t at = NextHeader(base, 0); at != kNone; at = NextHeader(base, body_begin)) {
      const TextLine line = LineAt(base, at);
      regions.back().unsplit = base.substr(body_begin, at - body_begin);
      regions.emplace_back().header = line;
      body_begin = at + line.piece().size();
    }
    regions.back().unsplit = base.substr(body_begin);
  }

  static void Split(Region& region) {
    if (region.lines) return;
    region.lines = std::make_unique<Lines>();
    Lines& lines = *region.lines;
    for (size_t at = 0; at < region.unsplit.size(); at += lines.body.back().piece().size()) {
      lines.body.push_back(LineAt(region.unsplit, at));
      if (!SkipBlanks(lines.body.back().text()).empty()) lines.last_non_blank = lines.body.size();
    }
    region.unsplit = {};
  }

  static void Index(Region& region) {
    Split(region);
    Lines& lines = *region.lines;
    if (lines.indexed) return;
    lines.indexed = true;
    for (size_t i = 0; i < lines.body.size(); ++i) {
      if (Classify(lines.body[i].text()).kind == LineKind::kKey) {
        lines.keys.Insert(static_cast<uint32_t>(i), lines.KeyOf());
      }
    }
  }

  // The first region of section. The first time a section is asked for,
  // the headers are walked; from the second time on, they are indexed.
  Region* Find(std::string_view section) {
    if (!parsed) {
      parsed = true;
      Parse();
    }
    if (!sections_indexed && !sections_walked) {
      sections_walked = true;
      const auto name_of = NameOf();
      for (uint32_t i = 1; i < regions.size(); ++i) {
        if (EqualIgnoringCase(name_of(i), section)) return &regions[i];
      }
      return nullptr;
    }
    if (!sections_indexed) IndexSections();
    // Sections asked for in the order of the file are found without a lookup.
    if (next < regions.size() && first_of_name[next] &&
        EqualIgnoringCase(NameOf()(static_cast<uint32_t>(next)), section)) {
      return &regions[next++];
    }
    const std::optional<uint32_t> found = sections.Find(section, NameOf());
    if (!found) return nullptr;
    next = *found + 1;
    return &regions[*found];
  }

  // The first key line of key in region. The first time a region is asked,
  // its lines are walked until the key is found (a file call asks once);
  // from the second time on, its keys are indexed.
  static std::optional<uint32_t> KeyLine(Region& region, std::string_view key) {
    Split(region);
    Lines& lines = *region.lines;
    if (lines.indexed || region.walked) {
      Index(region);
      return lines.keys.Find(key, lines.KeyOf());
    }
    region.walked = true;
    for (uint32_t i = 0; i < lines.body.size(); ++i) {
      const LineInfo info = Classify(lines.body[i].text());
      if (info.kind == LineKind::kKey && EqualIgnoringCase(info.name, key)) return i;
    }
    return std::nullopt;
  }

  // The text of the line of key in section, for a read: a region asked for
  // the first time is walked without splitting out its lines.
  std::optional<std::string_view> KeyText(std::string_view section, std::string_view key) {
    Region* region = Find(section);
    if (region == nullptr) return std::nullopt;
    if (region->lines || region->walked) {
      const std::optional<uint32_t> line = KeyLine(*region, key);
      if (!line) return std::nullopt;
      return region->lines->body[*line].text();
    }
    region->walked = true;
    const std::string_view lines = region->unsplit;
    for (size_t at = 0; at < lines.size();) {
      const TextLine line = LineAt(lines, at);
      const LineInfo info = Classify(line.text());
      if (info.kind == LineKind::kKey && EqualIgnoringCase(info.name, key)) return line.text();
      at += line.piece().size();
    }
    return std::nullopt;
  }

  // The line of key in section; nothing when either is missing.
  TextLine* FindKey(std::string_view section, std::string_view key, Region** region) {
    *region = Find(section);
    if (*region == nullptr) return nullptr;
    const std::optional<uint32_t> line = KeyLine(**region, key);
    return line ? &(*region)->lines->body[*line] : nullptr;
  }

  // Copies text and its line end into the blocks, where they stay put.
  TextLine Keep(std::string_view text, LineEnd end) {
    const std::string_view end_bytes = EndBytes(end);
    const size_t n = text.size() + end_bytes.size();
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < n) {
      const size_t grown = size_t{4096} << std::min<size_t>(blocks.size(), 8);
      blocks.emplace_back().reserve(std::max(n, grown));
    }
    std::string& block = blocks.back();
    const char* data = block.data() + block.size();
    block.append(text).append(end_bytes);
    return TextLine{data, static_cast<uint32_t>(text.size()), end};
  }

  // A line that ends the text gets a line end before a line is put after it.
  void EndLine(TextLine* line) {
    if (line == nullptr || line->end != LineEnd::kOpen) return;
    *line = Keep(line->text(), LineEnd::kCrLf);
    size += 2;
  }

  void IndexSections() {
    sections = {};
    sections_indexed = true;
    first_of_name.assign(1, false);
    first_of_name.reserve(regions.size());
    sections.InsertAll(
        1, static_cast<uint32_t>(regions.size()), NameOf(), [](uint32_t) { return true; },
        [this](uint32_t, bool first) { first_of_name.push_back(first); });
  }

  // Puts line after the lines of region *current, as the parse would read
  // it: a header starts a region of its own after that one, which becomes
  // the current one.
  void Feed(size_t* current, TextLine line) {
    const LineInfo info = Classify(line.text());
    if (info.kind == LineKind::kHeader) {
      ++*current;
      Region& region = *regions.emplace(regions.begin() + static_cast<ptrdiff_t>(*current));
      region.header = line;
      region.lines = std::make_unique<Lines>();
      region.lines->indexed = true;
      if (!sections_indexed) return;
      if (*current + 1 == regions.size()) {
        first_of_name.push_back(sections.Insert(static_cast<uint32_t>(*current), NameOf()));
      } else {
        IndexSections();  // the regions after it moved
      }
      return;
    }
    Region& region = regions[*current];
    Lines& lines = *region.lines;
    lines.body.push_back(line);
    if (info.kind != LineKind::kBlank) lines.last_non_blank = lines.body.size();
    if (lines.indexed && info.kind == LineKind::kKey) {
      lines.keys.Insert(static_cast<uint32_t>(lines.body.size() - 1), lines.KeyOf());
    }
  }

  // Puts new lines, each ended by CR LF, in front of line at of region r
  // (split): only blank lines may follow there, so every key line indexed
  // stays in front of the new ones.
  void Insert(size_t r, size_t at, std::initializer_list<std::string_view> texts) {
    Region& region = regions[r];
    std::vector<TextLine>& body = region.lines->body;
    EndLine(at > 0 ? &body[at - 1] : region.has_header() ? &region.header : nullptr);
    const std::vector<TextLine> tail(body.begin() + static_cast<ptrdiff_t>(at), body.end());
    body.resize(at);
    size_t current = r;
    for (std::string_view text : texts) {
      Feed(&current, Keep(text, LineEnd::kCrLf));
      size += text.size() + 2;
    }
    for (const TextLine& line : tail) Feed(&current, line);
  }

  // Sets the key line to key=value, the key as it stood; false when the
  // line holds the value already (blanks aside) or would stay the same. The
  // stored key reads back as the same key, so the index still holds.
  bool Replace(TextLine* line, std::string_view value) {
    const LineInfo info = Classify(line->text());
    if (TrimBlanks(info.raw_value) == value) return false;
    const Text replaced = ConcatTexts(info.name, "=", value);
    if (replaced == line->text()) return false;
    const LineEnd end = line->end == LineEnd::kOpen ? LineEnd::kCrLf : line->end;
    size = size - line->piece().size() + replaced.size() + EndBytes(end).size();
    *line = Keep(replaced, end);
    return true;
  }

  // Sets key in section (both trimmed) to value; false when nothing changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value) {
    Region* region = nullptr;
    if (TextLine* line = FindKey(section, key, &region)) return Replace(line, value);
    const Text pair = ConcatTexts(key, "=", value);
    if (region != nullptr) {
      Insert(static_cast<size_t>(region - regions.data()), region->lines->last_non_blank, {pair});
    } else {
      Split(regions.back());
      Insert(regions.size() - 1, regions.back().lines->body.size(),
             {ConcatTexts("[", section, "]"), pair});
    }
    return true;
  }

  // Hands the text to sink in pieces, in order; pieces that lie next to
  // each other in the text read go together.
  void ForEachPiece(const std::function<void(std::string_view)>& sink) const {
    if (!parsed) {
      if (!base.empty()) sink(base);
      return;
    }
    std::string_view pending;
    const auto put = [&](std::string_view piece) {
      if (piece.empty()) return;
      if (!pending.empty() && InBase(piece) && InBase(pending) &&
          pending.data() + pending.size() == piece.data()) {
        pending = std::string_view(pending.data(), pending.size() + piece.size());
        return;
      }
      if (!pending.empty()) sink(pending);
      pending = piece;
    };
    for (const Region& region : regions) {
      if (region.has_header()) put(region.header.piece());
      put(region.unsplit);
      if (region.lines) {
        for (const TextLine& line : region.lines->body) put(line.piece());
      }
    }
    if (!pending.empty()) sink(pending);
  }

  bool InBase(std::string_view piece) const {
    const std::less_equal<const char*> at_most;
    return at_most(base.data(), piece.data()) &&
           at_most(piece.data() + piece.size(), base.data() + base.size());
  }
};

ProfileText::ProfileText(std::string bytes) : impl_(std::make_unique<Impl>()) {
  impl_->owned = std::move(bytes);
  impl_->base = impl_->owned;
  impl_->size = impl_->base.size();
}

ProfileText::ProfileText(std::string_view bytes, Borrow) : impl_(std::make_unique<Impl>()) {
  impl_->base = bytes;
  impl_->size = impl_->base.size();
}

ProfileText::~ProfileText() = default;
ProfileText::ProfileText(ProfileText&&) noexcept = default;
ProfileText& ProfileText::operator=(ProfileText&&) noexcept = default;

Lookup ProfileText::Get(std::string_view section, std::string_view key, Text* value) {
  value->clear();
  section = TrimName(section);
  key = TrimName(key);
  if (key.empty()) return Lookup::NotFound();
  const std::optional<std::string_view> line = impl_->KeyText(section, key);
  if (!line) return Lookup::NotFound();
  *value = ValueOf(*line);
  return Lookup::Found();
}

Status ProfileText::Set(std::string_view section, std::string_view key, std::string_view value,
                        bool* changed) {
  if (changed != nullptr) *changed = false;
  if (!IsProfilePair(section, key, value)) return Status::Error(kRefusedPair);
  const bool set = impl_->Set(TrimName(section), TrimName(key), value);
  if (changed != nullptr) *changed = set;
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

ProfileReader::ProfileReader(std::string_view bytes) : text_(bytes, ProfileText::Borrow{}) {}

ProfileReader::~ProfileReader() = default;

Lookup ProfileReader::Get(std::string_view section, std::string_view key, Text* value) {
  return text_.Get(section, key, value);
}

// --- Appending ---

namespace {

// A section this long gets a hash index of its keys; a shorter one is walked.
constexpr size_t kAppendedIndexFrom = 16;

}  // namespace

AppendedProfile::AppendedProfile() = default;

// The text may be a secret's plain form.
AppendedProfile::~AppendedProfile() {
  SecureClear(&text_);
  SecureClear(&section_);
}

void AppendedProfile::StartSection(std::string_view section) {
  section_.assign(section);
  header_written_ = false;
  keys_.clear();
  index_ = {};
  indexed_ = 0;
}

bool AppendedProfile::HasKey(std::string_view key) {
  const auto key_of = [this](uint32_t i) {
    return std::string_view(text_).substr(keys_[i].begin, keys_[i].size);
  };
  if (keys_.size() < kAppendedIndexFrom) {
    for (uint32_t i = 0; i < keys_.size(); ++i) {
      if (EqualIgnoringCase(key_of(i), key)) return true;
    }
    return false;
  }
  for (; indexed_ < keys_.size(); ++indexed_) index_.Insert(static_cast<uint32_t>(indexed_), key_of);
  return index_.Find(key, key_of).has_value();
}

bool AppendedProfile::Add(std::string_view key, std::string_view value) {
  key = TrimName(key);
  if (HasKey(key)) return false;  // Set would find its line
  const size_t start = text_.size();
  if (!header_written_) {
    // Names that differ only in the spaces around them are one section to
    // Set: a name that loses spaces is left to it.
    if (TrimName(section_) != section_) return false;
    text_.append("[").append(section_).append("]");
    const LineInfo header = Classify(std::string_view(text_).substr(start));
    if (header.kind != LineKind::kHeader || header.name != section_) {
      text_.resize(start);
      return false;
    }
    text_.append("\r\n");
  }
  const size_t begin = text_.size();
  text_.append(key).append("=").append(value);
  const LineInfo line = Classify(std::string_view(text_).substr(begin));
  if (line.kind != LineKind::kKey || line.name != key) {
    text_.resize(start);
    return false;
  }
  text_.append("\r\n");
  header_written_ = true;
  keys_.push_back(Key{begin, key.size()});
  return true;
}

std::string AppendedProfile::Take() {
  std::string taken = std::move(text_);
  text_.clear();
  return taken;
}

}  // namespace inicrypt
