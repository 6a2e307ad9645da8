// The profile (INI) service of a host that has none of its own: one value
// read from, or written into, a plain INI file, the way the Windows profile
// functions do it, so that a file read or written here gives the same pairs
// there.
//
// Layout as this service sees it (the INI reader in ini/ has its own, simpler
// rules: no comments, and keys compared with letter case):
// - a line ends at CR LF, at LF or at CR; the last line may lack an end; a
//   UTF-8 byte-order mark is not recognised (its bytes belong to the first
//   line); a UTF-16 little-endian mark (FF FE) makes the whole file UTF-16:
//   it is read as code page 936 (a character that code page 936 lacks reads
//   as "?") and written back as UTF-16 (a file holding such a character is
//   refused rather than lose it);
// - blanks in the file are spaces, tabs and vertical tabs; they are ignored
//   before the "[" of a header, around a section name inside "[ ]", around a
//   key before "=" and around a value; the caller's section and key lose
//   only the spaces at their ends (a tab stays part of the name);
// - a header is a line whose first non-blank byte is "["; its name runs to
//   the first "]" and the rest of the line is ignored, or to the end of the
//   line when it has no "]"; "[]" is the section with the empty name;
// - a line whose first non-blank byte is ";" is a comment;
// - a key line is any other line holding "="; its key is the text before the
//   first "=";
// - names are compared without regard to ASCII letter case; two-byte
//   characters (code page 936: a byte of 0x80 or more and the byte after it)
//   compare exactly and their second byte is never syntax;
// - only the first section of a name is searched, and in it the first
//   matching key is used; lines before the first header belong to no section.
//
// Every call reads the file afresh, once, and answers from what it read;
// nothing is cached. A write reads the file once, changes it in memory and
// puts the new file in place once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/first_index.h"
#include "base/status.h"
#include "base/text.h"

namespace inicrypt {

// Longest value handed back, in bytes.
inline constexpr int kProfileValueMax = 10239;

// Looks up key in section of the file at path. Found: *value holds the value
// with the blanks around it removed, then one pair of matching quotes
// ("..." or '...') around a value of two or more bytes; cut to
// kProfileValueMax bytes (never inside a two-byte character) and at a NUL
// byte. Not found: the file, the section or the key is missing, or the key
// is empty. Failed: the file is there but cannot be opened or read. path is
// a full path (the caller has applied the bare-name rule). Cases:
// tests/profile/profile_read_test.cpp.
Lookup ProfileGetString(std::string_view path, std::string_view section, std::string_view key,
                        Text* value);
// The value when found; otherwise default_value with its trailing spaces
// removed.
Text ProfileGetString(std::string_view path, std::string_view section, std::string_view key,
                      std::string_view default_value);

// True when the service can write the pair: section and key are not empty
// once spaces are trimmed, and none of the three holds a CR or LF byte (such
// a text would break the file's lines).
[[nodiscard]] bool IsProfilePair(std::string_view section, std::string_view key,
                                 std::string_view value);

// Sets key in section of the file at path to value, written as given.
// - A missing file is created holding "[section]" CR LF "key=value" CR LF;
//   its folder must exist.
// - An existing key (the first match in the first matching section): only its
//   line changes, to the key as it stood in the file, "=", and the value; the
//   line's own line end (CR LF added when it was the last line and had none)
//   and every other byte of the file stay as they were.
//   When the line holds the value already (blanks around it aside) or would
//   stay the same, nothing is written.
// - A new key: the line "key=value" CR LF right after the section's last
//   non-blank line (a line end first when that line has none).
// - A new section: "[section]" CR LF "key=value" CR LF appended, after a
//   CR LF of its own when the last line has no line end.
// Section and key are written without the spaces around them. The file is
// opened for writing and closed to other writers of this process while the
// call runs.
//
// With sync true the new content replaces the file by a Replacement
// (host/replace.h): a temporary file in the same folder, forced to disk,
// given the old file's owner and permission bits and renamed over the file,
// so that a crash leaves the old file or the new one, never a mix, and no
// temporary file. The call holds the writers' lock of the file (WriterLock):
// a writer in another process is waited for, a bounded time.
//
// With sync false, for a file that is itself being built under a temporary
// name and forced to disk by its owner once complete, an existing file is
// edited in place and nothing is forced to disk; a failure can leave it half
// written.
//
// Fails, with the file left whole (sync true), when the file cannot be read
// or written (folder missing or read-only, a read-only file, a folder in the
// file's place, a file another opener keeps from writers); refused when
// IsProfilePair refuses the pair. Cases: tests/profile/profile_write_test.cpp.
[[nodiscard]] Status ProfileWriteString(std::string_view path, std::string_view section,
                                        std::string_view key, std::string_view value,
                                        bool sync = true);

// A plain INI file held in memory, read and changed by the rules above:
// Get answers what ProfileGetString answers for a file holding these bytes,
// Set changes them as ProfileWriteString would change such a file. The file
// calls above are this same model over the file's bytes. The text is walked
// once for its headers when it is first asked for (a text only handed on
// is never walked); a section's lines are split out when it is first
// changed or asked for the second time, and the sections and a section's
// keys are indexed when asked for the second time, so that a job reading
// or setting many pairs of one file never walks it again.
class ProfileText {
 public:
  // Holds bytes as the file's content.
  explicit ProfileText(std::string bytes);
  ~ProfileText();
  ProfileText(ProfileText&&) noexcept;
  ProfileText& operator=(ProfileText&&) noexcept;

  // ProfileGetString(path, section, key, value) for the file holding the
  // text; never fails.
  Lookup Get(std::string_view section, std::string_view key, Text* value);
  // ProfileWriteString: refused as it refuses (IsProfilePair). *changed,
  // when given, tells whether the text changed (not when the key holds the
  // value already).
  [[nodiscard]] Status Set(std::string_view section, std::string_view key, std::string_view value,
                           bool* changed = nullptr);

  // The size of the text in bytes.
  size_t size() const;
  // Hands the text to sink in pieces, in order.
  void ForEachPiece(const std::function<void(std::string_view)>& sink) const;
  [[nodiscard]] std::string Bytes() const;

 private:
  friend class ProfileReader;
  struct Borrow {};
  // Reads bytes in place; they must outlive the object and stay unchanged.
  ProfileText(std::string_view bytes, Borrow);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Builds the text that a series of ProfileText::Set calls on an empty text
// builds, for pairs that come section after section, each section's pairs
// together: then every Set appends lines and nothing need be looked up. A
// pair for which Set would do anything else is refused, changing nothing,
// and the caller goes on with ProfileText::Set over the text built so far.
class AppendedProfile {
 public:
  AppendedProfile();
  ~AppendedProfile();
  AppendedProfile(const AppendedProfile&) = delete;
  AppendedProfile& operator=(const AppendedProfile&) = delete;

  // Makes room for a text of about this many bytes.
  void Reserve(size_t bytes) { text_.reserve(bytes); }
  // The pairs that follow go into section, whose name (letter case aside)
  // no section started before holds; its header line is written with its
  // first pair.
  void StartSection(std::string_view section);
  // Set(section, key, value) for the section started last, a pair that
  // IsProfilePair takes: true when done; false, with nothing changed, when
  // Set would do more than add lines at the end: the header or the key line
  // would not read back as section and key, or the key (letter case aside)
  // stands in the section already.
  [[nodiscard]] bool Add(std::string_view key, std::string_view value);

  // The text built: lines ending in CR LF.
  [[nodiscard]] std::string_view Bytes() const { return text_; }
  // Hands the text over, leaving this empty.
  [[nodiscard]] std::string Take();

 private:
  // The key of the section's key line that starts at begin in text_.
  struct Key {
    size_t begin = 0;
    size_t size = 0;
  };
  // True when key stands in the section started last, letter case aside.
  bool HasKey(std::string_view key);

  std::string text_;
  std::string section_;  // its header waits for its first pair
  bool header_written_ = false;
  std::vector<Key> keys_;  // of the section started last
  FirstIndex<CaseFoldHash, CaseFoldEqual> index_;  // keys_, once the section is long
  size_t indexed_ = 0;                              // keys_ in index_
};

// A plain INI file held in memory, only read: Get answers what
// ProfileGetString answers for a file holding these bytes. The same model
// as ProfileText, over bytes it does not copy.
class ProfileReader {
 public:
  // Reads bytes in place; they must outlive the object and stay unchanged.
  explicit ProfileReader(std::string_view bytes);
  ~ProfileReader();
  ProfileReader(const ProfileReader&) = delete;
  ProfileReader& operator=(const ProfileReader&) = delete;

  Lookup Get(std::string_view section, std::string_view key, Text* value);

 private:
  ProfileText text_;
};

}  // namespace inicrypt
