// What compiled code cannot yet do as the interpreter does, found before
// any emission: the program is refused and runs interpreted.
#include <string>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/loops/c_loop_facts.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// An integer literal, signs peeled.
bool isPlainLiteral(const NodeRef& r) {
  const Node* e = r.get();
  while (e && e->kind() == nkUnary && (e->unOp() == uoNeg || e->unOp() == uoPos))
    e = e->unOperand().get();
  return e && e->kind() == nkNumber;
}

bool numericTypeArgs(const Node* call) {
  for (const TypeExprRef& t : call->callTypeArgs())
    if (t && (isNumericType(t.get()) || isIntOrBoolType(t.get()))) return true;
  return false;
}

// C compilers take minutes over an expression thousands of levels deep.
constexpr int kMaxNesting = 1000;

bool isLeafOperand(const Node* e) { return e && (e->kind() == nkNumber || e->kind() == nkVar); }

// The leftmost operand of a left spine of + and - or of * alone, at least
// two links long, whose right operands are literals or names, else null.
const Node* flatArithSpineLeaf(const Node* n) {
  auto level = [](const Node* e) {
    if (!e || e->kind() != nkBinary) return 0;
    BinOp op = e->binOp();
    return op == boAdd || op == boSub ? 1 : op == boMul ? 2 : 0;
  };
  const int want = level(n);
  const Node* m = n;
  int links = 0;
  while (want && level(m) == want && isLeafOperand(m->binR().get())) {
    m = m->binL().get();
    ++links;
  }
  return links >= 2 && isLeafOperand(m) ? m : nullptr;
}

void check(const Node* n, const AnalysisResult& an, bool stmt, int depth) {
  if (!n) return;
  if (depth > kMaxNesting)
    throw CEmitUnsupported("an expression nested more than " + std::to_string(kMaxNesting) +
                           " levels deep is interp-only for now; run with --interp");
  // ++ and -- of a declared integer yield an exact 64-bit value that a
  // double would round (under dorrik compiled code keeps it whole too).
  if (!stmt && isStepKind(n->kind()) && n->incrTarget() && n->incrTarget()->kind() == nkVar &&
      !isDorrikFamily(cemitState().dialect)) {
    const std::string& v = n->incrTarget()->varName();
    if (an.nativeIntGlobals.contains(v) || an.nativeIntLets.contains(v))
      throw CEmitUnsupported(
          "the value of ++ or -- on a declared integer is interp-only for now; "
          "run with --interp");
  }
  if (n->kind() == nkExprStmt) return check(n->esExpr().get(), an, true, depth + 1);
  // A literal that starts a declared integer is exact in its C variable.
  if (n->kind() == nkLet && isIntOrBoolType(n->declType().get()) && isPlainLiteral(n->declInit()))
    return;
  if (n->kind() == nkForC) {
    check(n->fcInit().get(), an, true, depth + 1);
    check(n->fcCond().get(), an, false, depth + 1);
    check(n->fcPost().get(), an, true, depth + 1);
    return check(n->fcBody().get(), an, true, depth + 1);
  }
  switch (n->kind()) {
    case nkCall:
      // An explicit numeric type argument converts the value at run time;
      // compiled code binds it as given, which is the same only for a
      // literal.
      if (!n->callIsBuiltin() && numericTypeArgs(n))
        for (const NodeRef& a : n->callArgs())
          if (!isPlainLiteral(a) && !(a && (a->kind() == nkString || a->kind() == nkCoerce)))
            throw CEmitUnsupported(
                "a call with explicit type arguments of a value not written as a literal is "
                "interp-only for now; run with --interp: " +
                n->callName());
      break;
    default:
      break;
  }
  // A concatenation chain is lowered flat, one temporary per operand: its
  // left spine adds no nesting.
  if (n->kind() == nkConcat) {
    const Node* l = n->catL().get();
    check(l, an, false, l && l->kind() == nkConcat ? depth : depth + 1);
    return check(n->catR().get(), an, false, depth + 1);
  }
  // So is a left spine of + - * over literals and names, whichever of the
  // integer and the double forms it takes.
  if (const Node* leaf = flatArithSpineLeaf(n)) {
    for (const Node* m = n; m != leaf; m = m->binL().get())
      check(m->binR().get(), an, false, depth + 1);
    return check(leaf, an, false, depth + 1);
  }
  forEachChild(n, [&an, depth](const Node* c) { check(c, an, false, depth + 1); });
}

}  // namespace

void cemitCheckNativeBuiltins(const Node* program, const AnalysisResult& analysis) {
  check(program, analysis, true, 0);
}

}  // namespace ombrix
