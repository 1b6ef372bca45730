// The pooled store of two-part subscripts (i SUBSEP c, c one byte) of one
// array handle: up to eight dense rows, one per second index, indexed by the
// first index, so compiled loops over a[i, "x"] build no key text. The store
// is written into the array (flushPool2D) before anything sees it whole.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/abi/core/abi_state.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {

enum Pool2DCell : uint8_t {
  pcAbsent = 0,  // no element
  pcNum = 1,     // a number in nums
  pcUninit = 2,  // made by a mere reference: "" and 0
  pcValue = 3,   // any value, in vals
};

struct Pool2D {
  static constexpr int kRows = 8;
  static constexpr int64_t kMaxColumn = (int64_t(1) << 24) - 1;

  int8_t rowOfTag[256];  // the row of each second byte, or -1
  uint8_t tagOfRow[kRows] = {};
  int64_t rowCount = 0;   // rows given out, in first-use order
  int64_t cellCount = 0;  // cells that are not pcAbsent
  bool disabled = false;  // every pooled form goes to the array itself
  std::vector<uint8_t> kinds[kRows];
  std::vector<double> nums[kRows];
  std::vector<AwkValue> vals[kRows];  // empty until a row stores a value

  Pool2D() { std::memset(rowOfTag, -1, sizeof rowOfTag); }
};

// Writes every pooled cell into the handle's array under its subscript text,
// empties the store and switches it off. Nothing for a handle without one.
void flushPool2D(AbiState& s, int handle);
// Empties the handle's store and switches it on again (the array was just
// emptied: clear, split).
void resetPool2D(AbiState& s, int handle);

}  // namespace ombrix
