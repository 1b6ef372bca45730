// `StrMap`: a hash map from `Str` keys to `AwkValue`s that remembers the
// first-insertion order of its keys. Entries sit in one vector in insertion
// order and an open-addressing index points into it, so iteration follows
// insertion order and deletion is O(1) (a dead entry is skipped, then
// squeezed out at the next rehash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/ordered_index.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

namespace strhash {
constexpr uint64_t kP0 = 0xa0761d6478bd642full;
constexpr uint64_t kP1 = 0xe7037ed1a0b428dbull;
constexpr uint64_t kP2 = 0x8ebc6af09c88c6e3ull;
inline uint64_t mix(uint64_t a, uint64_t b) noexcept {
  __uint128_t r = static_cast<__uint128_t>(a) * b;
  return uint64_t(r) ^ uint64_t(r >> 64);
}
// Keys of 16 bytes and more: the block loop, out of line.
uint64_t hashLong(const char* p, size_t n) noexcept;
}  // namespace strhash

// The hash of a key of n <= 15 bytes given as the words Str::loadShort makes
// of it; an inline Str key already holds them.
inline uint64_t hashShortWords(uint64_t lo, uint64_t hi, size_t n) noexcept {
  using namespace strhash;
  return mix(kP1 ^ n, mix(lo ^ kP1, hi ^ kP0 ^ n ^ kP2));
}

// Fast 64-bit hash of a byte string (not stable across versions). Keys that
// fit inline in a Str (most subscripts) hash inline.
inline uint64_t hashStrBytes(const char* p, size_t n) noexcept {
  if (n > Str::kInlineCap) return strhash::hashLong(p, n);
  uint64_t lo, hi;
  Str::loadShort(p, n, lo, hi);
  return hashShortWords(lo, hi, n);
}
inline uint64_t hashStrKey(const Str& s) noexcept {
  uint64_t lo, hi;
  if (s.inlineWords(lo, hi)) return hashShortWords(lo, hi, s.size());
  return hashStrBytes(s.data(), s.size());  // a heap buffer may hold short text
}
inline uint64_t hashStrBytes(std::string_view s) noexcept {
  return hashStrBytes(s.data(), s.size());
}

class StrMap {
 public:
  struct Entry {
    Str key;
    AwkValue val;
    uint64_t hash;
    bool live;
  };

  explicit StrMap(size_t initialSlots = 32);

  size_t size() const noexcept { return live_; }
  bool empty() const noexcept { return live_ == 0; }

  AwkValue* find(std::string_view key) noexcept { return find(key, hashStrBytes(key)); }
  AwkValue* find(std::string_view key, uint64_t hash) noexcept;
  bool contains(std::string_view key) const noexcept {
    return const_cast<StrMap*>(this)->find(key) != nullptr;
  }
  // The element for the key, inserted as `fresh` when absent; `inserted`
  // tells which. The key's storage is shared when an owned Str is given.
  // The lookup is inline (every `a[k]` of the interpreter comes here); only
  // an insertion leaves it.
  AwkValue& findOrInsert(std::string_view key, const Str* owned, const AwkValue& fresh,
                         bool& inserted) {
    uint64_t h = hashStrBytes(key);
    size_t slot = indexFindSlot(index_, entries_, key, h);
    if (slot != index_.size()) {
      inserted = false;
      return entries_[index_[slot] - 1].val;
    }
    inserted = true;
    return insertNew(key, owned, h, fresh);
  }
  // The same for an owned key, inserted as the uninitialised value: a short
  // key is hashed and compared by its storage words.
  AwkValue& findOrInsertUninit(const Str& key, bool& inserted) {
    uint64_t h = hashStrKey(key);
    size_t slot = indexFindSlot(index_, entries_, key, h);
    if (slot != index_.size()) {
      inserted = false;
      return entries_[index_[slot] - 1].val;
    }
    inserted = true;
    return insertUninit(key, h);
  }
  // Stores the value under the key (moved in); appends new keys to the order.
  void assign(std::string_view key, const Str* owned, AwkValue&& v);
  // Removes the key; false when it was absent.
  bool erase(std::string_view key) noexcept;
  void clear() noexcept;

  // Positions over the entry vector in insertion order, dead ones included:
  // a walk skips entries for which `isLive` is false.
  size_t positionCount() const noexcept { return entries_.size(); }
  bool isLive(size_t pos) const noexcept { return entries_[pos].live; }
  Entry& entryAt(size_t pos) noexcept { return entries_[pos]; }
  const Entry& entryAt(size_t pos) const noexcept { return entries_[pos]; }
  // Marks the entry at `pos` removed (for walks that remove as they go).
  void eraseAt(size_t pos) noexcept;
  // Squeezes dead entries out, keeping the order of the live ones.
  void compact();

 private:
  static constexpr uint32_t kEmpty = kIndexEmpty;
  static constexpr uint32_t kTomb = kIndexTomb;

  // Index slot holding the key, or the slot count when absent.
  size_t findSlot(std::string_view key, uint64_t hash) const noexcept;
  void placeInIndex(uint64_t hash, uint32_t entryNo) noexcept;
  void rebuild(size_t slots);
  void reserveOne();
  AwkValue& insertNew(std::string_view key, const Str* owned, uint64_t hash, const AwkValue& fresh);
  AwkValue& insertUninit(const Str& key, uint64_t hash);
  AwkValue& appendEntry(std::string_view key, const Str* owned, uint64_t hash, AwkValue&& v);

  std::vector<Entry> entries_;
  std::vector<uint32_t> index_;  // entry number + 1, kEmpty or kTomb
  size_t live_ = 0;
};

}  // namespace ombrix
