// What the built-in lowerings ask of a call's arguments, shared by the
// call writers and the built-in families.
#pragma once

#include <cstddef>

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// Stops the generation unless the call has between lo and hi arguments.
void expectArgs(const Node* call, size_t lo, size_t hi);
// The array a bare name passes (split's target, length of an array).
bool namesArray(CodegenCtx& ctx, const Node* n);
// An operand whose evaluation may change a variable passed before it.
bool hasEffects(const Node* n);

}  // namespace ombrix
