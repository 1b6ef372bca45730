// Comparisons in a program that implements operators for its structs, where
// no implementation takes the pair: every tier compares these the same way.
#pragma once

#include <cstdint>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// The comparison, in the order of the runtime's compare entries.
enum OperatorCompare : uint8_t { ocLt, ocLe, ocGt, ocGe, ocEq, ocNe };

// Two values after the strnum decision of copies: numbers numerically,
// anything else by its comparison text.
bool operatorLess(const AwkValue& a, const AwkValue& b);
bool operatorEqual(const AwkValue& a, const AwkValue& b);
// A struct on the left compares by value equality and the AWK ordering;
// any other left operand by operatorLess and operatorEqual.
bool operatorFallbackTruth(OperatorCompare op, const AwkValue& l, const AwkValue& r);

}  // namespace ombrix
