// Arithmetic of integer literals written in digits alone, which the C and
// Nim back ends treat alike: no operator implementation takes part in it
// (the literals hold no struct) and its value is the exact integer.
#pragma once

#include "frontend/tree/node.hpp"

namespace ombrix {

// The literals a back end writes as int64 literals; a larger one is a float
// there.
using IntLiteralTest = bool (*)(const Node* literal);

// Integer literals written in digits alone under +, - and * (and % by a
// literal other than 0), each one that `writesInt` accepts. A signed literal
// among them makes the whole a float64 computation.
bool isDigitsLiteralArith(const Node* n, IntLiteralTest writesInt);

}  // namespace ombrix
