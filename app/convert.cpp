#include "app/convert.h"

#include <algorithm>
#include <utility>

#include "app/staged_file.h"
#include "host/replace.h"
#include "profile/profile.h"
#include "ini/ini.h"
#include "ini/ini_text.h"
#include "host/host.h"
#include "host/whole_file.h"
#include "profile/values.h"

namespace inicrypt {
namespace {

bool GoOn(const PairProgress& progress) { return !progress || progress(); }

ConvertResult Failed(ConvertOutcome outcome, ConvertResult result, Status error = {}) {
  result.outcome = outcome;
  result.error = std::move(error);
  return result;
}

}  // namespace

ConvertResult DecryptPairs(std::string_view names_file, std::string_view values_file,
                           std::string_view password, std::string_view output,
                           const PairProgress& progress) {
  ConvertResult result;
  std::string names_text;
  if (Status read = ini::ReadPlainText(NormalizePath(names_file), password, &names_text);
      !read.ok()) {
    return Failed(ConvertOutcome::kSourceUnreadable, result, read);
  }
  const ini::IniText names(std::move(names_text));
  const TextList sections = names.ListSections();
  result.sections = sections.Count();
  if (result.sections == 0) return Failed(ConvertOutcome::kNothingFound, result);
  std::unique_ptr<ini::IniText> values;  // read when the first value is wanted
  for (const Text& section : sections) {
    TextList keys;
    if (names.ListKeys(section, &keys).not_found()) continue;  // a header listed otherwise
    for (const Text& key : keys) {
      if (values == nullptr) {
        std::string values_text;
        Status read = ini::ReadPlainText(NormalizePath(values_file), password, &values_text);
        if (!read.ok()) return Failed(ConvertOutcome::kValuesUnreadable, result, read);
        values = std::make_unique<ini::IniText>(std::move(values_text));
      }
      Text value;
      if (values->ReadValue(section, key, &value).not_found()) ++result.missing;
      if (TrimBothEnds(value).empty()) value.clear();  // missing and blank values are empty
      // A pair the profile service refuses (a CR inside a line of an
      // enciphered file comes through the INI reader) is passed over.
      if (!IsProfilePair(section, key, value)) continue;
      if (Status written = profile::WriteValue(output, section, key, value, ProfileSync::kByCaller);
          !written.ok()) {
        return Failed(ConvertOutcome::kWriteFailed, result, written);
      }
      ++result.pairs;
      if (!GoOn(progress)) return Failed(ConvertOutcome::kStopped, result);
    }
  }
  return result;
}

ConvertResult DecryptConfigByPairs(std::string_view names_file, std::string_view values_file,
                            std::string_view password, std::string_view output,
                            const PairProgress& progress) {
  std::string names;
  if (Status read = ini::ReadPlainText(NormalizePath(names_file), password, &names); !read.ok()) {
    return Failed(ConvertOutcome::kSourceUnreadable, {}, read);
  }
  if (!ini::HoldsHeaderLine(names)) return Failed(ConvertOutcome::kNothingFound, {});
  WriterLock lock;
  if (Status locked = lock.Acquire(output); !locked.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, {}, locked);
  }
  // Plain text: a new output is readable by its owner only.
  StagedFile staged(output, ReplaceRules{.new_file_mode = 0600});
  Status created = staged.Create(/*copy_target=*/true);
  if (!created.ok()) return Failed(ConvertOutcome::kWriteFailed, {}, created);
  ConvertResult result = DecryptPairs(names_file, values_file, password, staged.path(), progress);
  if (result.outcome != ConvertOutcome::kDone || result.pairs == 0) return result;
  Status committed = staged.Commit();
  if (!committed.ok()) return Failed(ConvertOutcome::kWriteFailed, result, committed);
  return result;
}


// --- One pass ---

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;

// Counts the pairs and asks progress whether to go on.
class PassCounter {
 public:
  PassCounter(const PassProgress& progress, int64_t total) : progress_(progress), total_(total) {}
  bool Step() {
    ++done_;
    return !progress_ || progress_(done_, total_);
  }

 private:
  const PassProgress& progress_;
  int64_t total_;
  int64_t done_ = 0;
};

// The keys listed under the sections, in all.
int64_t CountKeys(const ini::IniText& index, const std::vector<int64_t>& found) {
  int64_t total = 0;
  for (const int64_t section : found) {
    index.ForEachKeyIn(section, [&total](std::string_view) { ++total; });
  }
  return total;
}

}  // namespace

BlockWriter::BlockWriter(const ByteSink& sink, std::string_view password) : sink_(sink) {
  if (!password.empty()) {
    cipher_ = std::make_unique<PositionCipher>();
    cipher_->SetPassword(password, 0);
  }
  block_.reserve(kBlockBytes);
}

BlockWriter::~BlockWriter() = default;

void BlockWriter::Flush() {
  if (block_.empty()) return;
  if (cipher_ != nullptr) {
    cipher_->TransformAt(position_, reinterpret_cast<uint8_t*>(block_.data()), block_.size());
  }
  position_ += static_cast<int64_t>(block_.size());
  if (status_.ok()) status_ = sink_(block_);
  block_.clear();
}

void BlockWriter::Add(std::string_view piece) {
  while (!piece.empty()) {
    const size_t room = kBlockBytes - block_.size();
    const size_t n = std::min(room, piece.size());
    block_.append(piece.substr(0, n));
    piece.remove_prefix(n);
    if (block_.size() == kBlockBytes) Flush();
  }
}

Status BlockWriter::Finish() {
  Flush();
  return status_;
}

namespace {

// Hands the pairs EncryptPairs writes, in order, to visit(found, section,
// key, value), until visit answers false: the keys of each header line's
// section as the INI reader lists them (found: the region of that section,
// FoundSections), each value as the profile service reads it, and none the
// INI writer refuses.
template <class Visit>
void ForEachWritablePair(const ini::IniText& names, ProfileReader& values,
                         const std::vector<int64_t>& found, Visit&& visit) {
  bool go_on = true;
  Text value;
  for (size_t i = 0; i < found.size() && go_on; ++i) {
    const Text section = names.ListedNameOf(i);
    names.ForEachKeyIn(found[i], [&](std::string_view key) {
      if (!go_on) return;
      (void)profile::ReadValueIn(values, section, key, &value);  // empty when not found
      if (CheckWritablePair(section, key, value) != PairProblem::kNone) return;
      go_on = visit(found[i], section, key, value);
    });
  }
}

// An appending builder (ini::AppendedPairs, AppendedProfile) fed the pairs of
// a source's sections in order: Append refuses a pair it cannot simply
// append, such as one of a section that was written before and comes back
// (found: the region of the pair's section in the source).
template <class Appended>
class InOrder {
 public:
  explicit InOrder(size_t regions) : written_(regions, false) {}

  void Reserve(size_t bytes) { appended_.Reserve(bytes); }
  Appended& text() { return appended_; }
  const Appended& text() const { return appended_; }

  bool Append(int64_t found, std::string_view section, std::string_view key,
              std::string_view value) {
    const auto region = static_cast<size_t>(found);
    if (found != current_) {
      if (written_[region]) return false;  // a section written before comes back
      appended_.StartSection(section);
      current_ = found;
    }
    if (!appended_.Add(key, value)) return false;
    written_[region] = true;
    return true;
  }

 private:
  Appended appended_;
  std::vector<bool> written_;  // by region of the source: a pair of its section appended
  int64_t current_ = -1;
};

// The text of EncryptText's result, built as IniText::Set builds it from an
// empty text: while each section's pairs come together, by appending
// (AppendedPairs), then by Set on the text built so far.
class EncryptedText {
 public:
  EncryptedText(size_t regions, size_t bytes) : appended_in_order_(regions) {
    appended_in_order_.Reserve(bytes);
  }

  // Sets one pair that CheckWritablePair takes; found is its section's region.
  void Set(int64_t found, std::string_view section, std::string_view key, std::string_view value) {
    if (appending_ && appended_in_order_.Append(found, section, key, value)) return;
    SwitchToSet();
    (void)built_.Set(section, key, value);  // the pair was checked
  }

  template <class Sink>
  void ForEachPiece(Sink&& sink) const {
    if (appending_) {
      sink(appended_in_order_.text().Bytes());
    } else {
      built_.ForEachPiece(sink);
    }
  }

 private:
  void SwitchToSet() {
    if (!appending_) return;
    appending_ = false;
    built_ = ini::IniText(std::string(appended_in_order_.text().Bytes()));
  }

  InOrder<ini::AppendedPairs> appended_in_order_;
  bool appending_ = true;
  ini::IniText built_;
};

// EncryptText over the source's index; source is its text.
ConvertResult EncryptIndex(const ini::IniText& names, std::string_view source,
                           std::string_view password, const ByteSink& sink,
                           const PassProgress& progress) {
  ConvertResult result;
  ProfileReader values(source);
  const std::vector<int64_t> found = names.FoundSections();
  PassCounter counter(progress, CountKeys(names, found));
  EncryptedText built(found.size() + 1, source.size());
  bool stopped = false;
  result.sections = static_cast<int>(found.size());
  ForEachWritablePair(names, values, found,
                      [&](int64_t region, std::string_view section, std::string_view key,
                          std::string_view value) {
                        built.Set(region, section, key, value);
                        ++result.pairs;
                        stopped = !counter.Step();
                        return !stopped;
                      });
  if (stopped) return Failed(ConvertOutcome::kStopped, result);
  if (result.pairs == 0) return Failed(ConvertOutcome::kNothingFound, result);
  BlockWriter writer(sink, password);
  built.ForEachPiece([&writer](std::string_view piece) { writer.Add(piece); });
  if (Status written = writer.Finish(); !written.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, result, written);
  }
  return result;
}

}  // namespace

ConvertResult EncryptText(std::string source, std::string_view password, const ByteSink& sink,
                          const PassProgress& progress) {
  const ini::IniText names(std::move(source));
  return EncryptIndex(names, names.TextAsGiven(), password, sink, progress);
}

namespace {

// Reads the value file the first time a value is wanted, as the per-pair
// loop first opens it then; the names file when read_values is empty.
class Values {
 public:
  Values(const ini::IniText& names, const ValueReader& read_values, std::string_view password)
      : names_(names), read_values_(read_values), password_(password) {}
  Status Get(const ini::IniText** values) {
    if (!read_values_) {
      *values = &names_;
      return Status::Ok();
    }
    if (!own_) {
      std::string bytes;
      if (Status read = read_values_(&bytes); !read.ok()) return read;
      ini::TransformText(password_, &bytes);
      own_ = std::make_unique<ini::IniText>(std::move(bytes));
    }
    *values = own_.get();
    return Status::Ok();
  }

 private:
  const ini::IniText& names_;
  const ValueReader& read_values_;
  std::string_view password_;
  std::unique_ptr<ini::IniText> own_;
};

// The plain text DecryptText sets its pairs in, built as ProfileText::Set
// builds it: while the output started empty and each section's pairs come
// together, by appending (AppendedProfile), then by Set on the text built so
// far. Finish puts the text built into the output.
class DecryptedText {
 public:
  DecryptedText(ProfileText& output, size_t regions, size_t bytes)
      : output_(output), appending_(output.size() == 0), appended_in_order_(regions) {
    if (appending_) appended_in_order_.Reserve(bytes);
  }

  // Sets one pair that IsProfilePair takes; found is its section's region.
  Status Set(int64_t found, std::string_view section, std::string_view key,
             std::string_view value) {
    if (appending_ && appended_in_order_.Append(found, section, key, value)) return Status::Ok();
    Finish();
    return profile::WriteValueIn(output_, section, key, value);
  }

  void Finish() {
    if (!appending_) return;
    appending_ = false;
    output_ = ProfileText(appended_in_order_.text().Take());
  }

 private:
  ProfileText& output_;
  bool appending_;
  InOrder<AppendedProfile> appended_in_order_;
};

// DecryptText over the names' index.
ConvertResult DecryptIndex(const ini::IniText& names, const ValueReader& read_values,
                           std::string_view password, ProfileText& output,
                           const PassProgress& progress) {
  ConvertResult result;
  if (!names.HasHeader()) return Failed(ConvertOutcome::kNothingFound, result);
  Values values(names, read_values, password);
  const std::vector<int64_t> found = names.FoundSections();
  PassCounter counter(progress, CountKeys(names, found));
  DecryptedText built(output, found.size() + 1, names.size());
  Status failure;
  ConvertOutcome outcome = ConvertOutcome::kDone;
  Text value;
  result.sections = static_cast<int>(found.size());
  for (size_t i = 0; i < found.size() && outcome == ConvertOutcome::kDone; ++i) {
    const Text section = names.ListedNameOf(i);
    names.ForEachKeyIn(found[i], [&](std::string_view key) {
      if (outcome != ConvertOutcome::kDone) return;
      const ini::IniText* from = nullptr;
      if (Status read = values.Get(&from); !read.ok()) {
        outcome = ConvertOutcome::kValuesUnreadable;
        failure = read;
        return;
      }
      // From the names themselves, the section is the one found above.
      const Lookup read = from == &names ? from->ReadValueIn(found[i], key, &value)
                                         : from->ReadValue(section, key, &value);
      if (read.not_found()) ++result.missing;
      if (ini::TrimView(value).empty()) value.clear();  // missing and blank values are empty
      if (!IsProfilePair(section, key, value)) return;
      if (Status written = built.Set(found[i], section, key, value); !written.ok()) {
        outcome = ConvertOutcome::kWriteFailed;
        failure = written;
        return;
      }
      ++result.pairs;
      if (!counter.Step()) outcome = ConvertOutcome::kStopped;
    });
  }
  built.Finish();
  if (outcome != ConvertOutcome::kDone) return Failed(outcome, result, failure);
  return result;
}

}  // namespace

ConvertResult DecryptText(std::string&& names, const ValueReader& read_values,
                          std::string_view password, ProfileText& output,
                          const PassProgress& progress) {
  if (!ini::HoldsHeaderLine(names)) return Failed(ConvertOutcome::kNothingFound, {});
  const ini::IniText name_index(std::move(names));
  return DecryptIndex(name_index, read_values, password, output, progress);
}

namespace {

// Writes the pieces into the open file of a replacement.
ByteSink IntoFile(HostFile& file) {
  return [&file](std::string_view bytes) { return file.Write(bytes.data(), bytes.size()); };
}

}  // namespace

ConvertResult EncryptConfig(std::string_view source, std::string_view target,
                                   std::string_view password, const PassProgress& progress) {
  std::string bytes;
  if (Status read = ReadWholeFile(NormalizePath(source), &bytes); !read.ok()) {
    return Failed(ConvertOutcome::kSourceUnreadable, {}, read);
  }
  WriterLock lock;
  if (Status locked = lock.Acquire(target); !locked.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, {}, locked);
  }
  Replacement replacement(target);
  if (Status begun = replacement.Begin(); !begun.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, {}, begun);
  }
  const ini::IniText names(std::move(bytes));
  ConvertResult result =
      EncryptIndex(names, names.TextAsGiven(), password, IntoFile(replacement.file()), progress);
  if (result.outcome != ConvertOutcome::kDone) return result;
  if (Status committed = replacement.Commit(); !committed.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, result, committed);
  }
  return result;
}

namespace {

// True when the file at path starts with a UTF-16 little-endian mark.
bool StartsWithUtf16Mark(std::string_view path) {
  std::unique_ptr<HostFile> file;
  if (!GetHost()
           .OpenFile(path, FileAccess::kRead, FileShare::kAll, FileCreation::kOpenExisting, &file)
           .ok()) {
    return false;
  }
  char head[2] = {};
  size_t got = 0;
  return file->Read(head, sizeof head, &got).ok() && got == 2 && head[0] == '\xFF' &&
         head[1] == '\xFE';
}

}  // namespace

ConvertResult DecryptConfig(std::string_view names_file, std::string_view values_file,
                                   std::string_view password, std::string_view output,
                                   const PassProgress& progress) {
  // The profile service keeps a UTF-16 output UTF-16, converting it on
  // every write: such an output is left to the pair loop.
  if (StartsWithUtf16Mark(output)) {
    int64_t done = 0;
    return DecryptConfigByPairs(names_file, values_file, password, output,
                                [&progress, &done] { return !progress || progress(++done, -1); });
  }
  std::string names;
  if (Status read = ReadWholeFile(NormalizePath(names_file), &names); !read.ok()) {
    return Failed(ConvertOutcome::kSourceUnreadable, {}, read);
  }
  ini::TransformText(password, &names);
  const ini::IniText name_index(std::move(names));
  // No section, no change: the output is not even locked.
  if (!name_index.HasHeader()) return Failed(ConvertOutcome::kNothingFound, {});
  WriterLock lock;
  if (Status locked = lock.Acquire(output); !locked.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, {}, locked);
  }
  // Plain text: a new output is readable by its owner only.
  Replacement replacement(output, ReplaceRules{.new_file_mode = 0600});
  if (Status begun = replacement.Begin(); !begun.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, {}, begun);
  }
  std::string old_bytes;
  if (!replacement.in_place() && GetHost().GetPathKind(replacement.target()) == PathKind::kFile) {
    if (Status read = ReadWholeFile(replacement.target(), &old_bytes); !read.ok()) {
      return Failed(ConvertOutcome::kWriteFailed, {}, read);
    }
  }
  ProfileText text(std::move(old_bytes));
  const bool same_file = names_file == values_file;
  const Text values_path = NormalizePath(values_file);
  ValueReader read_values;
  if (!same_file) {
    read_values = [&values_path](std::string* bytes) { return ReadWholeFile(values_path, bytes); };
  }
  ConvertResult result = DecryptIndex(name_index, read_values, password, text, progress);
  if (result.outcome != ConvertOutcome::kDone || result.pairs == 0) return result;
  const ByteSink sink = IntoFile(replacement.file());
  BlockWriter writer(sink, {});
  text.ForEachPiece([&writer](std::string_view piece) { writer.Add(piece); });
  if (Status written = writer.Finish(); !written.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, result, written);
  }
  if (Status committed = replacement.Commit(); !committed.ok()) {
    return Failed(ConvertOutcome::kWriteFailed, result, committed);
  }
  return result;
}

}  // namespace inicrypt
