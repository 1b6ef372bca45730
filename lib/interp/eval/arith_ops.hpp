// The float arithmetic and comparisons of AWK's operators, in one place so
// that the tree walker's value and number routes and the bytecode runner
// compute alike. Callers have already decided what kind the operator is.
#pragma once

#include <cmath>

#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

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
      return std::fmod(a, b);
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
      return std::fmod(a, b);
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
