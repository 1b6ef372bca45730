// Operations of `AwkIntArray`: lane conversion (saturating, low byte for
// narrow arrays), the append road and growth of the flagless dense part, the
// view refresh after every length change, the byte-slice key forms, and the
// registry of integer arrays that compiled code indexes in place.
#include "runtime/value/awk_int_array.hpp"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// What compiled code sees at an array's view address and at a registry.
struct RawIntView {
  int64_t vlen;
  int64_t* vbase;
};
struct RawRegistry {
  int64_t len;
  void** payload;
};

}  // namespace

void AwkIntArray::checkLayout() noexcept {
  static_assert(std::is_standard_layout_v<AwkIntArray>);
  static_assert(offsetof(AwkIntArray, vLen) == 0);
  static_assert(offsetof(AwkIntArray, vBase) == 8);
  static_assert(sizeof(vLen) == 8 && sizeof(vBase) == 8);
  // Heap-stable: compiled code holds the address of `vLen`, so the object is
  // never copied or moved (and, with its private destructor, never local).
  static_assert(!std::is_copy_constructible_v<AwkIntArray> &&
                !std::is_move_constructible_v<AwkIntArray>);
  static_assert(!std::is_copy_assignable_v<AwkIntArray> && !std::is_move_assignable_v<AwkIntArray>);
  static_assert(!std::is_destructible_v<AwkIntArray>);
  static_assert(std::is_standard_layout_v<IntArrayRegistry>);
  static_assert(offsetof(IntArrayRegistry, len) == 0);
  static_assert(offsetof(IntArrayRegistry, payload) == 8);
}

AwkIntArray::AwkIntArray(bool narrowU8) : data_(32), narrowU8_(narrowU8) { checkLayout(); }

Ref<AwkIntArray> newAwkIntArray(bool narrowU8) {
  return Ref<AwkIntArray>(new AwkIntArray(narrowU8));
}

void AwkIntArray::intViewSync() noexcept {
  if (!narrowU8_ && !packed_.empty()) {
    vLen = int64_t(packed_.size());
    vBase = packed_.data();
  } else {
    vLen = 0;
    vBase = nullptr;
  }
}

void AwkIntArray::resizeDense(size_t n) {
  if (narrowU8_)
    packed8_.resize(n, 0);
  else
    packed_.resize(n, 0);
  intViewSync();
}

bool AwkIntArray::growPackedIntSlow(int64_t n) { return growDense(n); }

void AwkIntArray::storeJitLanes(const double* buf, int64_t n, int64_t growths) {
  if (n > denseLen()) resizeDense(size_t(n));
  for (int64_t i = 0; i < n; ++i) storeDense(size_t(i), int64_t(buf[i]));
  presentCount_ += growths;
}

void AwkIntArray::migrateDenseStrandedInt() { migrateStranded(); }

void AwkIntArray::intArrPackedGrowTo(int64_t n) { presizeDense(n); }

void AwkIntArray::storeHash(std::string_view key, int64_t v) {
  flushFast();
  bool inserted;
  data_.findOrInsert(key, inserted).val.i = v;
}

void AwkIntArray::setIntKey(int64_t k, double v) {
  if (k < 0 || k >= int64_t(kDenseKeyLimit)) {
    Str key = AwkArray::numToArrayKey(double(k));
    set(key.view(), v);
    return;
  }
  int64_t iv = truncSatI64(v);
  int64_t d = denseLen();
  if (k < d) {
    storeDense(size_t(k), iv);
    return;
  }
  if (k == d && !denseStranded_) {
    if (narrowU8_) {
      packed8_.push_back(narrowLaneOf(iv));
    } else {
      packed_.push_back(iv);
      intViewSync();
    }
    ++presentCount_;
    return;
  }
  if (placeDense(uint32_t(k))) {
    storeDense(size_t(k), iv);
    return;
  }
  Str key = AwkArray::numToArrayKey(double(k));
  set(key.view(), v);
}

void AwkIntArray::set(std::string_view key, double x) {
  flushFast();
  int64_t iv = truncSatI64(x);
  uint32_t i;
  if (denseKeyIndex(key, i) && placeDense(i)) {
    storeDense(i, iv);
    return;
  }
  storeHash(key, iv);
}

void AwkIntArray::set(double sub, double x) {
  uint32_t i;
  if (denseNumIndex(sub, i) && placeDense(i)) {
    storeDense(i, truncSatI64(x));
    return;
  }
  Str key = AwkArray::numToArrayKey(sub);
  set(key.view(), x);
}

double AwkIntArray::get(std::string_view key) {
  int64_t c;
  if (readFastKey(key, c)) return double(c);
  uint32_t i;
  if (denseKeyIndex(key, i)) {
    if (int64_t(i) < denseLen()) return double(denseAt(i));
    const ScalarKeyMap::Entry* e = data_.find(key);
    return e ? double(e->val.i) : 0.0;
  }
  bool inserted;
  return double(data_.findOrInsert(key, inserted).val.i);
}

double AwkIntArray::get(double sub) {
  uint32_t i;
  if (denseNumIndex(sub, i)) {
    if (int64_t(i) < denseLen()) return double(denseAt(i));
    if (data_.empty()) return 0.0;
    const ScalarKeyMap::Entry* e = data_.find(AwkArray::numToArrayKey(sub).view());
    return e ? double(e->val.i) : 0.0;
  }
  Str key = AwkArray::numToArrayKey(sub);
  return get(key.view());
}

bool AwkIntArray::contains(std::string_view key) const noexcept {
  if (fastHolds(key)) return true;
  uint32_t i;
  if (denseKeyIndex(key, i) && int64_t(i) < denseLen()) return true;
  return data_.find(key) != nullptr;
}

bool AwkIntArray::contains(double x) const noexcept {
  uint32_t i;
  if (denseNumIndex(x, i) && int64_t(i) < denseLen()) return true;
  return contains(AwkArray::numToArrayKey(x).view());
}

double AwkIntArray::incrBy(std::string_view key, double delta) {
  flushFast();
  uint32_t i;
  if (denseKeyIndex(key, i) && placeDense(i)) {
    double sum = double(denseAt(i)) + delta;
    storeDense(i, truncSatI64(sum));
    return sum;
  }
  bool inserted;
  ScalarKeyMap::Entry& e = data_.findOrInsert(key, inserted);
  double sum = double(e.val.i) + delta;
  e.val.i = truncSatI64(sum);
  return sum;
}

void AwkIntArray::del(std::string_view key) {
  flushFast();
  uint32_t i;
  if (denseKeyIndex(key, i) && int64_t(i) < denseLen()) {
    storeDense(i, 0);
    return;
  }
  data_.erase(key);
}

int64_t AwkIntArray::len() const noexcept { return denseLen() + fastAndHashCount(); }

void AwkIntArray::clear() noexcept {
  clearFront();
  packed_.clear();
  packed8_.clear();
  intViewSync();
}

bool AwkIntArray::nextKeyLive(int64_t& cursor, Str& key) { return walkNext(cursor, key); }

double AwkIntArray::getNumBytes(const char* p, size_t n, uint64_t h) {
  if (bkServe(p, n)) return double(bkEntry(p, n, h).val);
  scratchKey_.assign(p, n);
  return get(scratchKey_.view());
}

void AwkIntArray::setNumBytes(const char* p, size_t n, uint64_t h, double x) {
  if (bkServe(p, n)) {
    auto& e = bkEntry(p, n, h);
    e.val = truncSatI64(x);
    e.assigned = true;
    return;
  }
  scratchKey_.assign(p, n);
  set(scratchKey_.view(), x);
}

double AwkIntArray::incrBytes(const char* p, size_t n, uint64_t h, double delta) {
  if (bkServe(p, n)) {
    auto& e = bkEntry(p, n, h);
    double sum = double(e.val) + delta;
    e.val = truncSatI64(sum);
    return sum;
  }
  scratchKey_.assign(p, n);
  return incrBy(scratchKey_.view(), delta);
}

bool AwkIntArray::intViewSelfTest() {
  Ref<AwkIntArray> a = newAwkIntArray(false);
  a->setIntKey(0, 5);
  a->setIntKey(1, 6);
  a->packed_.resize(40, 0);
  a->intViewSync();
  RawIntView v;
  std::memcpy(&v, a->viewAddr(), sizeof v);
  if (v.vlen != 40 || v.vbase != a->packed_.data() || v.vbase[1] != 6) return false;
  a->clear();
  std::memcpy(&v, a->viewAddr(), sizeof v);
  if (v.vlen != 0 || v.vbase != nullptr) return false;
  a->setIntKey(0, 9);
  bool ok;
  {
    IntArrayRegistry reg;
    reg.resize(3);
    reg.set(2, a.get());
    RawRegistry r;
    std::memcpy(&r, &reg, sizeof r);
    ok = r.len == 3 && r.payload != nullptr && r.payload[3] == a->viewAddr() &&
         r.payload[1] == nullptr;
    if (ok) {
      std::memcpy(&v, r.payload[3], sizeof v);
      ok = v.vlen == 1 && v.vbase != nullptr && v.vbase[0] == 9;
    }
  }
  return ok;
}

// ---- IntArrayRegistry ----

void IntArrayRegistry::resize(int64_t n) {
  if (n < 0) n = 0;
  for (int64_t h = n; h < len; ++h) set(h, nullptr);
  int64_t cap = payload ? int64_t(reinterpret_cast<uintptr_t>(payload[0])) : 0;
  if (n > cap) {
    int64_t ncap = cap < 8 ? 8 : cap;
    while (ncap < n) ncap *= 2;
    void** np = new void*[size_t(ncap) + 1];
    np[0] = reinterpret_cast<void*>(uintptr_t(ncap));
    for (int64_t h = 0; h < ncap; ++h) np[h + 1] = h < len ? payload[h + 1] : nullptr;
    delete[] payload;
    payload = np;
  } else {
    for (int64_t h = len; h < n; ++h) payload[h + 1] = nullptr;
  }
  len = n;
}

void IntArrayRegistry::set(int64_t h, AwkIntArray* a) noexcept {
  if (h < 0 || h >= len) return;
  if (a) a->retain();
  AwkIntArray* old = at(h);
  payload[h + 1] = a ? a->viewAddr() : nullptr;
  if (old) old->release();
}

int64_t IntArrayRegistry::push(AwkIntArray* a) {
  resize(len + 1);
  set(len - 1, a);
  return len - 1;
}

void IntArrayRegistry::clear() noexcept {
  for (int64_t h = 0; h < len; ++h) set(h, nullptr);
  delete[] payload;
  payload = nullptr;
  len = 0;
}

}  // namespace ombrix
