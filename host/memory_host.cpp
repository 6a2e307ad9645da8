// The in-memory host: a small Linux-like file system and process state.
#include "host/memory_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "base/cp936.h"
#include "host/lock_handle.h"
#include "host/share_table.h"

namespace inicrypt {
namespace {

// Default size of the simulated disk in bytes (2^30). Resize and File::Write refuse any growth
// past it, and SetCapacity can change it.
constexpr uint64_t kDefaultCapacity = uint64_t{1} << 30;
// The limit applies to each path part, counted in bytes after conversion to UTF-8. Resolve and
// CreateFolders reject a longer part with ENAMETOOLONG.
constexpr size_t kMaxNameBytes = 255;

// The C library's words for the error numbers this host gives, so that
// messages read as the POSIX host's do, whatever the platform.
const char* ErrorText(int err) {
  switch (err) {
    case ENOENT: return "No such file or directory";
    case EEXIST: return "File exists";
    case EISDIR: return "Is a directory";
    case ENOTDIR: return "Not a directory";
    case EACCES: return "Permission denied";
    case EBADF: return "Bad file descriptor";
    case EINVAL: return "Invalid argument";
    case ENOSPC: return "No space left on device";
    case ENOTEMPTY: return "Directory not empty";
    case ENAMETOOLONG: return "File name too long";
    case EBUSY: return "Device or resource busy";
    case EPERM: return "Operation not permitted";
    case ENOSYS: return "Function not implemented";
    case ENOTTY: return "Inappropriate ioctl for device";
    case EILSEQ: return "Invalid or incomplete multibyte or wide character";
    default: return "Unknown error";
  }
}

// Builds the first half of every error message. For example, What("open", "a.ini") gives "open
// a.ini".
std::string What(std::string_view operation, std::string_view path) {
  std::string what(operation);
  what += ' ';
  what += path;
  return what;
}

// Joins "what: reason" into a Status that carries err as its code. With no reason, the text for
// err is used, so Error("open a.ini", ENOENT) reads "open a.ini: No such file or directory".
Status Error(std::string_view what, int err, std::string_view reason = {}) {
  std::string message(what);
  message += ": ";
  message += reason.empty() ? std::string_view(ErrorText(err)) : reason;
  return Status::Error(std::move(message), err);
}


// The special folders, for a home folder with no XDG variables set (as the
// POSIX host gives them).
std::map<FolderKind, Text> DefaultSpecialFolders(const std::string& home) {
  // Each value ends in '/', which is the same form SetSpecialFolder stores.
  return {{FolderKind::kDesktop, home + "/Desktop/"},
          {FolderKind::kAppData, home + "/.local/share/"},
          {FolderKind::kIniFiles, home + "/.config/"},
          {FolderKind::kTemporary, "/tmp/"}};
}

}  // namespace

// Holds all state shared by the host, its open files and its locks. Files and locks keep it alive
// through shared pointers. Every read or change of it is made under mutex.
struct MemoryHost::Machine {
  enum class Kind { kFile, kFolder, kNullDevice, kFullDevice };

  // One file, folder or device. It is shared by every folder entry that names it (Link adds more
  // names) and by each open File, so it lives until the last of these lets go.
  struct Node {
    Node(Machine* owner_in, Kind kind_in, uint32_t mode_in, uint64_t inode_in)
        : owner(owner_in), kind(kind_in), mode(mode_in), inode(inode_in) {}
    // Gives the node's bytes back to the disk count. This needs the owning Machine to still be
    // alive, which is why ~Machine frees the tree first.
    ~Node() { owner->used -= data.size(); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Machine* owner;
    Kind kind;
    uint32_t mode;
    uint64_t inode;
    // Every node starts owned by user and group 1000. SetOwner only ever sets the group to that
    // same value.
    uint32_t user = 1000;
    uint32_t group = 1000;
    std::string data;                                     // a file's bytes
    // Keys are UTF-8 names. Because std::map keeps them sorted, Names lists a folder in byte
    // order.
    std::map<std::string, std::shared_ptr<Node>> children;  // a folder's names
  };
  using NodePtr = std::shared_ptr<Node>;

  // One step of a walk: the name a folder was reached by, and the folder.
  struct Step {
    std::string name;
    NodePtr folder;
  };

  // Where a path leads: the folders walked (root first, the parent last),
  // the last name and what it names (null when missing). A path that ends
  // in "/", "." or ".." names the last folder itself: name is then empty.
  struct Where {
    // Never empty: Resolve starts it at the root or at a copy of the current folder, and ".."
    // never pops the first step.
    std::vector<Step> walk;
    std::string name;
    NodePtr node;
    // Set when the path ends in '/' or its last part is "." or "..". An entry that is not a folder
    // then gives ENOTDIR, and a missing one cannot be created as a file.
    bool trailing_slash = false;
    const NodePtr& parent() const { return walk.back().folder; }
  };

  // Declared first: destroyed last, after every node has given back its bytes.
  uint64_t used = 0;
  uint64_t capacity = kDefaultCapacity;
  std::mutex mutex;
  // Numbers handed out by NewNode. The root is built first, so it gets 2.
  uint64_t next_inode = 2;
  // Cleared from the modes of new nodes. With 022, files come out 0644 and folders from
  // CreateFolders 0755.
  uint32_t umask = 022;
  NodePtr root;
  // Kept as steps rather than as text, so CurrentFolder can notice when a folder on the way has
  // been removed or renamed.
  std::vector<Step> current;  // the current folder's walk, root first
  Text program_path = "/opt/inicrypt/inicrypt";
  std::map<FolderKind, Text> special = DefaultSpecialFolders("/home/user");
  std::map<Text, Text> environment = {{"HOME", "/home/user"}};
  ProgramRunner runner;
  // Share-mode bookkeeping keyed by FileId{1, inode}. OpenFile acquires an entry and File::Close
  // releases it.
  ShareTable shares;
  // Writers' locks by inode: how many holders this process has, and the
  // inodes another process holds (set by tests).
  std::map<uint64_t, int> locks;
  // Checked only by TryLockPath. A lock this process holds is counted in locks and never blocks
  // another lock taken here.
  std::map<uint64_t, int> locks_elsewhere;
  // Counter behind the six-digit part of temporary names; see CreateTemporaryIn.
  uint64_t next_temporary = 0;

  // The root is made in the initializer list, after next_inode is set. The current folder starts
  // as the root alone.
  Machine() : root(NewNode(Kind::kFolder, 0755)) { current = {{"", root}}; }
  // Drops the tree in the body while every member, and used in particular, is still alive, so each
  // Node destructor can subtract its bytes.
  ~Machine() {
    current.clear();
    root.reset();
  }

  NodePtr NewNode(Kind kind, uint32_t mode) {
    // Only the permission and special bits (07777) are kept. The inode is taken and then the
    // counter advances.
    return std::make_shared<Node>(this, kind, mode & 07777u, next_inode++);
  }

  // Sets a file's length; false (and nothing changed) when the capacity
  // does not allow it.
  bool Resize(Node& node, uint64_t size) {
    // A size that std::string cannot hold is refused before anything is counted.
    if (size > node.data.max_size()) return false;  // a 32-bit process
    if (size > node.data.size()) {
      uint64_t grow = size - node.data.size();
      // Free space is computed as capacity minus min(capacity, used), so a capacity lowered below
      // used gives 0 free rather than wrapping. For example, capacity 100, used 90 and grow 20
      // leave 10 free, so the call returns false.
      if (grow > capacity - std::min(capacity, used)) return false;
      used += grow;
    } else {
      // Shrinking is always allowed and gives the bytes back.
      used -= node.data.size() - size;
    }
    node.data.resize(static_cast<size_t>(size));
    return true;
  }

  // Walks path. check_access: the caller's permission bits apply (an
  // outside helper passes false).
  Status Resolve(std::string_view operation, std::string_view path, bool check_access,
                 Where* where) {
    // A NUL byte cannot be part of a path, so such a path fails before any conversion.
    if (path.find('\0') != std::string_view::npos) {
      return Error(What(operation, path), EINVAL, "the path holds a NUL byte");
    }
    std::string native;
    // Callers pass paths in code page 936, while the tree stores names in UTF-8.
    if (!Cp936ToUtf8(path, &native)) {
      return Error(What(operation, path), EILSEQ, "the path has no UTF-8 form");
    }
    // Backslash is treated as a separator, just like '/'.
    std::replace(native.begin(), native.end(), '\\', '/');
    if (native.empty()) return Error(What(operation, path), ENOENT);
    where->walk = native[0] == '/' ? std::vector<Step>{{"", root}} : current;
    where->trailing_slash = native.back() == '/';
    // An absolute path starts its walk at the root; a relative one starts from a copy of the
    // current folder's walk.
    std::vector<std::string> parts;
    // Splits the path on '/'. The loop runs until start passes the end so the last part is
    // included, and empty parts are dropped. For example, "a//b/" gives "a" and "b".
    for (size_t start = 0; start <= native.size();) {
      size_t end = std::min(native.find('/', start), native.size());
      if (end > start) parts.push_back(native.substr(start, end - start));
      start = end + 1;
    }
    where->name.clear();
    where->node = nullptr;
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string& part = parts[i];
      const bool last = i + 1 == parts.size();
      if (part.size() > kMaxNameBytes) return Error(What(operation, path), ENAMETOOLONG);
      // Passing through a folder needs its owner search bit (0100). The bit is tested before each
      // part is looked up, including the last.
      if (check_access && (where->parent()->mode & 0100) == 0) {
        return Error(What(operation, path), EACCES);
      }
      // "." and ".." are handled on the walk itself, not by looking them up: ".." at the root
      // stays at the root. As the last part, either one makes the path name the folder reached.
      if (part == "." || part == "..") {
        if (part == ".." && where->walk.size() > 1) where->walk.pop_back();
        if (last) where->trailing_slash = true;
        continue;
      }
      auto found = where->parent()->children.find(part);
      NodePtr node = found == where->parent()->children.end() ? nullptr : found->second;
      // The last part is recorded even when it is missing (node stays null), so each caller
      // decides whether to create it, reject it or ignore it.
      if (last) {
        where->name = part;
        where->node = node;
        break;
      }
      // Every part before the last must exist and be a folder.
      if (node == nullptr) return Error(What(operation, path), ENOENT);
      if (node->kind != Kind::kFolder) return Error(What(operation, path), ENOTDIR);
      where->walk.push_back({part, node});
    }
    // The name is also empty when there are no parts at all, as in "/".
    if (where->name.empty()) {
      // The path names a folder itself ("/", "." or ".." last).
      where->node = where->walk.back().folder;
    } else if (where->trailing_slash && where->node != nullptr &&
               where->node->kind != Kind::kFolder) {
      return Error(What(operation, path), ENOTDIR);
    }
    return Status::Ok();
  }

  // True when the path named a folder by "/", "." or ".." rather than by an entry.
  static bool NamesItself(const Where& where) { return where.name.empty(); }

  // The absolute CP936 form of a path taken against the current folder.
  Text Absolute(std::string_view path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return Text(path);
    Text folder;
    (void)CurrentFolder(&folder);
    if (folder != "/") folder += '/';
    return folder + Text(path);
  }

  Status CurrentFolder(Text* path) {
    path->clear();
    std::string native;
    // Rechecks each step against its parent's current entry. If a folder on the way was removed or
    // replaced, the result is ENOENT, as getcwd gives.
    for (size_t i = 1; i < current.size(); ++i) {
      auto found = current[i - 1].folder->children.find(current[i].name);
      if (found == current[i - 1].folder->children.end() || found->second != current[i].folder) {
        return Error("getcwd", ENOENT);
      }
      native += '/' + current[i].name;
    }
    // The root itself has no steps after the first, so it prints as "/".
    if (native.empty()) native = "/";
    // Converts back to code page 936 for the caller. A name with no such form gives EILSEQ.
    if (!Utf8ToCp936(native, path)) {
      return Error(What("getcwd", native), EILSEQ, "the name has no code page 936 form");
    }
    return Status::Ok();
  }

  // Adding or removing a name needs the folder's write permission.
  Status CheckWritableParent(std::string_view what, const Where& where) {
    // Only the owner write bit (0200) of the folder holding the name is tested.
    if ((where.parent()->mode & 0200) == 0) return Error(what, EACCES);
    return Status::Ok();
  }

  // Makes every missing folder along the path, like mkdir -p. It makes no permission checks, and
  // folders that already exist are reused.
  Status CreateFolders(std::string_view path) {
    std::string native;
    // A NUL byte and a failed conversion are both reported as EILSEQ.
    if (path.find('\0') != std::string_view::npos || !Cp936ToUtf8(path, &native)) {
      return Error(What("create folder", path), EILSEQ, "the path has no UTF-8 form");
    }
    std::replace(native.begin(), native.end(), '\\', '/');
    std::vector<Step> walk = !native.empty() && native[0] == '/' ? std::vector<Step>{{"", root}}
                                                                 : current;
    for (size_t start = 0; start <= native.size();) {
      size_t end = std::min(native.find('/', start), native.size());
      std::string part = native.substr(start, end - start);
      start = end + 1;
      // Empty parts and "." are skipped here, since this splitter does not drop empty parts.
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (walk.size() > 1) walk.pop_back();
        continue;
      }
      if (part.size() > kMaxNameBytes) return Error(What("create folder", path), ENAMETOOLONG);
      // operator[] adds an empty entry that is then filled with a new folder. An existing entry
      // that is not a folder ends the walk with ENOTDIR.
      NodePtr& child = walk.back().folder->children[part];
      if (child == nullptr) child = NewNode(Kind::kFolder, 0777 & ~umask);
      if (child->kind != Kind::kFolder) return Error(What("create folder", path), ENOTDIR);
      walk.push_back({part, child});
    }
    return Status::Ok();
  }
};

// An open file of the memory host. It keeps its node (and so its bytes)
// when the node loses its names, as an open file does on POSIX.
class MemoryHost::File final : public HostFile {
 public:
  using Machine = MemoryHost::Machine;

  // inode_ is copied so that Id still works after Close has dropped node_.
  File(std::shared_ptr<Machine> machine, Machine::NodePtr node, std::string_view path,
       FileAccess access, FileShare share)
      : machine_(std::move(machine)), node_(std::move(node)), inode_(node_->inode), path_(path),
        access_(access), share_(share) {}
  // A temporary: named name in folder until put in place, outside sharing.
  File(std::shared_ptr<Machine> machine, Machine::NodePtr node, std::string_view path,
       Machine::NodePtr folder, std::string name)
      : machine_(std::move(machine)), node_(std::move(node)), inode_(node_->inode), path_(path),
        access_(FileAccess::kReadWrite), share_(FileShare::kAll), shared_(false),
        temp_folder_(std::move(folder)), temp_name_(std::move(name)) {}
  // Closes a file the caller left open. Any error from that is dropped.
  ~File() override {
    if (open_) (void)Close();
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // got is set to 0 first, so every failing path reports no bytes read.
  Status Read(void* buffer, size_t n, size_t* got) override {
    *got = 0;
    std::lock_guard lock(machine_->mutex);
    if (!open_) return Closed("read");
    if (!Reads(access_)) return Error(What("read", path_), EBADF);
    // Devices read as empty, so /dev/null and /dev/full both return 0 bytes.
    if (node_->kind != Machine::Kind::kFile) return Status::Ok();
    const uint64_t size = node_->data.size();
    if (position_ >= size) return Status::Ok();
    // Reads up to the end of the data. For example, with size 10, position 8 and n 5, count is 2.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(n, size - position_));
    std::memcpy(buffer, node_->data.data() + position_, count);
    position_ += count;
    *got = count;
    return Status::Ok();
  }

  Status Write(const void* bytes, size_t n) override {
    std::lock_guard lock(machine_->mutex);
    if (!open_) return Closed("write");
    if (!Writes(access_)) {
      return Error(What("write", path_), EBADF, "the file is open for reading only");
    }
    // The null device swallows everything, and a zero-length write succeeds without touching the
    // length.
    if (node_->kind == Machine::Kind::kNullDevice || n == 0) return Status::Ok();
    if (node_->kind == Machine::Kind::kFullDevice) return Error(What("write", path_), ENOSPC);
    // What fits below the capacity is written; the rest is a full disk.
    std::string& data = node_->data;
    const uint64_t free_bytes = machine_->capacity - std::min(machine_->capacity, machine_->used);
    // Suppose the data holds 10 bytes, 5 are free, position is 12 and n is 10. Then reach is 15
    // and fits is 3: the data grows to 15 (bytes 10 and 11 become zero), 3 bytes are written, and
    // ENOSPC follows.
    const uint64_t reach = data.size() + free_bytes;  // the furthest byte that fits
    const uint64_t fits = position_ >= reach ? 0 : std::min<uint64_t>(n, reach - position_);
    if (fits > 0) {
      // The growth here is at most the free space, so the capacity check inside Resize passes.
      if (position_ + fits > data.size()) (void)machine_->Resize(*node_, position_ + fits);
      std::memcpy(data.data() + position_, bytes, static_cast<size_t>(fits));
      position_ += fits;
    }
    // A partial write still leaves its bytes in place and advances the position before reporting
    // ENOSPC.
    if (fits < n) return Error(What("write", path_), ENOSPC);
    return Status::Ok();
  }

  // The position may pass the end of the data. A later Write fills the gap with zero bytes. For
  // example, with 10 bytes, kEnd and offset -4 give position 6.
  Status Seek(int64_t offset, SeekOrigin origin, int64_t* position) override {
    std::lock_guard lock(machine_->mutex);
    if (!open_) return Closed("seek");
    int64_t base = 0;
    if (origin == SeekOrigin::kCurrent) base = static_cast<int64_t>(position_);
    if (origin == SeekOrigin::kEnd) base = static_cast<int64_t>(node_->data.size());
    // Rejects int64 overflow and any result below zero with EINVAL, leaving the position
    // unchanged.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) ||
        base + offset < 0) {
      return Error(What("seek", path_), EINVAL);
    }
    position_ = static_cast<uint64_t>(base + offset);
    if (position != nullptr) *position = base + offset;
    return Status::Ok();
  }

  // Cuts or extends the data to the current position. Extending is subject to the capacity, and
  // new bytes are zero.
  Status SetEnd() override {
    std::lock_guard lock(machine_->mutex);
    if (!open_) return Closed("set end of");
    if (!Writes(access_)) {
      return Error(What("set end of", path_), EBADF, "the file is open for reading only");
    }
    if (node_->kind != Machine::Kind::kFile) return Error(What("set end of", path_), EINVAL);
    if (!machine_->Resize(*node_, position_)) return Error(What("set end of", path_), ENOSPC);
    return Status::Ok();
  }

  // There is nothing buffered to flush; only a closed file is an error.
  Status Sync() override {
    std::lock_guard lock(machine_->mutex);
    if (!open_) return Closed("sync");
    return Status::Ok();
  }

  // The order matters. The share entry goes first, then a temporary's unplaced name, then the node
  // reference. If no name remains, the node is destroyed and used drops at once.
  Status Close() override {
    std::lock_guard lock(machine_->mutex);
    if (!open_) return Closed("close");
    open_ = false;
    if (shared_) machine_->shares.Release(FileId{1, inode_}, access_, share_);
    DropTemporaryName();
    node_.reset();  // a file without names gives back its bytes now
    return Status::Ok();
  }

  // Every node of this host reports device number 1.
  FileId Id() const override { return FileId{1, inode_}; }

  // Any holder of an open file may change its mode; no ownership check is made.
  Status SetMode(uint32_t mode) override {
    std::lock_guard lock(machine_->mutex);
    if (!open_) return Closed("chmod");
    node_->mode = mode & 07777u;
    return Status::Ok();
  }

  // An ordinary user: the owner stays; the group changes to one of the
  // user's (1000) only.
  Status SetOwner(uint32_t, uint32_t group) override {
    std::lock_guard lock(machine_->mutex);
    if (!open_) return Closed("chown");
    if (group == 1000) node_->group = group;
    return Status::Ok();
  }

  // Only a temporary from CreateTemporaryIn can be put in place, and only under a name in the same
  // folder. The change is made under the mutex, so a replaced file's name goes straight to the new
  // node.
  Status PutInPlaceOf(std::string_view target) override {
    std::lock_guard lock(machine_->mutex);
    if (!open_) return Closed("rename");
    const std::string what = What("rename", path_) + " to " + std::string(target);
    if (temp_folder_ == nullptr) return Error(what, EINVAL, "not a temporary file");
    Machine::Where where;
    if (Status s = machine_->Resolve("rename", target, true, &where); !s.ok()) return s;
    if (Machine::NamesItself(where)) return Error(what, EBUSY);
    // Folders are compared as nodes, so another path that reaches the same folder (through "..",
    // for example) is accepted.
    if (where.parent() != temp_folder_) return Error(what, EXDEV);
    if (Status s = machine_->CheckWritableParent(what, where); !s.ok()) return s;
    if (where.node != nullptr && where.node->kind == Machine::Kind::kFolder) {
      return Error(what, EISDIR);
    }
    // Drops the temporary name before the target is written. When the target is the temporary's
    // own name, the entry is then put back rather than lost.
    DropTemporaryName();
    where.parent()->children[where.name] = node_;
    // Once this is cleared, Close leaves the new name alone, and a second call fails with EINVAL.
    temp_folder_.reset();
    return Status::Ok();
  }

 private:
  Status Closed(std::string_view operation) const {
    return Error(What(operation, path_), EBADF, "the file is closed");
  }

  // Removes a temporary's own name, if it still names this file.
  void DropTemporaryName() {
    if (temp_folder_ == nullptr) return;
    auto found = temp_folder_->children.find(temp_name_);
    if (found != temp_folder_->children.end() && found->second == node_) {
      temp_folder_->children.erase(found);
    }
  }

  std::shared_ptr<Machine> machine_;
  Machine::NodePtr node_;
  uint64_t inode_;
  Text path_;
  FileAccess access_;
  FileShare share_;
  bool shared_ = true;
  Machine::NodePtr temp_folder_;
  std::string temp_name_;
  uint64_t position_ = 0;
  bool open_ = true;
};

// One holder of a writer's lock of the memory host.
class MemoryLock final : public LockHandle {
 public:
  // The machine pointer keeps the host state alive for as long as this handle lives. release
  // undoes the count taken in TryLockPath.
  MemoryLock(std::shared_ptr<void> machine, std::function<void()> release, std::string_view path,
             uint64_t inode)
      : machine_(std::move(machine)), release_(std::move(release)), path_(path), inode_(inode) {}
  ~MemoryLock() override {
    if (release_) (void)Close();
  }
  // std::exchange empties release_ before calling it. A second Close therefore gives EBADF, and
  // the destructor does nothing after an explicit Close.
  Status Close() override {
    if (!release_) return Error(What("unlock", path_), EBADF, "the lock is released");
    std::exchange(release_, nullptr)();
    return Status::Ok();
  }
  FileId Id() const override { return FileId{1, inode_}; }

 private:
  // Builds the EBADF status given for a file operation asked of a lock, since a lock holds no open
  // file.
  Status Refuse(std::string_view operation) const override {
    return Error(What(operation, path_), EBADF, "a lock holds no file open");
  }
  std::shared_ptr<void> machine_;
  std::function<void()> release_;
  Text path_;
  uint64_t inode_;
};

// Lays out the starting tree: /tmp, /etc, /dev with its null and full devices, the home folder and
// an empty program file. The current folder is then set to /home/user.
MemoryHost::MemoryHost() : machine_(std::make_shared<Machine>()) {
  Machine& m = *machine_;
  for (const char* folder : {"/tmp", "/etc", "/dev", "/home/user", "/opt/inicrypt"}) {
    (void)m.CreateFolders(folder);
  }
  // CreateFolders made /tmp 0755 under the default umask; it becomes world-writable with the
  // sticky bit.
  m.root->children["tmp"]->mode = 01777;
  Machine::NodePtr dev = m.root->children["dev"];
  dev->children["null"] = m.NewNode(Machine::Kind::kNullDevice, 0666);
  dev->children["full"] = m.NewNode(Machine::Kind::kFullDevice, 0666);
  // The program file is empty with mode 0755 and sits at the default program_path.
  m.root->children["opt"]->children["inicrypt"]->children["inicrypt"] =
      m.NewNode(Machine::Kind::kFile, 0755);
  Machine::Where home;
  (void)m.Resolve("chdir", "/home/user", false, &home);
  m.current = home.walk;
  m.current.push_back({home.name, home.node});
}

MemoryHost::~MemoryHost() = default;

Status MemoryHost::OpenFile(std::string_view path, FileAccess access, FileShare share,
                            FileCreation creation, std::unique_ptr<HostFile>* file) {
  // The output is cleared first, so every failure leaves it null.
  file->reset();
  std::lock_guard lock(machine_->mutex);
  Machine& m = *machine_;
  Machine::Where where;
  if (Status s = m.Resolve("open", path, true, &where); !s.ok()) return s;
  const std::string what = What("open", path);
  Machine::NodePtr node = where.node;
  if (node != nullptr) {
    if (creation == FileCreation::kCreateNew) return Error(what, EEXIST);
    if (node->kind == Machine::Kind::kFolder) return Error(what, EISDIR);
    const bool empties = creation == FileCreation::kCreateAlways;
    // Only the owner bits are tested. Reading needs 0400; writing, or emptying through
    // kCreateAlways, needs 0200.
    if (((Reads(access)) && (node->mode & 0400) == 0) ||
        ((Writes(access) || empties) && (node->mode & 0200) == 0)) {
      return Error(what, EACCES);
    }
    // The share check comes before truncation, so a refused open leaves the file's bytes
    // untouched.
    if (!m.shares.Acquire(FileId{1, node->inode}, access, share)) {
      return Error(what, EBUSY,
                   "the file is open elsewhere in this process with a conflicting share mode");
    }
    // Only a regular file is emptied; devices keep their behavior.
    if (empties && node->kind == Machine::Kind::kFile) (void)m.Resize(*node, 0);
  } else {
    if (creation == FileCreation::kOpenExisting) return Error(what, ENOENT);
    // A missing "name/" cannot be created as a file.
    if (where.trailing_slash) return Error(what, EISDIR);
    if ((where.parent()->mode & 0200) == 0) return Error(what, EACCES);
    // New files get 0666 less the umask. The share entry for a fresh inode has no other holder, so
    // its result is ignored.
    node = m.NewNode(Machine::Kind::kFile, 0666 & ~m.umask);
    where.parent()->children[where.name] = node;
    (void)m.shares.Acquire(FileId{1, node->inode}, access, share);
  }
  *file = std::make_unique<File>(machine_, node, path, access, share);
  return Status::Ok();
}

// Every resolution error, missing entry included, is reported as kMissing.
PathKind MemoryHost::GetPathKind(std::string_view path) {
  std::lock_guard lock(machine_->mutex);
  Machine::Where where;
  if (!machine_->Resolve("stat", path, true, &where).ok() || where.node == nullptr) {
    return PathKind::kMissing;
  }
  switch (where.node->kind) {
    case Machine::Kind::kFile: return PathKind::kFile;
    case Machine::Kind::kFolder: return PathKind::kFolder;
    default: return PathKind::kOther;
  }
}

// Removes one name only. Open File objects and other links keep the node and its bytes alive.
Status MemoryHost::DeleteFile(std::string_view path) {
  std::lock_guard lock(machine_->mutex);
  Machine::Where where;
  if (Status s = machine_->Resolve("delete", path, true, &where); !s.ok()) return s;
  const std::string what = What("delete", path);
  if (where.node == nullptr) return Error(what, ENOENT);
  if (where.node->kind == Machine::Kind::kFolder) return Error(what, EISDIR);
  if (Status s = machine_->CheckWritableParent(what, where); !s.ok()) return s;
  where.parent()->children.erase(where.name);
  return Status::Ok();
}

Status MemoryHost::RenameFile(std::string_view from, std::string_view to) {
  std::lock_guard lock(machine_->mutex);
  const std::string what = What("rename", from) + " to " + std::string(to);
  Machine::Where source, target;
  if (Status s = machine_->Resolve("rename", from, true, &source); !s.ok()) return s;
  if (Status s = machine_->Resolve("rename", to, true, &target); !s.ok()) return s;
  if (source.node == nullptr) return Error(what, ENOENT);
  // "/", "." and ".." name a folder rather than an entry, so neither side may be one.
  if (Machine::NamesItself(source) || Machine::NamesItself(target)) return Error(what, EBUSY);
  if (Status s = machine_->CheckWritableParent(what, source); !s.ok()) return s;
  if (Status s = machine_->CheckWritableParent(what, target); !s.ok()) return s;
  // The same node on both sides, whether the same name or two links to one file, succeeds without
  // removing anything.
  if (source.node == target.node) return Status::Ok();
  const bool folder = source.node->kind == Machine::Kind::kFolder;
  if (target.node != nullptr) {
    const bool target_folder = target.node->kind == Machine::Kind::kFolder;
    if (folder && !target_folder) return Error(what, ENOTDIR);
    if (!folder && target_folder) return Error(what, EISDIR);
    if (target_folder && !target.node->children.empty()) return Error(what, ENOTEMPTY);
  }
  if (folder) {
    // A folder may not move into itself or below itself. For example, "a" to "a/b/c" finds "a" in
    // the target's walk.
    for (const Machine::Step& step : target.walk) {
      if (step.folder == source.node) return Error(what, EINVAL);
    }
  }
  Machine::NodePtr node = source.node;
  // Erasing first and then assigning drops any node the target name held, which frees it if no
  // other name or open file keeps it.
  source.parent()->children.erase(source.name);
  target.parent()->children[target.name] = node;
  return Status::Ok();
}

Status MemoryHost::GetFileMode(std::string_view path, uint32_t* mode) {
  *mode = 0;
  std::lock_guard lock(machine_->mutex);
  Machine::Where where;
  if (Status s = machine_->Resolve("stat", path, true, &where); !s.ok()) return s;
  if (where.node == nullptr) return Error(What("stat", path), ENOENT);
  *mode = where.node->mode;
  return Status::Ok();
}

// No ownership check is made, and only the bits in 07777 are stored.
Status MemoryHost::SetFileMode(std::string_view path, uint32_t mode) {
  std::lock_guard lock(machine_->mutex);
  Machine::Where where;
  if (Status s = machine_->Resolve("chmod", path, true, &where); !s.ok()) return s;
  if (where.node == nullptr) return Error(What("chmod", path), ENOENT);
  where.node->mode = mode & 07777u;
  return Status::Ok();
}

// Makes only the last folder, with 0700 less the umask. An existing name, including "." or "/",
// gives EEXIST.
Status MemoryHost::CreatePrivateFolder(std::string_view path) {
  std::lock_guard lock(machine_->mutex);
  Machine& m = *machine_;
  Machine::Where where;
  if (Status s = m.Resolve("create folder", path, true, &where); !s.ok()) return s;
  const std::string what = What("create folder", path);
  if (where.node != nullptr) return Error(what, EEXIST);
  if (Status s = m.CheckWritableParent(what, where); !s.ok()) return s;
  where.parent()->children[where.name] = m.NewNode(Machine::Kind::kFolder, 0700 & ~m.umask);
  return Status::Ok();
}

Status MemoryHost::DeleteFolder(std::string_view path) {
  std::lock_guard lock(machine_->mutex);
  Machine::Where where;
  if (Status s = machine_->Resolve("delete folder", path, true, &where); !s.ok()) return s;
  const std::string what = What("delete folder", path);
  if (where.node == nullptr) return Error(what, ENOENT);
  if (where.node->kind != Machine::Kind::kFolder) return Error(what, ENOTDIR);
  // A path naming a folder by "/", "." or ".." is refused even when the folder is empty.
  if (Machine::NamesItself(where)) return Error(what, EBUSY);
  if (!where.node->children.empty()) return Error(what, ENOTEMPTY);
  if (Status s = machine_->CheckWritableParent(what, where); !s.ok()) return s;
  where.parent()->children.erase(where.name);
  return Status::Ok();
}

// A missing entry is not an error here. A missing folder on the way (ENOENT from Resolve) and a
// missing last name both return Ok, with only resolved set.
Status MemoryHost::InspectPath(std::string_view path, PathInfo* info) {
  *info = PathInfo{};
  std::lock_guard lock(machine_->mutex);
  Machine::Where where;
  if (Status s = machine_->Resolve("stat", path, true, &where); !s.ok()) {
    if (s.code() == ENOENT) {
      info->resolved = Text(path);
      return Status::Ok();
    }
    return s;
  }
  // resolved is the path as given; it is not made absolute.
  info->resolved = Text(path);
  if (where.node == nullptr) return Status::Ok();
  const Machine::Node& node = *where.node;
  info->kind = node.kind == Machine::Kind::kFile     ? PathKind::kFile
               : node.kind == Machine::Kind::kFolder ? PathKind::kFolder
                                                     : PathKind::kOther;
  info->mode = node.mode;
  info->owner = node.user;
  info->group = node.group;
  info->id = FileId{1, node.inode};
  // Reflects the owner write bit only.
  info->writable = (node.mode & 0200) != 0;
  return Status::Ok();
}

Status MemoryHost::CreateTemporaryIn(std::string_view folder, std::unique_ptr<HostFile>* file,
                                     Text* path) {
  file->reset();
  path->clear();
  std::lock_guard lock(machine_->mutex);
  Machine& m = *machine_;
  Machine::Where where;
  // An empty folder means the current folder, written as ".".
  const Text slash = folder.empty() ? Text(".") : Text(folder);
  if (Status s = m.Resolve("create temporary in", slash, true, &where); !s.ok()) return s;
  const std::string what = What("create temporary in", folder);
  if (where.node == nullptr) return Error(what, ENOENT);
  if (where.node->kind != Machine::Kind::kFolder) return Error(what, ENOTDIR);
  // The folder's own owner write bit is needed to add the name.
  if ((where.node->mode & 0200) == 0) return Error(what, EACCES);
  // This machine's one process has the id 1: temporaries of any other id
  // were left by processes that are gone.
  auto& names = where.node->children;
  // Removes files named ".ic<digit>…tmp" longer than 7 bytes whose prefix is not ".ic1.". For
  // example, ".ic42.123456.tmp" goes and ".ic1.100000.tmp" stays; folders are never removed.
  for (auto it = names.begin(); it != names.end();) {
    const std::string& name = it->first;
    const bool ours = name.starts_with(".ic") && name.ends_with(".tmp") && name.size() > 7 &&
                      name.compare(0, 5, ".ic1.") != 0 && name[3] >= '0' && name[3] <= '9';
    it = ours && it->second->kind == Machine::Kind::kFile ? names.erase(it) : std::next(it);
  }
  // The number cycles through 100000 to 999999, so a counter of 0 gives ".ic1.100000.tmp". An
  // entry already holding that name is replaced.
  std::string name = ".ic1." + std::to_string(100000 + m.next_temporary++ % 900000) + ".tmp";
  Machine::NodePtr node = m.NewNode(Machine::Kind::kFile, 0600 & ~m.umask);
  names[name] = node;
  Text base(slash);
  // A separator is added only when the folder lacks one, so an empty folder gives
  // "./.ic1.100000.tmp".
  if (base.back() != '/' && base.back() != '\\') base += '/';
  *path = base + name;
  *file = std::make_unique<File>(machine_, node, *path, where.node, name);
  return Status::Ok();
}

// Gives the mode a newly created file would get, for example 0644 under umask 022.
uint32_t MemoryHost::UsualFileMode() {
  std::lock_guard lock(machine_->mutex);
  return 0666u & ~machine_->umask;
}

// InspectPath takes the lock itself. A missing path leaves info.kind at PathInfo's default, and
// only a folder passes.
Status MemoryHost::SyncFolder(std::string_view folder) {
  PathInfo info;
  if (Status s = InspectPath(folder.empty() ? std::string_view(".") : folder, &info); !s.ok()) {
    return s;
  }
  if (info.kind != PathKind::kFolder) return Error(What("sync", folder), ENOTDIR);
  return Status::Ok();
}

Status MemoryHost::TryLockPath(std::string_view path, std::unique_ptr<HostFile>* held) {
  held->reset();
  std::lock_guard lock(machine_->mutex);
  Machine::Where where;
  if (Status s = machine_->Resolve("lock", path, true, &where); !s.ok()) return s;
  // "name/" must name an existing entry.
  if (where.node == nullptr && where.trailing_slash) return Error(What("lock", path), ENOENT);
  // A missing file is keyed by its parent folder's inode, so every missing name in one folder
  // shares one lock key.
  const uint64_t inode = where.node != nullptr ? where.node->inode : where.parent()->inode;
  if (machine_->locks_elsewhere.count(inode) != 0) {
    return Error(What("lock", path), EWOULDBLOCK, "another process is writing it");
  }
  // Counts holders in this process; locks taken here never refuse one another.
  ++machine_->locks[inode];
  std::weak_ptr<Machine> weak = machine_;
  *held = std::make_unique<MemoryLock>(
      machine_,
      [weak, inode] {
        if (auto m = weak.lock()) {
          // The release runs outside any host call, so it takes the mutex itself. The entry is
          // erased when the count reaches zero.
          std::lock_guard relock(m->mutex);
          if (--m->locks[inode] == 0) m->locks.erase(inode);
        }
      },
      path, inode);
  return Status::Ok();
}

// Marks or clears the key TryLockPath would use for this path, with no access check. Marking twice
// still needs only one clear.
Status MemoryHost::HoldLockElsewhere(std::string_view path, bool held) {
  std::lock_guard lock(machine_->mutex);
  Machine::Where where;
  if (Status s = machine_->Resolve("lock", path, false, &where); !s.ok()) return s;
  const uint64_t inode = where.node != nullptr ? where.node->inode : where.parent()->inode;
  if (held) {
    machine_->locks_elsewhere[inode] = 1;
  } else {
    machine_->locks_elsewhere.erase(inode);
  }
  return Status::Ok();
}

Status MemoryHost::GetProgramPath(Text* path) {
  std::lock_guard lock(machine_->mutex);
  *path = machine_->program_path;
  // An empty program path, as SetProgramPath("") leaves it, is reported as ENOENT.
  if (path->empty()) return Error("program path", ENOENT);
  return Status::Ok();
}

Status MemoryHost::SetCurrentFolder(std::string_view path) {
  std::lock_guard lock(machine_->mutex);
  Machine::Where where;
  if (Status s = machine_->Resolve("chdir", path, true, &where); !s.ok()) return s;
  // Search permission (0100) is needed on the target itself, as chdir needs it.
  if (where.node == nullptr) return Error(What("chdir", path), ENOENT);
  if (where.node->kind != Machine::Kind::kFolder) return Error(What("chdir", path), ENOTDIR);
  if ((where.node->mode & 0100) == 0) return Error(What("chdir", path), EACCES);
  // When the path named the folder by "/", "." or "..", the walk already ends at it; otherwise the
  // named folder is appended.
  if (!Machine::NamesItself(where)) where.walk.push_back({where.name, where.node});
  machine_->current = std::move(where.walk);
  return Status::Ok();
}

Status MemoryHost::GetCurrentFolder(Text* path) {
  std::lock_guard lock(machine_->mutex);
  return machine_->CurrentFolder(path);
}

Text MemoryHost::GetSpecialFolder(FolderKind kind) {
  std::lock_guard lock(machine_->mutex);
  auto found = machine_->special.find(kind);
  return found == machine_->special.end() ? Text() : found->second;
}

Text MemoryHost::GetEnvironment(std::string_view name) {
  // A name that is empty or holds '=' or NUL cannot be stored by the environment, so such a name
  // simply gives an empty value.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
    return {};
  }
  std::lock_guard lock(machine_->mutex);
  auto found = machine_->environment.find(Text(name));
  return found == machine_->environment.end() ? Text() : found->second;
}

Status MemoryHost::RunProgram(std::string_view program, const TextList& arguments,
                              int* exit_code) {
  *exit_code = -1;
  ProgramRunner runner;
  {
    std::lock_guard lock(machine_->mutex);
    // The runner is copied under the lock so that a concurrent SetProgramRunner cannot change it
    // mid-call.
    runner = machine_->runner;
  }
  // Run unlocked: the program may use this host.
  if (runner) return runner(program, arguments, exit_code);
  return Error(What("run", program), ENOSYS, "this host runs no programs");
}

// Fixture writer: no access checks are made, a missing last name is created, and a missing folder
// on the way gives ENOENT.
Status MemoryHost::WriteWholeFile(std::string_view path, std::string_view bytes) {
  std::lock_guard lock(machine_->mutex);
  Machine& m = *machine_;
  Machine::Where where;
  if (Status s = m.Resolve("write", path, false, &where); !s.ok()) return s;
  const std::string what = What("write", path);
  Machine::NodePtr node = where.node;
  if (node == nullptr) {
    if (where.trailing_slash) return Error(what, EISDIR);
    node = m.NewNode(Machine::Kind::kFile, 0666 & ~m.umask);
    where.parent()->children[where.name] = node;
  }
  switch (node->kind) {
    case Machine::Kind::kFolder: return Error(what, EISDIR);
    case Machine::Kind::kNullDevice: return Status::Ok();
    case Machine::Kind::kFullDevice: return Error(what, ENOSPC);
    case Machine::Kind::kFile: break;
  }
  (void)m.Resize(*node, 0);
  // The old bytes are freed first so the capacity test sees only the new size. For example,
  // capacity 100 with this file's 80 bytes as the only use can still take 90. On ENOSPC the file
  // is left empty.
  if (!m.Resize(*node, bytes.size())) return Error(what, ENOSPC);
  std::copy(bytes.begin(), bytes.end(), node->data.begin());
  return Status::Ok();
}

// A resolution error, a missing entry, a folder and a device all give nullopt; otherwise a copy of
// the bytes is returned.
std::optional<std::string> MemoryHost::ReadWholeFile(std::string_view path) {
  std::lock_guard lock(machine_->mutex);
  Machine::Where where;
  if (!machine_->Resolve("read", path, false, &where).ok() || where.node == nullptr ||
      where.node->kind != Machine::Kind::kFile) {
    return std::nullopt;
  }
  return where.node->data;
}

Status MemoryHost::CreateFolders(std::string_view path) {
  std::lock_guard lock(machine_->mutex);
  return machine_->CreateFolders(path);
}

// Adds a second name for a file or device with no permission checks. Both names then share one
// node, mode and bytes.
Status MemoryHost::Link(std::string_view existing, std::string_view new_path) {
  std::lock_guard lock(machine_->mutex);
  const std::string what = What("link", existing) + " to " + std::string(new_path);
  Machine::Where source, target;
  if (Status s = machine_->Resolve("link", existing, false, &source); !s.ok()) return s;
  if (Status s = machine_->Resolve("link", new_path, false, &target); !s.ok()) return s;
  if (source.node == nullptr) return Error(what, ENOENT);
  if (source.node->kind == Machine::Kind::kFolder) return Error(what, EPERM);
  if (target.node != nullptr) return Error(what, EEXIST);
  target.parent()->children[target.name] = source.node;
  return Status::Ok();
}

// Names are returned in UTF-8 in sorted order. A missing path or a file gives an empty list.
std::vector<std::string> MemoryHost::Names(std::string_view folder) {
  std::lock_guard lock(machine_->mutex);
  std::vector<std::string> names;
  Machine::Where where;
  if (machine_->Resolve("list", folder, false, &where).ok() && where.node != nullptr) {
    for (const auto& [name, node] : where.node->children) names.push_back(name);
  }
  return names;
}

uint64_t MemoryHost::UsedBytes() {
  std::lock_guard lock(machine_->mutex);
  return machine_->used;
}

// Lowering the capacity below used keeps every existing byte but refuses further growth until
// enough is freed.
void MemoryHost::SetCapacity(uint64_t bytes) {
  std::lock_guard lock(machine_->mutex);
  machine_->capacity = bytes;
}

void MemoryHost::SetUmask(uint32_t mask) {
  std::lock_guard lock(machine_->mutex);
  machine_->umask = mask & 0777u;
}

void MemoryHost::SetProgramPath(std::string_view path) {
  std::lock_guard lock(machine_->mutex);
  machine_->program_path = Text(path);
}

// Adds a trailing '/' unless the value is empty, which matches DefaultSpecialFolders.
void MemoryHost::SetSpecialFolder(FolderKind kind, std::string_view folder) {
  std::lock_guard lock(machine_->mutex);
  Text value(folder);
  if (!value.empty() && value.back() != '/') value += '/';
  machine_->special[kind] = value;
}

// nullopt removes the variable; an empty value keeps it as empty.
void MemoryHost::SetEnvironment(std::string_view name, std::optional<std::string_view> value) {
  std::lock_guard lock(machine_->mutex);
  if (value) {
    machine_->environment[Text(name)] = Text(*value);
  } else {
    machine_->environment.erase(Text(name));
  }
}

void MemoryHost::SetProgramRunner(ProgramRunner runner) {
  std::lock_guard lock(machine_->mutex);
  machine_->runner = std::move(runner);
}

// Uses the same rule as the host: the path is taken against the host's current folder at the time
// of the call, so a later change of folder does not change what gets removed.
Text MemoryTerminal::Absolute(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return Text(path);
  Text folder;
  (void)host_.GetCurrentFolder(&folder);
  if (folder != "/") folder += '/';
  return folder + Text(path);
}

// The path is made absolute before mutex_ is taken, so the host's lock is never taken while mutex_
// is held. Duplicates are kept.
void MemoryTerminal::RemoveOnInterrupt(std::string_view path) {
  Text absolute = Absolute(path);
  std::lock_guard lock(mutex_);
  interrupt_paths_.push_back(std::move(absolute));
}

void MemoryTerminal::ForgetOnInterrupt(std::string_view path) {
  const Text absolute = Absolute(path);
  std::lock_guard lock(mutex_);
  // Removes every entry equal to the absolute form.
  std::erase(interrupt_paths_, absolute);
}

// Hands out queued lines in the order AddSecretLine queued them. An empty queue is reported as
// ENOTTY.
Status MemoryTerminal::ReadSecretLine(std::string_view prompt, std::string* line) {
  line->clear();
  std::lock_guard lock(mutex_);
  if (secret_lines_.empty()) {
    return Error(What("read", prompt), ENOTTY, "no terminal to read the secret from");
  }
  *line = std::move(secret_lines_.front());
  secret_lines_.pop_front();
  return Status::Ok();
}

void MemoryTerminal::AddSecretLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  secret_lines_.emplace_back(line);
}

std::vector<Text> MemoryTerminal::InterruptPaths() {
  std::lock_guard lock(mutex_);
  return interrupt_paths_;
}

void MemoryTerminal::Interrupt() {
  std::vector<Text> paths;
  {
    std::lock_guard lock(mutex_);
    // Swapping the list out under the lock means each registered path is handled once, and the
    // host calls below run without mutex_.
    paths.swap(interrupt_paths_);
  }
  // Files and anything else that is not a folder go first, so folders emptied of registered files
  // can then be removed. Every failure is ignored.
  for (const Text& path : paths) {
    if (host_.GetPathKind(path) != PathKind::kFolder) (void)host_.DeleteFile(path);
  }
  // Folders are removed in registration order. One that still holds entries stays, because
  // DeleteFolder refuses it.
  for (const Text& path : paths) {
    if (host_.GetPathKind(path) == PathKind::kFolder) (void)host_.DeleteFolder(path);
  }
}

}  // namespace inicrypt
