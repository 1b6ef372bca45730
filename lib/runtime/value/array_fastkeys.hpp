// Key tables shared by the three AWK array variants: the short-key count map
// `KeyCountMap`, the byte-slice key table `ByteKeyTable` with its hash
// `byteKeyHash`, and the ordered hash part `ScalarKeyMap` of the typed arrays.
// The first two are temporary fast paths that compiled code fills without
// building key strings; the arrays flush them into their general form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/literal_search.hpp"
#include "runtime/value/ordered_index.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// The n <= 8 bytes at p as a little-endian word (byte 0 the low byte),
// without a variable-length copy: short keys are the common case.
inline uint64_t loadBytesLE(const char* p, size_t n) noexcept {
  if (n >= 4) {
    if (n == 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    }
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return uint64_t(lo) | uint64_t(hi) << (8 * (n - 4));
  }
  if (n == 0) return 0;
  return uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n >> 1])) << (8 * (n >> 1)) |
         uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1));
}

// Whether the n bytes at a and b are the same.
inline bool sameBytes(const char* a, const char* b, size_t n) noexcept {
  if (n < 2) return n == 0 || *a == *b;
  if (n <= 16) return sameShortBytes(a, b, n);
  return std::memcmp(a, b, n) == 0;
}

// byteKeyHash's start (for a key of n bytes) and its last mix.
inline uint64_t keyHashSeed(size_t n) noexcept { return uint64_t(n) ^ 0x9E3779B97F4A7C15ull; }
inline uint64_t keyHashPart(uint64_t h, uint64_t part) noexcept {
  return (h ^ part) * 0xC4CEB9FE1A85EC53ull;
}
inline uint64_t keyHashMix(uint64_t h) noexcept {
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h;
}

// Hash of a byte-slice key; callers compute it once and pass it to every
// byte-slice array operation, which trusts it.
inline uint64_t byteKeyHash(const char* p, size_t n) noexcept {
  uint64_t h = keyHashSeed(n);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    h ^= loadBytesLE(p + i, 8);
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (i < n) h = keyHashPart(h, loadBytesLE(p + i, n - i));
  return keyHashMix(h);
}

// byteKeyHash of a key of n < 8 bytes whose bytes, as loadBytesLE reads
// them, are w: the word a short key's lookup reads anyway.
inline uint64_t shortKeyHash(uint64_t w, size_t n) noexcept {
  uint64_t h = keyHashSeed(n);
  if (n != 0) h = keyHashPart(h, w);
  return keyHashMix(h);
}

inline uint64_t byteKeyHash(std::string_view k) noexcept { return byteKeyHash(k.data(), k.size()); }

// True when some byte is not an ASCII digit (digit-only keys belong to the
// dense or general paths, never to the count map).
inline bool hasNonDigit(const char* p, size_t n) noexcept {
  for (size_t i = 0; i < n; ++i)
    if (unsigned(uint8_t(p[i])) - unsigned('0') > 9u) return true;
  return false;
}

// Counts of short keys of one width (1 to 8 bytes), each packed into one
// little-endian word. The all-NUL key packs to 0 and lives beside the slots.
struct KeyCountMap {
  struct Slot {
    uint64_t key;  // 0 marks an empty slot
    int64_t count;
  };
  int64_t width = 0;  // 0: inactive
  std::vector<Slot> slots;
  int64_t shift = 0;
  int64_t used = 0;
  bool zeroUsed = false;
  int64_t zeroCount = 0;
  std::vector<uint64_t> ordKeys;  // first-insertion order, zero word included

  bool active() const noexcept { return width != 0; }
  int64_t keyCount() const noexcept { return used + (zeroUsed ? 1 : 0); }
};

inline uint64_t kmPackKey(const char* p, size_t n) noexcept { return loadBytesLE(p, n); }

bool kmLookupStr(const KeyCountMap& m, std::string_view key, int64_t& count) noexcept;
// Adds the integral delta d to the key's count when the map takes the key;
// false (and nothing changed) when the caller must use the general path.
// Callers use it only while the array's hash part is empty and its byte-key
// table inactive, or when the map already has the key's width.
bool kmIncr(KeyCountMap& m, const char* p, size_t n, double d, double& out);
void kmGrow(KeyCountMap& m);
void kmReset(KeyCountMap& m) noexcept;
// The count stored for a packed word of the map.
int64_t kmCountOf(const KeyCountMap& m, uint64_t w) noexcept;

// Walks the counted keys in first-insertion order: f(key text, count). The
// arrays' flushes are built on it.
template <class F>
void kmForEach(const KeyCountMap& m, F&& f) {
  size_t width = size_t(m.width);
  for (uint64_t w : m.ordKeys) {
    char bytes[8];
    std::memcpy(bytes, &w, 8);
    f(std::string_view(bytes, width), kmCountOf(m, w));
  }
}

[[noreturn]] void bkRaiseTooLarge();

// The alignment of a byte-key entry: its size when that is a power of two
// up to a cache line, so that one probe's entry never straddles two lines.
constexpr size_t bkEntryAlign(size_t size, size_t natural) noexcept {
  return size <= 64 && (size & (size - 1)) == 0 ? size : natural;
}

// Elements keyed by byte slices, in insertion order, with all key bytes in one
// buffer. V is the element type of the owning array. An entry holds the
// key's first 8 bytes itself (`head`), so a short key is compared without
// reading the key buffer, and no hash: the slot holds its high half, and a
// growth hashes the keys again (the hash is `byteKeyHash`, never another).
template <class V>
struct ByteKeyTable {
  struct EntryFields {
    uint64_t head;
    int64_t off;
    uint32_t len;
    bool assigned;
    V val;
  };
  struct alignas(bkEntryAlign(sizeof(EntryFields), alignof(EntryFields))) Entry {
    uint64_t head;  // loadBytesLE of the first min(len, 8) bytes
    int64_t off;    // the key's bytes in keyBytes
    uint32_t len;
    bool assigned;  // given a value, not only referenced
    V val;
  };
  bool active = false;
  // 0 empty, else entry index + 1 in the low half and the hash's high half
  // above it: a probe that meets another key's slot reads no entry.
  std::vector<uint64_t> slots;
  std::vector<Entry> ents;
  std::string keyBytes;

  std::string_view keyOf(const Entry& e) const noexcept {
    return std::string_view(keyBytes.data() + e.off, size_t(e.len));
  }
};

inline uint64_t bkHead(const char* p, size_t n) noexcept { return loadBytesLE(p, n < 8 ? n : 8); }

// Bytes 8 .. n of an entry's key and of p, for keys longer than 8 bytes:
// out of line, so the probe loop stays a leaf.
[[gnu::noinline]] inline bool bkSameTail(const char* keyBytes, const char* p, size_t n) noexcept {
  return sameBytes(keyBytes + 8, p + 8, n - 8);
}

// The probe of hash h: the index of the first entry whose slot carries h's
// tag and that same(entry) accepts, or -1 at an empty slot.
template <class V, class Same>
[[gnu::always_inline]] inline int64_t bkProbe(const ByteKeyTable<V>& t, uint64_t h,
                                              Same same) noexcept {
  const size_t nslots = t.slots.size();
  if (nslots == 0) return -1;
  const uint64_t* slots = t.slots.data();
  const size_t mask = nslots - 1;
  const uint64_t tag = h >> 32;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    uint64_t s = slots[i];
    if (s == 0) return -1;
    if ((s >> 32) != tag) continue;
    const size_t idx = size_t(uint32_t(s)) - 1;
    if (same(t.ents[idx])) return int64_t(idx);
  }
}

template <class V>
int64_t bkFind(const ByteKeyTable<V>& t, const char* p, size_t n, uint64_t h) noexcept {
  const uint64_t head = bkHead(p, n);
  return bkProbe(t, h, [&](const auto& e) {
    return e.head == head && e.len == n && (n <= 8 || bkSameTail(t.keyBytes.data() + e.off, p, n));
  });
}

// bkFind for a key of at most 8 bytes, given as its head (bkHead): the
// head and the length decide, so the probe calls nothing.
template <class V>
[[gnu::always_inline]] inline int64_t bkFindShort(const ByteKeyTable<V>& t, uint64_t head, size_t n,
                                                  uint64_t h) noexcept {
  return bkProbe(t, h, [&](const auto& e) { return e.head == head && e.len == n; });
}

template <class V>
void bkPlace(ByteKeyTable<V>& t, uint64_t h, size_t idx) noexcept {
  size_t mask = t.slots.size() - 1;
  size_t i = h & mask;
  while (t.slots[i] != 0) i = (i + 1) & mask;
  t.slots[i] = (h >> 32) << 32 | uint64_t(idx + 1);
}

template <class V>
[[gnu::noinline]] void bkGrow(ByteKeyTable<V>& t) {
  size_t n = t.slots.size() * 2;
  if (n < 64) n = 64;
  t.slots.assign(n, 0);
  for (size_t i = 0; i < t.ents.size(); ++i) bkPlace(t, byteKeyHash(t.keyOf(t.ents[i])), i);
}

// The caller has looked the key up and not found it.
template <class V>
int64_t bkInsert(ByteKeyTable<V>& t, const char* p, size_t n, uint64_t h, bool assigned, V val) {
  if (t.ents.size() >= size_t(INT32_MAX) - 1 || n > UINT32_MAX) bkRaiseTooLarge();
  if (t.slots.size() < 4 * t.ents.size() + 4) bkGrow(t);
  int64_t off = int64_t(t.keyBytes.size());
  t.keyBytes.append(p, n);
  t.ents.push_back({bkHead(p, n), off, uint32_t(n), assigned, std::move(val)});
  size_t idx = t.ents.size() - 1;
  bkPlace(t, h, idx);
  return int64_t(idx);
}

template <class V>
void bkReset(ByteKeyTable<V>& t) noexcept {
  t.active = false;
  t.slots.clear();
  t.ents.clear();
  t.keyBytes.clear();
}

// The hash part of the typed arrays: key text to a 64-bit float or integer,
// with each key's first-insertion order and an `assigned` mark per entry (the
// float array's set of assigned keys). Entries sit in insertion order and an
// open-addressing index points into them; a deleted entry is skipped by walks
// and squeezed out at the next rebuild.
class ScalarKeyMap {
 public:
  union Scalar {
    double f;
    int64_t i;
  };
  struct Entry {
    Str key;
    uint64_t hash;
    Scalar val;
    bool live;
    bool assigned;
  };

  explicit ScalarKeyMap(size_t initialSlots = 32);

  size_t size() const noexcept { return live_; }
  bool empty() const noexcept { return live_ == 0; }

  Entry* find(std::string_view key) noexcept;
  const Entry* find(std::string_view key) const noexcept {
    return const_cast<ScalarKeyMap*>(this)->find(key);
  }
  // The entry for the key; a new one (value 0, not assigned) is appended to
  // the order when absent, and `inserted` tells which.
  Entry& findOrInsert(std::string_view key, bool& inserted);
  bool erase(std::string_view key) noexcept;
  void clear() noexcept;

  // Positions in insertion order, dead ones included.
  size_t positionCount() const noexcept { return entries_.size(); }
  bool isLive(size_t pos) const noexcept { return entries_[pos].live; }
  Entry& entryAt(size_t pos) noexcept { return entries_[pos]; }
  const Entry& entryAt(size_t pos) const noexcept { return entries_[pos]; }
  void eraseAt(size_t pos) noexcept;
  // Squeezes dead entries out, keeping the order of the live ones.
  void compact();

 private:
  static constexpr uint32_t kEmpty = kIndexEmpty;
  static constexpr uint32_t kTomb = kIndexTomb;

  size_t findSlot(std::string_view key, uint64_t hash) const noexcept;
  void rebuild(size_t slots);
  void reserveOne();

  std::vector<Entry> entries_;
  std::vector<uint32_t> index_;  // entry number + 1, kEmpty or kTomb
  size_t live_ = 0;
};

}  // namespace ombrix
