// A compact map from texts to the first of the numbers stored under them,
// for indexes over a text held elsewhere: each slot keeps a number and 32
// bits of its text's hash (8 bytes, open addressing), and the caller is
// asked for a number's text only when those bits match; growing never asks.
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
    const uint32_t hash = Hash32(text);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint64_t slot = slots_[i];
      if (slot == 0) return std::nullopt;
      if (HashOf(slot) == hash && Equal{}(text_of(Number(slot)), text)) return Number(slot);
    }
  }

  // Stores number under its text, unless a number is stored under an equal
  // text already (the first stays); true when it stored it.
  template <class TextOf>
  bool Insert(uint32_t number, const TextOf& text_of) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    return Place(number, Hash32(text_of(number)), text_of);
  }

  // Insert for the numbers first to last - 1 in order, those stores(number)
  // takes; answer(number, stored) hears each result (false for a number not
  // taken). On a large table this is several times faster than Insert one
  // by one: the slots of the numbers ahead are fetched while one is stored.
  template <class TextOf, class Stores, class Answer>
  void InsertAll(uint32_t first, uint32_t last, const TextOf& text_of, const Stores& stores,
                 Answer&& answer) {
    Reserve(count_ + (last - first));
    const size_t mask = slots_.size() - 1;
    constexpr uint32_t kAhead = 16;
    uint32_t hashes[kAhead];
    bool taken[kAhead];
    for (uint32_t base = first; base < last; base += kAhead) {
      const uint32_t n = last - base < kAhead ? last - base : kAhead;
      for (uint32_t i = 0; i < n; ++i) {
        taken[i] = stores(base + i);
        if (!taken[i]) continue;
        hashes[i] = Hash32(text_of(base + i));
        __builtin_prefetch(&slots_[hashes[i] & mask]);
      }
      for (uint32_t i = 0; i < n; ++i) {
        answer(base + i, taken[i] && Place(base + i, hashes[i], text_of));
      }
    }
  }

  size_t size() const { return count_; }

  // Makes room for n numbers in all, so that storing them never grows the
  // table.
  void Reserve(size_t n) {
    size_t wanted = 4;  // (not "slots": a Qt macro)
    while (wanted < 2 * n) wanted *= 2;
    if (wanted > slots_.size()) MoveTo(wanted);
  }

 private:
  // 32 bits of a text's hash: they place its slot and are kept in it.
  static uint32_t Hash32(std::string_view text) {
    const uint64_t hash = Hash{}(text);
    return static_cast<uint32_t>(hash ^ (hash >> 32));
  }
  static uint32_t HashOf(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }
  static uint32_t Number(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }

  // Insert once the table has room, with the number's hash known.
  template <class TextOf>
  bool Place(uint32_t number, uint32_t hash, const TextOf& text_of) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint64_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = (uint64_t{hash} << 32) | (uint64_t{number} + 1);
        ++count_;
        return true;
      }
      if (HashOf(slot) == hash && Equal{}(text_of(Number(slot)), text_of(number))) return false;
    }
  }

  // Twice the slots (4 at first).
  void Grow() { MoveTo(slots_.empty() ? 4 : slots_.size() * 2); }

  // A table of this many slots (a power of two), each slot moved by the hash
  // it keeps.
  void MoveTo(size_t size) {
    std::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(size, 0);
    const size_t mask = slots_.size() - 1;
    for (const uint64_t slot : old) {
      if (slot == 0) continue;
      size_t i = HashOf(slot) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<uint64_t> slots_;  // hash << 32 | number + 1; 0 is empty
  size_t count_ = 0;
};

}  // namespace inicrypt
