// INI text in memory: the reader's answers from one index, the writer's
// rules applied to a text built in memory.
#include "ini/ini_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ini/ini.h"
#include "ini/line_rules.h"

namespace inicrypt::ini {
namespace {

constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kEndOfText = 0x1A;

// The lines of text as store::ReadLine gives them: a line ends at a LF where
// a character starts, one CR before it dropped; a NUL or 0x1A byte where a
// character starts ends the text; a lead byte takes the next byte only when
// that byte can be a trail byte; a lead byte that ends the file stays in the
// last line.
// Hands each line to emit with where it starts and where the next one does,
// in order, until emit answers false; answers where the scan stopped: the
// end of the text (the end, or a NUL or 0x1A byte that starts a line).
template <class Emit>
size_t ForEachLineAt(std::string_view text, Emit&& emit);

// Hands each line to emit, in order, until emit answers false.
template <class Emit>
void ForEachLine(std::string_view text, Emit&& emit) {
  ForEachLineAt(text, [&emit](std::string_view line, size_t, size_t) { return emit(line); });
}

// The first LF, NUL or 0x1A byte from i on, or n. None of them can be the
// second byte of a two-byte character, so wherever one stands a character
// starts: the line ends there whatever came before.
size_t FindLineEnd(const unsigned char* bytes, size_t i, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHighs = 0x8080808080808080;
    // The top bit of the lowest zero byte of x is exact (bits above it may not be).
    auto zero_bytes = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    for (uint64_t w; i + 8 <= n; i += 8) {
      std::memcpy(&w, bytes + i, 8);
      const uint64_t ends =
          zero_bytes(w) | zero_bytes(w ^ (kOnes * kLf)) | zero_bytes(w ^ (kOnes * kEndOfText));
      if (ends != 0) return i + static_cast<size_t>(std::countr_zero(ends)) / 8;
    }
  }
  while (i < n && bytes[i] != kLf && bytes[i] != 0 && bytes[i] != kEndOfText) ++i;
  return i;
}

template <class Emit>
size_t ForEachLineAt(std::string_view text, Emit&& emit) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t start = 0;
  while (start < n && bytes[start] != 0 && bytes[start] != kEndOfText) {
    const size_t end = FindLineEnd(bytes, start, n);
    const size_t next = end < n && bytes[end] == kLf ? end + 1 : end;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && static_cast<unsigned char>(line.back()) == kCr) line.remove_suffix(1);
    if (!emit(line, start, next)) return start;
    start = next;
  }
  return start;
}

bool Bracketed(std::string_view line) {
  return !line.empty() && line.front() == '[' && line.back() == ']';
}

Text HeaderFor(std::string_view section) { return ConcatTexts("[", section, "]"); }

const char* const kRefused =
    "INI: refused a blank path, section or key, a line end in a name or value, or a key "
    "holding \"=\"";

}  // namespace

Text ListedName(std::string_view line) {
  return TrimBothEnds(ReplaceSubtext(ReplaceSubtext(line, "["), "]"));
}

Status SetValueInText(std::string* text, std::string_view section, std::string_view key,
                      std::string_view value) {
  if (CheckWritablePair(section, key, value) != PairProblem::kNone) return Status::Error(kRefused);
  const Text header = HeaderFor(section);
  const Text key_line = ConcatTexts(key, "=", value, "\r\n");
  bool in_section = false;
  bool done = false;
  const size_t end = ForEachLineAt(*text, [&](std::string_view line, size_t start, size_t next) {
    if (!in_section) {
      in_section = EqualIgnoringCase(line, header);
      return true;
    }
    // The section ends in front of the next header.
    if (HeaderLine(line)) {
      text->insert(start, key_line);
      done = true;
      return false;
    }
    const size_t eq = FindEquals(line);
    if (eq != kNoEquals && KeyView(line, eq) == key) {
      const Text replaced = ConcatTexts(line.substr(0, eq), "=", value, "\r\n");
      text->replace(start, next - start, replaced);
      done = true;
      return false;
    }
    return true;
  });
  if (done) return Status::Ok();
  // At the end of the text, after a line end of its own: a lone CR gets its
  // LF, a line without an end gets CR LF.
  size_t at = end;
  if (at > 0 && (*text)[at - 1] != '\n') {
    if ((*text)[at - 1] == '\r') {
      text->insert(at, "\n");
      at += 1;
    } else {
      text->insert(at, "\r\n");
      at += 2;
    }
  }
  text->insert(at, in_section ? key_line : ConcatTexts(header, "\r\n", key_line));
  return Status::Ok();
}

bool HoldsHeaderLine(std::string_view text) {
  bool found = false;
  ForEachLine(text, [&found](std::string_view line) { return !(found = HeaderLine(line)); });
  return found;
}

// --- TextIndex ---

std::string_view TextIndex::KeyOf(std::string_view line) {
  const size_t eq = FindEquals(line);
  if (eq == kNoEquals) return {};
  const std::string_view key = KeyView(line, eq);
  // An empty key is still a key: a view with data.
  return key.data() != nullptr ? key : line.substr(0, 0);
}

size_t TextIndex::CountKeys(std::string_view section) const {
  size_t count = 0;
  ForEachKey(section, [&count](std::string_view) { ++count; });
  return count;
}

TextIndex::TextIndex(std::string_view text) : text_(text) {
  ForEachLine(text, [this, text](std::string_view line) {
    const auto i = static_cast<uint32_t>(lines_.size());
    lines_.push_back(Span{static_cast<uint32_t>(line.data() - text.data()),
                          static_cast<uint32_t>(line.size())});
    if (HeaderLine(line)) headers_.push_back(i);
    if (Bracketed(line)) bracketed_.emplace(line, i);
    return true;
  });
}

TextList TextIndex::ListSections() const {
  TextList sections;
  for (const uint32_t h : headers_) sections.Append(ListedName(Line(h)));
  return sections;
}

int64_t TextIndex::FindHeader(std::string_view section) const {
  const auto found = bracketed_.find(std::string_view(HeaderFor(section)));
  return found == bracketed_.end() ? -1 : static_cast<int64_t>(found->second);
}

size_t TextIndex::RegionEnd(size_t line) const {
  const auto next = std::upper_bound(headers_.begin(), headers_.end(), line);
  return next == headers_.end() ? lines_.size() : *next;
}

Lookup TextIndex::ListKeys(std::string_view section, TextList* keys) const {
  const int64_t header = FindHeader(section);
  if (header < 0) return Lookup::NotFound();
  TextList found;
  const size_t end = RegionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    const std::string_view line = Line(i);
    const size_t eq = FindEquals(line);
    if (eq != kNoEquals) found.Append(KeyView(line, eq));
  }
  *keys = std::move(found);
  return Lookup::Found();
}

Lookup TextIndex::ReadValue(std::string_view section, std::string_view key, Text* value) {
  value->clear();
  const int64_t header = FindHeader(section);
  if (header < 0) return Lookup::NotFound();
  const auto h = static_cast<uint32_t>(header);
  auto [region, fresh] = values_.try_emplace(h);
  const auto key_of = ValueKeyOf();
  if (fresh) {
    const size_t end = RegionEnd(h);
    for (size_t i = h + 1; i < end; ++i) {
      const std::string_view line = Line(i);
      const size_t eq = FindEquals(line);
      // "key=" with nothing after its only "=" gives no value.
      if (eq == kNoEquals || eq + 1 >= line.size()) continue;
      region->second.Insert(static_cast<uint32_t>(i), key_of);
    }
  }
  const std::optional<uint32_t> found = region->second.Find(key, key_of);
  if (!found) return Lookup::NotFound();
  const std::string_view line = Line(*found);
  *value = Text(line.substr(FindEquals(line) + 1));
  return Lookup::Found();
}

// --- TextBuilder ---

struct TextBuilder::Region {
  std::string_view header;
  std::vector<std::string_view> lines;
  // The first line of each key (its KeyView).
  FirstIndex<std::hash<std::string_view>, std::equal_to<>> keys;
  auto KeyOf() const {
    return [this](uint32_t i) { return KeyView(lines[i], FindEquals(lines[i])); };
  }
};

TextBuilder::TextBuilder() = default;
TextBuilder::~TextBuilder() = default;

std::string_view TextBuilder::Keep(std::string_view a, std::string_view b, std::string_view c) {
  const size_t size = a.size() + b.size() + c.size();
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max<size_t>(size, size_t{1} << 20));
  }
  std::string& block = blocks_.back();
  const size_t at = block.size();
  block.append(a).append(b).append(c);
  return std::string_view(block).substr(at, size);
}

void TextBuilder::ForEachLine(const std::function<void(std::string_view)>& visit) const {
  if (scanning_) {
    for (const std::string_view line : flat_) visit(line);
    return;
  }
  for (const Region& region : regions_) {
    visit(region.header);
    for (const std::string_view line : region.lines) visit(line);
  }
}

std::string TextBuilder::Bytes() const {
  std::string bytes;
  bytes.reserve(size_);
  ForEachPiece([&bytes](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

void TextBuilder::FallBack() {
  std::vector<std::string_view> lines;
  ForEachLine([&lines](std::string_view line) { lines.push_back(line); });
  flat_ = std::move(lines);
  scanning_ = true;
  regions_.clear();
  headers_.clear();
}

// WriteValue's own walk over the lines, for texts whose key lines read as
// headers too.
void TextBuilder::SetByScan(std::string_view section, std::string_view key,
                            std::string_view value) {
  const Text header = HeaderFor(section);
  size_t i = 0;
  while (i < flat_.size() && !EqualIgnoringCase(flat_[i], header)) ++i;
  if (i == flat_.size()) {
    flat_.push_back(Keep("[", section, "]"));
    flat_.push_back(Keep(key, "=", value));
    size_ += flat_[flat_.size() - 2].size() + flat_.back().size() + 4;
    return;
  }
  for (size_t j = i + 1; j < flat_.size(); ++j) {
    const std::string_view line = flat_[j];
    if (HeaderLine(line)) {
      flat_.insert(flat_.begin() + static_cast<ptrdiff_t>(j), Keep(key, "=", value));
      size_ += flat_[j].size() + 2;
      return;
    }
    const size_t eq = FindEquals(line);
    if (eq != kNoEquals && KeyView(line, eq) == key) {
      flat_[j] = Keep(line.substr(0, eq), "=", value);
      size_ = size_ - line.size() + flat_[j].size();
      return;
    }
  }
  flat_.push_back(Keep(key, "=", value));
  size_ += flat_.back().size() + 2;
}

Status TextBuilder::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (CheckWritablePair(section, key, value) != PairProblem::kNone) return Status::Error(kRefused);
  if (scanning_) {
    SetByScan(section, key, value);
    return Status::Ok();
  }
  const auto found = headers_.find(std::string_view(HeaderFor(section)));
  if (found == headers_.end()) {
    const Text header = HeaderFor(section);
    const Text line = ConcatTexts(key, "=", value);
    if (!HeaderLine(header) || HeaderLine(line)) {
      FallBack();
      SetByScan(section, key, value);
      return Status::Ok();
    }
    Region& region = regions_.emplace_back();
    region.header = Keep(header, {}, {});
    region.lines.push_back(Keep(line, {}, {}));
    region.keys.Insert(0, region.KeyOf());
    headers_.emplace(region.header, static_cast<uint32_t>(regions_.size() - 1));
    size_ += header.size() + line.size() + 4;
    return Status::Ok();
  }
  Region& region = regions_[found->second];
  const std::optional<uint32_t> line_of_key = region.keys.Find(key, region.KeyOf());
  if (line_of_key) {
    std::string_view& line = region.lines[*line_of_key];
    const size_t eq = FindEquals(line);
    const Text replaced = ConcatTexts(line.substr(0, eq), "=", value);
    if (HeaderLine(replaced)) {
      FallBack();
      SetByScan(section, key, value);
      return Status::Ok();
    }
    size_ = size_ - line.size() + replaced.size();
    line = Keep(replaced, {}, {});
    return Status::Ok();
  }
  const Text line = ConcatTexts(key, "=", value);
  if (HeaderLine(line)) {
    FallBack();
    SetByScan(section, key, value);
    return Status::Ok();
  }
  region.lines.push_back(Keep(line, {}, {}));
  region.keys.Insert(static_cast<uint32_t>(region.lines.size() - 1), region.KeyOf());
  size_ += line.size() + 2;
  return Status::Ok();
}

}  // namespace inicrypt::ini
