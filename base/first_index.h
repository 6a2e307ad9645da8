// A compact map from texts to the first of the numbers stored under them,
// for indexes over a text held elsewhere: it keeps only the numbers (4 bytes
// each, open addressing) and asks the caller for a number's text when it
// needs one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace inicrypt {

// Hash and Equal: function objects over std::string_view (CaseFoldHash and
// CaseFoldEqual of base/text.h, or std::hash and std::equal_to).
template <class Hash, class Equal>
class FirstIndex {
 public:
  // The number stored under a text equal to text; text_of(number) gives the
  // text of a stored number.
  template <class TextOf>
  std::optional<uint32_t> Find(std::string_view text, const TextOf& text_of) const {
    if (slots_.empty()) return std::nullopt;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash{}(text) & mask;; i = (i + 1) & mask) {
      const uint32_t slot = slots_[i];
      if (slot == 0) return std::nullopt;
      if (Equal{}(text_of(slot - 1), text)) return slot - 1;
    }
  }

  // Stores number under its text, unless a number is stored under an equal
  // text already (the first stays).
  template <class TextOf>
  void Insert(uint32_t number, const TextOf& text_of) {
    if ((count_ + 1) * 2 > slots_.size()) Grow(text_of);
    const std::string_view text = text_of(number);
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash{}(text) & mask;; i = (i + 1) & mask) {
      const uint32_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = number + 1;
        ++count_;
        return;
      }
      if (Equal{}(text_of(slot - 1), text)) return;
    }
  }

  size_t size() const { return count_; }

 private:
  template <class TextOf>
  void Grow(const TextOf& text_of) {
    std::vector<uint32_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (const uint32_t slot : old) {
      if (slot == 0) continue;
      size_t i = Hash{}(text_of(slot - 1)) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<uint32_t> slots_;  // number + 1; 0 is empty
  size_t count_ = 0;
};

}  // namespace inicrypt
