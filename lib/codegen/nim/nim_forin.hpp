// for (k in a) over an array: which key walk the loop takes.
#pragma once

#include "codegen/nim/nim_ctx.hpp"

namespace ombrix {

// True when the loop may walk the array's keys in place (`keysLive`)
// instead of a snapshot of them (`arrKeys`): the body cannot change the
// array, a handler cannot run between its turns, and the array is no
// parameter another name may reach.
bool forInWalksLive(const CodegenCtx& ctx, const Node* forIn);

}  // namespace ombrix
