// The float arithmetic and comparisons of AWK's operators, in one place so
// that the tree walker's value and number routes and the bytecode runner
// compute alike. Callers have already decided what kind the operator is.
#pragma once

#include <cmath>

#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

// fmod, by integer division where both operands are integral and within
// int64 (most AWK remainders): the same exact result, the dividend's sign
// kept on a zero remainder (-8 % 4 is -0), at a fraction of libm's cost.
inline double awkFmod(double a, double b) noexcept {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (a < kTwo63 && a > -kTwo63 && b < kTwo63 && b > -kTwo63) {
    const long long x = (long long)a, y = (long long)b;
    if (double(x) == a && double(y) == b && y != 0 && y != -1) {
      const long long r = x % y;
      return r != 0 ? double(r) : a * 0.0;
    }
  }
  return std::fmod(a, b);
}

inline double arithOf(BinOp op, double a, double b) noexcept {
  switch (op) {
    case boAdd:
      return a + b;
    case boSub:
      return a - b;
    case boMul:
      return a * b;
    case boDiv:
      return a / b;
    case boMod:
      return awkFmod(a, b);
    default:
      return std::pow(a, b);
  }
}

// The arithmetic of a compound assignment (+= -= *= /= %= ^=).
[[noreturn]] void raiseNotCompound();
inline double compoundArith(AssignOp op, double a, double b) {
  switch (op) {
    case aoAdd:
      return a + b;
    case aoSub:
      return a - b;
    case aoMul:
      return a * b;
    case aoDiv:
      return a / b;
    case aoMod:
      return awkFmod(a, b);
    case aoPow:
      return std::pow(a, b);
    default:
      raiseNotCompound();
  }
}

// <= is not >, >= is not <: with a NaN operand the first three are false and
// the last three true, as the value comparison gives.
inline bool compareFloat(BinOp op, double l, double r) noexcept {
  switch (op) {
    case boLt:
      return l < r;
    case boGt:
      return l > r;
    case boEq:
      return l == r;
    case boNe:
      return !(l == r);
    case boLe:
      return !(l > r);
    case boGe:
      return !(l < r);
    default:
      return false;
  }
}

}  // namespace ombrix
