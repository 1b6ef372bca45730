// Operations of `AwkNumArray`: the dense/hash split of `AwkArray` with float
// elements, presence and assigned flags per dense slot, the assigned marks of
// hash keys, pre-sizing for compiled loops, and the byte-slice key forms.
#include "runtime/value/awk_num_array.hpp"

#include <algorithm>
#include <limits>

#include "runtime/value/array_walk.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

constexpr int64_t kMinDenseLimit = 4096;

// 16 slots per element beyond the first 4096, saturated far below overflow.
int64_t denseGrowthLimit(int64_t h, int64_t m) noexcept {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 32;
  int64_t base = (h > kMax || m > kMax) ? kMax : h + m + 1;
  int64_t limit = base >= kMax / 16 ? kMax : 16 * base;
  return limit < kMinDenseLimit ? kMinDenseLimit : limit;
}

}  // namespace

AwkNumArray::AwkNumArray() : data_(32) {}

Ref<AwkNumArray> newAwkNumArray() { return Ref<AwkNumArray>(new AwkNumArray()); }

bool AwkNumArray::growPackedNum(int64_t n) {
  if (n <= int64_t(packed_.size())) return true;
  int64_t m = presentCount_ > liveCount_ ? presentCount_ : liveCount_;
  if (n > denseGrowthLimit(int64_t(data_.size()), m) || n > int64_t(kDenseKeyLimit)) return false;
  packed_.resize(size_t(n), 0.0);
  packedSet_.resize(size_t(n), 0);
  packedAssigned_.resize(size_t(n), 0);
  ++presentCount_;
  migrateDenseStranded();
  return true;
}

void AwkNumArray::moveFromHash(ScalarKeyMap::Entry& e, uint32_t i) noexcept {
  packed_[i] = e.val.f;
  if (!packedSet_[i]) {
    packedSet_[i] = 1;
    ++liveCount_;
  }
  packedAssigned_[i] = e.assigned ? 1 : 0;
}

void AwkNumArray::migrateDenseStranded() {
  if (!denseStranded_ || data_.empty()) return;
  bool remains = false;
  bool moved = false;
  for (size_t pos = 0; pos < data_.positionCount(); ++pos) {
    if (!data_.isLive(pos)) continue;
    ScalarKeyMap::Entry& e = data_.entryAt(pos);
    uint32_t i;
    if (!denseKeyIndex(e.key.view(), i)) continue;
    if (i < packed_.size()) {
      moveFromHash(e, i);
      data_.eraseAt(pos);
      moved = true;
    } else {
      remains = true;
    }
  }
  if (moved) data_.compact();
  denseStranded_ = remains;
}

void AwkNumArray::numArrPackedGrowTo(int64_t n) {
  int64_t m = n < int64_t(kDenseKeyLimit) ? n : int64_t(kDenseKeyLimit);
  if (m <= int64_t(packed_.size())) return;
  size_t old = packed_.size();
  packed_.resize(size_t(m), 0.0);
  packedSet_.resize(size_t(m), 0);
  packedAssigned_.resize(size_t(m), 0);
  if (!data_.empty()) {
    bool moved = false;
    for (size_t pos = 0; pos < data_.positionCount(); ++pos) {
      if (!data_.isLive(pos)) continue;
      ScalarKeyMap::Entry& e = data_.entryAt(pos);
      uint32_t i;
      if (!denseKeyIndex(e.key.view(), i) || i < old || i >= size_t(m)) continue;
      moveFromHash(e, i);
      data_.eraseAt(pos);
      moved = true;
    }
    if (moved) data_.compact();
  }
  ++presentCount_;
}

void AwkNumArray::touchDense(uint32_t i) noexcept {
  if (!packedSet_[i]) {
    packed_[i] = 0.0;
    packedSet_[i] = 1;
    packedAssigned_[i] = 0;
    ++liveCount_;
  }
}

void AwkNumArray::storeDense(uint32_t i, double x) noexcept {
  packed_[i] = x;
  if (!packedSet_[i]) {
    packedSet_[i] = 1;
    ++liveCount_;
  }
  packedAssigned_[i] = 1;
}

ScalarKeyMap::Entry& AwkNumArray::hashEntry(std::string_view key) {
  flushFast();
  bool inserted;
  return data_.findOrInsert(key, inserted);
}

double AwkNumArray::get(std::string_view key) {
  if (bk_.active) bkFlush();
  if (km_.active()) {
    int64_t c;
    if (kmLookupStr(km_, key, c)) return double(c);
    kmFlush();
  }
  uint32_t i;
  if (denseKeyIndex(key, i)) {
    if (present(i)) return packed_[i];
    if (growPackedNum(int64_t(i) + 1)) {
      touchDense(i);
      return packed_[i];
    }
    denseStranded_ = true;
  }
  return hashEntry(key).val.f;
}

double AwkNumArray::get(double x) {
  uint32_t i;
  if (denseNumIndex(x, i)) {
    if (present(i)) return packed_[i];
    if (growPackedNum(int64_t(i) + 1)) {
      touchDense(i);
      return packed_[i];
    }
    denseStranded_ = true;
  }
  Str key = AwkArray::numToArrayKey(x);
  return get(key.view());
}

AwkValue AwkNumArray::arrGetBoxedStr(std::string_view key) {
  if (bk_.active) bkFlush();
  if (km_.active()) {
    int64_t c;
    if (kmLookupStr(km_, key, c)) return newAwkValueNum(double(c));
    kmFlush();
  }
  uint32_t i;
  if (denseKeyIndex(key, i)) {
    if (present(i)) return packedAssigned_[i] ? newAwkValueNum(packed_[i]) : AwkArray::uninitElem();
    if (growPackedNum(int64_t(i) + 1)) {
      // Migration may just have moved an assigned element into the slot.
      if (present(i) && packedAssigned_[i]) return newAwkValueNum(packed_[i]);
      touchDense(i);
      return AwkArray::uninitElem();
    }
    denseStranded_ = true;
  }
  ScalarKeyMap::Entry& e = hashEntry(key);
  return e.assigned ? newAwkValueNum(e.val.f) : AwkArray::uninitElem();
}

void AwkNumArray::set(std::string_view key, double x) {
  flushFast();
  uint32_t i;
  if (denseKeyIndex(key, i)) {
    if (growPackedNum(int64_t(i) + 1)) {
      storeDense(i, x);
      return;
    }
    denseStranded_ = true;
  }
  ScalarKeyMap::Entry& e = hashEntry(key);
  e.val.f = x;
  e.assigned = true;
}

void AwkNumArray::set(double sub, double x) {
  uint32_t i;
  if (denseNumIndex(sub, i)) {
    if (growPackedNum(int64_t(i) + 1)) {
      storeDense(i, x);
      return;
    }
    denseStranded_ = true;
  }
  Str key = AwkArray::numToArrayKey(sub);
  set(key.view(), x);
}

bool AwkNumArray::contains(std::string_view key) const noexcept {
  if (bk_.active && bkFind(bk_, key.data(), key.size(), byteKeyHash(key)) >= 0) return true;
  int64_t c;
  if (km_.active() && kmLookupStr(km_, key, c)) return true;
  uint32_t i;
  if (denseKeyIndex(key, i) && i < packed_.size()) return packedSet_[i] != 0;
  return data_.find(key) != nullptr;
}

bool AwkNumArray::contains(double x) const noexcept {
  uint32_t i;
  if (denseNumIndex(x, i) && i < packed_.size()) return packedSet_[i] != 0;
  return contains(AwkArray::numToArrayKey(x).view());
}

double AwkNumArray::incrBy(std::string_view key, double delta) {
  flushFast();
  uint32_t i;
  if (denseKeyIndex(key, i)) {
    if (growPackedNum(int64_t(i) + 1)) {
      double sum = (packedSet_[i] ? packed_[i] : 0.0) + delta;
      storeDense(i, sum);
      return sum;
    }
    denseStranded_ = true;
  }
  ScalarKeyMap::Entry& e = hashEntry(key);
  e.val.f += delta;
  e.assigned = true;
  return e.val.f;
}

double AwkNumArray::incrBy(double sub, double delta) {
  uint32_t i;
  if (denseNumIndex(sub, i)) {
    if (growPackedNum(int64_t(i) + 1)) {
      double sum = (packedSet_[i] ? packed_[i] : 0.0) + delta;
      storeDense(i, sum);
      return sum;
    }
    denseStranded_ = true;
  }
  Str key = AwkArray::numToArrayKey(sub);
  return incrBy(key.view(), delta);
}

void AwkNumArray::del(std::string_view key) {
  flushFast();
  uint32_t i;
  if (denseKeyIndex(key, i) && i < packed_.size()) {
    if (packedSet_[i]) {
      packedSet_[i] = 0;
      --liveCount_;
    }
    packedAssigned_[i] = 0;  // the value stays in the slot, stale
    return;
  }
  data_.erase(key);
}

void AwkNumArray::del(double x) {
  uint32_t i;
  if (denseNumIndex(x, i) && i < packed_.size()) {
    if (packedSet_[i]) {
      packedSet_[i] = 0;
      --liveCount_;
    }
    packedAssigned_[i] = 0;
    return;
  }
  Str key = AwkArray::numToArrayKey(x);
  del(key.view());
}

int64_t AwkNumArray::len() const noexcept {
  int64_t dense = liveCount_;
  if (flagsExposed_)
    dense = int64_t(packedSet_.size()) -
            int64_t(std::count(packedSet_.begin(), packedSet_.end(), uint8_t(0)));
  return int64_t(data_.size()) + km_.keyCount() + int64_t(bk_.ents.size()) + dense;
}

void AwkNumArray::clear() noexcept {
  data_.clear();
  packed_.clear();
  packedSet_.clear();
  packedAssigned_.clear();
  presentCount_ = 0;
  liveCount_ = 0;
  denseStranded_ = false;
  kmReset(km_);
  bkReset(bk_);
}

bool AwkNumArray::nextKeyLive(int64_t& cursor, Str& key) {
  if (cursor == 0) flushFast();
  return nextDenseThenHashKey(int64_t(packed_.size()), packedSet_, data_, cursor, key);
}

void AwkNumArray::kmFlush() {
  kmForEach(km_, [this](std::string_view key, int64_t count) {
    bool inserted;
    ScalarKeyMap::Entry& e = data_.findOrInsert(key, inserted);
    e.val.f = double(count);
    e.assigned = true;
  });
  kmReset(km_);
}

void AwkNumArray::bkFlush() {
  for (const auto& ent : bk_.ents) {
    bool inserted;
    ScalarKeyMap::Entry& e = data_.findOrInsert(bk_.keyOf(ent), inserted);
    e.val.f = ent.val;
    if (ent.assigned) e.assigned = true;
  }
  bkReset(bk_);
}

bool AwkNumArray::bkServe(const char* p, size_t n) {
  return bkServeKey(
      bk_, p, n, [this] { return data_.empty() && !km_.active(); }, [this] { bkFlush(); });
}

bool AwkNumArray::containsBytes(const char* p, size_t n, uint64_t h) {
  uint32_t i;
  if (bk_.active && !denseKeyIndex(p, n, i)) return bkFind(bk_, p, n, h) >= 0;
  scratchKey_.assign(p, n);
  return contains(scratchKey_.view());
}

double AwkNumArray::getNumBytes(const char* p, size_t n, uint64_t h) {
  if (bkServe(p, n)) {
    int64_t idx = bkFind(bk_, p, n, h);
    if (idx < 0) idx = bkInsert(bk_, p, n, h, false, 0.0);
    return bk_.ents[size_t(idx)].val;
  }
  scratchKey_.assign(p, n);
  return get(scratchKey_.view());
}

AwkValue AwkNumArray::getBoxedBytes(const char* p, size_t n, uint64_t h) {
  if (bkServe(p, n)) {
    int64_t idx = bkFind(bk_, p, n, h);
    if (idx < 0) {
      bkInsert(bk_, p, n, h, false, 0.0);
      return AwkArray::uninitElem();
    }
    const auto& e = bk_.ents[size_t(idx)];
    return e.assigned ? newAwkValueNum(e.val) : AwkArray::uninitElem();
  }
  scratchKey_.assign(p, n);
  return arrGetBoxedStr(scratchKey_.view());
}

void AwkNumArray::setNumBytes(const char* p, size_t n, uint64_t h, double x) {
  if (bkServe(p, n)) {
    int64_t idx = bkFind(bk_, p, n, h);
    if (idx < 0) {
      bkInsert(bk_, p, n, h, true, x);
    } else {
      auto& e = bk_.ents[size_t(idx)];
      e.val = x;
      e.assigned = true;
    }
    return;
  }
  scratchKey_.assign(p, n);
  set(scratchKey_.view(), x);
}

double AwkNumArray::incrBytes(const char* p, size_t n, uint64_t h, double delta) {
  if (bkServe(p, n)) {
    int64_t idx = bkFind(bk_, p, n, h);
    if (idx < 0) idx = bkInsert(bk_, p, n, h, false, 0.0);
    auto& e = bk_.ents[size_t(idx)];
    e.val += delta;
    e.assigned = true;
    return e.val;
  }
  scratchKey_.assign(p, n);
  return incrBy(scratchKey_.view(), delta);
}

void AwkNumArray::delBytes(const char* p, size_t n, uint64_t) {
  scratchKey_.assign(p, n);
  del(scratchKey_.view());
}

}  // namespace ombrix
