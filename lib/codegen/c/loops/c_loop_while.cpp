// while and do-while loops: a while loop is first offered to the hoisted
// and two-pointer forms, else both become plain C loops whose iterations
// begin by releasing the previous iteration's value handles unless the
// loop is wholly native.
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/loops/c_loop_facts.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"

namespace ombrix {

namespace {

bool nativeLoop(const Node* cond, const Node* body, const LowerCtx& cx) {
  return isNativeLoopExpr(cond, cx) && isNativeStmt(body, cx, false, true);
}

void emitPlainBody(const Node* body, bool allNative, LowerCtx& cx) {
  if (loopResetsValues(allNative, cx)) cx.line("  ombrix_v_reset();");
  emitActionStmts(body, cx.deeper());
}

}  // namespace

void emitWhileLoop(const Node* n, LowerCtx& cx) {
  const Node* cond = n->whCond().get();
  const Node* body = n->whBody().get();
  std::string condText = cbool(cond, cx);
  bool allNative = nativeLoop(cond, body, cx);
  if (!n->noVectorize) {
    if (emitCappedHoistedLoop(n, cond, body, true, condText, "", "", allNative, cx)) return;
    if (emitTwoPointerLoop(n, cond, body, condText, allNative, cx)) return;
  } else {
    emitNoVectorizePragmas(*cx.lines, cx.indent);
  }
  cx.line("while (" + condText + ") {");
  emitPlainBody(body, allNative, cx);
  cx.line("}");
}

void emitDoWhileLoop(const Node* n, LowerCtx& cx) {
  const Node* cond = n->dwCond().get();
  const Node* body = n->dwBody().get();
  if (n->noVectorize) emitNoVectorizePragmas(*cx.lines, cx.indent);
  cx.line("do {");
  emitPlainBody(body, nativeLoop(cond, body, cx), cx);
  // Lowered after the body, so the body's refusals are reported first.
  std::string condText = cbool(cond, cx);
  cx.line("} while (" + condText + ");");
}

}  // namespace ombrix
