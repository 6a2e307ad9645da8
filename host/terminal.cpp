// The terminal in use, and the platform's own.
#include "host/terminal.h"

#include <atomic>

namespace inicrypt {

// Made by the platform's implementation (host_posix.cpp, host_windows.cpp).
Terminal& NewPlatformTerminal();

namespace {
std::atomic<Terminal*> current_terminal{nullptr};
}  // namespace

Status Terminal::ReadDescriptorLine(int fd, std::string* bytes, size_t max_bytes) {
  (void)fd;
  (void)max_bytes;
  bytes->clear();
  return Status::Error("file descriptors cannot be read here");
}

Terminal& PlatformTerminal() {
  static Terminal& terminal = NewPlatformTerminal();
  return terminal;
}

Terminal& GetTerminal() {
  Terminal* terminal = current_terminal.load();
  return terminal != nullptr ? *terminal : PlatformTerminal();
}

ScopedTerminal::ScopedTerminal(Terminal& terminal) : previous_(current_terminal.exchange(&terminal)) {}

ScopedTerminal::~ScopedTerminal() { current_terminal.store(previous_); }

}  // namespace inicrypt
