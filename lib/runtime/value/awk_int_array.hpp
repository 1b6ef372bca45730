// `AwkIntArray`, the AWK array whose elements the analyses proved integral:
// a dense part without presence flags (every slot below the dense length is
// an element) of int64 lanes, or of bytes for narrow arrays, plus an ordered
// hash part. Its first two words publish the int64 dense part (`vLen`,
// `vBase`) so that compiled code indexes it without a call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/value/array_fastkeys.hpp"
#include "runtime/value/dense_front.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// Narrow lanes keep the low 8 bits of the saturated integer.
inline uint8_t narrowLaneOf(int64_t v) noexcept { return uint8_t(uint64_t(v)); }

// Standard-layout and never moved (heap only, no copy or move): compiled code
// keeps pointers to `vLen` and reads `vBase` beside it.
class AwkIntArray : public DenseFront<AwkIntArray> {
 public:
  explicit AwkIntArray(bool narrowU8);
  AwkIntArray(const AwkIntArray&) = delete;
  AwkIntArray& operator=(const AwkIntArray&) = delete;

  void retain() noexcept { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int64_t refCount() const noexcept { return refCount_.load(std::memory_order_relaxed); }

  // Indexed store for k >= 0: in place, appended at the dense length, or
  // through growth (falling back to the key text when refused).
  void setIntKey(int64_t k, double v);
  void set(std::string_view key, double x);
  void set(double sub, double x);
  // Reads answer the element as a float. A dense key beyond the dense part
  // answers the stranded element or 0 and creates nothing; any other absent
  // key is created with 0.
  double get(std::string_view key);
  double get(double sub);
  bool contains(std::string_view key) const noexcept;
  bool contains(double x) const noexcept;
  // Answers the unconverted float sum; the lane stores its conversion.
  double incrBy(std::string_view key, double delta);
  // A dense key only resets its slot to 0: the index stays an element.
  void del(std::string_view key);
  int64_t len() const noexcept;
  void clear() noexcept;
  bool nextKeyLive(int64_t& cursor, Str& key);

  // A JIT loop unit's result: the dense part lengthened to n slots when
  // shorter (never shortened), slots below n set from the buffer's values
  // (integral, inside ±2^53), and the growth count raised by the growths
  // the unit made.
  void storeJitLanes(const double* buf, int64_t n, int64_t growths);

  bool growPackedIntSlow(int64_t n);
  // Pre-sizes the dense part to n slots (at most 200,000,000), moving dense
  // keys of the hash part into them; called when n exceeds the dense length.
  void intArrPackedGrowTo(int64_t n);
  // Room for dense slots below n, none made (see AwkArray::reserveDense).
  void reserveDense(size_t n) {
    if (narrowU8_)
      packed8_.reserve(n);
    else
      packed_.reserve(n);
  }
  void migrateDenseStrandedInt();
  void intViewSync() noexcept;
  // Checks once that the view and registry layouts read as compiled code
  // expects; false makes the C ABI hand out an empty registry.
  static bool intViewSelfTest();

  // Byte-slice keys (h is `byteKeyHash` of the key); `bkServe`,
  // `containsBytes`, `delBytes`, `kmFlush`, `bkFlush`, `km` and `bk` come
  // from DenseFront.
  double getNumBytes(const char* p, size_t n, uint64_t h);
  void setNumBytes(const char* p, size_t n, uint64_t h, double x);
  double incrBytes(const char* p, size_t n, uint64_t h, double delta);

  // The view compiled code reads: int64 dense length and base, or 0 and nil
  // for narrow or empty arrays. Valid until the dense length next changes.
  int64_t viewLen() const noexcept { return vLen; }
  int64_t* viewBase() const noexcept { return vBase; }
  // The address compiled code is given for this array: that of `vLen`.
  void* viewAddr() noexcept { return &vLen; }
  static AwkIntArray* fromViewAddr(void* p) noexcept { return static_cast<AwkIntArray*>(p); }

  bool narrowU8() const noexcept { return narrowU8_; }
  int64_t denseLen() const noexcept {
    return narrowU8_ ? int64_t(packed8_.size()) : int64_t(packed_.size());
  }
  // Raw dense storage: nil unless the lanes match and the part is not empty.
  int64_t* packedData() noexcept { return narrowU8_ || packed_.empty() ? nullptr : packed_.data(); }
  uint8_t* packed8Data() noexcept {
    return !narrowU8_ || packed8_.empty() ? nullptr : packed8_.data();
  }
  // Lane value at a dense index below the dense length.
  int64_t denseAt(size_t i) const noexcept { return narrowU8_ ? int64_t(packed8_[i]) : packed_[i]; }
  int64_t presentCount() const noexcept { return presentCount_; }
  bool denseStranded() const noexcept { return denseStranded_; }
  size_t hashCount() const noexcept { return data_.size(); }
  bool hashHolds(std::string_view key) const noexcept { return data_.find(key) != nullptr; }

 private:
  friend class DenseFront<AwkIntArray>;

  ~AwkIntArray() = default;

  // Storage hooks of the shared front (`denseLen` is public): every slot below
  // the dense length is an element, so the growth limit counts them all.
  int64_t denseElemCount() const noexcept { return denseLen(); }
  bool denseHas(size_t) const noexcept { return true; }
  void resizeDense(size_t n);
  void moveFromHash(ScalarKeyMap::Entry& e, uint32_t i) noexcept { storeDense(i, e.val.i); }
  static int64_t bkFresh() noexcept { return 0; }
  void takeFlushedCount(std::string_view key, int64_t count) {
    bool inserted;
    data_.findOrInsert(key, inserted).val.i = count;
  }
  void takeFlushedEntry(std::string_view key, const ByteKeyTable<int64_t>::Entry& ent) {
    bool inserted;
    data_.findOrInsert(key, inserted).val.i = ent.val;
  }

  void storeDense(size_t i, int64_t v) noexcept {
    if (narrowU8_)
      packed8_[i] = narrowLaneOf(v);
    else
      packed_[i] = v;
  }
  void storeHash(std::string_view key, int64_t v);

  static void checkLayout() noexcept;

  // First two words, in this order: compiled code reads them in place.
  int64_t vLen = 0;
  int64_t* vBase = nullptr;
  std::atomic<int64_t> refCount_{0};
  ScalarKeyMap data_;  // non-dense keys and stranded dense keys, in order
  std::vector<int64_t> packed_;
  std::vector<uint8_t> packed8_;
  bool narrowU8_;
  bool denseStranded_ = false;
  int64_t presentCount_ = 0;
  Str scratchKey_;
  KeyCountMap km_;
  ByteKeyTable<int64_t> bk_;
};

Ref<AwkIntArray> newAwkIntArray(bool narrowU8);

// The per-thread registry of integer arrays as compiled code reads it: the
// handle count, then a payload whose word 0 is the capacity and whose words
// 1..len point at each array's `vLen` (nil where a handle has no integer
// array). It holds a reference to every array it names.
struct IntArrayRegistry {
  int64_t len = 0;
  void** payload = nullptr;

  IntArrayRegistry() = default;
  IntArrayRegistry(const IntArrayRegistry&) = delete;
  IntArrayRegistry& operator=(const IntArrayRegistry&) = delete;
  ~IntArrayRegistry() { clear(); }

  AwkIntArray* at(int64_t h) const noexcept {
    return h >= 0 && h < len ? AwkIntArray::fromViewAddr(payload[h + 1]) : nullptr;
  }
  // Grows or shrinks to n handles; new handles hold no array.
  void resize(int64_t n);
  // Installs a (possibly nil) array at handle h; ignored unless h < len.
  void set(int64_t h, AwkIntArray* a) noexcept;
  // Appends one handle and answers it.
  int64_t push(AwkIntArray* a);
  void clear() noexcept;
};

}  // namespace ombrix
