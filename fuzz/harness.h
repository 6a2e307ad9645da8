// What the fuzz targets share: the stop on a failed check, the in-memory
// host their files live in, and the split of an input into fields.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/memory_host.h"

namespace fuzzing {

// Stops the run, naming the target and what it found, when a check fails.
inline void Check(const char* target, bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
  }
}

// The in-memory host, the one in use from the first call on.
inline inicrypt::MemoryHost& Machine() {
  static inicrypt::MemoryHost host;
  static inicrypt::ScopedHost in_use(host);
  return host;
}

// The parts of input between 0xFF bytes; there is always at least one.
inline std::vector<std::string_view> Fields(std::string_view input) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t cut = input.find('\xFF');
    fields.push_back(input.substr(0, cut));
    if (cut == std::string_view::npos) return fields;
    input.remove_prefix(cut + 1);
  }
}

}  // namespace fuzzing
