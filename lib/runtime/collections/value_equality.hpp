// Value equality and the comparison text of values: the one rule by which
// collection searches, sets, structural equality and sorting decide that two
// runtime values are the same, and whether a value counts as a number.
#pragma once

#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// Numbers compare as numbers, text as text after the strnum decision; boxes
// through the hook table. Neither argument is changed.
bool awkEqualValues(const AwkValue& a, const AwkValue& b);
// The text a value compares under (defined with the number forms).
Str cmpStr(const AwkValue& v);
// True when a private classified copy of the value is not a string.
bool isNumberValue(const AwkValue& v);

}  // namespace ombrix
