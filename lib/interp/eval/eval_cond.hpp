// Conditions and comparisons beside `evalCond`/`evalStr` (declared in
// interp.hpp): the AWK ordering of two values, which the tree walker, the
// operator evaluator and the struct-operator fallbacks share, and equality.
#pragma once

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The truth of a comparison node (an nkBinary of boLt .. boNe) that is not
// the stackless runner's substituted call: evalCond's route for it.
bool evalComparison(Interp& in, Node* e);

// a < b under AWK's rules: numbers numerically, strings byte-wise, other
// pairs after the strnum classification of copies. Neither value changes.
bool awkLess(const AwkValue& a, const AwkValue& b);

// a == b under the same classification; boxes through the value module's
// equality hooks, else by identity. Stands in for the collections module's
// equality until that module exists.
bool interpEqualValues(const AwkValue& a, const AwkValue& b);

}  // namespace ombrix
