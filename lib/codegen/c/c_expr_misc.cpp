// Expression tests and the getline lowering.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_expr.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

bool needsCheckedCoercion(const Node*, bool) { return false; }

std::string emitTypedCollectionLit(const Node*, const TypeExpr*, std::string_view, LowerCtx&) {
  return "";
}

// May carry a number: yes unless proven otherwise.
bool mayBeNumeric(const Node*, LowerCtx&) { return true; }

bool isEffectFreeExpr(const Node*, const AnalysisResult&) { return false; }

bool isNonNegIntExpr(const Node*) { return false; }

std::string emitGetlineExpr(const Node* n, LowerCtx&) {
  throw CEmitUnsupported("unsupported expression in --emit-c: " +
                         std::string(n ? nodeKindName(n->kind()) : "nil"));
}

}  // namespace ombrix
