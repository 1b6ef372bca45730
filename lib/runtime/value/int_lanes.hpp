// Which values an integer array's int64 lane (or a number array's float64
// lane) keeps without changing what a program reads back, and the AWK array
// such an array turns into when a store no lane holds arrives. The
// interpreter's cells and the compiled programs' arrays decide both here,
// so every tier stores alike.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/awk_num_array.hpp"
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

// An AWK array holding the integer array's elements (dense slots first, then
// the other keys in insertion order), each as its number.
Ref<AwkArray> intArrayElements(AwkIntArray& ia);

// The number a float64 lane would store for v, when storing it loses nothing
// a read sees: a number without text, or one whose text is the float's own
// (an integer's digits below 2^53). False for text, numeric strings (their
// text prints), the uninitialised value (it prints ""), an integer past 2^53
// with its digits, and boxes.
inline bool numLaneValue(const AwkValue& v, double& x) {
  if (v.extKind != vekScalar || (v.flags & flagIsStr) || !(v.flags & flagNumValid)) return false;
  x = v.numVal;
  if (!(v.flags & flagStrValid)) return true;
  return std::fabs(x) < 9007199254740992.0 && x == std::trunc(x) && !(x == 0.0 && std::signbit(x));
}

// An AWK array holding the number array's elements in its key order, each
// as its number, or as the uninitialised value where only a read made it.
Ref<AwkArray> numArrayElements(AwkNumArray& na);

}  // namespace ombrix
