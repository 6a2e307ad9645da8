// The public document: the engine (ini_text.h) over one file's text, with
// the texts converted at the edges and the file read and written whole.
#include <inicrypt/ini_document.h>

#include <cerrno>
#include <utility>

#include "base/cp936.h"
#include "base/secure_clear.h"
#include "host/host.h"
#include "host/replace.h"
#include "host/whole_file.h"
#include "ini/ini.h"
#include "ini/ini_text.h"
#include "store/md5.h"

namespace inicrypt {
namespace {

// A text handed in, as code page 936.
Status Inside(TextEncoding encoding, std::string_view text, std::string_view what, Text* out) {
  // Any encoding other than code page 936 is taken as UTF-8; a failed conversion names the text by
  // what, as in "the path is not UTF-8 or has no form in code page 936".
  if (encoding == TextEncoding::kCp936) {
    *out = Text(text);
    return Status::Ok();
  }
  if (Utf8ToCp936(text, out)) return Status::Ok();
  return Status::Error(Text(what) + " is not UTF-8 or has no form in code page 936");
}

// A password handed in, as code page 936. A NUL byte is refused: the
// cipher would take the password as cut short there ("abc\0def" would open
// what "abc" enciphered, "\0abc" a plain file).
Status PasswordInside(TextEncoding encoding, std::string_view password, Text* out) {
  // The check runs on the caller's bytes before any conversion, so it holds in both encodings.
  if (password.find('\0') != std::string_view::npos) {
    return Status::Error("the password holds a NUL byte", EINVAL);
  }
  return Inside(encoding, password, "the password", out);
}

// A text handed out, in the caller's encoding.
Status Outside(TextEncoding encoding, std::string_view text, std::string* out) {
  // As in Inside, any encoding other than code page 936 is taken as UTF-8.
  if (encoding == TextEncoding::kCp936) {
    *out = std::string(text);
    return Status::Ok();
  }
  if (Cp936ToUtf8(text, out)) return Status::Ok();
  return Status::Error("a text of the file has no form in UTF-8");
}

// What a file held when it was read or written last.
struct Snapshot {
  // A default Snapshot stands for a missing file, so a file that was missing when read and is
  // still missing compares equal.
  bool exists = false;
  size_t size = 0;
  Md5Digest digest{};
  // Marks the file as existing even for zero bytes, so an empty file never equals a missing one.
  static Snapshot Of(std::string_view bytes) {
    return Snapshot{true, bytes.size(), Md5(bytes.data(), bytes.size())};
  }
  // Compares existence, size and digest together, so Save refuses on any difference in one of
  // them.
  bool operator==(const Snapshot&) const = default;
};

// The file at path as it is now (missing: a snapshot that does not exist).
Status SnapshotOf(std::string_view path, Snapshot* snapshot) {
  *snapshot = Snapshot();
  // A missing path is not an error: the snapshot stays default and Ok is returned. If reading
  // fails, the snapshot also stays default and the read's status is returned.
  if (GetHost().GetPathKind(path) == PathKind::kMissing) return Status::Ok();
  std::string bytes;
  if (Status read = ReadWholeFile(path, &bytes); !read.ok()) return read;
  *snapshot = Snapshot::Of(bytes);
  return Status::Ok();
}

}  // namespace

// Open and FromBytes build a whole new State and install it only after every step succeeds, so a
// failed call leaves the document as it stood.
struct IniDocument::State {
  IniOptions options;
  std::string path;  // as given
  // Empty when the document came from FromBytes: Load then skips the disk and Save refuses.
  Text file;         // the same in code page 936, for the host
  // Empty means TransformText leaves the bytes as they are, so the file is plain.
  Text password;
  ini::IniText text;
  // Save compares this with the file on disk, and refuses if the file no longer matches.
  Snapshot read;  // the file as read or written last

  ~State() { SecureClear(&password); }

  // Reads the file, or takes bytes when path is empty.
  Status Load(std::string bytes) {
    // Snapshot and contents come from two separate reads. The snapshot is then taken again from
    // the bytes actually kept, so read matches the parsed text even if the file changed between
    // the two reads.
    std::string plain = std::move(bytes);
    if (!file.empty()) {
      if (Status s = SnapshotOf(file, &read); !s.ok()) return s;
      // With missing_is_empty, a missing file gives the bytes passed in (empty from Open), and
      // read stays non-existing, so Save expects the file still to be missing.
      if (!read.exists && !options.missing_is_empty) {
        return Status::Error(path + ": no such file", ENOENT);
      }
      if (read.exists) {
        if (Status s = ReadWholeFile(file, &plain); !s.ok()) return s;
        read = Snapshot::Of(plain);
      }
    }
    // The same call WriteBack uses to encipher undoes the cipher here. The engine only ever holds
    // the plain text.
    ini::TransformText(password, &plain);
    text = ini::IniText(std::move(plain));
    // An empty text, or one with a header, passes the check. Otherwise a wrong password that
    // turned the text to noise is reported as kNoSectionHeader.
    if (!options.check_header) return Status::Ok();
    return ini::CheckShowsHeader(text, path.empty() ? std::string_view("the text") : path);
  }

  // Replaces the file with the document's bytes; the caller holds the
  // writers off.
  Status WriteBack() {
    // Only a copy is enciphered, so the text in memory stays plain.
    std::string bytes = text.Bytes();
    ini::TransformText(password, &bytes);
    if (Status s = ReplaceWholeFile(file, {bytes}); !s.ok()) return s;
    // Set only after the file was replaced, so a later Save sees its own write as unchanged; on
    // failure the old snapshot stays.
    read = Snapshot::Of(bytes);
    return Status::Ok();
  }
};

// No file, no password and an empty text: Save refuses until SaveAs names a file.
IniDocument::IniDocument() : state_(std::make_unique<State>()) {}
IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;

Status IniDocument::Open(std::string_view path, std::string_view password, IniDocument* document,
                         const IniOptions& options) {
  auto state = std::make_unique<State>();
  state->options = options;
  state->path = std::string(path);
  if (path.empty()) return Status::Error("no file named");
  if (Status s = Inside(options.encoding, path, "the path", &state->file); !s.ok()) return s;
  if (Status s = PasswordInside(options.encoding, password, &state->password); !s.ok()) return s;
  // The empty bytes are the starting text when the file is missing and missing_is_empty is set.
  if (Status s = state->Load({}); !s.ok()) return s;
  document->state_ = std::move(state);
  return Status::Ok();
}

// No path or file is set, so the document reads from bytes only; SaveAs can give it a file later.
Status IniDocument::FromBytes(std::string bytes, std::string_view password,
                              IniDocument* document, const IniOptions& options) {
  auto state = std::make_unique<State>();
  state->options = options;
  if (Status s = PasswordInside(options.encoding, password, &state->password); !s.ok()) return s;
  if (Status s = state->Load(std::move(bytes)); !s.ok()) return s;
  document->state_ = std::move(state);
  return Status::Ok();
}

Status IniDocument::Sections(std::vector<std::string>* sections) const {
  std::vector<std::string> names;
  for (const Text& name : state_->text.ListSections()) {
    // Each name is converted into a new slot; the first failure returns with *sections untouched.
    if (Status s = Outside(state_->options.encoding, name, &names.emplace_back()); !s.ok()) {
      return s;
    }
  }
  *sections = std::move(names);
  return Status::Ok();
}

Lookup IniDocument::Keys(std::string_view section, std::vector<std::string>* keys) const {
  const TextEncoding encoding = state_->options.encoding;
  Text name;
  if (Status s = Inside(encoding, section, "the section name", &name); !s.ok()) {
    return Lookup::Failed(s);
  }
  TextList listed;
  const Lookup found = state_->text.ListKeys(name, &listed);
  // A missing section or a failure is passed through, and *keys is left as it was.
  if (!found.found()) return found;
  std::vector<std::string> out;
  for (const Text& key : listed) {
    if (Status s = Outside(encoding, key, &out.emplace_back()); !s.ok()) return Lookup::Failed(s);
  }
  *keys = std::move(out);
  return found;
}

Lookup IniDocument::Get(std::string_view section, std::string_view key, std::string* value) const {
  // Cleared first, so value is empty on not found or failure.
  value->clear();
  const TextEncoding encoding = state_->options.encoding;
  Text name;
  Text key_name;
  Status s = Inside(encoding, section, "the section name", &name);
  // The key is converted only if the section was, so the error names the first text that failed.
  if (s.ok()) s = Inside(encoding, key, "the key name", &key_name);
  if (!s.ok()) return Lookup::Failed(s);
  Text found_value;
  // Only a line with something after its "=" counts: a "key=" line is not found.
  const Lookup found = state_->text.ReadValue(name, key_name, &found_value);
  if (!found.found()) return found;
  if (Status out = Outside(encoding, found_value, value); !out.ok()) return Lookup::Failed(out);
  return found;
}

Status IniDocument::ForEachPair(const std::function<void(const IniPair&)>& visit) const {
  const TextEncoding encoding = state_->options.encoding;
  IniPair pair;  // reused: no allocation per pair once its texts are as long
  Status status;
  state_->text.ForEachPair([&](const ini::PairView& seen) {
    // The engine's walk cannot be stopped, so after the first failure the remaining pairs are
    // skipped and that status is returned. Visit has by then seen only the pairs before it.
    if (!status.ok()) return;
    pair.duplicate = seen.duplicate;
    status = Outside(encoding, ini::ListedName(seen.header), &pair.section);
    if (status.ok()) status = Outside(encoding, seen.key, &pair.key);
    if (status.ok()) status = Outside(encoding, seen.value, &pair.value);
    if (status.ok()) visit(pair);
  });
  return status;
}

Status IniDocument::Pairs(std::vector<IniPair>* pairs) const {
  std::vector<IniPair> out;
  // Copies each pair out of the reused one; *pairs is replaced only on success.
  Status status = ForEachPair([&out](const IniPair& pair) { out.push_back(pair); });
  if (status.ok()) *pairs = std::move(out);
  return status;
}

Status IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  const TextEncoding encoding = state_->options.encoding;
  Text name;
  Text key_name;
  Text new_value;
  Status s = Inside(encoding, section, "the section name", &name);
  if (s.ok()) s = Inside(encoding, key, "the key name", &key_name);
  if (s.ok()) s = Inside(encoding, value, "the value", &new_value);
  // The engine refuses a blank section or key, a line-ending byte, or a key holding "=", checked
  // on the code page 936 form. Only memory changes; Save or SaveAs writes.
  if (s.ok()) s = state_->text.Set(name, key_name, new_value);
  return s;
}

// The enciphered form under the current password, the bytes Save would write.
std::string IniDocument::Bytes() const {
  std::string bytes = state_->text.Bytes();
  ini::TransformText(state_->password, &bytes);
  return bytes;
}

std::string IniDocument::PlainText() const { return state_->text.Bytes(); }

void IniDocument::SetPlainText(std::string plain) {
  // Unlike Load, no header check is made on the new text.
  state_->text = ini::IniText(std::move(plain));  // the old arena is wiped
}

Status IniDocument::SetPassword(std::string_view password) {
  Text inside;
  // Converted into a local first, so a refused password leaves the old one in place; it takes
  // effect at the next Bytes, Save or SaveAs.
  if (Status s = PasswordInside(state_->options.encoding, password, &inside); !s.ok()) return s;
  SecureClear(&state_->password);
  state_->password = inside;
  SecureClear(&inside);
  return Status::Ok();
}

void IniDocument::Wipe() {
  // The move assignment clears the old arena before taking the empty one; path, file and snapshot
  // stay.
  state_->text = ini::IniText();
  SecureClear(&state_->password);
}

const std::string& IniDocument::path() const { return state_->path; }

Status IniDocument::Save() {
  State& state = *state_;
  if (state.file.empty()) return Status::Error("the document belongs to no file; nothing saved");
  // The check and the write run under the writers' lock, so no other holder of the lock can write
  // between them. For example, a file missing at Open with missing_is_empty, but created before
  // Save, is refused.
  return ini::WithWritersHeldOff(state.file, [&state]() -> Status {
    Snapshot now;
    if (Status s = SnapshotOf(state.file, &now); !s.ok()) return s;
    if (!(now == state.read)) {
      return Status::Error(state.path + " changed since it was read; nothing saved",
                           StatusKind::kFileChanged);
    }
    return state.WriteBack();
  });
}

// No change check is made at the new path: whatever is there is replaced.
Status IniDocument::SaveAs(std::string_view path) {
  State& state = *state_;
  Text file;
  if (Status s = Inside(state.options.encoding, path, "the path", &file); !s.ok()) return s;
  if (file.empty()) return Status::Error("no file named");
  return ini::WithWritersHeldOff(file, [&]() -> Status {
    // WriteBack writes to state.file, so the new file is swapped in first and restored if the
    // write fails; path changes only on success, and read then describes the new file.
    const Text old_file = std::exchange(state.file, file);
    if (Status s = state.WriteBack(); !s.ok()) {
      state.file = old_file;
      return s;
    }
    state.path = std::string(path);
    return Status::Ok();
  });
}

Lookup ReadIniValue(std::string_view path, std::string_view password, std::string_view section,
                    std::string_view key, std::string* value, const IniOptions& options) {
  // Cleared first, so a failed open leaves value empty.
  value->clear();
  IniDocument document;
  if (Status s = IniDocument::Open(path, password, &document, options); !s.ok()) {
    return Lookup::Failed(s);
  }
  return document.Get(section, key, value);
}

Status WriteIniValue(std::string_view path, std::string_view password, std::string_view section,
                     std::string_view key, std::string_view value, const IniOptions& options) {
  Text file;
  // Converted here only to name the lock; Open converts the path again.
  if (Status s = Inside(options.encoding, path, "the path", &file); !s.ok()) return s;
  IniOptions open_options = options;
  // Forced so that a write can create a missing file. check_header stays as given, so an existing
  // file showing no header is still refused by Open.
  open_options.missing_is_empty = true;
  // Open, Set and Save all run under one lock, so the file cannot change between Open's snapshot
  // and Save's check. Save takes the lock again in the same thread, which the recursive in-process
  // mutex allows.
  return ini::WithWritersHeldOff(file, [&]() -> Status {
    IniDocument document;
    if (Status s = IniDocument::Open(path, password, &document, open_options); !s.ok()) return s;
    if (Status s = document.Set(section, key, value); !s.ok()) return s;
    return document.Save();  // the writers are held off already: nothing changed
  });
}

}  // namespace inicrypt
