// inicrypt: an INI file enciphered under a password, as one document.
//
// An enciphered file is the INI text itself, every byte XORed with a mask
// that depends on the password and on the byte's position; the empty
// password means a plain file. IniDocument reads such a file once, answers
// from the text in memory and writes it back whole:
//
//   inicrypt::IniDocument doc;
//   inicrypt::Status s = inicrypt::IniDocument::Open("app.ini", "secret", &doc);
//   std::string port;
//   if (s.ok() && doc.Get("server", "port", &port).found()) { ... }
//   s = doc.Set("server", "port", "9090");
//   if (s.ok()) s = doc.Save();
//
// The layout:
// - a line ends at LF (one CR before it dropped); a NUL or 0x1A byte ends
//   the text; a byte of 0x80 or more starts a two-byte character (code page
//   936), whose second byte is never "[", "]", "=" or a line end;
// - a header line, trimmed of spaces (and full-width spaces), starts with
//   "[" and ends with "]"; Sections() lists it without any "[" or "]";
// - section S is found at the first line that is exactly "[" S "]", ASCII
//   letter case aside; later headers of the same name are never searched;
//   a section runs to the next header line;
// - a key line holds "="; its key is the text before the first "=",
//   trimmed, compared byte for byte (letter case counts); its value is every
//   byte after that "=". Get takes the first line of the key that has
//   something after its "="; Set replaces the first line of the key (the
//   text before its "=" kept), adds key=value at the end of the section, or
//   adds the section at the end of the file. Lines it writes end in CR LF.
//
// Passwords: a password is its bytes, used as they are; one that holds a
// NUL byte is refused ("the password holds a NUL byte"), wherever it is
// handed in.
//
// Texts: by default every text handed in or out (paths, passwords, names,
// values) is code page 936, as the file holds it. With
// IniOptions::encoding = TextEncoding::kUtf8 they are UTF-8, converted at
// the call; a text with no form in the other encoding is a failure, never
// a guess.
//
// Paths are plain file system paths, relative ones to the current folder.
//
// Threads: distinct documents may be used on distinct threads at once. One
// document is not safe to share between threads, not even for reading
// (reads fill indexes on first use): guard it with a lock of your own. The
// functions over paths below (ReadIniValue, WriteIniValue) may be called
// from several threads at once; writers of one file wait for each other,
// in this process and in others.
//
// Failures are a Status (or a Lookup that keeps "not found" apart from
// "failed") whose message names the file and the reason. Nothing throws;
// running out of memory ends the process.
//
// Copyright the inicrypt authors. MIT licence.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <inicrypt/status.h>

namespace inicrypt {

enum class TextEncoding {
  kCp936,  // code page 936 bytes, as the file holds them
  kUtf8,   // UTF-8, converted to and from code page 936 at each call
};

struct IniOptions {
  // Refuse a text that is not empty and shows no section header under the
  // password (StatusKind::kNoSectionHeader): the password is probably
  // wrong, and a value set in it would spoil the file.
  bool check_header = true;
  // Open a missing file as an empty document (Save creates it).
  bool missing_is_empty = false;
  // The encoding of the texts handed in and out.
  TextEncoding encoding = TextEncoding::kCp936;
};

// One key line under a header line.
struct IniPair {
  std::string section;  // the name its header line is listed under
  std::string key;
  std::string value;
  // Get answers from another line: a later line of the key in its section,
  // or a line under a later header of the section's name.
  bool duplicate = false;
};

class IniDocument {
 public:
  // An empty plain document that belongs to no file. A document moved
  // from may only be assigned to or destroyed.
  IniDocument();
  ~IniDocument();
  IniDocument(IniDocument&&) noexcept;
  IniDocument& operator=(IniDocument&&) noexcept;

  // Reads the file at path whole, deciphered under password (the empty
  // password: a plain file). On failure *document is left as it was.
  [[nodiscard]] static Status Open(std::string_view path, std::string_view password,
                                   IniDocument* document, const IniOptions& options = {});
  // The same over the bytes of a file held in memory (taken over: pass
  // them with std::move to spare a copy); the document belongs to no file
  // (SaveAs gives it one).
  [[nodiscard]] static Status FromBytes(std::string bytes, std::string_view password,
                                        IniDocument* document, const IniOptions& options = {});

  // The listed name of every header line, in file order, duplicates too.
  [[nodiscard]] Status Sections(std::vector<std::string>* sections) const;
  // Found with the key of every key line of section, in order; not found
  // when no header of that name exists. Unless found, *keys is untouched.
  Lookup Keys(std::string_view section, std::vector<std::string>* keys) const;
  // Found with the value of key in section, untrimmed (it may be blanks);
  // not found when the section, or a line of the key with something after
  // its "=", is missing. Unless found, *value is empty.
  Lookup Get(std::string_view section, std::string_view key, std::string* value) const;
  // Every key line under a header, in file order.
  [[nodiscard]] Status Pairs(std::vector<IniPair>* pairs) const;
  // The same, handed to visit one by one (the pair is valid during the call
  // only). Stops at the first text that cannot be converted.
  [[nodiscard]] Status ForEachPair(const std::function<void(const IniPair&)>& visit) const;

  // Sets key in section to value in memory. Refused when the section or
  // the key is blank, a text holds a LF, NUL or 0x1A byte, or the key holds
  // "=".
  [[nodiscard]] Status Set(std::string_view section, std::string_view key, std::string_view value);

  // The file's bytes: the text enciphered under the password.
  [[nodiscard]] std::string Bytes() const;
  // The text, deciphered (code page 936 whatever the encoding).
  [[nodiscard]] std::string PlainText() const;

  // Replaces the whole text in memory (code page 936 whatever the encoding;
  // taken over: pass it with std::move). Nothing is checked: the text is
  // the caller's, byte for byte. The old text's memory is wiped.
  void SetPlainText(std::string plain);
  // The password the bytes are enciphered under from now on (Bytes, Save,
  // SaveAs); the empty password: a plain file. The old one is wiped.
  [[nodiscard]] Status SetPassword(std::string_view password);
  // Wipes the text and the password from memory: the document is then an
  // empty plain text that still belongs to its file.
  void Wipe();

  // Writes the bytes back to the file the document was opened from. The file
  // is replaced whole (a temporary file beside it, forced to disk, renamed
  // over it): a failure or a kill leaves the old file or the new one. The
  // writers' lock of the file is held meanwhile. Fails, changing nothing,
  // when the file changed since it was read (or saved; StatusKind::
  // kFileChanged), or when the document belongs to no file.
  [[nodiscard]] Status Save();
  // Writes the bytes to path the same way, whatever it held; the document
  // belongs to path from then on.
  [[nodiscard]] Status SaveAs(std::string_view path);

  // The path the document belongs to, as given; empty for none.
  [[nodiscard]] const std::string& path() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One value of an INI file: IniDocument::Open (with options), then Get.
Lookup ReadIniValue(std::string_view path, std::string_view password, std::string_view section,
                    std::string_view key, std::string* value, const IniOptions& options = {});

// One value set in an INI file: Open (a missing file is created), Set and
// Save, with the file's writers held off from the read to the write.
[[nodiscard]] Status WriteIniValue(std::string_view path, std::string_view password,
                                   std::string_view section, std::string_view key,
                                   std::string_view value, const IniOptions& options = {});

}  // namespace inicrypt
