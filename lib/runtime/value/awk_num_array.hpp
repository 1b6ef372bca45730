// `AwkNumArray`, the AWK array whose elements the analyses proved numeric:
// unboxed 64-bit floats with the AWK distinction between an element that was
// only referenced (reads as "" when boxed) and one that was assigned. Same
// dense/hash split, growth limit and key fast paths as `AwkArray`.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/value/array_fastkeys.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/dense_front.hpp"
#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

class AwkNumArray : public DenseFront<AwkNumArray> {
 public:
  AwkNumArray();
  AwkNumArray(const AwkNumArray&) = delete;
  AwkNumArray& operator=(const AwkNumArray&) = delete;

  void retain() noexcept { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void release() noexcept {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // Reads that create: an absent element becomes referenced (0, unassigned).
  double get(std::string_view key);
  double get(double x);
  // The element as a value: a number when assigned, else the uninitialised
  // element value; creates like `get`.
  AwkValue arrGetBoxedStr(std::string_view key);
  void set(std::string_view key, double x);
  void set(double sub, double x);
  bool contains(std::string_view key) const noexcept;
  bool contains(double x) const noexcept;
  double incrBy(std::string_view key, double delta);
  double incrBy(double sub, double delta);
  void del(std::string_view key);
  void del(double x);
  // Once compiled code holds the presence flags it may set them directly, so
  // `len` counts them itself from then on.
  int64_t len() const noexcept;
  void clear() noexcept;
  bool nextKeyLive(int64_t& cursor, Str& key);

  bool growPackedNum(int64_t n);
  // Room for dense slots below n, none made (see AwkArray::reserveDense).
  void reserveDense(size_t n) {
    packed_.reserve(n);
    packedSet_.reserve(n);
    packedAssigned_.reserve(n);
  }
  // Pre-sizes the dense storage to min(n, 200,000,000) slots with no growth
  // limit, moving dense keys of the hash part into the new slots.
  void numArrPackedGrowTo(int64_t n);
  void migrateDenseStranded();

  // Byte-slice keys (h is `byteKeyHash` of the key); `bkServe`,
  // `containsBytes`, `delBytes`, `kmFlush`, `bkFlush`, `km` and `bk` come
  // from DenseFront.
  double getNumBytes(const char* p, size_t n, uint64_t h);
  AwkValue getBoxedBytes(const char* p, size_t n, uint64_t h);
  void setNumBytes(const char* p, size_t n, uint64_t h, double x);
  double incrBytes(const char* p, size_t n, uint64_t h, double delta);

  // Dense storage for compiled code: the three lists share one length; the
  // pointers stay valid until the next operation that may change that storage.
  int64_t packedLen() const noexcept { return int64_t(packed_.size()); }
  double* packedData() noexcept { return packed_.data(); }
  uint8_t* packedSetData() noexcept {
    flagsExposed_ = true;  // from now on `len` counts the flags themselves
    return packedSet_.data();
  }
  // The presence flags to read only: `len` keeps its own count.
  const uint8_t* packedSetPeek() const noexcept { return packedSet_.data(); }
  uint8_t* packedAssignedData() noexcept { return packedAssigned_.data(); }
  int64_t liveCount() const noexcept { return liveCount_; }
  // Raised by callers that make a dense slot present through the pointers.
  void noteDensePresent() noexcept { ++liveCount_; }
  int64_t presentCount() const noexcept { return presentCount_; }
  bool denseStranded() const noexcept { return denseStranded_; }
  void markDenseStranded() noexcept { denseStranded_ = true; }
  size_t hashCount() const noexcept { return data_.size(); }
  bool hashHolds(std::string_view key) const noexcept { return data_.find(key) != nullptr; }
  bool assignedHolds(std::string_view key) const noexcept {
    const ScalarKeyMap::Entry* e = data_.find(key);
    return e && e->assigned;
  }

 private:
  friend class DenseFront<AwkNumArray>;

  ~AwkNumArray() = default;

  // Storage hooks of the shared front: three parallel lists of one length.
  size_t denseLen() const noexcept { return packed_.size(); }
  int64_t denseElemCount() const noexcept { return liveCount_; }
  bool denseHas(size_t i) const noexcept { return packedSet_[i] != 0; }
  void resizeDense(size_t n) {
    packed_.resize(n, 0.0);
    packedSet_.resize(n, 0);
    packedAssigned_.resize(n, 0);
  }
  void moveFromHash(ScalarKeyMap::Entry& e, uint32_t i) noexcept;
  static double bkFresh() noexcept { return 0.0; }
  void takeFlushedCount(std::string_view key, int64_t count) {
    bool inserted;
    ScalarKeyMap::Entry& e = data_.findOrInsert(key, inserted);
    e.val.f = double(count);
    e.assigned = true;
  }
  void takeFlushedEntry(std::string_view key, const ByteKeyTable<double>::Entry& ent) {
    bool inserted;
    ScalarKeyMap::Entry& e = data_.findOrInsert(key, inserted);
    e.val.f = ent.val;
    if (ent.assigned) e.assigned = true;
  }

  bool present(uint32_t i) const noexcept { return i < packed_.size() && packedSet_[i]; }
  // Creates a dense slot as referenced (after a granted growth) unless present.
  void touchDense(uint32_t i) noexcept;
  void storeDense(uint32_t i, double x) noexcept;
  ScalarKeyMap::Entry& hashEntry(std::string_view key);

  std::atomic<int64_t> refCount_{0};
  ScalarKeyMap data_;  // non-dense keys and stranded dense keys; `assigned` marks
                       // the keys of the assigned set
  std::vector<double> packed_;
  std::vector<uint8_t> packedSet_;
  int64_t presentCount_ = 0;
  int64_t liveCount_ = 0;
  bool denseStranded_ = false;
  bool flagsExposed_ = false;  // the presence flags were handed out raw
  std::vector<uint8_t> packedAssigned_;
  Str scratchKey_;
  KeyCountMap km_;
  ByteKeyTable<double> bk_;
};

Ref<AwkNumArray> newAwkNumArray();

}  // namespace ombrix
