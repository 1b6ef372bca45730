// Hatches in the Nim back end: the workers and their entry procedure, the
// hatch-argument globals of actor namespaces, and the hatch expression.
#pragma once

#include <cstdint>
#include <string>

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// The largest hatch-argument number the actor namespaces at or directly
// under the node use; 0 when none.
int64_t maxHatchArgIndex(const Node* n);
// The global that holds hatch argument i (from 1) of the node's actors.
std::string hatchArgIdent(CodegenCtx& ctx, const Node* n, int64_t i);
// The text of a hatch expression: a new thread worker's handle (boxed).
std::string genHatchExpr(CodegenCtx& ctx, const Node* n);

}  // namespace ombrix
