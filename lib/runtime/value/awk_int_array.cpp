// Operations of `AwkIntArray`: lane conversion (saturating, low byte for
// narrow arrays), the append road and growth of the flagless dense part, the
// view refresh after every length change, the byte-slice key forms, and the
// registry of integer arrays that compiled code indexes in place.
#include "runtime/value/awk_int_array.hpp"

#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

constexpr int64_t kMinDenseLimit = 4096;

int64_t denseGrowthLimit(int64_t h, int64_t m) noexcept {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 32;
  int64_t base = (h > kMax || m > kMax) ? kMax : h + m + 1;
  int64_t limit = base >= kMax / 16 ? kMax : 16 * base;
  return limit < kMinDenseLimit ? kMinDenseLimit : limit;
}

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

bool AwkIntArray::moveDenseFromHash(size_t lo, size_t hi) {
  bool remains = false;
  bool moved = false;
  for (size_t pos = 0; pos < data_.positionCount(); ++pos) {
    if (!data_.isLive(pos)) continue;
    ScalarKeyMap::Entry& e = data_.entryAt(pos);
    uint32_t i;
    if (!denseKeyIndex(e.key.view(), i)) continue;
    if (i >= hi) {
      remains = true;
    } else if (i >= lo) {
      storeDense(i, e.val.i);
      data_.eraseAt(pos);
      moved = true;
    }
  }
  if (moved) data_.compact();
  return remains;
}

bool AwkIntArray::growPackedIntSlow(int64_t n) {
  int64_t d = denseLen();
  if (n <= d) return true;
  int64_t m = d > presentCount_ ? d : presentCount_;
  if (n > denseGrowthLimit(int64_t(data_.size()), m) || n > int64_t(kDenseKeyLimit)) return false;
  resizeDense(size_t(n));
  ++presentCount_;
  if (denseStranded_) migrateDenseStrandedInt();
  return true;
}

void AwkIntArray::migrateDenseStrandedInt() {
  if (!denseStranded_ || data_.empty()) return;
  denseStranded_ = moveDenseFromHash(0, size_t(denseLen()));
}

void AwkIntArray::intArrPackedGrowTo(int64_t n) {
  // Dense keys stop below the limit; slots beyond it could never be named.
  if (n > int64_t(kDenseKeyLimit)) n = int64_t(kDenseKeyLimit);
  int64_t old = denseLen();
  if (n <= old) return;
  resizeDense(size_t(n));
  if (!data_.empty()) moveDenseFromHash(size_t(old), size_t(n));
}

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
  if (growPackedIntSlow(k + 1)) {
    storeDense(size_t(k), iv);
    return;
  }
  denseStranded_ = true;
  Str key = AwkArray::numToArrayKey(double(k));
  set(key.view(), v);
}

void AwkIntArray::set(std::string_view key, double x) {
  flushFast();
  int64_t iv = truncSatI64(x);
  uint32_t i;
  if (denseKeyIndex(key, i)) {
    if (int64_t(i) < denseLen() || growPackedIntSlow(int64_t(i) + 1)) {
      storeDense(i, iv);
      return;
    }
    denseStranded_ = true;
  }
  storeHash(key, iv);
}

void AwkIntArray::set(double sub, double x) {
  uint32_t i;
  if (denseNumIndex(sub, i)) {
    if (int64_t(i) < denseLen() || growPackedIntSlow(int64_t(i) + 1)) {
      storeDense(i, truncSatI64(x));
      return;
    }
    denseStranded_ = true;
  }
  Str key = AwkArray::numToArrayKey(sub);
  set(key.view(), x);
}

double AwkIntArray::get(std::string_view key) {
  if (bk_.active) bkFlush();
  if (km_.active()) {
    int64_t c;
    if (kmLookupStr(km_, key, c)) return double(c);
    kmFlush();
  }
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
  if (bk_.active && bkFind(bk_, key.data(), key.size(), byteKeyHash(key)) >= 0) return true;
  int64_t c;
  if (km_.active() && kmLookupStr(km_, key, c)) return true;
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
  if (denseKeyIndex(key, i)) {
    if (int64_t(i) < denseLen() || growPackedIntSlow(int64_t(i) + 1)) {
      double sum = double(denseAt(i)) + delta;
      storeDense(i, truncSatI64(sum));
      return sum;
    }
    denseStranded_ = true;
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

int64_t AwkIntArray::len() const noexcept {
  return denseLen() + int64_t(data_.size()) + km_.keyCount() + int64_t(bk_.ents.size());
}

void AwkIntArray::clear() noexcept {
  data_.clear();
  packed_.clear();
  packed8_.clear();
  intViewSync();
  presentCount_ = 0;
  denseStranded_ = false;
  kmReset(km_);
  bkReset(bk_);
}

bool AwkIntArray::nextKeyLive(int64_t& cursor, Str& key) {
  if (cursor == 0) flushFast();
  int64_t dl = denseLen();
  if (cursor < dl) {
    key = int64ToStr(cursor++);
    return true;
  }
  size_t d = size_t(cursor - dl);
  size_t end = data_.positionCount();
  while (d < end && !data_.isLive(d)) ++d;
  if (d >= end) {
    cursor = dl + int64_t(d);
    return false;
  }
  key = data_.entryAt(d).key;
  cursor = dl + int64_t(d) + 1;
  return true;
}

void AwkIntArray::kmFlush() {
  kmForEach(km_, [this](std::string_view key, int64_t count) {
    bool inserted;
    data_.findOrInsert(key, inserted).val.i = count;
  });
  kmReset(km_);
}

void AwkIntArray::bkFlush() {
  for (const auto& ent : bk_.ents) {
    bool inserted;
    data_.findOrInsert(bk_.keyOf(ent), inserted).val.i = ent.val;
  }
  bkReset(bk_);
}

bool AwkIntArray::bkServe(const char* p, size_t n) {
  return bkServeKey(
      bk_, p, n, [this] { return data_.empty() && !km_.active(); }, [this] { bkFlush(); });
}

bool AwkIntArray::containsBytes(const char* p, size_t n, uint64_t h) {
  uint32_t i;
  if (bk_.active && !denseKeyIndex(p, n, i)) return bkFind(bk_, p, n, h) >= 0;
  scratchKey_.assign(p, n);
  return contains(scratchKey_.view());
}

double AwkIntArray::getNumBytes(const char* p, size_t n, uint64_t h) {
  if (bkServe(p, n)) {
    int64_t idx = bkFind(bk_, p, n, h);
    if (idx < 0) idx = bkInsert(bk_, p, n, h, false, int64_t(0));
    return double(bk_.ents[size_t(idx)].val);
  }
  scratchKey_.assign(p, n);
  return get(scratchKey_.view());
}

void AwkIntArray::setNumBytes(const char* p, size_t n, uint64_t h, double x) {
  if (bkServe(p, n)) {
    int64_t v = truncSatI64(x);
    int64_t idx = bkFind(bk_, p, n, h);
    if (idx < 0) {
      bkInsert(bk_, p, n, h, true, v);
    } else {
      auto& e = bk_.ents[size_t(idx)];
      e.val = v;
      e.assigned = true;
    }
    return;
  }
  scratchKey_.assign(p, n);
  set(scratchKey_.view(), x);
}

double AwkIntArray::incrBytes(const char* p, size_t n, uint64_t h, double delta) {
  if (bkServe(p, n)) {
    int64_t idx = bkFind(bk_, p, n, h);
    if (idx < 0) idx = bkInsert(bk_, p, n, h, false, int64_t(0));
    auto& e = bk_.ents[size_t(idx)];
    double sum = double(e.val) + delta;
    e.val = truncSatI64(sum);
    return sum;
  }
  scratchKey_.assign(p, n);
  return incrBy(scratchKey_.view(), delta);
}

void AwkIntArray::delBytes(const char* p, size_t n, uint64_t) {
  scratchKey_.assign(p, n);
  del(scratchKey_.view());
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
