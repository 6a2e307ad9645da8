// The host on Windows.
//
// Names: every path, folder, environment value and program argument is code
// page 936 text inside the system. The host converts it to UTF-16 with code
// page 936 named explicitly and calls the wide form of each system function,
// so that the same bytes name the same file whatever code page the system
// runs in (on a system whose ANSI code page is 936 the result is the one the
// ANSI functions give). A name that is not code page 936 text is refused
// before it reaches the system, and a name coming back from the system that
// has no code page 936 form is an error, never a "?" put in its place. "\"
// and "/" are both separators here and need no mapping; as the conversion
// comes first, a 0x5C second byte stays inside its character.
//
// Errors: a failing call returns a Status whose message is
// "<operation> <path>: <the system's text for the error>" and whose code is
// the system's error number (GetLastError). They are made in one place,
// SystemError.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
// The macro would rename the host's own DeleteFile.
#undef DeleteFile

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp936.h"
#include "base/text.h"
#include "host/host.h"
#include "host/terminal.h"
#include "host/held_locks.h"

namespace inicrypt {
namespace {

// --- errors and names ---

std::string What(std::string_view operation, std::string_view path) {
  std::string what(operation);
  what += ' ';
  what += path;
  return what;
}

// The system's text for an error, in code page 936, without its line end;
// "error N" when there is none or it has no code page 936 form.
std::string ErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide(buffer != nullptr ? buffer : L"", n);
  if (buffer != nullptr) LocalFree(buffer);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
    wide.pop_back();
  }
  Text text;
  if (wide.empty() || !WideToCp936(wide, &text)) return "error " + std::to_string(error);
  return text;
}

// The one place a system error becomes a Status: "<what>: <reason>", the
// reason being the system's text unless given.
Status SystemError(std::string_view what, DWORD error, std::string_view reason = {}) {
  std::string message(what);
  message += ": ";
  message += reason.empty() ? ErrorText(error) : std::string(reason);
  return Status::Error(std::move(message), static_cast<int>(error));
}

Status LastError(std::string_view what) { return SystemError(what, GetLastError()); }

// The system's spelling of a code page 936 path.
Status ToNative(std::string_view operation, std::string_view path, std::wstring* native) {
  if (path.find('\0') != std::string_view::npos) {
    return SystemError(What(operation, path), ERROR_INVALID_NAME, "the path holds a NUL byte");
  }
  if (!Cp936ToWide(path, native)) {
    return SystemError(What(operation, path), ERROR_NO_UNICODE_TRANSLATION,
                       "the path is not code page 936 text");
  }
  return Status::Ok();
}

// A name from the system, in code page 936.
Status FromNative(std::string_view operation, std::wstring_view native, Text* out) {
  if (!WideToCp936(native, out)) {
    out->clear();
    return SystemError(operation, ERROR_NO_UNICODE_TRANSLATION,
                       "the name has no code page 936 form");
  }
  return Status::Ok();
}

// Runs a one-path call: converts the path, then fails with the last error
// when call returns false.
template <typename Call>
Status OnPath(std::string_view operation, std::string_view path, Call call) {
  std::wstring native;
  if (Status s = ToNative(operation, path, &native); !s.ok()) return s;
  if (!call(native.c_str())) return LastError(What(operation, path));
  return Status::Ok();
}

// Fills a buffer through a call that returns the length written, or the
// size needed when the buffer is too small, or 0 on failure (the pattern of
// GetCurrentDirectoryW, GetTempPathW and their kind). False on failure.
template <typename Call>
bool FillBuffer(std::wstring* out, Call call) {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return false;
    if (n < buffer.size()) {
      buffer.resize(n);
      *out = std::move(buffer);
      return true;
    }
    buffer.resize(static_cast<size_t>(n) + 1);
  }
}

// --- files ---

bool Writes(FileAccess access) { return access != FileAccess::kRead; }

DWORD DesiredAccess(FileAccess access) {
  switch (access) {
    case FileAccess::kRead:
      return GENERIC_READ;
    case FileAccess::kWrite:
      return GENERIC_WRITE;
    case FileAccess::kReadWrite:
      break;
  }
  return GENERIC_READ | GENERIC_WRITE;
}

// What others may do: the system itself enforces this between every opener,
// in this process and in others.
DWORD ShareMode(FileShare share) {
  switch (share) {
    case FileShare::kAll:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case FileShare::kDenyRead:
      return FILE_SHARE_WRITE;
    case FileShare::kDenyWrite:
      return FILE_SHARE_READ;
    case FileShare::kDenyReadWrite:
      break;
  }
  return 0;
}

DWORD Disposition(FileCreation creation) {
  switch (creation) {
    case FileCreation::kOpenExisting:
      return OPEN_EXISTING;
    case FileCreation::kCreateAlways:
      return CREATE_ALWAYS;
    case FileCreation::kOpenAlways:
      return OPEN_ALWAYS;
    case FileCreation::kCreateNew:
      break;
  }
  return CREATE_NEW;
}

// The most one ReadFile or WriteFile call is given.
constexpr size_t kMaxTransfer = 1u << 30;

void AddInterruptPath(std::string_view path);
void DropInterruptPath(std::string_view path);
Status RenamePath(std::string_view from, std::string_view to);

// The attributes a replacement carries over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

class WindowsFile final : public HostFile {
 public:
  WindowsFile(HANDLE handle, std::string_view path, FileAccess access, FileId id)
      : handle_(handle), path_(path), access_(access), id_(id) {}
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) (void)Close();
  }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  Status Read(void* buffer, size_t n, size_t* got) override {
    *got = 0;
    if (handle_ == INVALID_HANDLE_VALUE) return Closed("read");
    if (n == 0) return Status::Ok();
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer), &read,
                  nullptr)) {
      // The writing end of a pipe has gone: the end of its data.
      if (GetLastError() == ERROR_BROKEN_PIPE) return Status::Ok();
      return LastError(What("read", path_));
    }
    *got = read;
    return Status::Ok();
  }

  Status Write(const void* bytes, size_t n) override {
    if (handle_ == INVALID_HANDLE_VALUE) return Closed("write");
    if (!Writes(access_)) return ReadOnly("write");
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
      DWORD written = 0;
      if (!WriteFile(handle_, p, static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer), &written,
                     nullptr)) {
        return LastError(What("write", path_));
      }
      if (written == 0) return SystemError(What("write", path_), ERROR_DISK_FULL);
      p += written;
      n -= written;
    }
    return Status::Ok();
  }

  Status Seek(int64_t offset, SeekOrigin origin, int64_t* position) override {
    if (handle_ == INVALID_HANDLE_VALUE) return Closed("seek");
    const DWORD method = origin == SeekOrigin::kStart ? FILE_BEGIN
                         : origin == SeekOrigin::kEnd ? FILE_END
                                                      : FILE_CURRENT;
    LARGE_INTEGER distance, result;
    distance.QuadPart = offset;
    // A resulting position below 0 fails (ERROR_NEGATIVE_SEEK) and leaves
    // the position where it was.
    if (!SetFilePointerEx(handle_, distance, &result, method)) {
      return LastError(What("seek", path_));
    }
    if (position != nullptr) *position = result.QuadPart;
    return Status::Ok();
  }

  Status SetEnd() override {
    if (handle_ == INVALID_HANDLE_VALUE) return Closed("set end of");
    if (!Writes(access_)) return ReadOnly("set end of");
    if (!SetEndOfFile(handle_)) return LastError(What("set end of", path_));
    return Status::Ok();
  }

  Status Sync() override {
    if (handle_ == INVALID_HANDLE_VALUE) return Closed("sync");
    if (!FlushFileBuffers(handle_)) return LastError(What("sync", path_));
    return Status::Ok();
  }

  Status Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return Closed("close");
    HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (!CloseHandle(handle)) return LastError(What("close", path_));
    return Status::Ok();
  }

  FileId Id() const override { return id_; }

  // Windows files have no permission bits, and owners are the system's to
  // give: a file belongs to the user who made it.
  Status SetMode(uint32_t) override {
    if (handle_ == INVALID_HANDLE_VALUE) return Closed("chmod");
    return Status::Ok();
  }
  Status SetOwner(uint32_t, uint32_t) override {
    if (handle_ == INVALID_HANDLE_VALUE) return Closed("chown");
    return Status::Ok();
  }
  Status PutInPlaceOf(std::string_view target) override {
    if (handle_ == INVALID_HANDLE_VALUE) return Closed("rename");
    return SystemError(What("rename", path_) + " to " + std::string(target),
                       ERROR_INVALID_PARAMETER, "not a temporary file");
  }

 private:
  Status Closed(std::string_view operation) const {
    return SystemError(What(operation, path_), ERROR_INVALID_HANDLE, "the file is closed");
  }
  Status ReadOnly(std::string_view operation) const {
    return SystemError(What(operation, path_), ERROR_ACCESS_DENIED,
                       "the file is open for reading only");
  }

  HANDLE handle_;
  Text path_;
  FileAccess access_;
  FileId id_;
};

// The volume and the file's index on it; for what has none (a device), a
// value no other open file has.
FileId IdOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    return FileId{UINT64_MAX, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle))};
  }
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A file of CreateTemporaryIn's. Windows enforces share modes between every
// handle, this process's own included, and this process opens the
// temporary by its name too (with share modes that may deny writers). So
// the object keeps the file open through a keeper handle that has no access
// to its bytes (only to its attributes and access list) and shares every
// access, and opens a handle to the bytes for each read or write, which it
// closes again at once; the position is its own. The name is deleted when
// the file is closed without having been put in place, and on an interrupt.
class WindowsTemporary final : public HostFile {
 public:
  WindowsTemporary(HANDLE keeper, std::string_view path, std::wstring native)
      : keeper_(keeper), path_(path), native_(std::move(native)), id_(IdOf(keeper)) {}
  ~WindowsTemporary() override {
    if (keeper_ != INVALID_HANDLE_VALUE) (void)Close();
  }
  WindowsTemporary(const WindowsTemporary&) = delete;
  WindowsTemporary& operator=(const WindowsTemporary&) = delete;

  Status Read(void* buffer, size_t n, size_t* got) override {
    *got = 0;
    return WithBytes("read", [&](HANDLE data) {
      DWORD read = 0;
      if (!ReadFile(data, buffer, static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer), &read,
                    nullptr)) {
        return false;
      }
      *got = read;
      position_ += read;
      return true;
    });
  }

  Status Write(const void* bytes, size_t n) override {
    Status full;
    Status status = WithBytes("write", [&](HANDLE data) {
      const char* p = static_cast<const char*>(bytes);
      while (n > 0) {
        DWORD written = 0;
        if (!WriteFile(data, p, static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer), &written,
                       nullptr)) {
          return false;
        }
        if (written == 0) {
          full = SystemError(What("write", path_), ERROR_DISK_FULL);
          return true;
        }
        p += written;
        n -= written;
        position_ += written;
      }
      return true;
    });
    return status.ok() ? full : status;
  }

  Status Seek(int64_t offset, SeekOrigin origin, int64_t* position) override {
    if (keeper_ == INVALID_HANDLE_VALUE) return Closed("seek");
    int64_t base = position_;
    if (origin == SeekOrigin::kStart) base = 0;
    if (origin == SeekOrigin::kEnd) {
      LARGE_INTEGER size;
      if (!GetFileSizeEx(keeper_, &size)) return LastError(What("seek", path_));
      base = size.QuadPart;
    }
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
      return SystemError(What("seek", path_), ERROR_NEGATIVE_SEEK);
    }
    position_ = base + offset;
    if (position != nullptr) *position = position_;
    return Status::Ok();
  }

  Status SetEnd() override {
    return WithBytes("set end of", [](HANDLE data) { return SetEndOfFile(data) != 0; });
  }

  Status Sync() override {
    return WithBytes("sync", [](HANDLE data) { return FlushFileBuffers(data) != 0; });
  }

  Status Close() override {
    if (keeper_ == INVALID_HANDLE_VALUE) return Closed("close");
    HANDLE keeper = std::exchange(keeper_, INVALID_HANDLE_VALUE);
    Status status;
    if (!CloseHandle(keeper)) status = LastError(What("close", path_));
    if (temporary_) {
      // Closed without being put in place: the name goes with it.
      DeleteFileW(native_.c_str());
      DropInterruptPath(path_);
      temporary_ = false;
    }
    return status;
  }

  FileId Id() const override { return id_; }

  // Windows files have no permission bits. A temporary is private to its
  // owner from its first instant (an access list naming the owner alone);
  // given a mode that lets others in, or none (0, the mode of every
  // Windows file), it takes the access list its folder hands down, as a
  // file newly created there would. A mode for the owner alone (0600, the
  // plain text a decryption writes) keeps it private.
  Status SetMode(uint32_t mode) override {
    if (keeper_ == INVALID_HANDLE_VALUE) return Closed("chmod");
    if (!temporary_ || (mode != 0 && (mode & 077u) == 0)) return Status::Ok();
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return LastError(What("chmod", path_));
    const DWORD error = SetSecurityInfo(
        keeper_, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
        nullptr, nullptr, &empty, nullptr);
    // A file system without access lists (FAT) has nothing to hand down.
    if (error != ERROR_SUCCESS && error != ERROR_NOT_SUPPORTED &&
        error != ERROR_CALL_NOT_IMPLEMENTED) {
      return SystemError(What("chmod", path_), error);
    }
    return Status::Ok();
  }

  // Owners are the system's to give: a file belongs to the user who made it.
  Status SetOwner(uint32_t, uint32_t) override {
    if (keeper_ == INVALID_HANDLE_VALUE) return Closed("chown");
    return Status::Ok();
  }

  // Puts the temporary in place of target by MoveFileExW with
  // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH (the bytes were
  // forced to disk by Sync before), while this handle stays open: it shares
  // deletion, so the move may take it, and until the move nobody else can
  // have made the name theirs. The old file's hidden, system, archive and
  // not-indexed attributes are carried over first.
  //
  // Why not ReplaceFileW, which would keep the old file's access list and
  // every attribute: it fails when the target is missing (every new file),
  // and it is not one step (the old file is moved aside first, and a crash
  // in between leaves neither name holding the file); it also refuses a
  // target that any other process has open for reading. A rename in one
  // step leaves the old file or the new one, whatever happens. The new file
  // has the access list its folder hands down, as any new file there (an
  // access list set on the old file by hand is not kept).
  Status PutInPlaceOf(std::string_view target) override {
    if (keeper_ == INVALID_HANDLE_VALUE) return Closed("rename");
    if (!temporary_) {
      return SystemError(What("rename", path_) + " to " + std::string(target),
                         ERROR_INVALID_PARAMETER, "not a temporary file");
    }
    std::wstring native_target;
    if (Status s = ToNative("rename", target, &native_target); !s.ok()) return s;
    const DWORD old = GetFileAttributesW(native_target.c_str());
    const bool read_only = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0;
    if (old != INVALID_FILE_ATTRIBUTES && (old & kKeptAttributes) != 0) {
      FILE_BASIC_INFO basic{};
      basic.FileAttributes = old & kKeptAttributes;
      // Failing that, the file is still whole; the attributes are a nicety.
      (void)SetFileInformationByHandle(keeper_, FileBasicInfo, &basic, sizeof basic);
    }
    // Nothing renames over a read-only file (the caller has allowed it to
    // be replaced): the attribute is lifted for the move and comes back
    // with the new file, or on the old one when the move fails.
    if (read_only && !SetFileAttributesW(native_target.c_str(), old & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
      return LastError(What("rename", path_) + " to " + std::string(target));
    }
    Status moved = RenamePath(path_, target);
    if (read_only) {
      (void)SetFileAttributesW(native_target.c_str(), moved.ok() ? (old & kKeptAttributes) | FILE_ATTRIBUTE_READONLY : old);
    }
    if (!moved.ok()) return moved;
    DropInterruptPath(path_);
    temporary_ = false;
    return Status::Ok();
  }

 private:
  // Runs call on a handle to the file's bytes, at the object's position.
  template <typename Call>
  Status WithBytes(std::string_view operation, Call call) {
    if (keeper_ == INVALID_HANDLE_VALUE) return Closed(operation);
    HANDLE data = CreateFileW(native_.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (data == INVALID_HANDLE_VALUE) return LastError(What(operation, path_));
    LARGE_INTEGER at;
    at.QuadPart = position_;
    Status status;
    if (!SetFilePointerEx(data, at, nullptr, FILE_BEGIN) || !call(data)) {
      status = LastError(What(operation, path_));
    }
    CloseHandle(data);
    return status;
  }
  Status Closed(std::string_view operation) const {
    return SystemError(What(operation, path_), ERROR_INVALID_HANDLE, "the file is closed");
  }

  HANDLE keeper_;
  Text path_;
  std::wstring native_;
  FileId id_;
  int64_t position_ = 0;
  bool temporary_ = true;
};

Status OpenWindowsFile(std::string_view path, FileAccess access, FileShare share,
                       FileCreation creation, std::unique_ptr<HostFile>* file) {
  file->reset();
  std::wstring native;
  if (Status s = ToNative("open", path, &native); !s.ok()) return s;
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; the system
  // refuses it. CREATE_ALWAYS empties the file only once the share modes
  // have let the open through.
  HANDLE handle = CreateFileW(native.c_str(), DesiredAccess(access), ShareMode(share), nullptr,
                              Disposition(creation), FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError(What("open", path));
  *file = std::make_unique<WindowsFile>(handle, path, access, IdOf(handle));
  return Status::Ok();
}

// GetFileAttributesW rather than a directory search: a search would take
// "*" and "?" as wildcards and find any name they match, and it does not
// find a drive's root.
PathKind KindOfPath(std::string_view path) {
  std::wstring native;
  if (path.empty() || !ToNative("stat", path, &native).ok()) return PathKind::kMissing;
  const DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::kOther;
  return PathKind::kFile;
}

// How long a rename waits for another program to let go of its target.
constexpr DWORD kRenameWaitMs = 2000;

// Whether a refused rename over native_to is another program's doing (it
// holds the file open without sharing deletion: a server reading its
// configuration, a virus scanner), rather than a permission.
bool TargetInUse(DWORD error, const std::wstring& native_to) {
  if (error == ERROR_SHARING_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  HANDLE probe = CreateFileW(native_to.c_str(), DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return true;  // deletable by us: something else keeps it
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// MoveFileExW replaces the target in one step, as rename(2) does, and
// returns once the move is on disk. ReplaceFileW would keep the old file's
// attributes and ACL, but it fails when the target is missing and is not
// one step: a crash in between can leave neither name holding the new file.
Status RenamePath(std::string_view from, std::string_view to) {
  const std::string what = What("rename", from) + " to " + std::string(to);
  std::wstring native_from, native_to;
  if (Status s = ToNative("rename", from, &native_from); !s.ok()) return s;
  if (Status s = ToNative("rename", to, &native_to); !s.ok()) return s;
  // Windows refuses to rename over a file while another handle has it open
  // without sharing deletion, where an in-place write would have gone
  // through: waited for a bounded time, growing steps (as git for Windows
  // does), then the refusal is the answer; the old file stays as it was.
  const ULONGLONG start = GetTickCount64();
  for (DWORD step = 10;; step = step < 200 ? step * 2 : 250) {
    if (MoveFileExW(native_from.c_str(), native_to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Status::Ok();
    }
    const DWORD error = GetLastError();
    if (!TargetInUse(error, native_to)) return SystemError(what, error);
    if (GetTickCount64() - start >= kRenameWaitMs) {
      return SystemError(what, error,
                         "the file is in use by another program (waited " +
                             std::to_string(kRenameWaitMs / 1000) +
                             " s); the old file is intact");
    }
    Sleep(step);
  }
}

// Windows has no permission bits: a file that exists has mode 0, and
// setting a mode changes nothing (access is the ACL's, inherited from the
// folder).
Status ModeOf(std::string_view path, uint32_t* mode) {
  *mode = 0;
  return OnPath("stat", path, [](const wchar_t* native) {
    return GetFileAttributesW(native) != INVALID_FILE_ATTRIBUTES;
  });
}

// --- replacing a file, and the writers' lock ---

// Opens what path names, file or folder, for its identity and attributes
// only: every opener may go on reading, writing and deleting it.
HANDLE OpenForInspection(const wchar_t* native, DWORD access = FILE_READ_ATTRIBUTES) {
  return CreateFileW(native, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether this process may write what native names: a folder, or a file
// whose access list lets us write and that is not read-only. A file that
// another opener keeps from writers is writable still (the write itself
// then fails). *reason (when given): why not, EACCES or EROFS.
bool MayWrite(const std::wstring& native, int* reason = nullptr) {
  const DWORD attributes = GetFileAttributesW(native.c_str());
  DWORD error = ERROR_SUCCESS;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    error = ERROR_ACCESS_DENIED;
  } else if (HANDLE probe = OpenForInspection(native.c_str(), FILE_WRITE_DATA);
             probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
  } else {
    error = GetLastError();
  }
  if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT) return true;
  if (reason != nullptr) *reason = error == ERROR_WRITE_PROTECT ? EROFS : EACCES;
  return false;
}

// What path leads to. A symbolic link is not followed here: Windows renames
// over the link itself (links need privileges to make and are rare).
Status Inspect(std::string_view path, PathInfo* info) {
  *info = PathInfo{};
  info->resolved = Text(path);
  std::wstring native;
  if (path.empty() || !ToNative("stat", path, &native).ok()) return Status::Ok();
  const DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Status::Ok();
  info->kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder
               : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? PathKind::kOther
                                                            : PathKind::kFile;
  HANDLE handle = OpenForInspection(native.c_str());
  if (handle != INVALID_HANDLE_VALUE) {
    info->id = IdOf(handle);
    BY_HANDLE_FILE_INFORMATION file{};
    if (info->kind == PathKind::kFile && GetFileInformationByHandle(handle, &file) &&
        file.nNumberOfLinks > 1) {
      info->links = file.nNumberOfLinks;
    }
    CloseHandle(handle);
  }
  info->writable = MayWrite(native, &info->unwritable_reason);
  return Status::Ok();
}

// ".ic" + the process id + "." + six random letters + ".tmp", as on POSIX.
std::wstring TemporaryName() {
  static constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}() ^
                                (static_cast<uint64_t>(GetCurrentProcessId()) << 32)};
  std::wstring name = L".ic" + std::to_wstring(GetCurrentProcessId()) + L".";
  std::lock_guard lock(mutex);
  uint64_t bits = engine();
  for (int i = 0; i < 6; ++i, bits /= 36) name += kDigits[bits % 36];
  return name + L".tmp";
}

// The process id in a name of TemporaryName's making; 0 for other names.
DWORD MakerOf(std::wstring_view name) {
  if (!name.starts_with(L".ic") || !name.ends_with(L".tmp")) return 0;
  name.remove_prefix(3);
  DWORD pid = 0;
  size_t i = 0;
  for (; i < name.size() && i < 10 && name[i] >= L'0' && name[i] <= L'9'; ++i) {
    pid = pid * 10 + static_cast<DWORD>(name[i] - L'0');
  }
  if (i == 0 || i >= name.size() || name[i] != L'.' || name.size() != i + 1 + 6 + 4) return 0;
  return pid;
}

// True unless the system says no process of that number runs.
bool IsRunning(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  return !ended;
}

// One piece of the process token's information (TokenUser, TokenOwner);
// empty when the system does not tell.
std::vector<unsigned char> TokenPart(TOKEN_INFORMATION_CLASS part) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, part, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, part, buffer.data(), size, &size)) buffer.clear();
  CloseHandle(token);
  return buffer;
}

// Whether the file open as handle is the user's: owned by the token's user,
// or by the owner the token gives the files it makes (an administrator's
// may belong to the Administrators group).
bool OwnedByUser(HANDLE handle) {
  static const std::vector<unsigned char> user = TokenPart(TokenUser);
  static const std::vector<unsigned char> maker = TokenPart(TokenOwner);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool ours =
      owner != nullptr &&
      ((!user.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
       (!maker.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(maker.data())->Owner)));
  LocalFree(descriptor);
  return ours;
}

// Removes a stale temporary when the user owns it: opened without following
// a link, its owner read, and deleted through that very handle.
void RemoveIfOwned(const std::wstring& path) {
  HANDLE handle = CreateFileW(path.c_str(), DELETE | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  if (OwnedByUser(handle)) {
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
  }
  CloseHandle(handle);
}

// Removes the temporaries in folder (ending in a separator) whose maker is
// no longer running and that the user owns.
void RemoveStaleTemporaries(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L".ic*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD pid = MakerOf(found.cFileName);
    if (pid == 0 || pid == GetCurrentProcessId() || IsRunning(pid)) continue;
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((found.dwFileAttributes & kNotPlain) == 0) RemoveIfOwned(folder + found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// An access list that lets the current user alone in (as text for the
// system's parser: protected, full access for the user's own SID).
std::wstring OwnerOnlyDescriptor() {
  std::vector<unsigned char> user = TokenPart(TokenUser);
  std::wstring descriptor;
  wchar_t* sid = nullptr;
  if (!user.empty() &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
    descriptor = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
  }
  return descriptor;
}

// A new file in folder that only its owner may open, open for reading and
// writing (and sharing every access with this process's own later opens of
// its name). Removed when closed without being put in place, and on an
// interrupt; temporaries of dead processes in the folder go first.
Status CreateTemporary(std::string_view folder, std::unique_ptr<HostFile>* file, Text* path) {
  file->reset();
  path->clear();
  const std::string what = What("create temporary in", folder);
  std::wstring native_folder;
  if (Status s = ToNative("create temporary in", folder, &native_folder); !s.ok()) return s;
  if (native_folder.empty()) native_folder = L".";
  if (native_folder.back() != L'\\' && native_folder.back() != L'/') native_folder += L'\\';
  RemoveStaleTemporaries(native_folder);

  static const std::wstring descriptor_text = OwnerOnlyDescriptor();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!descriptor_text.empty()) {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor_text.c_str(), SDDL_REVISION_1,
                                                         &descriptor, nullptr);
  }
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring name;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; handle == INVALID_HANDLE_VALUE && attempt < 8; ++attempt) {
    name = native_folder + TemporaryName();
    // The keeper: no access to the bytes, so that no later open of the
    // name by this process collides with it (see WindowsTemporary).
    handle = CreateFileW(name.c_str(),
                         FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | WRITE_DAC | READ_CONTROL |
                             SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         descriptor != nullptr ? &security : nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
    if (handle == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) break;
  }
  if (descriptor != nullptr) LocalFree(descriptor);
  if (handle == INVALID_HANDLE_VALUE) return SystemError(what, error);
  if (Status s = FromNative("create temporary in", name, path); !s.ok()) {
    CloseHandle(handle);
    DeleteFileW(name.c_str());
    return s;
  }
  AddInterruptPath(*path);
  *file = std::make_unique<WindowsTemporary>(handle, *path, name);
  return Status::Ok();
}

// Forces the folder's names to disk, as far as the file system lets a
// folder be flushed (NTFS does).
Status FlushFolder(std::string_view folder) {
  std::wstring native;
  if (Status s = ToNative("sync", folder.empty() ? std::string_view(".") : folder, &native);
      !s.ok()) {
    return s;
  }
  HANDLE handle = OpenForInspection(native.c_str(), GENERIC_READ | GENERIC_WRITE);
  if (handle == INVALID_HANDLE_VALUE) return LastError(What("sync", folder));
  Status status;
  if (!FlushFileBuffers(handle)) status = LastError(What("sync", folder));
  CloseHandle(handle);
  return status;
}

// The writers' lock: a named event made from the identity (volume and
// index) of the file's folder and the file's name (its long form, letter
// case aside), never from the file's own identity, which every replacement
// changes. It lives as long as a handle to it does, and a process's death
// closes its handles, so a killed writer leaves no lock. Held by another
// process: the name exists already. The name lives in the logon session's
// namespace ("Local\\"), so that processes of other sessions (other users)
// can neither make it nor hold it; a process of the session may write what
// the user may. A process that may not write an existing file takes no
// lock (it replaces nothing). Why not LockFileEx on a handle opened for
// writing: Windows refuses to rename over a file that any handle has open,
// so a lock held on the file itself would stop the very replacement it
// guards; and a missing file has no bytes to lock.
HeldLocks<HANDLE>& WritersLocks() {
  static auto* locks = new HeldLocks<HANDLE>(
      [](HANDLE event) {
        if (event != nullptr) CloseHandle(event);  // releases the lock
      },
      [](std::string_view operation, std::string_view path, std::string_view reason) {
        return SystemError(What(operation, path), ERROR_INVALID_HANDLE, reason);
      });
  return *locks;
}

// The folder part of a native path ("." for a bare name).
std::wstring NativeFolderOf(const std::wstring& native) {
  const size_t cut = native.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return L".";
  if (cut == 0 || (cut == 2 && native[1] == L':')) return native.substr(0, cut + 1);
  return native.substr(0, cut);
}

// A digest of the last name of native, its long form (an existing file's
// short 8.3 name meets its long one), letter case aside.
uint64_t NameDigest(const std::wstring& native) {
  std::wstring full = native;
  if (DWORD size = GetLongPathNameW(native.c_str(), nullptr, 0); size != 0) {
    std::wstring long_form(size, L'\0');
    const DWORD got = GetLongPathNameW(native.c_str(), long_form.data(), size);
    if (got != 0 && got < size) full = long_form.substr(0, got);
  }
  std::wstring name = full.substr(full.find_last_of(L"\\/") + 1);  // npos + 1: all of it
  if (!name.empty()) {
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                  name.data(), static_cast<int>(name.size()), nullptr, nullptr, 0);
  }
  return Fnv1a(std::string_view(reinterpret_cast<const char*>(name.data()),
                                name.size() * sizeof(wchar_t)));  // over the UTF-16 bytes
}

Status LockPath(std::string_view path, std::unique_ptr<HostFile>* held) {
  held->reset();
  const std::string what = What("lock", path);
  std::wstring native;
  if (Status s = ToNative("lock", path, &native); !s.ok()) return s;
  while (native.size() > 3 && (native.back() == L'\\' || native.back() == L'/')) native.pop_back();
  HANDLE folder = OpenForInspection(NativeFolderOf(native).c_str());
  if (folder == INVALID_HANDLE_VALUE) return LastError(what);
  const FileId folder_id = IdOf(folder);
  CloseHandle(folder);
  const uint64_t name = NameDigest(native);
  const bool reader = GetFileAttributesW(native.c_str()) != INVALID_FILE_ATTRIBUTES && !MayWrite(native);
  const FileId id{folder_id.device ^ (folder_id.inode * 0x9E3779B97F4A7C15ull), name};
  return WritersLocks().Hold(path, id, [&](HANDLE* held_event) {
    if (reader) return Status::Ok();  // no lock: it replaces nothing
    const std::wstring event_name = L"Local\\inicrypt-writers-" + std::to_wstring(folder_id.device) +
                                    L"-" + std::to_wstring(folder_id.inode) + L"-" +
                                    std::to_wstring(name);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    const DWORD error = GetLastError();
    if (event == nullptr) return SystemError(what, error);
    if (error == ERROR_ALREADY_EXISTS) {
      CloseHandle(event);
      return Status::Error(what + ": another process is writing it", EWOULDBLOCK);
    }
    *held_event = event;
    return Status::Ok();
  }, held);
}

Status ListNames(std::string_view path, std::vector<Text>* names) {
  names->clear();
  std::wstring native;
  if (Status s = ToNative("list", path, &native); !s.ok()) return s;
  if (!native.empty() && native.back() != L'\\' && native.back() != L'/') native += L'\\';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((native + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return LastError(What("list", path));
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    Text text;
    if (WideToCp936(name, &text)) names->push_back(std::move(text));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return SystemError(What("list", path), error);
  return Status::Ok();
}

// --- process ---

Status ProgramPath(Text* path) {
  path->clear();
  std::wstring native(MAX_PATH, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetModuleFileNameW(nullptr, native.data(), static_cast<DWORD>(native.size()));
    if (n == 0) return LastError("GetModuleFileName");
    // A full buffer may have cut the name short.
    if (n < native.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      native.resize(n);
      return FromNative("GetModuleFileName", native, path);
    }
    native.resize(native.size() * 2);
  }
}

Status CurrentFolder(Text* path) {
  path->clear();
  std::wstring native;
  if (!FillBuffer(&native, [](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); })) {
    return LastError("GetCurrentDirectory");
  }
  return FromNative("GetCurrentDirectory", native, path);
}

// The folder of a kind as the system names it; empty when the system has
// none or cannot tell.
std::wstring NativeSpecialFolder(FolderKind kind) {
  std::wstring folder;
  bool ok = false;
  switch (kind) {
    case FolderKind::kDesktop:
    case FolderKind::kAppData: {
      const int csidl = kind == FolderKind::kDesktop ? CSIDL_DESKTOPDIRECTORY : CSIDL_APPDATA;
      wchar_t buffer[MAX_PATH + 1] = {};
      if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return {};
      return buffer;
    }
    case FolderKind::kIniFiles:
      ok = FillBuffer(&folder, [](wchar_t* b, DWORD n) { return GetWindowsDirectoryW(b, n); });
      break;
    case FolderKind::kTemporary:
      ok = FillBuffer(&folder, [](wchar_t* b, DWORD n) { return GetTempPathW(n, b); });
      break;
  }
  return ok ? folder : std::wstring();
}

Text FolderOfKind(FolderKind kind) {
  std::wstring native = NativeSpecialFolder(kind);
  if (native.empty()) return {};
  if (native.back() != L'\\' && native.back() != L'/') native += L'\\';
  Text folder;
  if (!WideToCp936(native, &folder)) return {};
  return folder;
}

// An environment variable as it is set: absent when unset, an error when
// its value has no code page 936 form.
Status FindEnvironmentValue(std::string_view name, std::optional<Text>* value) {
  value->reset();
  std::wstring native;
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos ||
      !Cp936ToWide(name, &native)) {
    return Status::Ok();
  }
  std::wstring wide;
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(native.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return Status::Ok();
    *value = Text();  // set, and empty
    return Status::Ok();
  }
  if (!FillBuffer(&wide, [&](wchar_t* b, DWORD size) {
        return GetEnvironmentVariableW(native.c_str(), b, size);
      })) {
    wide.clear();
  }
  Text text;
  if (!WideToCp936(wide, &text)) {
    return SystemError("environment variable " + std::string(name), ERROR_NO_UNICODE_TRANSLATION,
                       "its value has no code page 936 form");
  }
  *value = std::move(text);
  return Status::Ok();
}

Text Environment(std::string_view name) {
  std::wstring native;
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos ||
      !Cp936ToWide(name, &native)) {
    return {};
  }
  std::wstring value;
  SetLastError(ERROR_SUCCESS);
  const bool found = FillBuffer(
      &value, [&](wchar_t* b, DWORD n) { return GetEnvironmentVariableW(native.c_str(), b, n); });
  Text text;
  if (!found || !WideToCp936(value, &text)) return {};
  return text;
}

// One argument as the C runtime's parser (and CommandLineToArgvW) takes it
// back: quoted when it is empty or holds a blank or a quote, with the
// backslashes before a quote, and before the closing quote, doubled.
void AppendArgument(std::wstring_view argument, std::wstring* line) {
  if (!line->empty()) *line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    *line += argument;
    return;
  }
  *line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line->append(backslashes, L'\\');
    backslashes = 0;
    *line += c;
  }
  line->append(backslashes * 2, L'\\');
  *line += L'"';
}

// --- interrupts and the console ---
//
// The console's control handler runs on a thread of its own. Registered
// paths are kept as absolute wide names under a lock the handler takes too.
// A Ctrl-C or Ctrl-Break typed while a program runs is that program's to
// handle (the console sends it to every process attached to it); a close,
// log-off or shut-down request still ends this process, after the clean-up.

std::mutex& InterruptLock() {
  static std::mutex* lock = new std::mutex;  // outlives static destructors
  return *lock;
}

std::vector<std::wstring>& InterruptPaths() {
  static auto* paths = new std::vector<std::wstring>;
  return *paths;
}

std::atomic<int> programs_running{0};
// The console input whose echo ReadSecretLine has turned off, and its mode.
std::atomic<HANDLE> secret_console{nullptr};
std::atomic<DWORD> secret_console_mode{0};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && programs_running.load() > 0) {
    return TRUE;
  }
  if (HANDLE console = secret_console.load(); console != nullptr) {
    SetConsoleMode(console, secret_console_mode.load());
  }
  std::lock_guard lock(InterruptLock());
  for (const std::wstring& path : InterruptPaths()) DeleteFileW(path.c_str());
  // Folders after their files; repeated while it helps, for nested folders.
  for (bool removed = true; removed;) {
    removed = false;
    for (const std::wstring& path : InterruptPaths()) {
      if (RemoveDirectoryW(path.c_str())) removed = true;
    }
  }
  InterruptPaths().clear();
  return FALSE;  // the next handler, in the end the system's: the process ends
}

void InstallConsoleHandler() {
  static std::once_flag once;
  std::call_once(once, [] { SetConsoleCtrlHandler(OnConsoleControl, TRUE); });
}

// The absolute form of a path, or empty when it has none.
std::wstring AbsoluteNative(std::string_view path) {
  std::wstring native, full;
  if (path.empty() || !ToNative("remove", path, &native).ok()) return {};
  if (!FillBuffer(&full, [&](wchar_t* b, DWORD n) {
        return GetFullPathNameW(native.c_str(), n, b, nullptr);
      })) {
    return {};
  }
  return full;
}

void AddInterruptPath(std::string_view path) {
  std::wstring native = AbsoluteNative(path);
  if (native.empty()) return;
  InstallConsoleHandler();
  std::lock_guard lock(InterruptLock());
  InterruptPaths().push_back(std::move(native));
}

void DropInterruptPath(std::string_view path) {
  std::wstring native = AbsoluteNative(path);
  if (native.empty()) return;
  std::lock_guard lock(InterruptLock());
  std::vector<std::wstring>& paths = InterruptPaths();
  for (auto it = paths.begin(); it != paths.end(); ++it) {
    if (*it == native) {
      paths.erase(it);
      return;
    }
  }
}

// This process's environment without the variables named in hidden (names
// compared without regard to letter case, as Windows does), as a block for
// CreateProcessW.
std::wstring EnvironmentWithout(const TextList& hidden) {
  std::vector<std::wstring> names;
  for (const Text& name : hidden) {
    std::wstring wide;
    if (Cp936ToWide(name, &wide)) names.push_back(wide + L"=");
  }
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  if (strings == nullptr) return block;
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    bool drop = false;
    for (const std::wstring& name : names) {
      drop = drop || (text.size() >= name.size() &&
                      CompareStringOrdinal(text.data(), static_cast<int>(name.size()), name.data(),
                                           static_cast<int>(name.size()), TRUE) == CSTR_EQUAL);
    }
    if (!drop) {
      block += text;
      block += L'\0';
    }
  }
  FreeEnvironmentStringsW(strings);
  block += L'\0';
  return block;
}

Status Run(std::string_view program, const TextList& arguments, int* exit_code,
           const TextList* hidden = nullptr) {
  *exit_code = -1;
  std::wstring native_program;
  if (Status s = ToNative("run", program, &native_program); !s.ok()) return s;
  std::wstring line;
  AppendArgument(native_program, &line);
  for (const Text& argument : arguments) {
    std::wstring native;
    if (argument.find('\0') != Text::npos || !Cp936ToWide(argument, &native)) {
      return SystemError(What("run", program), ERROR_NO_UNICODE_TRANSLATION,
                         "an argument is not code page 936 text: " + argument);
    }
    AppendArgument(native, &line);
  }
  InstallConsoleHandler();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No handle is inherited: files this process has open stay its own. The
  // program is found as CreateProcess finds the first word of a command
  // line: by its path, or in the usual folders and along PATH, with ".exe"
  // added when it has no extension.
  ++programs_running;
  std::wstring environment;
  if (hidden != nullptr) environment = EnvironmentWithout(*hidden);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                      hidden != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0,
                      hidden != nullptr ? environment.data() : nullptr, nullptr, &startup,
                      &process)) {
    Status status = LastError(What("run", program));
    --programs_running;
    return status;
  }
  CloseHandle(process.hThread);
  Status status;
  DWORD code = 0;
  if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_FAILED) {
    status = LastError(What("wait for", program));
  } else if (!GetExitCodeProcess(process.hProcess, &code)) {
    status = LastError(What("wait for", program));
  } else {
    *exit_code = static_cast<int>(code);
  }
  CloseHandle(process.hProcess);
  --programs_running;
  return status;
}

Status WriteConsoleText(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD n = static_cast<DWORD>(text.size() < 4096 ? text.size() : 4096);
    if (!WriteConsoleW(console, text.data(), n, &written, nullptr) || written == 0) {
      return LastError("write CONOUT$");
    }
    text.remove_prefix(written);
  }
  return Status::Ok();
}

// Turns echo off for its lifetime; the control handler restores it too.
class EchoOff {
 public:
  EchoOff(HANDLE console, DWORD saved) : console_(console), saved_(saved) {
    secret_console_mode.store(saved);
    secret_console.store(console);
    // Line input stays on, so Enter ends the line and Backspace edits it.
    ok_ = SetConsoleMode(console, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                                      ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
  }
  ~EchoOff() {
    SetConsoleMode(console_, saved_);
    secret_console.store(nullptr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool ok() const { return ok_; }

 private:
  HANDLE console_;
  DWORD saved_;
  bool ok_ = false;
};

// Reads UTF-16 up to LF (not kept) or the end of input (Ctrl-Z).
Status ReadConsoleLine(HANDLE console, std::wstring* line, bool* ended) {
  *ended = false;
  wchar_t buffer[256];
  while (true) {
    DWORD n = 0;
    if (!ReadConsoleW(console, buffer, 256, &n, nullptr)) return LastError("read CONIN$");
    if (n == 0) {
      *ended = true;
      return Status::Ok();
    }
    for (DWORD i = 0; i < n; ++i) {
      if (buffer[i] == L'\n') return Status::Ok();
      if (buffer[i] == L'\x1A' && line->empty()) {
        *ended = true;
        return Status::Ok();
      }
      line->push_back(buffer[i]);
    }
  }
}

// The console, as the terminal is on POSIX: read and written as UTF-16, and
// the line handed on as UTF-8, the local encoding of this host's edges.
Status ReadSecret(std::string_view prompt, std::string* line) {
  line->clear();
  std::wstring wide_prompt;
  if (!Cp936ToWide(prompt, &wide_prompt)) {
    return SystemError("write CONOUT$", ERROR_NO_UNICODE_TRANSLATION,
                       "the prompt is not code page 936 text");
  }
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return LastError("open CONIN$");
  HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  Status status;
  DWORD saved = 0;
  std::wstring wide;
  bool ended = false;
  if (output == INVALID_HANDLE_VALUE) {
    status = LastError("open CONOUT$");
  } else if (status = WriteConsoleText(output, wide_prompt); status.ok()) {
    if (!GetConsoleMode(input, &saved)) {
      status = LastError("GetConsoleMode CONIN$");
    } else {
      InstallConsoleHandler();
      EchoOff echo_off(input, saved);
      status = echo_off.ok() ? ReadConsoleLine(input, &wide, &ended)
                             : LastError("SetConsoleMode CONIN$");
    }
    // The Enter did not show; the next output starts on a line of its own.
    if (status.ok()) (void)WriteConsoleText(output, L"\r\n");
  }
  if (status.ok() && ended && wide.empty()) status = Status::Error("read CONIN$: end of input");
  if (!wide.empty() && wide.back() == L'\r') wide.pop_back();
  if (status.ok() && !WideToUtf8(wide, line)) {
    status =
        SystemError("read CONIN$", ERROR_NO_UNICODE_TRANSLATION, "the line is not valid UTF-16");
  }
  SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
  if (!status.ok()) {
    SecureZeroMemory(line->data(), line->size());
    line->clear();
  }
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  CloseHandle(input);
  return status;
}

class WindowsHost final : public Host {
 public:
  Status OpenFile(std::string_view path, FileAccess access, FileShare share, FileCreation creation,
                  std::unique_ptr<HostFile>* file) override {
    return OpenWindowsFile(path, access, share, creation, file);
  }
  PathKind GetPathKind(std::string_view path) override { return KindOfPath(path); }
  Status DeleteFile(std::string_view path) override {
    return OnPath("delete", path, [](const wchar_t* p) { return DeleteFileW(p) != 0; });
  }
  Status RenameFile(std::string_view from, std::string_view to) override {
    return RenamePath(from, to);
  }
  Status GetFileMode(std::string_view path, uint32_t* mode) override { return ModeOf(path, mode); }
  Status SetFileMode(std::string_view path, uint32_t) override {
    uint32_t ignored = 0;
    return ModeOf(path, &ignored);
  }
  // The folder takes the ACL of the one it is made in; the user's own
  // folders (the temporary folder among them) are private to the user.
  Status CreatePrivateFolder(std::string_view path) override {
    return OnPath("create folder", path,
                  [](const wchar_t* p) { return CreateDirectoryW(p, nullptr) != 0; });
  }
  Status DeleteFolder(std::string_view path) override {
    return OnPath("delete folder", path, [](const wchar_t* p) { return RemoveDirectoryW(p) != 0; });
  }
  Status InspectPath(std::string_view path, PathInfo* info) override { return Inspect(path, info); }
  Status CreateTemporaryIn(std::string_view folder, std::unique_ptr<HostFile>* file,
                           Text* path) override {
    return CreateTemporary(folder, file, path);
  }
  // No permission bits: 0, the mode every Windows file reports.
  uint32_t UsualFileMode() override { return 0; }
  Status SyncFolder(std::string_view folder) override { return FlushFolder(folder); }
  Status TryLockPath(std::string_view path, std::unique_ptr<HostFile>* held) override {
    return LockPath(path, held);
  }
  Status ListFolder(std::string_view path, std::vector<Text>* names) override {
    return ListNames(path, names);
  }
  int64_t ProcessNumber() override { return GetCurrentProcessId(); }
  bool ProcessIsRunning(int64_t number) override {
    return number <= 0 || number > UINT32_MAX || IsRunning(static_cast<DWORD>(number));
  }
  Status FindEnvironment(std::string_view name, std::optional<Text>* value) override {
    return FindEnvironmentValue(name, value);
  }
  Status GetProgramPath(Text* path) override { return ProgramPath(path); }
  Status SetCurrentFolder(std::string_view path) override {
    return OnPath("chdir", path, [](const wchar_t* p) { return SetCurrentDirectoryW(p) != 0; });
  }
  Status GetCurrentFolder(Text* path) override { return CurrentFolder(path); }
  Text GetSpecialFolder(FolderKind kind) override { return FolderOfKind(kind); }
  Text GetEnvironment(std::string_view name) override { return Environment(name); }
  Status RunProgram(std::string_view program, const TextList& arguments, int* exit_code) override {
    return Run(program, arguments, exit_code);
  }
  Status RunProgramHiding(std::string_view program, const TextList& arguments,
                          const TextList& hidden, int* exit_code) override {
    return Run(program, arguments, exit_code, &hidden);
  }
};

// The console and the clean-up on an interrupt.
class WindowsTerminal final : public Terminal {
 public:
  bool StandardOutputIsTerminal() override {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }
  void RemoveOnInterrupt(std::string_view path) override { AddInterruptPath(path); }
  void ForgetOnInterrupt(std::string_view path) override { DropInterruptPath(path); }
  Status ReadSecretLine(std::string_view prompt, std::string* line) override {
    return ReadSecret(prompt, line);
  }
};

}  // namespace

Host& NewPlatformHost() { return *new WindowsHost; }
Terminal& NewPlatformTerminal() { return *new WindowsTerminal; }

}  // namespace inicrypt
