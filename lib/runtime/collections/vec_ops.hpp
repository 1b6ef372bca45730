// Lane-wise operations of Vec values: binary operators, comparisons into
// masks, negation and complement, selection by a mask and reductions. Each
// validates its code and operands, broadcasts a scalar operand, and makes one
// kernel call.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "runtime/collections/vec_values.hpp"
#include "runtime/value/awk_value.hpp"

namespace ombrix {

inline constexpr std::array<std::string_view, 10> binOpNames = {"+", "-", "*", "/",  "%",
                                                                "&", "|", "^", "<<", ">>"};
inline constexpr std::array<std::string_view, 6> cmpOpNames = {"==", "!=", "<", "<=", ">", ">="};

// A new box of the box's shape with every lane set from x.
Ref<DrVec> splatLike(const DrVec* box, const AwkValue& x);
// Two boxes of one shape; a scalar side is broadcast to the other's shape.
std::pair<Ref<DrVec>, Ref<DrVec>> pairOf(const AwkValue& a, const AwkValue& b,
                                         std::string_view what);

AwkValue rtVecBin(const AwkValue& op, const AwkValue& a, const AwkValue& b);
AwkValue rtVecCmp(const AwkValue& op, const AwkValue& a, const AwkValue& b);
AwkValue rtVecUn(const AwkValue& op, const AwkValue& v);
AwkValue rtVecSelect(const AwkValue& mask, const AwkValue& a, const AwkValue& b);
AwkValue rtVecReduce(const AwkValue& op, const AwkValue& v);

}  // namespace ombrix
