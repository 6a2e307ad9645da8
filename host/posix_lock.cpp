// The writers' lock on POSIX: a lock file beside the target.
//
// The writers of "DIR/NAME" lock "DIR/.NAME.iclock" (an open-file-description
// write lock, which ends with its process). Only a process that may make
// files in DIR, and so replace NAME, can create it; it is made readable by
// its owner only, and writable by those who may write DIR, so that a mere
// reader of NAME can neither open it nor lock it: an fcntl or flock lock a
// reader takes on NAME itself stops no writer. The lock is on the lock file,
// never on NAME, whose inode every replacement changes.
//
// The rules for the lock file, which other users may meddle with:
// - it is reached through a descriptor of DIR, never through a link
//   (O_NOFOLLOW), and made with O_CREAT|O_EXCL;
// - it must be a regular file; in a sticky folder that anyone may write
//   (/tmp), one made by another user (neither the user nor the folder's
//   owner) is neither used nor removed: the writer goes on with no lock
//   between processes, so that nobody can keep the user's writers waiting
//   or lead them elsewhere by planting one (only the user writes files of
//   the user's there; the replacement refuses another user's);
// - the holder removes it before letting go, when the user owns it and it
//   has no other name; a process that locked a lock file checks that the
//   name still leads to it, else it starts again, so a removal never lets
//   two writers in. A writer killed while holding it leaves the empty file,
//   which the next writer uses and removes.
// - a process that may not make files in DIR takes no lock: it cannot
//   replace NAME, and the replacement says why.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "base/text.h"
#include "host/held_locks.h"
#include "host/posix_internal.h"

namespace inicrypt::posix {
namespace {

// A held lock: the lock file (-1: no lock between processes), and the folder
// it lies in, for its removal.
struct LockFile {
  int fd = -1;
  int folder = -1;
  std::string name;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the lock file when the user owns it and it still is what name
// leads to, then lets go of the lock (closing releases it).
void RemoveAndRelease(LockFile held) {
  struct stat own {}, named {};
  if (held.fd >= 0 && fstat(held.fd, &own) == 0 && own.st_uid == geteuid() &&
      own.st_nlink == 1 &&
      fstatat(held.folder, held.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(own, named)) {
    (void)unlinkat(held.folder, held.name.c_str(), 0);
  }
  if (held.fd >= 0) CloseNoRetry(held.fd);
  if (held.folder >= 0) CloseNoRetry(held.folder);
}

// The writers' locks this process holds, by the identity of the lock file:
// an open-file-description lock belongs to its descriptor's open file, so a
// second descriptor of the same process would conflict with it; the holders
// in this process share the one descriptor (held_locks.h).
HeldLocks<LockFile>& WritersLocks() {
  static auto* locks = new HeldLocks<LockFile>(
      RemoveAndRelease,
      [](std::string_view operation, std::string_view path, std::string_view reason) {
        return PosixError(What(operation, path), EBADF, reason);
      });
  return *locks;
}

// How a lock file was found.
enum class Found {
  kOpened,    // open for writing, a regular file usable as the lock
  kUnusable,  // planted or odd: not used, and no lock between processes
  kRetry,     // it changed while we looked: look again
};

// A sticky folder that anyone may write (/tmp).
bool IsSharedSticky(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// Makes the lock file: readable by its owner only, writable by whoever may
// write the folder (in a shared sticky folder by its owner only).
Status MakeLockFile(std::string_view path, int folder, const struct stat& dir,
                    const std::string& name, int* fd, Found* found) {
  *fd = openat(folder, name.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (*fd < 0) {
    const int err = errno;
    if (err == EEXIST || err == EINTR || err == EACCES || err == EPERM || err == EROFS) {
      // Made meanwhile, or we may not make files here (and so replace none).
      *found = err == EEXIST || err == EINTR ? Found::kRetry : Found::kUnusable;
      return Status::Ok();
    }
    return PosixError(What("lock", path), err);
  }
  if (!IsSharedSticky(dir)) {
    (void)!fchown(*fd, static_cast<uid_t>(-1), dir.st_gid);  // the folder's group, where we may
    (void)fchmod(*fd, 0600 | (dir.st_mode & 0022));
  }
  *found = Found::kOpened;
  return Status::Ok();
}

// Opens, or makes, the lock file name in folder.
Status OpenLockFile(std::string_view path, int folder, const struct stat& dir,
                    const std::string& name, int* fd, Found* found) {
  *fd = -1;
  struct stat seen {};
  if (fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return PosixError(What("lock", path), errno);
    return MakeLockFile(path, folder, dir, name, fd, found);
  }
  const bool trusted = !IsSharedSticky(dir) || seen.st_uid == geteuid() ||
                       seen.st_uid == dir.st_uid;
  if (!S_ISREG(seen.st_mode) || !trusted) {
    *found = Found::kUnusable;
    return Status::Ok();
  }
  *fd = openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat opened {};
  const int err = *fd < 0 ? errno : 0;
  if (*fd >= 0 && (fstat(*fd, &opened) != 0 || !SameFile(seen, opened))) {
    CloseNoRetry(*fd);  // swapped meanwhile
    *fd = -1;
  }
  if (*fd < 0) {
    if (err == EACCES || err == EPERM) {
      // Not ours to open: a writer of the folder must not pass it by; a
      // process that may not write the folder replaces nothing anyway.
      if (faccessat(folder, ".", W_OK, AT_EACCESS) == 0) return PosixError(What("lock", path), err);
      *found = Found::kUnusable;
      return Status::Ok();
    }
    if (err == EROFS) {
      *found = Found::kUnusable;  // a read-only file system: nothing is replaced
      return Status::Ok();
    }
    if (err != 0 && err != ENOENT && err != ELOOP && err != ENXIO && err != EISDIR) {
      return PosixError(What("lock", path), err);
    }
    *found = Found::kRetry;  // removed or swapped meanwhile
    return Status::Ok();
  }
  *found = Found::kOpened;
  return Status::Ok();
}

// Takes the lock of the open lock file without waiting, and checks that
// name still leads to it (its holder may have removed it meanwhile).
Status LockOpened(std::string_view path, int folder, const std::string& name, int fd,
                  Found* found) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;  // the whole file
  while (fcntl(fd, F_OFD_SETLK, &range) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EACCES || err == EAGAIN) {
      return PosixError(What("lock", path), EWOULDBLOCK, "another process is writing it");
    }
    return PosixError(What("lock", path), err);
  }
  struct stat own {}, named {};
  const bool same = fstat(fd, &own) == 0 &&
                    fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                    SameFile(own, named);
  *found = same ? Found::kOpened : Found::kRetry;
  return Status::Ok();
}

// The folder and the name of a native path; false for a path with no name.
bool SplitNative(std::string native, std::string* folder, std::string* name) {
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  const size_t cut = native.rfind('/');
  *name = cut == std::string::npos ? native : native.substr(cut + 1);
  *folder = NativeFolderOf(native);
  return !name->empty() && *name != "." && *name != ".." && *name != "/";
}

// One attempt: the lock file of the target opened (or found unusable), and
// locked unless this process holds it already.
Status TryOnce(std::string_view path, int folder, const struct stat& dir,
               const std::string& name, std::unique_ptr<HostFile>* held, Found* found) {
  int fd = -1;
  if (Status s = OpenLockFile(path, folder, dir, name, &fd, found);
      !s.ok() || *found == Found::kRetry) {
    return s;
  }
  struct stat id_of {};
  if (fd >= 0) (void)fstat(fd, &id_of);
  const struct stat& key = fd >= 0 ? id_of : dir;  // unusable: one entry per folder
  const FileId id{static_cast<uint64_t>(key.st_dev), static_cast<uint64_t>(key.st_ino)};
  bool taken = false;
  Status status = WritersLocks().Hold(path, id, [&](LockFile* lock) {
    if (fd >= 0) {
      if (Status s = LockOpened(path, folder, name, fd, found); !s.ok()) return s;
      if (*found == Found::kRetry) return Status::Error("the lock file went meanwhile");
      *lock = LockFile{fd, fcntl(folder, F_DUPFD_CLOEXEC, 0), name};
    }
    taken = true;
    return Status::Ok();
  }, held);
  if (!taken && fd >= 0) CloseNoRetry(fd);  // held already by this process, or refused
  if (*found == Found::kRetry) return Status::Ok();  // the caller looks again
  return status;
}

// The lock file's name for a target's: "." NAME ".iclock"; a name too long
// for that keeps its first bytes and gets a digest of the whole instead.
std::string LockFileName(const std::string& target) {
  constexpr size_t kLongest = 255;  // NAME_MAX of the usual file systems
  if (target.size() + 8 <= kLongest) return "." + target + ".iclock";
  uint64_t digest = Fnv1a(target);
  char hex[17];
  for (int i = 15; i >= 0; --i, digest >>= 4) hex[i] = "0123456789abcdef"[digest & 15];
  hex[16] = '\0';
  return "." + target.substr(0, 200) + "~" + hex + ".iclock";
}

}  // namespace

Status TryLock(std::string_view path, std::unique_ptr<HostFile>* held) {
  held->reset();
  std::string native, folder_native, target_name;
  if (Status s = ToNative("lock", path, &native); !s.ok()) return s;
  if (!SplitNative(native, &folder_native, &target_name)) {
    return PosixError(What("lock", path), EINVAL, "no file named");
  }
  const int folder = OpenRetrying(folder_native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return PosixError(What("lock", path), errno);
  struct stat dir {};
  Status status = fstat(folder, &dir) == 0 ? Status::Ok() : PosixError(What("lock", path), errno);
  const std::string name = LockFileName(target_name);
  Found found = Found::kRetry;
  for (int attempt = 0; status.ok() && found == Found::kRetry; ++attempt) {
    if (attempt == 100) {
      status = PosixError(What("lock", path), EWOULDBLOCK, "its lock file keeps changing");
      break;
    }
    status = TryOnce(path, folder, dir, name, held, &found);
  }
  CloseNoRetry(folder);
  return status;
}

}  // namespace inicrypt::posix
