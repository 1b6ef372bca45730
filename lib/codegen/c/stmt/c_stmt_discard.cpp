// An expression evaluated for its effects, its value dropped.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/stmt/c_stmt.hpp"

namespace ombrix {

void stmtDiscardExpr(const Node* n, LowerCtx& cx) {
  switch (n->kind()) {
    case nkNumber:
    case nkString:
    case nkIndex:
    case nkField:
    case nkConcat:
    case nkGetline:
    case nkGetval:
    case nkRegex:
    case nkMatch:
    case nkIn:
      cx.line("(void)(" + emitExpr(n, cx) + ");");
      return;
    case nkVar: {
      const std::string& name = n->varName();
      if (cx.arrSlots->find(name) || (!cx.fnName.empty() && cx.localSlots.find(name) &&
                                      isArrayParam(cx.fnName, name, *cx.analysis)))
        throw CEmitUnsupported("unsupported statement: bare array name '" + name + "'");
      cx.line("(void)" + vHandle(n, cx) + ";");
      return;
    }
    case nkLambda:
    case nkInvoke:
    case nkCollectionLit:
    case nkHatch:
    // Operators keep their effects (x == 1 && n++, -f()) and C's
    // short-circuit order; the general context also covers overloads.
    case nkBinary:
    case nkUnary:
    case nkSlice:
    case nkCoerce:
    case nkFieldAccess:
      cx.line("(void)" + vHandle(n, cx) + ";");
      return;
    default:
      throw CEmitUnsupported("unsupported statement: " + std::string(nodeKindName(n->kind())));
  }
}

}  // namespace ombrix
