// Operations of `AwkNumArray`: the dense/hash split of `AwkArray` with float
// elements, presence and assigned flags per dense slot, the assigned marks of
// hash keys, pre-sizing for compiled loops, and the byte-slice key forms.
#include "runtime/value/awk_num_array.hpp"

#include <algorithm>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

// Keeps float elements in two places: keys that map to a dense slot live in three parallel
// vectors, the rest in the hash table `data_`. Numeric subscripts try their dense slot first and
// otherwise go on as key text in the string overloads. Those overloads settle pending fast-key
// entries before they write, while the byte-slice forms use the byte-key table whenever `bkServe`
// accepts the key. Reads through `get` create missing elements as referenced but unassigned.
// `liveCount_` has to move together with the presence flags, because `len` relies on it until the
// flags are handed out.
AwkNumArray::AwkNumArray() : data_(32) {}

Ref<AwkNumArray> newAwkNumArray() { return Ref<AwkNumArray>(new AwkNumArray()); }

bool AwkNumArray::growPackedNum(int64_t n) { return growDense(n); }

void AwkNumArray::migrateDenseStranded() { migrateStranded(); }

void AwkNumArray::numArrPackedGrowTo(int64_t n) {
  if (presizeDense(n)) ++presentCount_;
}

void AwkNumArray::moveFromHash(ScalarKeyMap::Entry& e, uint32_t i) noexcept {
  packed_[i] = e.val.f;
  // Only the change from absent to present is counted; counting a slot that is already present
  // would make `len` too high.
  if (!packedSet_[i]) {
    packedSet_[i] = 1;
    ++liveCount_;
  }
  // The mark travels with the value, so an element that was only referenced in the hash still
  // boxes as uninitialised after the move.
  packedAssigned_[i] = e.assigned ? 1 : 0;
}

void AwkNumArray::touchDense(uint32_t i) noexcept {
  if (!packedSet_[i]) {
    // `del` leaves the old number behind, so a slot must be zeroed when it comes back: after set 5
    // and del, `get` returns 0, not 5.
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
  // The flush hooks overwrite the hash value instead of adding to it. Flushing after a write here
  // would put an older pending value over the newer one.
  flushFast();
  bool inserted;
  return data_.findOrInsert(key, inserted);
}

double AwkNumArray::get(std::string_view key) {
  int64_t c;
  if (readFastKey(key, c)) return double(c);
  uint32_t i;
  if (denseKeyIndex(key, i)) {
    if (present(i)) return packed_[i];
    if (placeDense(i)) {
      // `touchDense` leaves a present slot alone, so an element that `placeDense` has just moved
      // in from the hash keeps its value; a slot still absent reads as 0.
      touchDense(i);
      return packed_[i];
    }
  }
  return hashEntry(key).val.f;
}

double AwkNumArray::get(double x) {
  uint32_t i;
  if (denseNumIndex(x, i)) {
    if (present(i)) return packed_[i];
    if (placeDense(i)) {
      touchDense(i);
      return packed_[i];
    }
  }
  Str key = AwkArray::numToArrayKey(x);
  return get(key.view());
}

AwkValue AwkNumArray::arrGetBoxedStr(std::string_view key) {
  int64_t c;
  if (readFastKey(key, c)) return newAwkValueNum(double(c));
  uint32_t i;
  if (denseKeyIndex(key, i)) {
    if (present(i)) return packedAssigned_[i] ? newAwkValueNum(packed_[i]) : AwkArray::uninitElem();
    if (placeDense(i)) {
      // Migration may just have moved an assigned element into the slot.
      if (present(i) && packedAssigned_[i]) return newAwkValueNum(packed_[i]);
      touchDense(i);
      return AwkArray::uninitElem();
    }
  }
  ScalarKeyMap::Entry& e = hashEntry(key);
  return e.assigned ? newAwkValueNum(e.val.f) : AwkArray::uninitElem();
}

void AwkNumArray::set(std::string_view key, double x) {
  flushFast();
  uint32_t i;
  // A refused placement is no error: the key then gets a hash entry like a non-dense one.
  if (denseKeyIndex(key, i) && placeDense(i)) {
    storeDense(i, x);
    return;
  }
  ScalarKeyMap::Entry& e = hashEntry(key);
  e.val.f = x;
  e.assigned = true;
}

void AwkNumArray::set(double sub, double x) {
  uint32_t i;
  if (denseNumIndex(sub, i) && placeDense(i)) {
    storeDense(i, x);
    return;
  }
  Str key = AwkArray::numToArrayKey(sub);
  set(key.view(), x);
}

bool AwkNumArray::contains(std::string_view key) const noexcept {
  if (fastHolds(key)) return true;
  uint32_t i;
  // Inside the dense length the flag alone decides and the hash is not searched, so a dense key
  // below that length must not be left in the hash. Unlike `get`, this creates nothing.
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
  if (denseKeyIndex(key, i) && placeDense(i)) {
    // An absent slot may hold a stale number, so it counts as 0: after set 5 and del, adding 2
    // gives 2, not 7.
    double sum = (packedSet_[i] ? packed_[i] : 0.0) + delta;
    storeDense(i, sum);
    return sum;
  }
  ScalarKeyMap::Entry& e = hashEntry(key);
  e.val.f += delta;
  e.assigned = true;
  return e.val.f;
}

double AwkNumArray::incrBy(double sub, double delta) {
  uint32_t i;
  if (denseNumIndex(sub, i) && placeDense(i)) {
    double sum = (packedSet_[i] ? packed_[i] : 0.0) + delta;
    storeDense(i, sum);
    return sum;
  }
  Str key = AwkArray::numToArrayKey(sub);
  return incrBy(key.view(), delta);
}

void AwkNumArray::del(std::string_view key) {
  // Pending entries must land before the removal, since a later flush would insert the deleted key
  // again.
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
  // Code holding the raw flags can change them without touching `liveCount_`. Zeros are counted
  // and subtracted, so any nonzero flag means present: 10 slots with 3 zeros give 7.
  if (flagsExposed_)
    dense = int64_t(packedSet_.size()) -
            int64_t(std::count(packedSet_.begin(), packedSet_.end(), uint8_t(0)));
  return fastAndHashCount() + dense;
}

void AwkNumArray::clear() noexcept {
  clearFront();
  packed_.clear();
  packedSet_.clear();
  packedAssigned_.clear();
  liveCount_ = 0;
}

bool AwkNumArray::nextKeyLive(int64_t& cursor, Str& key) { return walkNext(cursor, key); }

double AwkNumArray::getNumBytes(const char* p, size_t n, uint64_t h) {
  if (bkServe(p, n)) return bkEntry(p, n, h).val;
  // `h` serves only the byte-key table; this path looks the key up by its text, held in a member
  // that the next such call overwrites.
  scratchKey_.assign(p, n);
  return get(scratchKey_.view());
}

AwkValue AwkNumArray::getBoxedBytes(const char* p, size_t n, uint64_t h) {
  if (bkServe(p, n)) {
    int64_t idx = bkFind(bk_, p, n, h);
    if (idx < 0) {
      // A boxed read also creates the key, as unassigned 0.0, so a later membership test finds it.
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
    auto& e = bkEntry(p, n, h);
    e.val = x;
    e.assigned = true;
    return;
  }
  scratchKey_.assign(p, n);
  set(scratchKey_.view(), x);
}

double AwkNumArray::incrBytes(const char* p, size_t n, uint64_t h, double delta) {
  if (bkServe(p, n)) {
    auto& e = bkEntry(p, n, h);
    e.val += delta;
    e.assigned = true;
    return e.val;
  }
  scratchKey_.assign(p, n);
  return incrBy(scratchKey_.view(), delta);
}

}  // namespace ombrix
