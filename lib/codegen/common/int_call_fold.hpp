// int() over integer literals alone, as the interpreter computes it with
// integer inference on: the digits exactly, in int64 (a double would round
// them past 2^53). The Nim and TypeScript back ends write the result.
#pragma once

#include <cstdint>

#include "frontend/tree/node.hpp"

namespace ombrix {

struct IntCallFold {
  int64_t value = 0;
  // The step whose overflow the interpreter traps, first in the order the
  // operands run; value means nothing then.
  const Node* overflowAt = nullptr;
};

// True when the interpreter gives the call int(e) an exact int64 whose
// value the literals decide: e is integer literals under + - * %, signs
// and nested int() (a quotient by a positive literal or a negated one of
// at least 2), or a quotient by such an int() that is neither 0 nor -1.
// A zero result is left out: its sign comes from the double arithmetic.
bool foldIntOfLiterals(const Node* call, IntCallFold& out);

}  // namespace ombrix
