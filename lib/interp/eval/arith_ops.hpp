// The float arithmetic of AWK's binary operators, in one place so that the
// tree walker's value and number routes and the bytecode runner compute
// alike. Callers have already decided that the operator is arithmetic.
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

}  // namespace ombrix
