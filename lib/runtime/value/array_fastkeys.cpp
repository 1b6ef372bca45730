// The short-key count map, the byte-key hash and the typed arrays' ordered
// hash part. The count map keeps counts exactly representable as floats and
// refuses anything outside its limits, leaving the caller its general path.
#include "runtime/value/array_fastkeys.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "runtime/value/runtime_error.hpp"
#include "runtime/value/str_map.hpp"

namespace ombrix {

namespace {

constexpr uint64_t kFib = 0x9E3779B97F4A7C15ull;
// Every integer up to this magnitude has a double of its own, so double(count) is exact; 2^53 + 1
// would already round to 2^53.
constexpr int64_t kMaxExact = (int64_t(1) << 53) - 1;

// The top bits of the product choose the slot. With 64 slots the shift is 58, which leaves 6 bits
// and so a home in 0 .. 63. The slots must not be empty.
inline size_t kmHome(const KeyCountMap& m, uint64_t w) noexcept {
  return size_t((w * kFib) >> m.shift);
}

size_t roundUpPow2(size_t n) {
  size_t p = 16;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

bool kmLookupStr(const KeyCountMap& m, std::string_view key, int64_t& count) noexcept {
  if (!m.active() || int64_t(key.size()) != m.width) return false;
  // kmIncr refuses digit-only keys, so such a key cannot be here and the probe is skipped.
  if (!hasNonDigit(key.data(), key.size())) return false;
  uint64_t w = kmPackKey(key.data(), key.size());
  if (w == 0) {
    if (!m.zeroUsed) return false;
    count = m.zeroCount;
    return true;
  }
  // A map that has counted only the all-NUL key is active but has no slots, and the mask below
  // would then be meaningless.
  if (m.slots.empty()) return false;
  size_t mask = m.slots.size() - 1;
  // Linear probing ends at the key or at an empty slot. One always exists, because kmIncr keeps at
  // least half of the slots free.
  for (size_t i = kmHome(m, w);; i = (i + 1) & mask) {
    const KeyCountMap::Slot& s = m.slots[i];
    if (s.key == w) {
      count = s.count;
      return true;
    }
    if (s.key == 0) return false;
  }
}

void kmGrow(KeyCountMap& m) {
  size_t n = m.slots.size() * 2;
  if (n < 64) n = 64;
  std::vector<KeyCountMap::Slot> old;
  old.swap(m.slots);
  m.slots.assign(n, KeyCountMap::Slot{0, 0});
  // For n = 64, countl_zero gives 57 and the shift is 58. It must change together with the slot
  // count, before kmHome places the old keys again.
  m.shift = std::countl_zero(uint64_t(n)) + 1;
  size_t mask = n - 1;
  for (const KeyCountMap::Slot& s : old) {
    if (s.key == 0) continue;
    size_t i = kmHome(m, s.key);
    while (m.slots[i].key != 0) i = (i + 1) & mask;
    m.slots[i] = s;
  }
}

bool kmIncr(KeyCountMap& m, const char* p, size_t n, double d, double& out) {
  if (n < 1 || n > 8) return false;
  // The 2^31 bound keeps the cast to int64_t defined and the sums below far from overflow, since a
  // stored count never exceeds 2^53 - 1 in magnitude.
  if (!(std::fabs(d) <= 2147483648.0)) return false;  // also refuses NaN
  if (m.active() && m.width != int64_t(n)) return false;
  int64_t e = int64_t(d);
  // A fractional delta such as 0.5 becomes 0 in the cast, differs from d and is refused.
  if (double(e) != d) return false;
  if (!hasNonDigit(p, n)) return false;
  uint64_t w = kmPackKey(p, n);
  if (w == 0) {
    int64_t c = m.zeroCount + e;
    if (c > kMaxExact || c < -kMaxExact) return false;
    m.width = int64_t(n);
    m.zeroCount = c;
    if (!m.zeroUsed) {
      m.zeroUsed = true;
      m.ordKeys.push_back(0);
    }
    out = double(c);
    return true;
  }
  // Growth comes before the probe, so the slot reference taken below stays valid. With 64 slots
  // and 31 keys used, 64 < 64 is false and the key goes in; with 32 used, 64 < 66 doubles the
  // table.
  if (int64_t(m.slots.size()) < 2 * m.used + 2) kmGrow(m);
  size_t mask = m.slots.size() - 1;
  size_t i = kmHome(m, w);
  while (m.slots[i].key != 0 && m.slots[i].key != w) i = (i + 1) & mask;
  KeyCountMap::Slot& s = m.slots[i];
  int64_t c;
  if (s.key == w) {
    c = s.count + e;
    if (c > kMaxExact || c < -kMaxExact) return false;
    s.count = c;
  } else {
    c = e;
    s.key = w;
    s.count = c;
    ++m.used;
    m.ordKeys.push_back(w);
  }
  // The width is set only once a key has been taken, so a refused first key leaves the map
  // inactive. From then on keys of another width are refused until kmReset.
  m.width = int64_t(n);
  out = double(c);
  return true;
}

// A nonzero w must be a word from ordKeys: the slots are then not empty and the probe finds it.
int64_t kmCountOf(const KeyCountMap& m, uint64_t w) noexcept {
  if (w == 0) return m.zeroCount;
  size_t mask = m.slots.size() - 1;
  for (size_t i = kmHome(m, w);; i = (i + 1) & mask) {
    if (m.slots[i].key == w) return m.slots[i].count;
    if (m.slots[i].key == 0) return 0;  // not reached for words of ordKeys
  }
}

void kmReset(KeyCountMap& m) noexcept {
  m.width = 0;
  m.slots.clear();
  m.shift = 0;
  m.used = 0;
  m.zeroUsed = false;
  m.zeroCount = 0;
  m.ordKeys.clear();
}

void bkRaiseTooLarge() { throw std::range_error("ombrix: byte-key table too large"); }

// ---- ScalarKeyMap ----

ScalarKeyMap::ScalarKeyMap(size_t initialSlots) : index_(roundUpPow2(initialSlots), kEmpty) {}

size_t ScalarKeyMap::findSlot(std::string_view key, uint64_t hash) const noexcept {
  return indexFindSlot(index_, entries_, key, hash);
}

ScalarKeyMap::Entry* ScalarKeyMap::find(std::string_view key) noexcept {
  // With no live entry the key need not even be hashed.
  if (live_ == 0) return nullptr;
  size_t slot = findSlot(key, hashStrBytes(key));
  // findSlot reports an absent key as index_.size(). Index values are entry numbers plus one,
  // hence the - 1.
  return slot == index_.size() ? nullptr : &entries_[index_[slot] - 1];
}

void ScalarKeyMap::rebuild(size_t slots) { indexRebuild(index_, entries_, live_, slots); }

void ScalarKeyMap::compact() { rebuild(index_.size()); }

void ScalarKeyMap::reserveOne() { indexReserveOne(index_, entries_, live_); }

ScalarKeyMap::Entry& ScalarKeyMap::findOrInsert(std::string_view key, bool& inserted) {
  uint64_t h = hashStrBytes(key);
  size_t slot = findSlot(key, h);
  if (slot != index_.size()) {
    inserted = false;
    return entries_[index_[slot] - 1];
  }
  inserted = true;
  // Room is made only for a key known to be absent. The slot found above is not used after this;
  // indexPlace works from the hash.
  reserveOne();
  Entry e{Str(key), h, {}, true, false};
  e.val.i = 0;  // 0 and 0.0 share the all-zero image
  entries_.push_back(std::move(e));
  indexPlace(index_, h, uint32_t(entries_.size() - 1));
  ++live_;
  return entries_.back();
}

// The entry stays in entries_ as a dead one, so later positions do not shift and a walk's cursor
// keeps its meaning. A second call for the same position does nothing, which keeps live_ right.
void ScalarKeyMap::eraseAt(size_t pos) noexcept {
  Entry& e = entries_[pos];
  if (!e.live) return;
  indexUnplace(index_, e.hash, pos);
  e.live = false;
  e.assigned = false;
  e.key.clear();
  --live_;
}

bool ScalarKeyMap::erase(std::string_view key) noexcept {
  if (live_ == 0) return false;
  size_t slot = findSlot(key, hashStrBytes(key));
  if (slot == index_.size()) return false;
  eraseAt(index_[slot] - 1);
  return true;
}

void ScalarKeyMap::clear() noexcept {
  // This tests entries_ and not live_, because dead entries have to go too. The index keeps its
  // size for the next fill.
  if (entries_.empty()) return;
  entries_.clear();
  std::fill(index_.begin(), index_.end(), kEmpty);
  live_ = 0;
}

}  // namespace ombrix
