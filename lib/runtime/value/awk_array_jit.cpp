// The dense part of an AWK array moved into and out of the flat float
// buffers through which JIT units read and write arrays. A refusal is an
// answer: the caller stays in the interpreter.
#include <algorithm>
#include <bit>
#include <cmath>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

const double kHole = std::bit_cast<double>(JitHoleBits);

bool isHole(double x) noexcept { return std::bit_cast<uint64_t>(x) == JitHoleBits; }

// Present but never assigned: empty text with a valid zero number, not yet
// classified.
bool isUninitElem(const AwkValue& e) noexcept {
  return e.extKind == vekScalar && !e.extRef && (e.flags & flagStrValid) && e.strVal.empty() &&
         (e.flags & flagNumValid) && !(e.flags & flagClassified);
}

double numberOfElem(const AwkValue& e) { return (e.flags & flagNumValid) ? e.numVal : toNum(e); }

}  // namespace

bool AwkArray::denseEligibleForJit() {
  flushFast();
  return data_.empty() && !denseStranded_;
}

bool AwkArray::isDensePacked() {
  flushFast();
  if (!data_.empty()) return false;
  for (uint8_t set : packedSet_)
    if (!set) return false;
  return true;
}

bool AwkArray::loadDenseForJit(std::vector<double>& buf, int64_t n) {
  size_t len = packedSet_.size();
  buf.resize(std::max(size_t(n > 0 ? n : 0), len));
  for (size_t i = 0; i < len; ++i) {
    if (!packedSet_[i]) {
      buf[i] = kHole;
      continue;
    }
    AwkValue& e = packed_[i];
    if (e.extKind != vekScalar || e.extRef) return false;
    if (isUninitElem(e)) {
      buf[i] = 0;
      continue;
    }
    if (e.flags & flagStrValid) {
      classifyValue(e);
      if (e.flags & flagIsStr) return false;
    }
    buf[i] = numberOfElem(e);
  }
  for (size_t i = len; i < buf.size(); ++i) buf[i] = kHole;
  return true;
}

void AwkArray::copyDenseNumbers(std::vector<double>& buf) {
  size_t len = packedSet_.size();
  buf.resize(len);
  for (size_t i = 0; i < len; ++i) buf[i] = packedSet_[i] ? numberOfElem(packed_[i]) : 0;
}

void AwkArray::storeJitDense(int64_t length, const double* buf) {
  int64_t last = length - 1;
  while (last >= 0 && isHole(buf[last])) --last;
  if (last < 0) return;
  if (packedSet_.size() <= size_t(last)) resizeDense(size_t(last) + 1);
  for (int64_t i = 0; i <= last; ++i) {
    double x = buf[i];
    if (isHole(x)) continue;
    AwkValue& e = packed_[size_t(i)];
    // Unchanged slots keep their text and classification.
    if (packedSet_[size_t(i)] &&
        std::bit_cast<uint64_t>(numberOfElem(e)) == std::bit_cast<uint64_t>(x))
      continue;
    e = newAwkValueNum(x);
    if (!packedSet_[size_t(i)]) {
      packedSet_[size_t(i)] = 1;
      ++liveCount_;
    }
  }
}

void AwkArray::storeJitDenseAll(int64_t length, const double* buf) {
  if (length <= 0) return;
  if (packedSet_.size() < size_t(length)) resizeDense(size_t(length));
  for (int64_t i = 0; i < length; ++i) {
    packed_[size_t(i)] = newAwkValueNum(buf[i]);
    if (!packedSet_[size_t(i)]) {
      packedSet_[size_t(i)] = 1;
      ++liveCount_;
    }
  }
}

bool AwkArray::packDenseForJit(std::vector<double>& vals, std::vector<uint8_t>& kinds,
                               int64_t& length, int64_t& present, int64_t& arrayPresent) {
  if (km_.active() || bk_.active || !data_.empty()) return false;
  size_t len = packedSet_.size();
  length = int64_t(len);
  if (vals.size() < len) vals.resize(len);
  if (kinds.size() < len) kinds.resize(len);
  present = 0;
  for (size_t i = 0; i < len; ++i) {
    if (!packedSet_[i]) {
      kinds[i] = 0;
      vals[i] = 0;
      continue;
    }
    const AwkValue& e = packed_[i];
    if (e.extKind == vekScalar && !e.extRef &&
        (e.flags & (flagNumValid | flagStrValid)) == flagNumValid) {
      double x = e.numVal;
      if (std::signbit(x) && x == 0) return false;
      if (!(std::fabs(x) < 9007199254740992.0) || std::trunc(x) != x) return false;
      kinds[i] = 2;
      vals[i] = x;
    } else if (isUninitElem(e)) {
      kinds[i] = 1;
      vals[i] = 0;
    } else {
      return false;
    }
    ++present;
  }
  arrayPresent = presentCount_;
  return true;
}

bool AwkArray::packKindsForJit(std::vector<double>& vals, std::vector<uint8_t>& kinds, int64_t cap,
                               int64_t& length, int64_t& growths, int64_t& live) {
  flushFast();
  if (!data_.empty() || denseStranded_) return false;
  const size_t len = packedSet_.size();
  const size_t n = std::max(len, size_t(cap > 0 ? cap : 0));
  vals.resize(n);
  kinds.resize(n);
  for (size_t i = 0; i < len; ++i) {
    if (!packedSet_[i]) {
      kinds[i] = 0;
      continue;
    }
    const AwkValue& e = packed_[i];
    if (e.extKind == vekScalar && !e.extRef &&
        (e.flags & (flagNumValid | flagStrValid)) == flagNumValid) {
      kinds[i] = 2;
      vals[i] = e.numVal;
    } else if (isUninitElem(e)) {
      kinds[i] = 1;
      vals[i] = 0;
    } else {
      // Text is never taken for its number: a copy or a key would lose it.
      return false;
    }
  }
  std::fill(kinds.begin() + long(len), kinds.end(), uint8_t(0));
  length = int64_t(len);
  growths = presentCount_;
  live = liveCount_;
  return true;
}

void AwkArray::storeJitDenseKinds(const double* vals, const uint8_t* kinds, int64_t length,
                                  int64_t grows) {
  if (length <= 0) return;
  if (packedSet_.size() < size_t(length)) resizeDense(size_t(length));
  for (int64_t i = 0; i < length; ++i) {
    const size_t k = size_t(i);
    if (kinds[k] == 0) continue;
    if (kinds[k] == 1) {
      if (packedSet_[k]) continue;
      packed_[k] = uninitElem();
    } else {
      AwkValue& e = packed_[k];
      // An unchanged number keeps its value (and any text it was read with).
      if (packedSet_[k] && (e.flags & (flagNumValid | flagStrValid)) == flagNumValid &&
          std::bit_cast<uint64_t>(e.numVal) == std::bit_cast<uint64_t>(vals[k]))
        continue;
      e = newAwkValueNum(vals[k]);
    }
    if (!packedSet_[k]) {
      packedSet_[k] = 1;
      ++liveCount_;
    }
  }
  presentCount_ += grows;
}

}  // namespace ombrix
