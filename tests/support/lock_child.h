// A writer in another process: a child that holds the writers' lock of a
// file from construction until it is killed, as a crashed writer would be,
// at the latest when the object goes. POSIX only (fork).
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "host/replace.h"

namespace inicrypt::testing {

class LockHeldByChild {
 public:
  // Returns once the child holds the lock, or has failed to take it.
  explicit LockHeldByChild(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      WriterLock lock;
      const char c = lock.Acquire(path).ok() ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      pause();
      _exit(0);
    }
    char c = 0;
    held_ = child_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~LockHeldByChild() { Kill(); }
  LockHeldByChild(const LockHeldByChild&) = delete;
  LockHeldByChild& operator=(const LockHeldByChild&) = delete;

  bool held() const { return held_; }

  // Ends the child now; its lock goes with it.
  void Kill() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = -1;
    held_ = false;
  }

 private:
  pid_t child_ = -1;
  bool held_ = false;
};

}  // namespace inicrypt::testing
#endif  // _WIN32
