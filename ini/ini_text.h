// The enciphered INI layout over a plain text held in memory: one index of
// its lines, sections and keys, and the editor that sets a value in it. Every
// INI rule lives here or in line_rules.h; the file-based calls (ini.h) and
// the public document (<inicrypt/ini_document.h>) are adapters over it.
//
// Reading:
// - a line ends at LF, one CR before it is dropped; a NUL or 0x1A byte ends
//   the text (the bytes after it are kept, never read); a lead byte takes
//   the next byte only when it can be a trail byte;
// - a header line is one whose trimmed form starts with "[" and ends with
//   "]"; section S is the first line equal to "[" S "]", letter case aside
//   (ASCII), the line untrimmed; a section runs to the next header line;
// - a key line holds "=": its key is the text before the first "=",
//   trimmed; its value every byte after it. ReadValue takes the first line
//   of the key that has something after its "="; Set the first line of the
//   key, whatever its value.
// Writing (Set): the first line of the key in the first header of section
// becomes its text before the "=", "=" and the value; a missing key gets
// key "=" value at the end of the section (in front of the next header, or
// at the end of the text); a missing section is added at the end of the
// text, header line first. Lines written end with CR LF; a last line without
// a line end gets one (a lone CR its LF) before anything follows it.
//
// Cost: building the index is linear in the text; a name is found through
// hash indexes (sections always, keys of a section once it is long), so a
// series of n reads or writes costs about n, not n times the text.
//
// An IniText is not safe to share between threads: even its reads fill
// indexes on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/first_index.h"
#include "base/status.h"
#include "base/text.h"
#include "ini/line_rules.h"

namespace inicrypt::ini {

// The name a header line is listed under: the line without any "[" or "]",
// trimmed.
[[nodiscard]] Text ListedName(std::string_view line);

// True when some line of text is a header line, as IniText(text).HasHeader()
// answers, without an index.
[[nodiscard]] bool HoldsHeaderLine(std::string_view text);

// One pair as it stands in the text, for walks over every pair.
struct PairView {
  std::string_view header;  // the header line of its section, untrimmed
  std::string_view key;     // trimmed
  std::string_view value;   // every byte after the first "=" (may be empty)
  bool duplicate;           // ReadValue answers from another line: a later
                            // line of the key in the section, or a later
                            // header of the section's name
};

class IniText {
 public:
  // An empty text.
  IniText();
  // The plain text of a file.
  explicit IniText(std::string text);
  ~IniText();
  IniText(IniText&&) noexcept;
  IniText& operator=(IniText&&) noexcept;

  // --- Reading ---

  // True when some line is a header line.
  [[nodiscard]] bool HasHeader() const { return regions_.size() > 1; }
  // The listed name of every header line, in order, duplicates included.
  [[nodiscard]] TextList ListSections() const;
  // Found with the key of every key line under the first header of section,
  // in order; or not found. *keys is untouched unless found.
  Lookup ListKeys(std::string_view section, TextList* keys) const;
  // Hands the keys ListKeys lists to visit(std::string_view), in order.
  template <class Visit>
  void ForEachKey(std::string_view section, Visit&& visit) const {
    ForEachKeyIn(FindRegion(section), visit);
  }
  // For each header line in order, the section its listed name finds: the
  // region of the first header of that name, or -1 (a header "[ a ]" is
  // listed as "a" and found only when a header "[a]" exists). A walk of
  // ListSections and ForEachKey for each, with one lookup a header.
  [[nodiscard]] std::vector<int64_t> FoundSections() const;
  // Hands the keys of a section found above (-1: none) to visit.
  template <class Visit>
  void ForEachKeyIn(int64_t found, Visit&& visit) const {
    if (found < 0) return;
    for (const Line& line : LinesOf(regions_[static_cast<size_t>(found)])) {
      const std::string_view content = View(line);
      const size_t eq = FindEquals(content);
      if (eq != kNoEquals) visit(KeyView(content, eq));
    }
  }
  // The listed name of header line i (from 0).
  [[nodiscard]] Text ListedNameOf(size_t i) const { return ListedName(View(regions_[i + 1].header)); }
  // Found with the value of the first line of key under the first header of
  // section that has something after its "=" (untrimmed); or not found.
  // *value is empty unless found.
  Lookup ReadValue(std::string_view section, std::string_view key, Text* value) const;
  // ReadValue in a section found by FoundSections (-1: none), with no lookup
  // of its name.
  Lookup ReadValueIn(int64_t found, std::string_view key, Text* value) const;
  // Hands every key line under a header to visit(const PairView&), in order.
  template <class Visit>
  void ForEachPair(Visit&& visit) const {
    for (size_t r = 1; r < regions_.size(); ++r) {
      const Region& region = regions_[r];
      const std::string_view header = View(region.header);
      // Pairs under a later header of a section are never read.
      const bool shadowed = SectionAt(r) != static_cast<int64_t>(r);
      const std::span<const Line> lines = LinesOf(region);
      for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = View(lines[i]);
        const size_t eq = FindEquals(line);
        if (eq == kNoEquals) continue;
        const std::string_view key = KeyView(line, eq);
        const bool later = FindKeyLine(region, key, false) != static_cast<int64_t>(i);
        visit(PairView{header, key, line.substr(eq + 1), shadowed || later});
      }
    }
  }

  // --- Writing ---

  // Sets key in section to value by the rules above. Refused, changing
  // nothing, when CheckWritablePair (ini.h) refuses the pair.
  [[nodiscard]] Status Set(std::string_view section, std::string_view key, std::string_view value);

  // --- The bytes ---

  // The size of the text in bytes.
  [[nodiscard]] size_t size() const { return size_; }
  // Hands the text to sink(std::string_view) in pieces, in order.
  template <class Sink>
  void ForEachPiece(Sink&& sink) const {
    for (const Region& region : regions_) {
      if (&region != &regions_.front()) sink(Full(region.header));
      for (const Line& line : LinesOf(region)) sink(Full(line));
    }
    sink(std::string_view(arena_).substr(text_end_, original_size_ - text_end_));
  }
  // The whole text.
  [[nodiscard]] std::string Bytes() const;
  // The text as it was given, valid until the first Set.
  [[nodiscard]] std::string_view TextAsGiven() const {
    return std::string_view(arena_).substr(0, original_size_);
  }
  // Makes room for lines of about this many bytes to be set, so that a text
  // built by many Set calls is not copied as it grows.
  void Reserve(size_t bytes) { arena_.reserve(arena_.size() + bytes); }

 private:
  // A line in the arena: its bytes without their line end. The line end
  // follows it there: an optional CR (one that was dropped), then an
  // optional LF.
  struct Line {
    uint32_t begin = 0;
    uint32_t size = 0;
  };
  struct Extra;
  // A header line and the lines up to the next one; the first region holds
  // the lines in front of the first header and has no header.
  struct Region {
    Line header;
    uint32_t first = 0;  // the lines, in lines_, unless extra owns them
    uint32_t count = 0;
    mutable std::unique_ptr<Extra> extra;  // filled by reads too
  };
  using HeaderIndex = FirstIndex<CaseFoldHash, CaseFoldEqual>;

  std::string_view View(Line line) const {
    return std::string_view(arena_).substr(line.begin, line.size);
  }
  std::string_view Full(Line line) const;
  std::span<const Line> LinesOf(const Region& region) const;
  // The region of the first header of section, or -1.
  int64_t FindRegion(std::string_view section) const;
  // The region the listed name of region r's header finds, or -1.
  int64_t SectionAt(size_t r) const;
  // Puts region r's header in the index when it is bracketed.
  void IndexHeader(size_t r);
  // The first line of key in a region (any line, or one that gives a value).
  int64_t FindKeyLine(const Region& region, std::string_view key, bool giving_value) const;

  void Parse();
  void RebuildHeaders();
  // Puts content and CR LF in the arena.
  Line Add(std::string_view a, std::string_view b = {}, std::string_view c = {});
  void EndLastLine();
  void AddAtEnd(Line line);
  void AddToRegion(size_t r, Line line);
  void Replace(size_t r, size_t i, Line line);
  void Split(size_t r, size_t i, Line header);
  void NoteAppended(Region& region);
  std::vector<Line>& OwnLines(Region& region);
  void Compact();

  // The text as given, then every line added since.
  std::string arena_;
  size_t original_size_ = 0;
  size_t text_end_ = 0;  // where the text ends: a NUL, a 0x1A or its end
  std::vector<Line> lines_;
  std::vector<Region> regions_;
  HeaderIndex headers_;  // regions by header line "[" ... "]", first kept
  std::vector<bool> first_;  // by region: its header is the one the index keeps
  mutable std::string probe_;  // FindRegion's "[" section "]"
  size_t size_ = 0;
};

// Builds the text that a series of IniText::Set calls on an empty text
// builds, for pairs that come section after section, each section's pairs
// together: then every Set appends a line, or leaves the text as it is, and
// no index is needed. A pair for which Set would do anything else is
// refused, changing nothing, and the caller goes on with Set (Bytes() read
// into an IniText is the text built so far).
class AppendedPairs {
 public:
  AppendedPairs();
  ~AppendedPairs();
  AppendedPairs(const AppendedPairs&) = delete;
  AppendedPairs& operator=(const AppendedPairs&) = delete;

  // Makes room for a text of about this many bytes.
  void Reserve(size_t bytes) { text_.reserve(bytes); }
  // The pairs that follow go into section, whose name (letter case aside)
  // no section started before holds; its header line is written with its
  // first pair.
  void StartSection(std::string_view section);
  // Set(section, key, value) for the section started last, a pair that
  // CheckWritablePair (ini.h) takes: true when done; false, with nothing
  // changed, when Set would do more than add the line key "=" value at the
  // end or leave the text as it is: the line would be a header line or would
  // not read back as key, or key stands in the section with another value.
  [[nodiscard]] bool Add(std::string_view key, std::string_view value);

  // The text built: lines ending in CR LF.
  [[nodiscard]] std::string_view Bytes() const { return text_; }

 private:
  // A line of the section started last, in text_.
  struct Line {
    size_t begin = 0;
    size_t key_size = 0;
    size_t size = 0;  // without its CR LF
  };
  using KeyIndex = FirstIndex<std::hash<std::string_view>, std::equal_to<>>;
  std::string_view KeyOf(const Line& line) const { return {text_.data() + line.begin, line.key_size}; }
  // The line of key in the section started last, or nullptr.
  const Line* FindKey(std::string_view key);

  std::string text_;
  std::string section_;  // its header waits for its first pair
  bool header_written_ = false;
  std::vector<Line> lines_;  // of the section started last
  KeyIndex keys_;            // lines_ by key, once the section is long
  size_t indexed_ = 0;       // lines_ in keys_
};

// The refusal of a non-empty text that shows no section header under the
// password it was read with (StatusKind::kNoSectionHeader; shown names
// the file), or OK.
[[nodiscard]] Status CheckShowsHeader(const IniText& text, std::string_view shown);

}  // namespace inicrypt::ini
