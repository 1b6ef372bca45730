// `AwkArray`, the associative array of the language. Subscripts that spell a
// small non-negative integer canonically ("dense keys") live in a dense
// vector; every other subscript lives in an insertion-ordered hash map. A walk
// yields present dense indexes ascending, then the other keys in the order of
// their first insertion. Two key fast paths (array_fastkeys.hpp) serve
// compiled code and are flushed into this form before any access needing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/value/array_fastkeys.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"
#include "runtime/value/str_map.hpp"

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

// Whether a byte-slice access is served by the array's byte-key table, shared
// by the three array kinds. Dense-shaped keys never are (and end staging, via
// `flush`); staging starts only while `idle` says the array holds nothing else.
template <class V, class Idle, class Flush>
inline bool bkServeKey(ByteKeyTable<V>& bk, const char* p, size_t n, Idle idle, Flush flush) {
  uint32_t i;
  if (denseKeyIndex(p, n, i)) {
    if (bk.active) flush();
    return false;
  }
  if (bk.active) return true;
  if (idle()) {
    bk.active = true;
    return true;
  }
  return false;
}

class AwkArray : public RtObject {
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
  int64_t len() const noexcept {
    return int64_t(data_.size()) + liveCount_ + km_.keyCount() + int64_t(bk_.ents.size());
  }
  void clear() noexcept;

  // Walk: start the cursor at 0; each call yields the next live key. The walk
  // reads the live array; callers that mutate while walking take keys first.
  // Cursor 0 flushes the key fast paths (a change of form only, hence const).
  bool nextKeyLive(int64_t& cursor, Str& key) const;

  // Byte-slice keys (h is `byteKeyHash` of the key): served by the byte-key
  // table while the array is filled only that way, else by the string forms.
  bool bkServe(const char* p, size_t n);
  bool containsBytes(const char* p, size_t n, uint64_t h);
  AwkValue getBytes(const char* p, size_t n, uint64_t h);
  void setBytes(const char* p, size_t n, uint64_t h, AwkValue v);
  double incrBytes(const char* p, size_t n, uint64_t h, double delta);
  void delBytes(const char* p, size_t n, uint64_t h);
  // Moves the fast paths' keys into the hash part, keeping insertion order.
  void kmFlush();
  void bkFlush();
  // The short-key count map: callers use `kmIncr` on it only while the hash
  // part is empty and the byte-key table inactive, or when the map already
  // has the key's width.
  KeyCountMap& km() noexcept { return km_; }
  const ByteKeyTable<AwkValue>& bk() const noexcept { return bk_; }
  // Address of a present dense element, or nullptr.
  AwkValue* packedElemPtr(double x) noexcept;

  static Str numToArrayKey(double x);
  // Grows the dense storage to at least n slots unless the growth limit (16
  // slots per element beyond the first 4096) refuses; true when it has them.
  bool growPacked(int64_t n);
  void migrateDenseStranded();
  static AwkValue uninitElem() noexcept { return newAwkValueUninit(); }
  // Fills a just-cleared array with the fields of split, at subscripts 1..n.
  void fillSplitFields(const std::string_view* fields, int64_t n);

  // State that compiled code and tests observe.
  int64_t packedLen() const noexcept { return int64_t(packed_.size()); }
  int64_t liveCount() const noexcept { return liveCount_; }
  int64_t presentCount() const noexcept { return presentCount_; }
  bool denseStranded() const noexcept { return denseStranded_; }
  size_t hashCount() const noexcept { return data_.size(); }
  bool hashHolds(std::string_view key) const noexcept { return data_.contains(key); }

 private:
  AwkValue& elem(std::string_view key, const Str* owned);
  AwkValue& elemNum(double x);
  AwkValue& elemDense(uint32_t i);  // after a successful growth check
  AwkValue& elemHash(std::string_view key, const Str* owned);
  AwkValue& elemStr(const Str& key);
  [[gnu::noinline]] AwkValue& elemDenseKey(uint32_t i, const Str& key);
  void store(std::string_view key, const Str* owned, AwkValue&& v);
  void storeDense(uint32_t i, AwkValue&& v) noexcept;
  void delDense(uint32_t i) noexcept;
  bool present(uint32_t i) const noexcept { return i < packed_.size() && packedSet_[i]; }
  void flushFast() {
    if (km_.active()) kmFlush();
    if (bk_.active) bkFlush();
  }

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
