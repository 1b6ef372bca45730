// C-style for loops and their header expressions.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_loops.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

void stmtForC(const Node* n, LowerCtx&) {
  throw CEmitUnsupported("unsupported statement in --emit-c: " +
                         std::string(nodeKindName(n->kind())));
}

std::string emitForHeaderExpr(const Node* n, LowerCtx&) {
  if (!n) return "";
  throw CEmitUnsupported("unsupported expression in --emit-c: " +
                         std::string(nodeKindName(n->kind())));
}

}  // namespace ombrix
