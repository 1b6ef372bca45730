// The front that the three AWK array kinds share, written once: the dense key
// rule, dense growth under the growth limit, the migration of stranded dense
// keys back into dense storage, the key fast paths (`km_`, `bk_`) with their
// flushes and byte-slice dispatch, and the dense-then-hash key walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "runtime/value/array_fastkeys.hpp"
#include "runtime/value/str.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

// Dense keys and dense numbers stay below this bound everywhere (interpreter
// and every back end that indexes arrays natively).
constexpr uint32_t kDenseKeyLimit = 200000000;

// 1 to 9 digits, no leading zero unless exactly "0", value below the limit.
inline bool denseKeyIndex(const char* p, size_t n, uint32_t& idx) noexcept {
  if (n - 1 >= 9) return false;  // also rejects n == 0
  uint32_t v = uint32_t(static_cast<unsigned char>(p[0])) - '0';
  if (v > 9) return false;
  if (v == 0) {
    idx = 0;
    return n == 1;
  }
  for (size_t i = 1; i < n; ++i) {
    uint32_t d = uint32_t(static_cast<unsigned char>(p[i])) - '0';
    if (d > 9) return false;
    v = v * 10 + d;  // at most 999999999: no overflow in 32 bits
  }
  if (v >= kDenseKeyLimit) return false;
  idx = v;
  return true;
}
inline bool denseKeyIndex(std::string_view k, uint32_t& idx) noexcept {
  return denseKeyIndex(k.data(), k.size(), idx);
}
// Integral, not negative (-0 included) and below the limit.
inline bool denseNumIndex(double x, uint32_t& idx) noexcept {
  if (!(x >= 0 && x < double(kDenseKeyLimit))) return false;
  uint32_t i = uint32_t(x);
  if (double(i) != x) return false;
  idx = i;
  return true;
}

// The dense storage may hold 16 slots per element beyond the first 4096; h
// is the hash part's entry count, m the larger of the growth count and the
// dense element count. Saturated far below overflow.
inline int64_t denseGrowthLimit(int64_t h, int64_t m) noexcept {
  constexpr int64_t kMinLimit = 4096;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 32;
  int64_t base = (h > kMax || m > kMax) ? kMax : h + m + 1;
  int64_t limit = base >= kMax / 16 ? kMax : 16 * base;
  return limit < kMinLimit ? kMinLimit : limit;
}

// CRTP base with no data of its own, so that the integer array keeps its view
// words first and stays standard-layout. The array A declares the fields
//   data_ (ordered hash part: StrMap or ScalarKeyMap), presentCount_,
//   denseStranded_, scratchKey_, km_, bk_
// and the storage hooks
//   denseLen()            dense length
//   denseElemCount()      dense elements the growth limit counts
//   denseHas(i)           slot i (below the dense length) is an element
//   resizeDense(n)        dense length becomes n, new slots absent
//   moveFromHash(e, i)    takes a hash entry's element into slot i
//   bkFresh()             element a byte-slice read creates (static)
//   takeFlushedCount(k, c), takeFlushedEntry(k, ent)
//                         store a fast-path key in the hash part
//   contains(key), del(key)   the string-key forms
// and befriends DenseFront<A>.
template <class A>
class DenseFront {
 public:
  // Byte-slice dispatch: whether the byte-key table serves this key. Dense
  // keys never enter it (and end staging); staging starts only while the
  // array holds nothing else.
  bool bkServe(const char* p, size_t n) {
    A& a = self();
    uint32_t i;
    if (denseKeyIndex(p, n, i)) {
      if (a.bk_.active) bkFlush();
      return false;
    }
    if (a.bk_.active) return true;
    if (a.data_.empty() && !a.km_.active()) {
      a.bk_.active = true;
      return true;
    }
    return false;
  }
  bool containsBytes(const char* p, size_t n, uint64_t h) {
    A& a = self();
    uint32_t i;
    if (a.bk_.active && !denseKeyIndex(p, n, i)) return bkFind(a.bk_, p, n, h) >= 0;
    a.scratchKey_.assign(p, n);
    return a.contains(a.scratchKey_.view());
  }
  void delBytes(const char* p, size_t n, uint64_t) {
    A& a = self();
    a.scratchKey_.assign(p, n);
    a.del(a.scratchKey_.view());
  }

  // Moves the fast paths' keys into the hash part, keeping insertion order.
  // Out of line (like the growth below), so the hot paths stay small.
  [[gnu::noinline]] void kmFlush() {
    A& a = self();
    kmForEach(a.km_, [&a](std::string_view key, int64_t count) { a.takeFlushedCount(key, count); });
    kmReset(a.km_);
  }
  [[gnu::noinline]] void bkFlush() {
    A& a = self();
    for (auto& ent : a.bk_.ents) a.takeFlushedEntry(a.bk_.keyOf(ent), ent);
    bkReset(a.bk_);
  }

  // The short-key count map: callers use `kmIncr` on it only while the hash
  // part is empty and the byte-key table inactive, or when the map already
  // has the key's width.
  KeyCountMap& km() noexcept { return self().km_; }
  const auto& bk() const noexcept { return self().bk_; }

 protected:
  A& self() noexcept { return static_cast<A&>(*this); }
  const A& self() const noexcept { return static_cast<const A&>(*this); }

  void flushFast() {
    A& a = self();
    if (a.km_.active()) kmFlush();
    if (a.bk_.active) bkFlush();
  }
  // The start of a string-key read: flush the byte-key table; a hit in the
  // count map answers its count (true), a miss flushes the map.
  bool readFastKey(std::string_view key, int64_t& count) {
    A& a = self();
    if (a.bk_.active) bkFlush();
    if (a.km_.active()) {
      if (kmLookupStr(a.km_, key, count)) return true;
      kmFlush();
    }
    return false;
  }
  // Membership through the fast paths; neither flushes.
  bool fastHolds(std::string_view key) const noexcept {
    const A& a = self();
    if (a.bk_.active && bkFind(a.bk_, key.data(), key.size(), byteKeyHash(key)) >= 0) return true;
    int64_t c;
    return a.km_.active() && kmLookupStr(a.km_, key, c);
  }
  // Keys held by the fast paths and the hash part (never the same key twice).
  int64_t fastAndHashCount() const noexcept {
    const A& a = self();
    return int64_t(a.data_.size()) + a.km_.keyCount() + int64_t(a.bk_.ents.size());
  }
  // The entry of a byte-slice key served by the table, inserted unassigned
  // with the array's fresh element when absent.
  auto& bkEntry(const char* p, size_t n, uint64_t h) {
    A& a = self();
    int64_t idx = bkFind(a.bk_, p, n, h);
    if (idx < 0) idx = bkInsert(a.bk_, p, n, h, false, A::bkFresh());
    return a.bk_.ents[size_t(idx)];
  }

  // Grows the dense storage to at least n slots unless the growth limit
  // refuses; true when it has them. A granted growth migrates stranded keys.
  bool growDense(int64_t n) {
    if (n <= int64_t(self().denseLen())) return true;
    return growDenseSlow(n);
  }
  [[gnu::noinline]] bool growDenseSlow(int64_t n) {
    A& a = self();
    int64_t e = a.denseElemCount();
    int64_t m = a.presentCount_ > e ? a.presentCount_ : e;
    if (n > denseGrowthLimit(int64_t(a.data_.size()), m) || n > int64_t(kDenseKeyLimit))
      return false;
    a.resizeDense(size_t(n));
    ++a.presentCount_;
    migrateStranded();
    return true;
  }
  // Dense index i is (now) inside the dense storage; when growth is refused
  // the key goes to the hash part and may be migrated later.
  bool placeDense(uint32_t i) {
    if (growDense(int64_t(i) + 1)) return true;
    self().denseStranded_ = true;
    return false;
  }
  void migrateStranded() {
    A& a = self();
    if (a.denseStranded_ && !a.data_.empty()) migrateStrandedSlow();
  }
  [[gnu::noinline]] void migrateStrandedSlow() {
    A& a = self();
    a.denseStranded_ = moveDenseFromHash(0, size_t(a.denseLen()));
  }
  // Moves the dense keys of the hash part whose index lies in [lo, hi) into
  // their slots; answers whether a dense key at or beyond `hi` remains.
  bool moveDenseFromHash(size_t lo, size_t hi) {
    A& a = self();
    bool remains = false;
    bool moved = false;
    for (size_t pos = 0; pos < a.data_.positionCount(); ++pos) {
      if (!a.data_.isLive(pos)) continue;
      auto& e = a.data_.entryAt(pos);
      uint32_t i;
      if (!denseKeyIndex(e.key.view(), i)) continue;
      if (i >= hi) {
        remains = true;
      } else if (i >= lo) {
        a.moveFromHash(e, i);
        a.data_.eraseAt(pos);
        moved = true;
      }
    }
    if (moved) a.data_.compact();
    return remains;
  }
  // Pre-sizing for compiled loops: the dense length becomes min(n, limit)
  // with no growth limit, taking in the hash part's dense keys of the new
  // slots; false when the storage already had that many.
  [[gnu::noinline]] bool presizeDense(int64_t n) {
    A& a = self();
    int64_t m = n < int64_t(kDenseKeyLimit) ? n : int64_t(kDenseKeyLimit);
    size_t old = size_t(a.denseLen());
    if (m <= int64_t(old)) return false;
    a.resizeDense(size_t(m));
    if (!a.data_.empty()) moveDenseFromHash(old, size_t(m));
    return true;
  }
  // What `clear` resets besides the dense storage.
  void clearFront() noexcept {
    A& a = self();
    a.data_.clear();
    a.presentCount_ = 0;
    a.denseStranded_ = false;
    kmReset(a.km_);
    bkReset(a.bk_);
  }

  // One cursor spans both parts (dense slots first, then hash positions), so
  // a walk resumes where it stopped without holding an iterator. Cursor 0
  // flushes the fast paths.
  bool walkNext(int64_t& cursor, Str& key) {
    A& a = self();
    if (cursor == 0) flushFast();
    int64_t plen = int64_t(a.denseLen());
    while (cursor < plen) {
      int64_t c = cursor++;
      if (a.denseHas(size_t(c))) {
        key = int64ToStr(c);
        return true;
      }
    }
    size_t d = size_t(cursor - plen);
    size_t end = a.data_.positionCount();
    while (d < end && !a.data_.isLive(d)) ++d;
    if (d >= end) {
      cursor = plen + int64_t(d);
      return false;
    }
    key = a.data_.entryAt(d).key;
    cursor = plen + int64_t(d) + 1;
    return true;
  }

  DenseFront() = default;
  ~DenseFront() = default;
};

}  // namespace ombrix
