// The INI engine: one scan of the text into regions (a header line and the
// lines up to the next one), then reads and edits on them.
#include "ini/ini_text.h"

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>

#include "base/secure_clear.h"
#include "ini/ini.h"

namespace inicrypt::ini {
namespace {

constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kEndOfText = 0x1A;

// A region this long gets hash indexes of its keys; a shorter one is walked.
constexpr size_t kIndexFrom = 16;

// The arena's offsets are 32-bit: past this it is compacted.
constexpr size_t kArenaLimit = std::numeric_limits<uint32_t>::max();

const char* const kRefused =
    "INI: refused a blank path, section or key, a line end in a name or value, or a key "
    "holding \"=\"";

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

// The one loop over the lines of a text: hands each line (without its line
// end, one CR before it dropped) and where it starts to emit, in order;
// answers where the text ends (its end, or a NUL or 0x1A byte that starts a
// line). An emit that answers a bool stops the walk by answering false
// (then the answer is where the next line would start).
template <class Emit>
size_t ForEachLineAt(std::string_view text, Emit&& emit) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t start = 0;
  while (start < n && bytes[start] != 0 && bytes[start] != kEndOfText) {
    const size_t end = FindLineEnd(bytes, start, n);
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && static_cast<unsigned char>(line.back()) == kCr) line.remove_suffix(1);
    const size_t next = end < n && bytes[end] == kLf ? end + 1 : end;
    if constexpr (std::is_same_v<decltype(emit(line, start)), bool>) {
      if (!emit(line, start)) return next;
    } else {
      emit(line, start);
    }
    start = next;
  }
  return start;
}

// A line that can be the header of a named section: "[" first, "]" last.
bool Bracketed(std::string_view line) {
  return !line.empty() && line.front() == '[' && line.back() == ']';
}

// A key line with something after its first "=".
bool GivesValue(std::string_view line) {
  const size_t eq = FindEquals(line);
  return eq != kNoEquals && eq + 1 < line.size();
}

}  // namespace

bool HoldsHeaderLine(std::string_view text) {
  bool found = false;
  ForEachLineAt(text, [&found](std::string_view line, size_t) {
    found = HeaderLine(line);
    return !found;  // the first header line answers
  });
  return found;
}

Text ListedName(std::string_view line) {
  // Most headers hold a bracket only at each end: the name is what lies
  // between them, trimmed, with no copy of the line made.
  bool plain = line.size() >= 2 && line.front() == '[' && line.back() == ']';
  size_t i = 1;
  while (plain && i + 1 < line.size()) {
    if (line[i] == '[' || line[i] == ']') plain = false;
    i += CharWidthAt(line, i);
  }
  plain = plain && i + 1 == line.size();  // the last "]" starts a character
  if (plain) return Text(TrimView(line.substr(1, line.size() - 2)));
  return TrimBothEnds(ReplaceSubtext(ReplaceSubtext(line, "["), "]"));
}

// The hash indexes of a long region's keys, and its lines once an edit has
// put a line into it that does not follow the lines before.
struct IniText::Extra {
  using KeyIndex = FirstIndex<std::hash<std::string_view>, std::equal_to<>>;
  bool owns_lines = false;
  std::vector<Line> lines;
  bool keys_built = false;  // the first line of each key
  KeyIndex keys;
  bool values_built = false;  // the first line of each key that gives a value
  KeyIndex values;
  void DropIndexes() {
    keys_built = values_built = false;
    keys = {};
    values = {};
  }
};

IniText::IniText() : IniText(std::string()) {}

IniText::IniText(std::string text) : arena_(std::move(text)) { Parse(); }

// The text may be a secret's plain form.
IniText::~IniText() {
  SecureClear(&arena_);
  SecureClear(&probe_);
}
IniText::IniText(IniText&&) noexcept = default;
IniText& IniText::operator=(IniText&& other) noexcept {
  SecureClear(&arena_);
  arena_ = std::move(other.arena_);
  original_size_ = other.original_size_;
  text_end_ = other.text_end_;
  lines_ = std::move(other.lines_);
  regions_ = std::move(other.regions_);
  headers_ = std::move(other.headers_);
  first_ = std::move(other.first_);
  size_ = other.size_;
  return *this;
}

void IniText::Parse() {
  original_size_ = arena_.size();
  size_ = original_size_;
  regions_.emplace_back();  // the lines in front of the first header
  text_end_ = ForEachLineAt(arena_, [this](std::string_view line, size_t start) {
    const Line at{static_cast<uint32_t>(start), static_cast<uint32_t>(line.size())};
    if (!HeaderLine(line)) {
      lines_.push_back(at);
      ++regions_.back().count;
      return;
    }
    Region& region = regions_.emplace_back();
    region.header = at;
    region.first = static_cast<uint32_t>(lines_.size());
  });
  RebuildHeaders();  // with the table made for all of them at once
}

std::string_view IniText::Full(Line line) const {
  // A line of the text as given ends within it; an added one in the arena.
  const size_t limit = line.begin < original_size_ ? original_size_ : arena_.size();
  size_t end = size_t{line.begin} + line.size;
  if (end < limit && arena_[end] == '\r') ++end;
  if (end < limit && arena_[end] == '\n') ++end;
  return std::string_view(arena_).substr(line.begin, end - line.begin);
}

std::span<const IniText::Line> IniText::LinesOf(const Region& region) const {
  if (region.extra && region.extra->owns_lines) return region.extra->lines;
  return std::span<const Line>(lines_).subspan(region.first, region.count);
}

int64_t IniText::FindRegion(std::string_view section) const {
  // The header is spelled in a buffer kept between lookups: no allocation.
  probe_.assign(1, '[').append(section).push_back(']');
  const std::optional<uint32_t> found =
      headers_.Find(probe_, [this](uint32_t r) { return View(regions_[r].header); });
  return found ? static_cast<int64_t>(*found) : -1;
}

int64_t IniText::FindKeyLine(const Region& region, std::string_view key, bool giving_value) const {
  const std::span<const Line> lines = LinesOf(region);
  auto key_of = [this, lines](uint32_t i) {
    const std::string_view line = View(lines[i]);
    return KeyView(line, FindEquals(line));
  };
  auto matches = [&](uint32_t i) {
    const std::string_view line = View(lines[i]);
    const size_t eq = FindEquals(line);
    return eq != kNoEquals && (!giving_value || eq + 1 < line.size()) && KeyView(line, eq) == key;
  };
  if (lines.size() < kIndexFrom) {
    for (uint32_t i = 0; i < lines.size(); ++i) {
      if (matches(i)) return i;
    }
    return -1;
  }
  if (!region.extra) region.extra = std::make_unique<Extra>();
  Extra& extra = *region.extra;
  bool& built = giving_value ? extra.values_built : extra.keys_built;
  Extra::KeyIndex& index = giving_value ? extra.values : extra.keys;
  if (!built) {
    for (uint32_t i = 0; i < lines.size(); ++i) {
      const std::string_view line = View(lines[i]);
      const size_t eq = FindEquals(line);
      if (eq != kNoEquals && (!giving_value || eq + 1 < line.size())) index.Insert(i, key_of);
    }
    built = true;
  }
  const std::optional<uint32_t> found = index.Find(key, key_of);
  return found ? static_cast<int64_t>(*found) : -1;
}

TextList IniText::ListSections() const {
  TextList sections;
  for (size_t r = 1; r < regions_.size(); ++r) sections.Append(ListedName(View(regions_[r].header)));
  return sections;
}

std::vector<int64_t> IniText::FoundSections() const {
  std::vector<int64_t> found;
  found.reserve(regions_.size() - 1);
  for (size_t r = 1; r < regions_.size(); ++r) found.push_back(SectionAt(r));
  return found;
}

int64_t IniText::SectionAt(size_t r) const {
  const std::string_view header = View(regions_[r].header);
  const Text name = ListedName(header);
  // A header spelled "[" name "]" is its own key in the index: no copy, and
  // no lookup when the index keeps this very header.
  const bool spelled = Bracketed(header) && header.substr(1, header.size() - 2) == name;
  if (!spelled) return FindRegion(name);
  if (first_[r]) return static_cast<int64_t>(r);
  const std::optional<uint32_t> first =
      headers_.Find(header, [this](uint32_t n) { return View(regions_[n].header); });
  return first ? static_cast<int64_t>(*first) : -1;
}

Lookup IniText::ListKeys(std::string_view section, TextList* keys) const {
  if (FindRegion(section) < 0) return Lookup::NotFound();
  TextList found;
  ForEachKey(section, [&found](std::string_view key) { found.Append(key); });
  *keys = std::move(found);
  return Lookup::Found();
}

Lookup IniText::ReadValue(std::string_view section, std::string_view key, Text* value) const {
  return ReadValueIn(FindRegion(section), key, value);
}

Lookup IniText::ReadValueIn(int64_t r, std::string_view key, Text* value) const {
  value->clear();
  if (r < 0) return Lookup::NotFound();
  const Region& region = regions_[static_cast<size_t>(r)];
  const int64_t i = FindKeyLine(region, key, /*giving_value=*/true);
  if (i < 0) return Lookup::NotFound();
  const std::string_view line = View(LinesOf(region)[static_cast<size_t>(i)]);
  *value = Text(line.substr(FindEquals(line) + 1));
  return Lookup::Found();
}

std::string IniText::Bytes() const {
  std::string bytes;
  bytes.reserve(size_);
  ForEachPiece([&bytes](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

// --- Writing ---

IniText::Line IniText::Add(std::string_view a, std::string_view b, std::string_view c) {
  const Line line{static_cast<uint32_t>(arena_.size()),
                  static_cast<uint32_t>(a.size() + b.size() + c.size())};
  arena_.append(a).append(b).append(c).append("\r\n");
  return line;
}

std::vector<IniText::Line>& IniText::OwnLines(Region& region) {
  if (!region.extra) region.extra = std::make_unique<Extra>();
  Extra& extra = *region.extra;
  if (!extra.owns_lines) {
    const std::span<const Line> lines = LinesOf(region);
    extra.lines.assign(lines.begin(), lines.end());
    extra.owns_lines = true;
  }
  return extra.lines;
}

void IniText::RebuildHeaders() {
  headers_ = {};
  first_.assign(1, false);
  first_.reserve(regions_.size());
  headers_.InsertAll(
      1, static_cast<uint32_t>(regions_.size()),
      [this](uint32_t n) { return View(regions_[n].header); },
      [this](uint32_t n) { return Bracketed(View(regions_[n].header)); },
      [this](uint32_t, bool kept) { first_.push_back(kept); });
}

void IniText::IndexHeader(size_t r) {
  const bool kept = Bracketed(View(regions_[r].header)) &&
                    headers_.Insert(static_cast<uint32_t>(r),
                                    [this](uint32_t n) { return View(regions_[n].header); });
  first_.push_back(kept);
}

// The last line of the text gets a line end before a line follows it.
void IniText::EndLastLine() {
  Region& last = regions_.back();
  Line* line = nullptr;
  if (LinesOf(last).empty()) {
    if (regions_.size() == 1) return;  // no line at all
    line = &last.header;
  } else if (last.extra && last.extra->owns_lines) {
    line = &last.extra->lines.back();
  } else {
    line = &lines_[last.first + last.count - 1];
  }
  const std::string_view full = Full(*line);
  if (full.ends_with('\n')) return;
  const Text content(View(*line));
  size_ = size_ - full.size() + content.size() + 2;
  *line = Add(content);
}

void IniText::AddAtEnd(Line line) {
  EndLastLine();
  size_ += size_t{line.size} + 2;
  if (HeaderLine(View(line))) {
    Region& region = regions_.emplace_back();
    region.header = line;
    region.first = static_cast<uint32_t>(lines_.size());
    IndexHeader(regions_.size() - 1);
    return;
  }
  Region& last = regions_.back();
  if ((!last.extra || !last.extra->owns_lines) && last.first + last.count == lines_.size()) {
    lines_.push_back(line);
    ++last.count;
  } else {
    OwnLines(last).push_back(line);
  }
  NoteAppended(last);
}

// The indexes of a region learn its new last line (an earlier line of the
// same key stays first).
void IniText::NoteAppended(Region& region) {
  if (!region.extra) return;
  Extra& extra = *region.extra;
  const std::span<const Line> lines = LinesOf(region);
  const auto i = static_cast<uint32_t>(lines.size() - 1);
  const std::string_view line = View(lines[i]);
  const size_t eq = FindEquals(line);
  if (eq == kNoEquals) return;
  auto key_of = [this, lines](uint32_t n) {
    const std::string_view text = View(lines[n]);
    return KeyView(text, FindEquals(text));
  };
  if (extra.keys_built) extra.keys.Insert(i, key_of);
  if (extra.values_built && eq + 1 < line.size()) extra.values.Insert(i, key_of);
}

void IniText::AddToRegion(size_t r, Line line) {
  if (r + 1 == regions_.size()) return AddAtEnd(line);
  size_ += size_t{line.size} + 2;
  if (HeaderLine(View(line))) {
    Region region;
    region.header = line;
    regions_.insert(regions_.begin() + static_cast<ptrdiff_t>(r + 1), std::move(region));
    RebuildHeaders();
    return;
  }
  OwnLines(regions_[r]).push_back(line);
  NoteAppended(regions_[r]);
}

void IniText::Replace(size_t r, size_t i, Line line) {
  Region& region = regions_[r];
  const Line old = LinesOf(region)[i];
  size_ = size_ - Full(old).size() + line.size + 2;
  if (HeaderLine(View(line))) return Split(r, i, line);
  const bool gave_value = GivesValue(View(old));
  if (region.extra && region.extra->owns_lines) {
    region.extra->lines[i] = line;
  } else {
    lines_[region.first + i] = line;
  }
  // The key stays: only whether the line gives a value may change.
  if (region.extra && gave_value != GivesValue(View(line))) region.extra->DropIndexes();
}

// Line i of region r became the header line header: the lines after it
// make a region of their own.
void IniText::Split(size_t r, size_t i, Line header) {
  Region tail;
  tail.header = header;
  const size_t from = i + 1;
  Region& region = regions_[r];
  if (region.extra && region.extra->owns_lines) {
    std::vector<Line>& lines = region.extra->lines;
    tail.extra = std::make_unique<Extra>();
    tail.extra->owns_lines = true;
    tail.extra->lines.assign(lines.begin() + static_cast<ptrdiff_t>(from), lines.end());
    lines.resize(i);
  } else {
    tail.first = region.first + static_cast<uint32_t>(from);
    tail.count = region.count - static_cast<uint32_t>(from);
    region.count = static_cast<uint32_t>(i);
  }
  if (region.extra) region.extra->DropIndexes();
  regions_.insert(regions_.begin() + static_cast<ptrdiff_t>(r + 1), std::move(tail));
  RebuildHeaders();
}

void IniText::Compact() {
  std::string bytes = Bytes();
  *this = IniText(std::move(bytes));
}

Status IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (CheckWritablePair(section, key, value) != PairProblem::kNone) return Status::Error(kRefused);
  if (arena_.size() + 2 * (section.size() + key.size() + value.size()) + 64 > kArenaLimit) {
    Compact();
  }
  const int64_t found = FindRegion(section);
  if (found < 0) {
    AddAtEnd(Add("[", section, "]"));
    AddAtEnd(Add(key, "=", value));
    return Status::Ok();
  }
  const auto r = static_cast<size_t>(found);
  const int64_t i = FindKeyLine(regions_[r], key, /*giving_value=*/false);
  if (i < 0) {
    AddToRegion(r, Add(key, "=", value));
    return Status::Ok();
  }
  const std::string_view line = View(LinesOf(regions_[r])[static_cast<size_t>(i)]);
  const Text before(line.substr(0, FindEquals(line)));  // kept as it stood
  Replace(r, static_cast<size_t>(i), Add(before, "=", value));
  return Status::Ok();
}

// --- Appending ---

AppendedPairs::AppendedPairs() = default;

// The text may be a secret's plain form.
AppendedPairs::~AppendedPairs() {
  SecureClear(&text_);
  SecureClear(&section_);
}

void AppendedPairs::StartSection(std::string_view section) {
  section_.assign(section);
  header_written_ = false;
  lines_.clear();
  keys_ = {};
  indexed_ = 0;
}

const AppendedPairs::Line* AppendedPairs::FindKey(std::string_view key) {
  if (lines_.size() < kIndexFrom) {
    for (const Line& line : lines_) {
      if (KeyOf(line) == key) return &line;
    }
    return nullptr;
  }
  const auto key_of = [this](uint32_t i) { return KeyOf(lines_[i]); };
  for (; indexed_ < lines_.size(); ++indexed_) keys_.Insert(static_cast<uint32_t>(indexed_), key_of);
  const std::optional<uint32_t> found = keys_.Find(key, key_of);
  return found ? &lines_[*found] : nullptr;
}

bool AppendedPairs::Add(std::string_view key, std::string_view value) {
  if (const Line* line = FindKey(key)) {
    // Set would put the same line back, or change it.
    const size_t after = line->begin + line->key_size + 1;
    return std::string_view(text_).substr(after, line->begin + line->size - after) == value;
  }
  const size_t start = text_.size();
  if (!header_written_) text_.append("[").append(section_).append("]\r\n");
  const size_t begin = text_.size();
  text_.append(key).append("=").append(value);
  const std::string_view line = std::string_view(text_).substr(begin);
  // The line must read back as a key line of key and start no section.
  if (HeaderLine(line) || FindEquals(line) != key.size() || KeyView(line, key.size()) != key) {
    text_.resize(start);
    return false;
  }
  text_.append("\r\n");
  header_written_ = true;
  lines_.push_back(Line{begin, key.size(), line.size()});
  return true;
}

}  // namespace inicrypt::ini
