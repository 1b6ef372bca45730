// Integer-array cells: which stored values an int64 lane keeps without
// changing what the program reads back, and the way back to an AWK array
// for a store the analyses' proof did not foresee (a fraction, a string, a
// number past int64), so that such a store never prints a different result.
#pragma once

#include <bit>
#include <cstdint>

#include "interp/eval/cells.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {

// An integral number within int64 (negative zero excluded): a lane holds it
// and reads it back as the same float.
inline bool intLaneHolds(double x) noexcept {
  return x >= -9223372036854775808.0 && x < 9223372036854775808.0 && double(int64_t(x)) == x &&
         std::bit_cast<uint64_t>(x) != 0x8000000000000000ull;
}

bool intLaneValueSlow(const AwkValue& v, double& x);
// The number a lane would store for v, when storing it loses nothing a
// numeric read sees: a number, a strnum or a numeric field text, integral
// and within int64. False for strings, boxes and the uninitialised value.
inline bool intLaneValue(const AwkValue& v, double& x) {
  if (isPureNumber(v)) {
    x = v.numVal;
    return intLaneHolds(x);
  }
  return intLaneValueSlow(v, x);
}

// Turns an integer-array cell into an AWK-array cell holding the same
// elements (dense slots first, then the other keys in insertion order), each
// as its number. Any other cell is left as it is.
void demoteIntArray(Cell& c);

// Stores the number x at a dense index i or under key (when i is negative)
// of an integer-array cell; a number no lane holds demotes the cell first
// and stores it as an AWK element.
void intArrStoreNum(Cell& c, int64_t i, std::string_view key, double x);

}  // namespace ombrix
