// Conditions and comparisons beside `evalCond`/`evalStr` (declared in
// interp.hpp): the AWK ordering of two values, which the tree walker, the
// operator evaluator and the struct-operator fallbacks share, and equality.
#pragma once

#include "runtime/value/awk_value.hpp"
#include "runtime/value/value_compare.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The truth of a comparison node (an nkBinary of boLt .. boNe) that is not
// the stackless runner's substituted call: evalCond's route for it.
bool evalComparison(Interp& in, Node* e);

// awkLess and interpEqualValues, the AWK ordering and equality, live with
// the values (value_compare.hpp): compiled code compares by the same rules.

}  // namespace ombrix
