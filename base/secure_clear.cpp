#include "base/secure_clear.h"

#include <atomic>
#include <cstring>

namespace inicrypt {

void SecureClear(void* p, size_t n) {
#if defined(__GNUC__)
  // memset at full speed (a whole text may be hundreds of megabytes); the
  // empty assembly that may read the memory keeps the stores from being
  // left out, even for memory freed right afterwards.
  if (n != 0) std::memset(p, 0, n);
  __asm__ __volatile__("" : : "r"(p) : "memory");
#else
  // Stores through a volatile pointer are observable behaviour.
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) bytes[i] = 0;
#endif
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void SecureClear(std::string* text) {
  SecureClear(text->data(), text->size());
  text->clear();
}

}  // namespace inicrypt
