// Conditions and comparisons beside `evalCond`/`evalStr` (declared in
// interp.hpp): the AWK ordering of two values, which the tree walker, the
// operator evaluator and the struct-operator fallbacks share, and equality.
#pragma once

#include "frontend/tree/syntax_records.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/value_compare.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The truth of a comparison node (an nkBinary of boLt .. boNe) that is not
// the stackless runner's substituted call: evalCond's route for it.
bool evalComparison(Interp& in, Node* e);

// The value comparison of a and b by a comparison operator (boLt .. boNe).
bool compareValues(BinOp op, const AwkValue& a, const AwkValue& b);

// awkLess and interpEqualValues, the AWK ordering and equality, live with
// the values (value_compare.hpp): compiled code compares by the same rules.

}  // namespace ombrix
