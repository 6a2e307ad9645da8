// The host on POSIX systems (Linux): path and process calls, and the host
// object that gathers the parts (files in posix_files.cpp, special folders in
// posix_folders.cpp, interrupts and the terminal in posix_interrupt.cpp).
//
// Paths: CP936 -> UTF-8 first, then "\" -> "/" (see host.h). Errors are made
// in one place, PosixError, from errno and the caller's spelling of the path.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/cp936.h"
#include "host/host.h"
#include "host/terminal.h"
#include "host/posix_internal.h"

namespace inicrypt {
namespace {

using posix::FromNative;
using posix::PosixError;
using posix::ToNative;
using posix::What;

// Runs a one-path call: converts the path, then fails with errno when call
// returns non-zero.
template <typename Call>
Status OnPath(std::string_view operation, std::string_view path, Call call) {
  std::string native;
  if (Status s = ToNative(operation, path, &native); !s.ok()) return s;
  if (call(native.c_str()) != 0) return PosixError(What(operation, path), errno);
  return Status::Ok();
}

PathKind KindOfPath(std::string_view path) {
  std::string native;
  struct stat st {};
  if (!ToNative("stat", path, &native).ok() || stat(native.c_str(), &st) != 0) {
    return PathKind::kMissing;
  }
  if (S_ISREG(st.st_mode)) return PathKind::kFile;
  if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

Status RenamePath(std::string_view from, std::string_view to) {
  std::string what = What("rename", from) + " to " + std::string(to);
  std::string native_from, native_to;
  if (Status s = ToNative("rename", from, &native_from); !s.ok()) return s;
  if (Status s = ToNative("rename", to, &native_to); !s.ok()) return s;
  if (rename(native_from.c_str(), native_to.c_str()) != 0) return PosixError(what, errno);
  return Status::Ok();
}

Status ModeOf(std::string_view path, uint32_t* mode) {
  *mode = 0;
  struct stat st {};
  Status s = OnPath("stat", path, [&](const char* native) { return stat(native, &st); });
  if (s.ok()) *mode = static_cast<uint32_t>(st.st_mode) & 07777u;
  return s;
}

// A link in a sticky folder that anyone may write (/tmp) is followed only
// when its owner is the folder's owner or ours, as the kernel's
// protected_symlinks rule has it: another user may have planted it there to
// lead a writer to a file of ours. Our own code follows the links, so the
// kernel's rule (where it is on at all) would not stop it.
Status CheckLinkOwner(std::string_view path, const std::string& native, const struct stat& link) {
  struct stat folder {};
  if (stat(posix::NativeFolderOf(native).c_str(), &folder) != 0) return Status::Ok();
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (!shared || link.st_uid == folder.st_uid || link.st_uid == geteuid()) return Status::Ok();
  return PosixError(What("follow", path), EACCES,
                    "a symbolic link in a sticky folder that anyone may write, made by another "
                    "user; not followed");
}

// Follows the symbolic links of the last name of native, as often as they
// lead on (at most 40 times, as the system does).
Status FollowLinks(std::string_view path, std::string* native) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (lstat(native->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Status::Ok();
    if (hops == 40) return PosixError(What("stat", path), ELOOP);
    if (Status s = CheckLinkOwner(path, *native, st); !s.ok()) return s;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(native->c_str(), link.data(), link.size());
    if (n < 0) return PosixError(What("readlink", path), errno);
    link.resize(static_cast<size_t>(n));
    if (link.empty() || link[0] != '/') {
      size_t cut = native->rfind('/');
      link = (cut == std::string::npos ? std::string() : native->substr(0, cut + 1)) + link;
    }
    *native = std::move(link);
  }
}

Status Inspect(std::string_view path, PathInfo* info) {
  *info = PathInfo{};
  std::string native;
  if (Status s = ToNative("stat", path, &native); !s.ok()) return s;
  std::string followed = native;
  if (Status s = FollowLinks(path, &followed); !s.ok()) return s;
  struct stat st {};
  const bool found = stat(native.c_str(), &st) == 0;
  const int err = errno;
  // A link the system follows by magic (/proc/self/fd/N) reads as no path.
  struct stat seen {};
  if (found && lstat(followed.c_str(), &seen) != 0) followed = native;
  if (Status s = FromNative("stat", followed, &info->resolved); !s.ok()) return s;
  if (!found) {
    if (err == ENOENT) return Status::Ok();
    return PosixError(What("stat", path), err);
  }
  info->kind = S_ISREG(st.st_mode)   ? PathKind::kFile
               : S_ISDIR(st.st_mode) ? PathKind::kFolder
                                     : PathKind::kOther;
  info->mode = static_cast<uint32_t>(st.st_mode) & 07777u;
  info->owner = static_cast<uint32_t>(st.st_uid);
  info->group = static_cast<uint32_t>(st.st_gid);
  info->id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  if (S_ISREG(st.st_mode)) info->links = static_cast<uint32_t>(st.st_nlink);
  info->writable = access(native.c_str(), W_OK) == 0;
  if (!info->writable) info->unwritable_reason = errno == EROFS ? EROFS : EACCES;
  return Status::Ok();
}

Status SyncFolderAt(std::string_view folder) {
  std::string native;
  if (Status s = ToNative("sync", folder, &native); !s.ok()) return s;
  if (native.empty()) native = ".";
  int fd = posix::OpenRetrying(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return PosixError(What("sync", folder), errno);
  int rc = 0;
  while ((rc = fsync(fd)) != 0 && errno == EINTR) {
  }
  int err = errno;
  posix::CloseNoRetry(fd);
  // Some file systems cannot sync a folder; their renames are as safe as they get.
  if (rc != 0 && err != EINVAL && err != EROFS) return PosixError(What("sync", folder), err);
  return Status::Ok();
}

Status ProgramPath(Text* path) {
  path->clear();
  std::string native(256, '\0');
  while (true) {
    ssize_t n = readlink("/proc/self/exe", native.data(), native.size());
    if (n < 0) return PosixError("readlink /proc/self/exe", errno);
    if (static_cast<size_t>(n) < native.size()) {
      native.resize(static_cast<size_t>(n));
      return FromNative("readlink", native, path);
    }
    native.resize(native.size() * 2);
  }
}

Status CurrentFolder(Text* path) {
  path->clear();
  std::string native;
  if (!posix::NativeCurrentFolder(&native)) return PosixError("getcwd", errno);
  return FromNative("getcwd", native, path);
}

Text Environment(std::string_view name) {
  std::string native;
  Text value;
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos ||
      !Cp936ToUtf8(name, &native) ||
      !Utf8ToCp936(posix::NativeEnvironment(native.c_str()), &value)) {
    return {};
  }
  return value;
}

Status FindEnvironmentValue(std::string_view name, std::optional<Text>* value) {
  value->reset();
  std::string native;
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos ||
      !Cp936ToUtf8(name, &native)) {
    return Status::Ok();  // no such variable can be set
  }
  const char* set = getenv(native.c_str());
  if (set == nullptr) return Status::Ok();
  Text text;
  if (!Utf8ToCp936(set, &text)) {
    return PosixError("environment " + std::string(name), EILSEQ,
                      "its value has no code page 936 form");
  }
  *value = std::move(text);
  return Status::Ok();
}

// The terminal on stdin, when this process's group has it in the
// foreground (a program run from a shell); -1 otherwise.
int ForegroundTerminal() {
  return isatty(STDIN_FILENO) == 1 && tcgetpgrp(STDIN_FILENO) == getpgrp() ? STDIN_FILENO : -1;
}

// Gives the terminal's foreground to group; SIGTTOU, sent to a background
// group that does so, is held off meanwhile.
void GiveTerminal(int tty, pid_t group) {
  if (tty < 0) return;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  (void)tcsetpgrp(tty, group);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Waits for the program, which runs in a process group of its own (the
// terminal's foreground when we had it). When it is stopped (Ctrl-Z) while
// it has the terminal, this process stops too, with the terminal back, so
// that the shell sees the job stopped; continued, it hands the terminal
// back and continues it.
Status WaitFor(pid_t pid, std::string_view program, int tty, int* exit_code) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return PosixError(What("wait for", program), errno);
    }
    if (!WIFSTOPPED(status)) break;
    if (tty < 0) continue;  // no job to stop: wait until it is continued
    GiveTerminal(tty, getpgrp());
    raise(SIGSTOP);
    // Continued in the foreground (fg) the terminal goes back to the
    // program; in the background (bg) it stays with the shell.
    if (tcgetpgrp(tty) == getpgrp()) GiveTerminal(tty, pid);
    kill(-pid, SIGCONT);
  }
  if (tty >= 0 && tcgetpgrp(tty) == pid) GiveTerminal(tty, getpgrp());
  if (WIFEXITED(status)) {
    *exit_code = WEXITSTATUS(status);
    return Status::Ok();
  }
  int sig = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return Status::Error(What("run", program) + ": ended by signal " + std::to_string(sig));
}

// The environment less the variables named in hidden.
std::vector<char*> EnvironmentWithout(const TextList& hidden) {
  std::vector<std::string> hidden_prefixes;
  for (const Text& name : hidden) {
    std::string native_name;
    if (Cp936ToUtf8(name, &native_name)) hidden_prefixes.push_back(native_name + "=");
  }
  std::vector<char*> environment;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    bool keep = true;
    for (const std::string& prefix : hidden_prefixes) {
      if (std::string_view(*e).starts_with(prefix)) keep = false;
    }
    if (keep) environment.push_back(*e);
  }
  environment.push_back(nullptr);
  return environment;
}

// How the program starts: SIGINT and SIGQUIT at their defaults, the signal
// mask as given, and a process group of its own, so that when a signal
// ends this process the program and whatever it started (a shell's
// children) end too; in the terminal's foreground when this process has
// it (tty), as a shell runs a job.
void SetUpSpawn(posix_spawnattr_t* attributes, posix_spawn_file_actions_t* actions,
                const sigset_t& mask, int tty) {
  posix_spawnattr_init(attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(attributes, &defaults);
  posix_spawnattr_setsigmask(attributes, &mask);
  posix_spawnattr_setpgroup(attributes, 0);
  posix_spawnattr_setflags(attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_init(actions);
  // Done in the child once its group is made, before the program starts.
  if (tty >= 0) (void)posix_spawn_file_actions_addtcsetpgrp_np(actions, tty);
}

Status Run(std::string_view program, const TextList& arguments, const TextList& hidden,
           int* exit_code) {
  *exit_code = -1;
  std::vector<std::string> native(1);
  if (Status s = ToNative("run", program, &native[0]); !s.ok()) return s;
  for (const Text& argument : arguments) {
    native.emplace_back();
    if (argument.find('\0') != Text::npos || !Cp936ToUtf8(argument, &native.back())) {
      return PosixError(What("run", program), EILSEQ, "an argument has no UTF-8 form: " + argument);
    }
  }
  std::vector<char*> argv;
  for (std::string& a : native) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> environment = EnvironmentWithout(hidden);

  // As system(3) does: while the program runs, a Ctrl-C or Ctrl-\ typed at
  // the terminal is the program's (an editor's) to handle, not a reason for
  // us to end and remove files it still has open.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {}, old_quit {};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  // Signals that would end us wait until the handler knows the group.
  sigset_t all, old_mask;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old_mask);
  const int tty = ForegroundTerminal();
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SetUpSpawn(&attributes, &actions, old_mask, tty);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc == 0) posix::SetChildGroup(pid);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  Status result =
      rc != 0 ? PosixError(What("run", program), rc) : WaitFor(pid, program, tty, exit_code);
  posix::SetChildGroup(0);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

Status ListNames(std::string_view path, std::vector<Text>* names) {
  names->clear();
  std::string native;
  if (Status s = ToNative("list", path, &native); !s.ok()) return s;
  DIR* folder = opendir(native.c_str());
  if (folder == nullptr) return PosixError(What("list", path), errno);
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    Text text;
    if (name == "." || name == ".." || !Utf8ToCp936(name, &text)) continue;
    names->push_back(std::move(text));
  }
  closedir(folder);
  return Status::Ok();
}

class PosixHost final : public Host {
 public:
  Status OpenFile(std::string_view path, FileAccess access, FileShare share, FileCreation creation,
                  std::unique_ptr<HostFile>* file) override {
    return posix::OpenPosixFile(path, access, share, creation, file);
  }
  PathKind GetPathKind(std::string_view path) override { return KindOfPath(path); }
  Status DeleteFile(std::string_view path) override {
    return OnPath("delete", path, [](const char* p) { return unlink(p); });
  }
  Status RenameFile(std::string_view from, std::string_view to) override {
    return RenamePath(from, to);
  }
  Status GetFileMode(std::string_view path, uint32_t* mode) override { return ModeOf(path, mode); }
  Status SetFileMode(std::string_view path, uint32_t mode) override {
    return OnPath("chmod", path, [mode](const char* p) { return chmod(p, mode & 07777u); });
  }
  Status CreatePrivateFolder(std::string_view path) override {
    return OnPath("create folder", path, [](const char* p) { return mkdir(p, 0700); });
  }
  Status DeleteFolder(std::string_view path) override {
    return OnPath("delete folder", path, [](const char* p) { return rmdir(p); });
  }
  Status InspectPath(std::string_view path, PathInfo* info) override {
    return Inspect(path, info);
  }
  Status CreateTemporaryIn(std::string_view folder, std::unique_ptr<HostFile>* file,
                           Text* path) override {
    return posix::CreateTemporary(folder, file, path);
  }
  uint32_t UsualFileMode() override {
    // umask(2) can only be read by setting it; set it straight back.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    mode_t mask = umask(022);
    umask(mask);
    return 0666u & ~static_cast<uint32_t>(mask);
  }
  Status SyncFolder(std::string_view folder) override { return SyncFolderAt(folder); }
  Status TryLockPath(std::string_view path, std::unique_ptr<HostFile>* held) override {
    return posix::TryLock(path, held);
  }
  Status GetProgramPath(Text* path) override { return ProgramPath(path); }
  Status SetCurrentFolder(std::string_view path) override {
    return OnPath("chdir", path, [](const char* p) { return chdir(p); });
  }
  Status GetCurrentFolder(Text* path) override { return CurrentFolder(path); }
  Text GetSpecialFolder(FolderKind kind) override { return posix::FolderOfKind(kind); }
  Text GetEnvironment(std::string_view name) override { return Environment(name); }
  Status FindEnvironment(std::string_view name, std::optional<Text>* value) override {
    return FindEnvironmentValue(name, value);
  }
  Status RunProgram(std::string_view program, const TextList& arguments, int* exit_code) override {
    return Run(program, arguments, TextList(), exit_code);
  }
  Status RunProgramHiding(std::string_view program, const TextList& arguments,
                          const TextList& hidden, int* exit_code) override {
    return Run(program, arguments, hidden, exit_code);
  }
  void ProtectProcessMemory() override { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }
  Status ListFolder(std::string_view path, std::vector<Text>* names) override {
    return ListNames(path, names);
  }
  Status RemoveOwnFolder(std::string_view base, std::string_view name) override {
    return posix::RemoveOwnFolder(base, name);
  }
  int64_t ProcessNumber() override { return getpid(); }
  int64_t UserNumber() override { return getuid(); }
  bool ProcessIsRunning(int64_t number) override {
    if (number <= 0 || number > INT32_MAX) return false;
    return kill(static_cast<pid_t>(number), 0) == 0 || errno != ESRCH;
  }
};

// The terminal, an inherited descriptor and the clean-up on signals.
class PosixTerminal final : public Terminal {
 public:
  void RemoveOnInterrupt(std::string_view path) override { posix::AddInterruptPath(path); }
  void ForgetOnInterrupt(std::string_view path) override { posix::DropInterruptPath(path); }
  Status ReadSecretLine(std::string_view prompt, std::string* line) override {
    return posix::ReadSecret(prompt, line);
  }
  bool StandardOutputIsTerminal() override { return isatty(STDOUT_FILENO) == 1; }
  // One byte at a time, so that nothing after the line is taken from the
  // descriptor.
  Status ReadDescriptorLine(int fd, std::string* bytes, size_t max_bytes) override {
    bytes->clear();
    while (bytes->size() < max_bytes) {
      char c;
      const ssize_t got = read(fd, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return posix::PosixError("read file descriptor " + std::to_string(fd), errno);
      if (got == 0) break;
      bytes->push_back(c);
      if (c == '\n') break;
    }
    return Status::Ok();
  }
  bool StandardErrorIsTerminal() override { return isatty(STDERR_FILENO) == 1; }
};

}  // namespace

Host& NewPlatformHost() { return *new PosixHost; }
Terminal& NewPlatformTerminal() { return *new PosixTerminal; }

}  // namespace inicrypt
