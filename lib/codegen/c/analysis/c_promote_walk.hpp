// What the two promotions of boxed globals into C doubles share (a loop's,
// c_native_promote.cpp, and the record loop's, c_record_promote.cpp): which
// operators and values give plain numbers, and the walk over statements,
// which hands every expression and every other statement to the
// promotion's own rules.
#pragma once

#include <cmath>

#include "frontend/tree/node.hpp"

namespace ombrix {

inline bool isArithOp(BinOp op) {
  return op == boAdd || op == boSub || op == boMul || op == boDiv || op == boMod || op == boPow;
}

// A value the interpreter computes as a plain number, whatever its operands.
// An integer literal past 2^53 keeps its digits as text: not one of them.
inline bool isArithValue(const Node* n) {
  if (!n) return false;
  switch (n->kind()) {
    case nkNumber:
      return std::fabs(n->numVal()) <= 9007199254740992.0;
    case nkBinary:
      return isArithOp(n->binOp());
    case nkUnary:
      return n->unOp() != uoNot;
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return true;
    case nkAssign:
      return n->asgnOp() != aoAssign || isArithValue(n->asgnValue().get());
    default:
      return false;
  }
}

// The statement walk. D has `bool ok` (false stops the walk and refuses
// the promotion), `part(n)` for an expression in a statement and
// `otherStmt(n)` for any statement besides blocks, expression statements,
// ifs and loops. A block or loop that declares lets is refused: its names
// could shadow the globals.
template <class D>
struct PromoteStmtWalk {
  void stmt(const Node* n) {
    D& d = static_cast<D&>(*this);
    if (!d.ok || !n) return;
    switch (n->kind()) {
      case nkBlock:
        if (n->blkHasLet() || !n->blkLetDecls().empty() || n->blkArena()) {
          d.ok = false;
          return;
        }
        for (const NodeRef& s : n->blkStmts()) stmt(s.get());
        return;
      case nkExprStmt:
        d.part(n->esExpr().get());
        return;
      case nkIf:
        d.part(n->ifCond().get());
        stmt(n->ifThen().get());
        stmt(n->ifElse().get());
        return;
      case nkWhile:
        d.part(n->whCond().get());
        stmt(n->whBody().get());
        return;
      case nkDoWhile:
        stmt(n->dwBody().get());
        d.part(n->dwCond().get());
        return;
      case nkForC:
        if (n->fcHasLet()) {
          d.ok = false;
          return;
        }
        d.part(n->fcInit().get());
        d.part(n->fcCond().get());
        d.part(n->fcPost().get());
        stmt(n->fcBody().get());
        return;
      default:
        d.otherStmt(n);
    }
  }
};

}  // namespace ombrix
