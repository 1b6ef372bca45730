// Expressions as C strings and native strings.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_expr.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

std::string strCtx(const Node* n, LowerCtx&) {
  if (!n) throw CEmitUnsupported("nil expression node");
  throw CEmitUnsupported("unsupported expression in --emit-c: " +
                         std::string(nodeKindName(n->kind())));
}

std::string nstrCtx(const Node* n, LowerCtx&) {
  if (!n) throw CEmitUnsupported("nil expression node");
  throw CEmitUnsupported("unsupported expression in --emit-c: " +
                         std::string(nodeKindName(n->kind())));
}

}  // namespace ombrix
