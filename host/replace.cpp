#include "host/replace.h"

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "base/paths.h"

namespace inicrypt {
namespace {

std::atomic<int64_t> lock_wait_ms{5000};

// The folder of a path, for the host's calls: "." for a bare name.
Text FolderOf(std::string_view path) {
  Text folder(FolderPart(path));
  return folder.empty() ? Text(".") : folder;
}

// A sticky folder that anyone may write (/tmp): its files belong to whoever
// made them, whoever else may write the folder.
bool IsSharedSticky(const PathInfo& folder) {
  return folder.kind == PathKind::kFolder && (folder.mode & 01000u) != 0 &&
         (folder.mode & 0002u) != 0;
}

// The temporary of a replacement, its messages naming the target (as the
// caller spelled it) instead of the temporary's own name (on Linux
// "/proc/self/fd/N", which tells the user nothing).
class NamedTemporary final : public HostFile {
 public:
  NamedTemporary(std::unique_ptr<HostFile> file, Text temporary, Text target)
      : file_(std::move(file)), temporary_(std::move(temporary)), target_(std::move(target)) {}

  Status Read(void* buffer, size_t n, size_t* got) override {
    return Named(file_->Read(buffer, n, got));
  }
  Status Write(const void* bytes, size_t n) override { return Named(file_->Write(bytes, n)); }
  Status Seek(int64_t offset, SeekOrigin origin, int64_t* position) override {
    return Named(file_->Seek(offset, origin, position));
  }
  Status SetEnd() override { return Named(file_->SetEnd()); }
  Status Sync() override { return Named(file_->Sync()); }
  Status Close() override { return Named(file_->Close()); }
  FileId Id() const override { return file_->Id(); }
  Status SetMode(uint32_t mode) override { return Named(file_->SetMode(mode)); }
  Status SetOwner(uint32_t owner, uint32_t group) override {
    return Named(file_->SetOwner(owner, group));
  }
  Status PutInPlaceOf(std::string_view target) override {
    return Named(file_->PutInPlaceOf(target));
  }

 private:
  // "write /proc/self/fd/4: No space left on device" becomes
  // "write TARGET: No space left on device".
  Status Named(Status status) const {
    if (status.ok() || temporary_.empty()) return status;
    std::string message = status.message();
    const size_t at = message.find(temporary_);
    if (at == std::string::npos) return status;
    size_t end = at + temporary_.size();
    if (message.compare(end, 4, " to ") == 0) end = message.find(": ", end);  // a rename
    if (end == std::string::npos) return status;
    message.replace(at, end - at, target_);
    return Status::Error(std::move(message), status.code());
  }

  std::unique_ptr<HostFile> file_;
  Text temporary_;
  Text target_;
};

Status CopyBytes(HostFile& from, HostFile& to) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    size_t got = 0;
    if (Status read = from.Read(buffer.data(), buffer.size(), &got); !read.ok()) return read;
    if (got == 0) return Status::Ok();
    if (Status write = to.Write(buffer.data(), got); !write.ok()) return write;
  }
}

}  // namespace

Replacement::Replacement(std::string_view target, ReplaceRules rules)
    : target_(target), rules_(rules) {}

Replacement::~Replacement() { Discard(); }

Status Replacement::Begin() {
  Host& host = GetHost();
  if (Status s = host.InspectPath(target_, &old_); !s.ok()) return s;
  resolved_ = old_.resolved.empty() ? target_ : old_.resolved;
  if (Status s = CheckTarget(); !s.ok()) return s;
  if (old_.kind == PathKind::kOther) {
    // A device, a FIFO or a terminal: written where it is, never replaced.
    in_place_ = true;
    path_ = resolved_;
    return host.OpenFile(resolved_, FileAccess::kWrite, FileShare::kAll,
                         FileCreation::kOpenExisting, &file_);
  }
  std::unique_ptr<HostFile> temporary;
  if (Status s = host.CreateTemporaryIn(FolderOf(resolved_), &temporary, &path_); !s.ok()) {
    return s;
  }
  file_ = std::make_unique<NamedTemporary>(std::move(temporary), path_, target_);
  return Status::Ok();
}

Status Replacement::CheckTarget() const {
  if (old_.kind == PathKind::kMissing) return Status::Ok();
  if (old_.kind == PathKind::kFolder) return Status::Error(target_ + ": is a folder", EISDIR);
  Host& host = GetHost();
  PathInfo folder;
  if (Status s = host.InspectPath(FolderOf(resolved_), &folder); !s.ok()) return s;
  // As the kernel's protected_regular rule: whatever we would write, the
  // other user would own, or would see written.
  if (IsSharedSticky(folder) && old_.owner != folder.owner &&
      old_.owner != static_cast<uint32_t>(host.UserNumber())) {
    return Status::Error(target_ +
                             ": owned by another user, in a sticky folder that anyone may write; "
                             "not written",
                         EACCES);
  }
  if (!old_.writable && !rules_.allow_unwritable) {
    return Status::Error(target_ + (old_.unwritable_reason == EROFS
                                        ? ": not writable (read-only file system)"
                                        : ": not writable (permission denied)"),
                         old_.unwritable_reason == EROFS ? EROFS : EACCES);
  }
  if (old_.kind == PathKind::kFile && old_.links > 1 && !rules_.allow_split_links) {
    return Status::Error(target_ + ": the file has " + std::to_string(old_.links) +
                             " names (hard links); replacing this one would leave the others "
                             "with the old content; not written",
                         EMLINK);
  }
  return Status::Ok();
}

Status Replacement::CopyTarget() {
  if (in_place_ || old_.kind != PathKind::kFile) return Status::Ok();
  std::unique_ptr<HostFile> source;
  Status status = GetHost().OpenFile(resolved_, FileAccess::kRead, FileShare::kAll,
                                     FileCreation::kOpenExisting, &source);
  if (status.ok()) status = CopyBytes(*source, *file_);
  if (source != nullptr) {
    Status closed = source->Close();
    if (status.ok()) status = closed;
  }
  return status;
}

Status Replacement::Commit() {
  if (file_ == nullptr) return Status::Error("replace " + target_ + ": nothing begun", EINVAL);
  if (in_place_) {
    Status closed = file_->Close();
    file_.reset();
    return closed;
  }
  Status status = file_->Sync();
  if (status.ok() && old_.kind == PathKind::kFile) status = file_->SetOwner(old_.owner, old_.group);
  // The final mode comes last before the rename: until then only we can read it.
  if (status.ok()) {
    uint32_t mode = old_.kind == PathKind::kFile ? old_.mode : rules_.new_file_mode;
    if (mode == ReplaceRules::kUsualMode) mode = GetHost().UsualFileMode();
    if (rules_.owner_only) mode &= ~0077u;
    status = file_->SetMode(mode);
  }
  if (status.ok()) status = file_->PutInPlaceOf(resolved_);
  if (!status.ok()) {
    Discard();
    return status;
  }
  // The rename was the step that counts: the new file stands, its bytes on
  // disk. Forcing the folder's new name to disk is done as well as it can be.
  (void)file_->Close();
  file_.reset();
  (void)GetHost().SyncFolder(FolderOf(resolved_));
  return Status::Ok();
}

void Replacement::Discard() {
  if (file_ == nullptr) return;
  (void)file_->Close();
  file_.reset();
}

Status ReplaceWholeFile(std::string_view target, std::initializer_list<std::string_view> pieces,
                        ReplaceRules rules) {
  Replacement replacement(target, rules);
  Status status = replacement.Begin();
  for (std::string_view piece : pieces) {
    if (!status.ok()) break;
    if (!piece.empty()) status = replacement.file().Write(piece.data(), piece.size());
  }
  if (status.ok()) status = replacement.Commit();
  return status;
}

std::chrono::milliseconds WriterLockWait() { return std::chrono::milliseconds(lock_wait_ms.load()); }

void SetWriterLockWait(std::chrono::milliseconds wait) { lock_wait_ms.store(wait.count()); }

Status WriterLock::Acquire(std::string_view path) {
  Release();
  Host& host = GetHost();
  const auto deadline = std::chrono::steady_clock::now() + WriterLockWait();
  for (;;) {
    PathInfo before;
    if (Status s = host.InspectPath(path, &before); !s.ok()) return s;
    if (before.kind == PathKind::kOther) return Status::Ok();
    const Text target = before.resolved.empty() ? Text(path) : before.resolved;
    std::unique_ptr<HostFile> held;
    Status status = host.TryLockPath(target, &held);
    if (status.ok()) {
      // The path must still lead to the file locked: a link may have been
      // turned elsewhere meanwhile.
      PathInfo after;
      if (Status s = host.InspectPath(path, &after); !s.ok()) return s;
      if ((after.resolved.empty() ? Text(path) : after.resolved) == target) {
        held_ = std::move(held);
        return Status::Ok();
      }
      (void)held->Close();
      continue;
    }
    if (status.code() != EWOULDBLOCK) return status;
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::Error(Text(path) + " is being written by another process; gave up after " +
                               std::to_string(WriterLockWait().count()) + " ms",
                           EWOULDBLOCK);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void WriterLock::Release() {
  if (held_ != nullptr) (void)held_->Close();
  held_.reset();
}

}  // namespace inicrypt
