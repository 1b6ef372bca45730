// Hatches in the Nim back end: the workers and their entry procedure, the
// hatch-argument globals of actor namespaces, and the hatch expression.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// The number of the hatch argument a variable of that name holds in a
// worker, or 0 when it holds none.
int64_t hatchArgNumber(std::string_view name);
// The hatch-argument numbers the actor namespaces at or directly under the
// node read.
std::set<int64_t> hatchArgNumbers(const Node* n);
// The global that holds hatch argument i (from 1).
std::string hatchArgIdent(CodegenCtx& ctx, int64_t i);
// The text of a hatch expression: a new thread worker's handle (boxed).
std::string genHatchExpr(CodegenCtx& ctx, const Node* n);

}  // namespace ombrix
