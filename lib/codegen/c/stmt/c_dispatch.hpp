// The statement dispatcher: one statement or block into lines of C, each
// statement handed to the routine for its kind.
#pragma once

#include <string>

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// Appends the lines of stmt (a block statement by statement) to cx.lines.
// cx.localSlots is copied: names the block declares stay inside it.
void emitActionStmts(const Node* stmt, const LowerCtx& cx);
// The same, lowering an arena block as an ordinary block.
void emitBlockStmts(const Node* stmt, const LowerCtx& cx);
// The lines of a range rule in a record loop (indented for its body), over
// the flag named active, which the caller declares and zeroes.
void emitRangeRuleLines(const Node* rule, LowerCtx cx, const std::string& active,
                        const std::string& run);

}  // namespace ombrix
