// The method name a trait implementation gives a binary operator.
#pragma once

#include <string_view>

#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

// "add", "sub", "mul", "div", "mod", "cmp" (the four orderings), "eq" (== and
// !=), "band", "bor"; "" for an operator no implementation takes over. The
// dispatch function of an operator is "__trait_dispatch_" and this name.
std::string_view operatorMethodName(BinOp op) noexcept;

}  // namespace ombrix
