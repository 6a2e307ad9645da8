// A host for tests that fails chosen calls.
#include "host/faulty_host.h"

#include <cerrno>
#include <string>
#include <utility>

namespace inicrypt {

// Works only because the enum lists every I/O kind before kDeleteFolder and every process call
// after it; a new kind must be placed on the right side of kDeleteFolder.
bool IsIoCall(HostCall call) { return call <= HostCall::kDeleteFolder; }

// The operation, a blank, the path, then the fixed suffix, for instance "write /a/b.ini: injected
// failure" with code EIO, or ENOSPC for a full disk.
Status InjectedFailure(std::string_view operation, std::string_view path, int code) {
  std::string message(operation);
  message += ' ';
  message += path;
  message += ": injected failure";
  return Status::Error(std::move(message), code);
}

bool FaultyHost::State::ShouldFail(HostCall call) {
  // Counts come before the rules are checked, so a failed call is still counted. A non-I/O call
  // leaves io_calls unchanged and gets io_count 0.
  int count = ++calls[static_cast<int>(call)];
  int io_count = IsIoCall(call) ? ++io_calls : 0;
  for (const Rule& rule : rules) {
    // An I/O rule skips calls with io_count 0, which are the process calls; a per-kind rule skips
    // other kinds.
    if (rule.io ? io_count == 0 : rule.call != call) continue;
    int n = rule.io ? io_count : count;
    // Rules are checked in the order added, and the first match ends the loop, so injected rises
    // once per failed call. With FailCall(kWrite, 3, kFromNthOn), writes 1 and 2 pass, and writes
    // 3, 4 and later fail.
    if (n == rule.n || (rule.span == FaultSpan::kFromNthOn && n > rule.n)) {
      ++injected;
      return true;
    }
  }
  return false;
}

// A file opened through the faulty host: counts its calls and fails the
// chosen ones, forwarding the rest.
class FaultyHost::File final : public HostFile {
 public:
  File(std::unique_ptr<HostFile> inner, std::shared_ptr<State> state, std::string_view path)
      : inner_(std::move(inner)), state_(std::move(state)), path_(path) {}

  Status Read(void* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (state_->ShouldFail(HostCall::kRead)) return InjectedFailure("read", path_, EIO);
    return inner_->Read(buffer, n, got);
  }

  Status Write(const void* bytes, size_t n) override {
    if (!state_->ShouldFail(HostCall::kWrite)) return inner_->Write(bytes, n);
    if (!state_->full_disk) return InjectedFailure("write", path_, EIO);
    // A full disk takes what fits, then refuses the rest.
    if (Status part = inner_->Write(bytes, n / 2); !part.ok()) return part;
    return InjectedFailure("write", path_, ENOSPC);
  }

  Status Seek(int64_t offset, SeekOrigin origin, int64_t* position) override {
    if (state_->ShouldFail(HostCall::kSeek)) return InjectedFailure("seek", path_, EIO);
    return inner_->Seek(offset, origin, position);
  }

  Status SetEnd() override {
    if (state_->ShouldFail(HostCall::kSetEnd)) return InjectedFailure("set end of", path_, EIO);
    return inner_->SetEnd();
  }

  Status Sync() override {
    if (state_->ShouldFail(HostCall::kSync)) return InjectedFailure("sync", path_, EIO);
    return inner_->Sync();
  }

  // The destructor closes without counting: only explicit closes are calls.
  Status Close() override {
    // The call is counted first, but the inner file is closed either way, so a failed close still
    // leaves the file closed. A real close error wins over the injected one.
    bool fail = state_->ShouldFail(HostCall::kClose);
    Status closed = inner_->Close();
    return fail && closed.ok() ? InjectedFailure("close", path_, EIO) : closed;
  }

  // Not counted and never failed.
  FileId Id() const override { return inner_->Id(); }

  Status SetMode(uint32_t mode) override {
    if (state_->ShouldFail(HostCall::kSetMode)) return InjectedFailure("chmod", path_, EIO);
    return inner_->SetMode(mode);
  }

  Status SetOwner(uint32_t owner, uint32_t group) override {
    if (state_->ShouldFail(HostCall::kSetOwner)) return InjectedFailure("chown", path_, EIO);
    return inner_->SetOwner(owner, group);
  }

  Status PutInPlaceOf(std::string_view target) override {
    if (state_->ShouldFail(HostCall::kPutInPlace)) return InjectedFailure("rename", path_, EIO);
    return inner_->PutInPlaceOf(target);
  }

 private:
  std::unique_ptr<HostFile> inner_;
  // Shared with the host, so a file that outlives its FaultyHost still counts and fails by its
  // rules.
  std::shared_ptr<State> state_;
  Text path_;
};

FaultyHost::FaultyHost(Host& target) : HostWrapper(target), state_(std::make_shared<State>()) {}

void FaultyHost::FailCall(HostCall call, int n, FaultSpan span) {
  // Appended, so earlier rules take precedence when several match.
  state_->rules.push_back(Rule{false, call, n, span});
}

void FaultyHost::FailIo(int n, FaultSpan span) {
  // The call field is ignored for I/O rules; kOpen only fills it.
  state_->rules.push_back(Rule{true, HostCall::kOpen, n, span});
}

void FaultyHost::Reset() {
  // State{} also clears full_disk, so the flag is saved first and put back. The State object is
  // replaced in place rather than reallocated, so files already open see the cleared rules and
  // counters.
  bool full_disk = state_->full_disk;
  *state_ = State{};
  state_->full_disk = full_disk;
}

Status FaultyHost::OpenFile(std::string_view path, FileAccess access, FileShare share,
                            FileCreation creation, std::unique_ptr<HostFile>* file) {
  // Cleared before the check, so a failed open leaves *file null.
  file->reset();
  if (ShouldFail(HostCall::kOpen)) return InjectedFailure("open", path, EIO);
  std::unique_ptr<HostFile> inner;
  Status status = target().OpenFile(path, access, share, creation, &inner);
  // Only a successful open is wrapped; the wrapper shares state_ and so counts calls made through
  // it.
  if (status.ok()) *file = std::make_unique<File>(std::move(inner), state_, path);
  return status;
}

Status FaultyHost::DeleteFile(std::string_view path) {
  if (ShouldFail(HostCall::kDelete)) return InjectedFailure("delete", path, EIO);
  return target().DeleteFile(path);
}

Status FaultyHost::RenameFile(std::string_view from, std::string_view to) {
  if (ShouldFail(HostCall::kRename)) return InjectedFailure("rename", from, EIO);
  return target().RenameFile(from, to);
}

Status FaultyHost::GetFileMode(std::string_view path, uint32_t* mode) {
  *mode = 0;
  if (ShouldFail(HostCall::kGetMode)) return InjectedFailure("stat", path, EIO);
  return target().GetFileMode(path, mode);
}

Status FaultyHost::SetFileMode(std::string_view path, uint32_t mode) {
  if (ShouldFail(HostCall::kSetMode)) return InjectedFailure("chmod", path, EIO);
  return target().SetFileMode(path, mode);
}

Status FaultyHost::CreatePrivateFolder(std::string_view path) {
  if (ShouldFail(HostCall::kCreateFolder)) return InjectedFailure("create folder", path, EIO);
  return target().CreatePrivateFolder(path);
}

Status FaultyHost::DeleteFolder(std::string_view path) {
  if (ShouldFail(HostCall::kDeleteFolder)) return InjectedFailure("delete folder", path, EIO);
  return target().DeleteFolder(path);
}

Status FaultyHost::InspectPath(std::string_view path, PathInfo* info) {
  *info = PathInfo{};
  if (ShouldFail(HostCall::kInspect)) return InjectedFailure("stat", path, EIO);
  return target().InspectPath(path, info);
}

Status FaultyHost::CreateTemporaryIn(std::string_view folder, std::unique_ptr<HostFile>* file,
                                     Text* path) {
  file->reset();
  path->clear();
  if (ShouldFail(HostCall::kCreateTemporary)) {
    return InjectedFailure("create temporary in", folder, EIO);
  }
  std::unique_ptr<HostFile> inner;
  Status status = target().CreateTemporaryIn(folder, &inner, path);
  // The wrapper is named by the path the target reported, so its injected messages show that name.
  if (status.ok()) *file = std::make_unique<File>(std::move(inner), state_, *path);
  return status;
}

Status FaultyHost::SyncFolder(std::string_view folder) {
  if (ShouldFail(HostCall::kSyncFolder)) return InjectedFailure("sync", folder, EIO);
  return target().SyncFolder(folder);
}

Status FaultyHost::TryLockPath(std::string_view path, std::unique_ptr<HostFile>* held) {
  held->reset();
  if (ShouldFail(HostCall::kLock)) return InjectedFailure("lock", path, EIO);
  // The lock handle comes back unwrapped, so closing it is neither counted nor failed.
  return target().TryLockPath(path, held);
}

Status FaultyHost::GetProgramPath(Text* path) {
  path->clear();
  // A process call: only a FailCall rule can fail it, and FailIo counts never include it.
  if (ShouldFail(HostCall::kGetProgramPath))
    return InjectedFailure("readlink", "/proc/self/exe", EIO);
  return target().GetProgramPath(path);
}

Status FaultyHost::SetCurrentFolder(std::string_view path) {
  if (ShouldFail(HostCall::kSetCurrentFolder)) return InjectedFailure("chdir", path, EIO);
  return target().SetCurrentFolder(path);
}

Status FaultyHost::GetCurrentFolder(Text* path) {
  path->clear();
  if (ShouldFail(HostCall::kGetCurrentFolder)) return InjectedFailure("getcwd", "", EIO);
  return target().GetCurrentFolder(path);
}

Status FaultyHost::RunProgram(std::string_view program, const TextList& arguments, int* exit_code) {
  *exit_code = -1;
  // A failed run leaves *exit_code at -1, since the target is never called.
  if (ShouldFail(HostCall::kRunProgram)) return InjectedFailure("run", program, EIO);
  return target().RunProgram(program, arguments, exit_code);
}

}  // namespace inicrypt
