// Expressions as C doubles and long longs.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_expr.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

std::string emitExpr(const Node* n, LowerCtx&) {
  if (!n) throw CEmitUnsupported("nil expression node");
  throw CEmitUnsupported("unsupported expression in --emit-c: " +
                         std::string(nodeKindName(n->kind())));
}

std::string emitIntCtx(const Node* n, LowerCtx&) {
  if (!n) throw CEmitUnsupported("nil expression node for emitIntCtx");
  throw CEmitUnsupported("unsupported expression in --emit-c: " +
                         std::string(nodeKindName(n->kind())));
}

}  // namespace ombrix
