// The host in use, and the platform's own.
#include "host/host.h"

#include <atomic>

namespace inicrypt {

// Made by the platform's implementation (host_posix.cpp on POSIX).
Host& NewPlatformHost();

namespace {
std::atomic<Host*> current_host{nullptr};
}  // namespace

Host& PlatformHost() {
  // Made once and never destroyed: files may still be closed during exit.
  static Host& host = NewPlatformHost();
  return host;
}

Host& GetHost() {
  Host* host = current_host.load();
  return host != nullptr ? *host : PlatformHost();
}

// Hosts without owners or descriptors (the in-memory host, Windows, where
// the folder for temporary files is the user's own): a folder that is no
// link, its files, then the folder.
Status Host::RemoveOwnFolder(std::string_view base, std::string_view name) {
  const Text folder = Text(base) + Text(name);
  PathInfo info;
  if (Status s = InspectPath(folder, &info); !s.ok()) return s;
  if (info.kind != PathKind::kFolder || info.resolved != folder) return Status::Ok();
  std::vector<Text> files;
  if (Status s = ListFolder(folder, &files); !s.ok()) return s;
  for (const Text& file : files) {
    const Text path = JoinPath(folder, file);
    if (GetPathKind(path) == PathKind::kFile) (void)DeleteFile(path);
  }
  return DeleteFolder(folder);
}

ScopedHost::ScopedHost(Host& host) : previous_(current_host.exchange(&host)) {}

ScopedHost::~ScopedHost() { current_host.store(previous_); }

}  // namespace inicrypt
