// print and printf statements: every byte through the runtime's writer.
#pragma once

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

void stmtPrint(const Node* node, LowerCtx& cx);
void stmtPrintf(const Node* node, LowerCtx& cx);

}  // namespace ombrix
