// if / else, and a conditional expression standing as a statement.
#include "codegen/c/c_dispatch.hpp"
#include "codegen/c/c_expr.hpp"
#include "codegen/c/c_stmt.hpp"

namespace ombrix {

void stmtIf(const Node* cond, const Node* thenNode, const Node* elseNode, bool ternary,
            LowerCtx& cx) {
  cx.line("if (" + cbool(cond, cx) + ") {");
  emitActionStmts(thenNode, cx.deeper());
  if (elseNode || ternary) {
    cx.line("} else {");
    emitActionStmts(elseNode, cx.deeper());
  }
  cx.line("}");
}

}  // namespace ombrix
