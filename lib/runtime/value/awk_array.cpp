// Operations of `AwkArray`: the dense/hash split with `AwkValue` elements
// and presence flags, the split fill, and the byte-slice forms that keep
// values. Growth, migration and the key fast paths are DenseFront's.
#include "runtime/value/awk_array.hpp"

#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

void destroyArray(RtObject* o) { delete static_cast<AwkArray*>(o); }

}  // namespace

AwkArray::AwkArray() : RtObject(RtTag::rtAwkArray, &destroyArray), data_(32) {}

Ref<AwkArray> newAwkArray() { return Ref<AwkArray>(new AwkArray()); }

Str AwkArray::numToArrayKey(double x) { return formatDefaultNum(x); }

// Requires i to be inside the dense part, which callers ensure through placeDense. A first
// reference creates an uninitialized element and counts it as live, so merely naming an element
// makes it present.
AwkValue& AwkArray::elemDense(uint32_t i) {
  if (!packedSet_[i]) {
    packed_[i] = uninitElem();
    packedSet_[i] = 1;
    ++liveCount_;
  }
  return packed_[i];
}

AwkValue& AwkArray::elemHash(std::string_view key, const Str* owned) {
  static const AwkValue kUninit = newAwkValueUninit();
  bool inserted;
  return data_.findOrInsert(key, owned, kUninit, inserted);
}

// elem for an owned key (the interpreter's `a[k]`): a short key is hashed
// and compared by its storage words.
AwkValue& AwkArray::elemStr(const Str& key) {
  // The key may still be held by the count map or the byte-key table, so both are flushed before
  // the general parts are searched. Otherwise a second element could be made for the same key.
  flushFast();
  uint32_t i;
  if (denseKeyIndex(key.data(), key.size(), i)) return elemDenseKey(i, key);
  bool inserted;
  return data_.findOrInsertUninit(key, inserted);
}

// Out of line, so the string-key path above stays a leaf without spills.
AwkValue& AwkArray::elemDenseKey(uint32_t i, const Str& key) {
  // An element already present is returned at once; placeDense is asked only about a new index.
  // When it refuses, the key goes to the hash part although it is an integer.
  if (present(i)) return packed_[i];
  if (placeDense(i)) return elemDense(i);
  bool inserted;
  return data_.findOrInsertUninit(key, inserted);
}

AwkValue& AwkArray::elem(std::string_view key, const Str* owned) {
  flushFast();
  uint32_t i;
  if (denseKeyIndex(key, i)) {
    if (present(i)) return packed_[i];
    if (placeDense(i)) return elemDense(i);
  }
  return elemHash(key, owned);
}

// An element already in the dense part is returned without a flush, so integer subscripts need not
// disturb the key fast paths. Only a number bound for the hash part is turned into text.
AwkValue& AwkArray::elemNum(double x) {
  uint32_t i;
  if (denseNumIndex(x, i)) {
    if (present(i)) return packed_[i];
    if (placeDense(i)) return elemDense(i);
  }
  flushFast();
  Str key = numToArrayKey(x);
  return elemHash(key.view(), &key);
}

// The slot must already exist, as after placeDense. The live count rises only when the slot was
// not set, so overwriting an element leaves it unchanged.
void AwkArray::storeDense(uint32_t i, AwkValue&& v) noexcept {
  packed_[i] = std::move(v);
  if (!packedSet_[i]) {
    packedSet_[i] = 1;
    ++liveCount_;
  }
}

void AwkArray::store(std::string_view key, const Str* owned, AwkValue&& v) {
  flushFast();
  uint32_t i;
  if (denseKeyIndex(key, i) && placeDense(i)) {
    storeDense(i, std::move(v));
    return;
  }
  data_.assign(key, owned, std::move(v));
}

void AwkArray::set(double x, AwkValue v) {
  uint32_t i;
  if (denseNumIndex(x, i) && placeDense(i)) {
    storeDense(i, std::move(v));
    return;
  }
  flushFast();
  Str key = numToArrayKey(x);
  data_.assign(key.view(), &key, std::move(v));
}

// A membership test neither creates the element nor flushes the fast tables; fastHolds looks into
// them as they are.
bool AwkArray::contains(std::string_view key) const noexcept {
  if (fastHolds(key)) return true;
  uint32_t i;
  // Below the dense length the flag alone decides, so the hash part must not hold a key with such
  // an index. With a dense length of 10, "7" is answered here while "500" is looked up in data_.
  if (denseKeyIndex(key, i) && i < packedSet_.size()) return packedSet_[i];
  return data_.contains(key);
}

bool AwkArray::contains(double x) const noexcept {
  uint32_t i;
  if (denseNumIndex(x, i) && i < packedSet_.size()) return packedSet_[i];
  return contains(numToArrayKey(x).view());
}

double AwkArray::incrBy(std::string_view key, double delta) {
  flushFast();
  uint32_t i;
  if (denseKeyIndex(key, i) && placeDense(i)) {
    // An unset slot counts as 0 and its stored value is not read.
    double sum = (packedSet_[i] ? toNum(packed_[i]) : 0) + delta;
    storeDense(i, newAwkValueNum(sum));
    return sum;
  }
  // A missing key is created uninitialized first, then replaced by the sum, so the increment
  // always leaves an element behind.
  AwkValue& e = elemHash(key, nullptr);
  double sum = toNum(e) + delta;
  e = newAwkValueNum(sum);
  return sum;
}

// The slot is emptied but not removed: the dense length and the other indexes stay as they are,
// and the cleared flag makes walks skip it.
void AwkArray::delDense(uint32_t i) noexcept {
  if (packedSet_[i]) {
    packedSet_[i] = 0;
    --liveCount_;
    packed_[i] = AwkValue();  // free the payload now; the slot is stale anyway
  }
}

void AwkArray::del(std::string_view key) {
  flushFast();
  uint32_t i;
  if (denseKeyIndex(key, i) && i < packedSet_.size()) {
    delDense(i);
    return;
  }
  data_.erase(key);
}

// A dense index is deleted without building its text. Other numbers go through the string form,
// which also flushes the fast tables.
void AwkArray::del(double x) {
  uint32_t i;
  if (denseNumIndex(x, i) && i < packedSet_.size()) {
    delDense(i);
    return;
  }
  Str key = numToArrayKey(x);
  del(key.view());
}

void AwkArray::clear() noexcept {
  clearFront();
  packed_.clear();
  packedSet_.clear();
  liveCount_ = 0;
}

bool AwkArray::nextKeyLive(int64_t& cursor, Str& key) const {
  // Arrays are always created mutable; the flush changes only their form.
  return const_cast<AwkArray*>(this)->walkNext(cursor, key);
}

// Returns null when x is no dense index or its element is absent, and creates nothing; the caller
// then needs another way to the element.
AwkValue* AwkArray::packedElemPtr(double x) noexcept {
  uint32_t i;
  if (denseNumIndex(x, i) && present(i)) return &packed_[i];
  return nullptr;
}

void AwkArray::fillSplitFields(const std::string_view* fields, int64_t n) {
  if (n <= 0) return;
  if (!packed_.empty() || !data_.empty() || km_.active() || bk_.active)
    clear();  // stale slots would count
  // Fields are numbered from 1, so n = 3 makes four slots with slot 0 marked absent. The limit is
  // tested against n because n is the highest index used.
  if (n < int64_t(kDenseKeyLimit)) {
    packed_.resize(size_t(n) + 1);
    packedSet_.assign(size_t(n) + 1, 1);
    packedSet_[0] = 0;
    for (int64_t k = 1; k <= n; ++k) {
      AwkValue& slot = packed_[size_t(k)];
      setFromFieldBytes(slot, fields[k - 1].data(), int64_t(fields[k - 1].size()));
    }
    // The flags were set in bulk without storeDense, so the live count is set here in one step.
    liveCount_ = n;
    ++presentCount_;
    return;
  }
  // With too many fields for the bulk fill, each one is stored under its decimal key, and store
  // decides where it belongs.
  for (int64_t k = 1; k <= n; ++k) {
    Str key = int64ToStr(k);
    store(key.view(), &key, newAwkValueFromField(fields[k - 1]));
  }
}

// ---- key fast paths ----

AwkValue AwkArray::getBytes(const char* p, size_t n, uint64_t h) {
  if (bkServe(p, n)) return bkEntry(p, n, h).val;
  scratchKey_.assign(p, n);
  int64_t c;
  // A counted key is answered from the map itself. Going on to elem would flush the map and end
  // the fast path for later increments.
  if (km_.active() && kmLookupStr(km_, scratchKey_.view(), c)) return newAwkValueNum(double(c));
  // Reading a key that is nowhere yet creates it uninitialized through elem.
  return elem(scratchKey_.view(), nullptr);
}

void AwkArray::setBytes(const char* p, size_t n, uint64_t h, AwkValue v) {
  if (bkServe(p, n)) {
    // h must be byteKeyHash of these same bytes, since the table does not check it; another hash
    // would miss the entry and insert the key twice.
    int64_t idx = bkFind(bk_, p, n, h);
    if (idx < 0)
      bkInsert(bk_, p, n, h, true, std::move(v));
    else
      bk_.ents[size_t(idx)].val = std::move(v);
    return;
  }
  scratchKey_.assign(p, n);
  store(scratchKey_.view(), nullptr, std::move(v));
}

double AwkArray::incrBytesSlow(const char* p, size_t n, uint64_t h, double delta) {
  if (bkServe(p, n)) {
    AwkValue& val = bkEntry(p, n, h).val;
    // A number without text or box (what every earlier sum stored) is
    // added to in place.
    if (val.flags == (flagNumValid | flagClassified) && val.extKind == vekScalar)
      return val.numVal += delta;
    double sum = toNum(val) + delta;
    val = newAwkValueNum(sum);
    return sum;
  }
  scratchKey_.assign(p, n);
  return incrBy(scratchKey_.view(), delta);
}

}  // namespace ombrix
