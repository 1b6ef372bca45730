// `AwkArray`, the associative array of the language. Subscripts that spell a
// small non-negative integer canonically ("dense keys") live in a dense
// vector; every other subscript lives in an insertion-ordered hash map. A walk
// yields present dense indexes ascending, then the other keys in the order of
// their first insertion. Two key fast paths (array_fastkeys.hpp) serve
// compiled code and are flushed into this form before any access needing it;
// growth, migration and the fast paths are the shared DenseFront's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/value/array_fastkeys.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/dense_front.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"
#include "runtime/value/str_map.hpp"

namespace ombrix {

// An absent element in a JIT buffer: a signalling NaN no arithmetic of the
// language produces, always compared bit for bit.
inline constexpr uint64_t JitHoleBits = 0x7FF4DEADBEEF0001ull;

class AwkArray : public RtObject, public DenseFront<AwkArray> {
 public:
  AwkArray();

  // Reads that create: an absent element becomes the uninitialised value.
  // The reference stays valid until the array is next modified. The key fast
  // paths are flushed first, since the caller may write through it.
  AwkValue& operator[](std::string_view key) { return elem(key, nullptr); }
  AwkValue& operator[](const Str& key) { return elemStr(key); }
  AwkValue& operator[](const char* key) { return elem(key, nullptr); }
  AwkValue& operator[](double x) {
    uint32_t i;
    if (denseNumIndex(x, i) && present(i)) return packed_[i];
    return elemNum(x);
  }

  void set(std::string_view key, AwkValue v) { store(key, nullptr, std::move(v)); }
  void set(const Str& key, AwkValue v) { store(key.view(), &key, std::move(v)); }
  void set(const char* key, AwkValue v) { store(key, nullptr, std::move(v)); }
  void set(double x, AwkValue v);

  bool contains(std::string_view key) const noexcept;
  bool contains(double x) const noexcept;
  // Adds delta to the element's number and stores the sum as a number value.
  double incrBy(std::string_view key, double delta);
  void del(std::string_view key);
  void del(double x);
  int64_t len() const noexcept { return fastAndHashCount() + liveCount_; }
  void clear() noexcept;

  // Walk: start the cursor at 0; each call yields the next live key. The walk
  // reads the live array; callers that mutate while walking take keys first.
  // Cursor 0 flushes the key fast paths (a change of form only, hence const).
  bool nextKeyLive(int64_t& cursor, Str& key) const;

  // Byte-slice keys (h is `byteKeyHash` of the key): served by the byte-key
  // table while the array is filled only that way, else by the string forms.
  // `bkServe`, `containsBytes`, `delBytes`, `kmFlush`, `bkFlush`, `km` and
  // `bk` come from DenseFront.
  AwkValue getBytes(const char* p, size_t n, uint64_t h);
  void setBytes(const char* p, size_t n, uint64_t h, AwkValue v);
  // A key the byte-key table holds whose element is a plain number (what
  // every earlier sum stored) is added to inline; the rest goes out of line.
  // A dense key never enters the table, so a hit is never one.
  double incrBytes(const char* p, size_t n, uint64_t h, double delta) {
    if (bk_.active) {
      int64_t idx = bkFind(bk_, p, n, h);
      if (idx >= 0) {
        AwkValue& v = bk_.ents[size_t(idx)].val;
        if (v.flags == (flagNumValid | flagClassified) && v.extKind == vekScalar)
          return v.numVal += delta;
      }
    }
    return incrBytesSlow(p, n, h, delta);
  }
  double incrBytesSlow(const char* p, size_t n, uint64_t h, double delta);
  // The number of the element a key of n < 8 bytes (w its bytes as
  // loadBytesLE reads them, h its hash) names, when the byte-key table
  // holds it as a plain number, for an add in place; else nullptr, and the
  // caller takes incrBytes.
  double* bkPlainNumShort(uint64_t w, size_t n, uint64_t h) noexcept {
    if (!bk_.active) return nullptr;
    int64_t idx = bkFindShort(bk_, w, n, h);
    if (idx < 0) return nullptr;
    AwkValue& v = bk_.ents[size_t(idx)].val;
    if (v.flags == (flagNumValid | flagClassified) && v.extKind == vekScalar) return &v.numVal;
    return nullptr;
  }
  // Starts the load of the byte-key slot a key of hash h probes first, for
  // a caller with other work to do before the lookup.
  void prefetchBytes(uint64_t h) const noexcept {
    if (bk_.active && !bk_.slots.empty())
      __builtin_prefetch(bk_.slots.data() + (h & (bk_.slots.size() - 1)));
  }
  // Address of a present dense element, or nullptr.
  AwkValue* packedElemPtr(double x) noexcept;

  static Str numToArrayKey(double x);
  // Grows the dense storage to at least n slots unless the growth limit (16
  // slots per element beyond the first 4096) refuses; true when it has them.
  bool growPacked(int64_t n) { return growDense(n); }
  // Sets aside room for dense slots below n without making any, so a loop
  // that fills them one by one never moves the storage.
  void reserveDense(size_t n) {
    packed_.reserve(n);
    packedSet_.reserve(n);
  }
  void migrateDenseStranded() { migrateStranded(); }
  static AwkValue uninitElem() noexcept { return newAwkValueUninit(); }
  // Fills a just-cleared array with the fields of split, at subscripts 1..n.
  void fillSplitFields(const std::string_view* fields, int64_t n);

  // State that compiled code and tests observe.
  int64_t packedLen() const noexcept { return int64_t(packedSet_.size()); }
  int64_t liveCount() const noexcept { return liveCount_; }
  int64_t presentCount() const noexcept { return presentCount_; }
  bool denseStranded() const noexcept { return denseStranded_; }
  size_t hashCount() const noexcept { return data_.size(); }
  bool hashHolds(std::string_view key) const noexcept { return data_.contains(key); }

  // The JIT's flat float buffers over the dense part (awk_array_jit.cpp).
  // Units that tolerate holes: denseEligibleForJit, loadDenseForJit,
  // storeJitDense; units that need the whole array: isDensePacked,
  // copyDenseNumbers, storeJitDenseAll; calls: packDenseForJit.
  bool denseEligibleForJit();
  bool isDensePacked();
  // buf gets max(n, dense length) slots; false when an element is not numeric.
  bool loadDenseForJit(std::vector<double>& buf, int64_t n);
  void copyDenseNumbers(std::vector<double>& buf);
  // Changed and new slots written back; JitHoleBits slots skipped.
  void storeJitDense(int64_t length, const double* buf);
  void storeJitDenseAll(int64_t length, const double* buf);
  // kinds: 0 absent, 1 uninitialised, 2 number.
  bool packDenseForJit(std::vector<double>& vals, std::vector<uint8_t>& kinds, int64_t& length,
                       int64_t& present, int64_t& arrayPresent);
  // For a loop unit that creates and lengthens elements itself: the dense
  // part as numbers and kinds in `cap` slots at least (those past the
  // dense length absent), with the counts the growth limit reads. False
  // when the array has other keys or an element holding text or a box.
  bool packKindsForJit(std::vector<double>& vals, std::vector<uint8_t>& kinds, int64_t cap,
                       int64_t& length, int64_t& growths, int64_t& live);
  // Back from a function unit: kind 1 stores the uninitialised value where
  // nothing is present, kind 2 the number, kind 0 leaves the slot alone;
  // `grows` lengthenings are counted as the array's growths.
  void storeJitDenseKinds(const double* vals, const uint8_t* kinds, int64_t length, int64_t grows);

 private:
  friend class DenseFront<AwkArray>;

  // Storage hooks of the shared front. The flag list has the values' length
  // and a cheaper size (no division by the element size).
  size_t denseLen() const noexcept { return packedSet_.size(); }
  int64_t denseElemCount() const noexcept { return liveCount_; }
  bool denseHas(size_t i) const noexcept { return packedSet_[i] != 0; }
  void resizeDense(size_t n) {
    packed_.resize(n);
    packedSet_.resize(n, 0);
  }
  void moveFromHash(StrMap::Entry& e, uint32_t i) noexcept {
    packed_[i] = std::move(e.val);
    if (!packedSet_[i]) {
      packedSet_[i] = 1;
      ++liveCount_;
    }
  }
  static AwkValue bkFresh() noexcept { return uninitElem(); }
  void takeFlushedCount(std::string_view key, int64_t count) {
    data_.assign(key, nullptr, newAwkValueNum(double(count)));
  }
  void takeFlushedEntry(std::string_view key, ByteKeyTable<AwkValue>::Entry& ent) {
    data_.assign(key, nullptr, std::move(ent.val));
  }

  AwkValue& elem(std::string_view key, const Str* owned);
  AwkValue& elemNum(double x);
  AwkValue& elemDense(uint32_t i);  // after a successful growth check
  AwkValue& elemHash(std::string_view key, const Str* owned);
  AwkValue& elemStr(const Str& key);
  [[gnu::noinline]] AwkValue& elemDenseKey(uint32_t i, const Str& key);
  void store(std::string_view key, const Str* owned, AwkValue&& v);
  void storeDense(uint32_t i, AwkValue&& v) noexcept;
  void delDense(uint32_t i) noexcept;
  bool present(uint32_t i) const noexcept { return i < packedSet_.size() && packedSet_[i]; }

  StrMap data_;                     // non-dense keys, in first-insertion order
  std::vector<AwkValue> packed_;    // dense storage: slot i is subscript i
  std::vector<uint8_t> packedSet_;  // presence of each dense slot
  int64_t presentCount_ = 0;        // growths since creation or clear
  int64_t liveCount_ = 0;           // present dense slots
  bool denseStranded_ = false;      // data_ may hold a dense key
  Str scratchKey_;                  // reused buffer for byte-slice keys
  KeyCountMap km_;
  ByteKeyTable<AwkValue> bk_;
};

Ref<AwkArray> newAwkArray();

inline AwkArray* asAwkArray(RtObject* o) noexcept {
  return o && o->tag == RtTag::rtAwkArray ? static_cast<AwkArray*>(o) : nullptr;
}

}  // namespace ombrix
