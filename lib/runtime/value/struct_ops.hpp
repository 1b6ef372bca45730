// Assignment and increment operators applied to one struct field, as compiled
// programs use them: the frozen and final rules first, then 64-bit float
// arithmetic stored back in the field's own slot kind.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// op is "=", "+=", "-=", "*=", "/=", "%=", "pre++", "pre--", "post++" or
// "post--"; any other text stores nothing and answers the empty value, as do
// a target without a struct and a field the struct does not have.
AwkValue structFieldOp(const AwkValue& target, std::string_view field, std::string_view op,
                       const AwkValue& rhs);
// The same with a position hint; a hint naming another field is ignored.
AwkValue structFieldOpOrdinal(const AwkValue& target, std::string_view field, int64_t hint,
                              std::string_view op, const AwkValue& rhs);
// A prefix step on a field the struct lacks: the field reads as 0, the store
// is ignored and the expression is the stepped number (out). False for any
// other operator, target or field.
bool missingFieldStep(const AwkValue& target, std::string_view field, std::string_view op,
                      AwkValue& out);

}  // namespace ombrix
