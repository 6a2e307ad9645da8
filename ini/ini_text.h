// INI text held in memory: read once into an index that answers what the
// file-based reader (ini.h) answers, and built pair by pair by the rules of
// WriteValue, without a scan of the whole text for every name.
//
// The rules are those of ini.h, applied to the same lines: a line ends at LF
// (one CR before it dropped), a NUL or 0x1A byte ends the text, the second
// byte of a two-byte character is never syntax (store/lines.h). Jobs that
// turn a whole file into another (app/convert.h) use these; the per-pair
// forms in ini.h stay the reference they are tested against.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/first_index.h"
#include "base/status.h"
#include "base/text.h"
#include "ini/line_rules.h"

namespace inicrypt::ini {

// The name a header line is listed under by ListSections: the line without
// any "[" or "]", trimmed.
[[nodiscard]] Text ListedName(std::string_view line);

// True when some line of text is a header line (ListSections would list a
// section).
[[nodiscard]] bool HoldsHeaderLine(std::string_view text);

// WriteValue(section, key, value) on a whole plain text held in memory:
// *text becomes what a file holding it holds after the call (plain; encipher
// it by position for an enciphered file). Refused as WriteValue refuses
// (CheckWritablePair), changing nothing.
[[nodiscard]] Status SetValueInText(std::string* text, std::string_view section,
                                    std::string_view key, std::string_view value);

// The lines of a plain INI text as the INI reader reads them, with the
// answers of ListSections, ListKeys and ReadValue. The text must outlive the
// index; the index never changes it.
class TextIndex {
 public:
  explicit TextIndex(std::string_view text);

  // The sections of ini::ListSections, in order.
  [[nodiscard]] TextList ListSections() const;
  // As ini::ListKeys: found with the keys under the first header of section,
  // or not found. Never fails.
  Lookup ListKeys(std::string_view section, TextList* keys) const;
  // The keys ListKeys would list, handed to visit in order as views into
  // the text; nothing when the section is not found.
  template <class Visit>
  void ForEachKey(std::string_view section, Visit&& visit) const {
    const int64_t header = FindHeader(section);
    if (header < 0) return;
    const size_t end = RegionEnd(static_cast<size_t>(header));
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
      const std::string_view key = KeyOf(Line(i));
      if (key.data() != nullptr) visit(key);
    }
  }
  // How many keys ListKeys would list.
  size_t CountKeys(std::string_view section) const;
  // As ini::ReadValue (untrimmed value; "key=" passed over).
  Lookup ReadValue(std::string_view section, std::string_view key, Text* value);

  // The number of lines.
  size_t LineCount() const { return lines_.size(); }

 private:
  // Where a line lies in the text (a file holds fewer than 2^31 bytes).
  struct Span {
    uint32_t begin;
    uint32_t size;
  };
  std::string_view Line(size_t i) const { return text_.substr(lines_[i].begin, lines_[i].size); }
  // The key of the key line i that gives a value.
  auto ValueKeyOf() const {
    return [this](uint32_t i) {
      const std::string_view line = Line(i);
      return KeyView(line, FindEquals(line));
    };
  }

  // The key of a key line (a view into it), or a view with no data.
  static std::string_view KeyOf(std::string_view line);
  // The line index of the first line equal to "[" section "]" letter case
  // aside, or -1.
  int64_t FindHeader(std::string_view section) const;
  // The index of the first header line after line, or the line count.
  size_t RegionEnd(size_t line) const;

  std::string_view text_;
  std::vector<Span> lines_;
  std::vector<uint32_t> headers_;  // indices of the header lines, ascending
  // The first line of each bracketed text ("[" ... "]"), letter case aside.
  std::unordered_map<std::string_view, uint32_t, CaseFoldHash, CaseFoldEqual> bracketed_;
  // Per section start: the first line of each key that gives a value.
  std::unordered_map<uint32_t, FirstIndex<std::hash<std::string_view>, std::equal_to<>>> values_;
};

// An INI text built from nothing by a series of WriteValue calls: the bytes
// it holds are those a file starts empty and gets the same calls would hold
// (plain; encipher them by position for an enciphered file).
class TextBuilder {
 public:
  TextBuilder();
  ~TextBuilder();
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;

  // WriteValue(section, key, value): refused as WriteValue refuses
  // (CheckWritablePair), changing nothing.
  [[nodiscard]] Status Set(std::string_view section, std::string_view key, std::string_view value);

  // The size of the text in bytes.
  size_t size() const { return size_; }
  // Hands the text to sink in pieces, in order.
  template <class Sink>
  void ForEachPiece(Sink&& sink) const {
    ForEachLine([&sink](std::string_view line) {
      sink(line);
      sink(std::string_view("\r\n"));
    });
  }
  // The whole text.
  [[nodiscard]] std::string Bytes() const;

 private:
  struct Region;
  // Hands every line to visit, in order.
  void ForEachLine(const std::function<void(std::string_view)>& visit) const;
  std::string_view Keep(std::string_view a, std::string_view b, std::string_view c);
  void FallBack();
  void SetByScan(std::string_view section, std::string_view key, std::string_view value);

  // Text of the lines written, in blocks that never move.
  std::deque<std::string> blocks_;
  // The fast form: sections in order, each header with its key lines.
  std::vector<Region> regions_;
  std::unordered_map<std::string_view, uint32_t, CaseFoldHash, CaseFoldEqual> headers_;
  // After a line that reads as a header was written where a key goes: every
  // line in order, searched from the start for each pair.
  bool scanning_ = false;
  std::vector<std::string_view> flat_;
  size_t size_ = 0;
};

}  // namespace inicrypt::ini
