// The statement dispatcher: one statement or block into lines of C, each
// statement handed to the routine for its kind.
#pragma once

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// Appends the lines of stmt (a block statement by statement) to cx.lines.
// cx.localSlots is copied: names the block declares stay inside it.
void emitActionStmts(const Node* stmt, const LowerCtx& cx);
// The same, lowering an arena block as an ordinary block.
void emitBlockStmts(const Node* stmt, const LowerCtx& cx);

}  // namespace ombrix
