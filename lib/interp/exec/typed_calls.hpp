// Calls evaluated without boxing their result: the leaf test (a one-return
// arithmetic function evaluated straight from its expression), the fast
// argument binder, and the integer and numeric call routes with their runners.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interp/exec/interp.hpp"

namespace ombrix {

// Gives back, when it ends, the unset caller cells that bindings made inside
// it shared with parameters: a scalar the callee stored there stays its own.
struct SharedUnsetScope {
  size_t mark;
  SharedUnsetScope() noexcept;
  ~SharedUnsetScope();
  SharedUnsetScope(const SharedUnsetScope&) = delete;
  SharedUnsetScope& operator=(const SharedUnsetScope&) = delete;
};

// An integer call: a user call whose target returns an integer or bool type.
bool callReturnsInt(const Node* call);
// The user call's function, resolved (and kept) as the value route resolves
// it; null when the program has none of that name.
Node* callTargetOf(Interp& in, Node* call);
// The expression of a body that is only `return e` with nothing around it
// to run (no let, arena, tail call or capability scope): such a body is
// evaluated as that expression, straight in the caller's context. Nil for
// any other body; decided once per function.
int8_t decideSoleReturn(Node* fn);
// The fact's value for a sole-return body the stackless runner has also
// judged ineligible (1 is a sole return not known to be so).
constexpr int8_t kSoleReturnNoStackless = 2;
inline Node* soleReturnExpr(Node* fn) {
  int8_t s = fn->fnSoleReturn().load();
  if (s == 0) s = decideSoleReturn(fn);
  if (s < 0) return nullptr;
  return fn->fnBody()->blkStmts()[0]->retVal().get();
}
// On true fn's fnLeafExpr holds the returned expression.
bool detectLeafFunction(Interp& in, Node* fn);
// fn's leaf fact (1 a leaf, -1 not), decided on first use by one thread
// while the others wait: hatched threads share the tree, and fnLeafExpr is
// written once, before the fact that publishes it. A 1 read here or by
// fnLeafFast().loadAcquire() makes fnLeafExpr safe to read.
int8_t decideLeafFunction(Interp& in, Node* fn);
bool isLeafExpr(const Node* e, const StrList& params);
// The row bound and its Frame pushed, or -1 with nothing changed.
int64_t bindFastCallArgs(Interp& in, Node* call, Node* fn, bool wantNum, bool wantInt);
// An argument whose value is a number whichever way it is evaluated (a
// number, a unary or a binary operator other than ==, != and the bitwise
// ones, with no operator implementations): evalNum may stand for evalExpr.
inline bool isNumericArg(const Interp& in, const Node* a) {
  if (in.hasOperatorImpls) return false;
  switch (a->kind()) {
    case nkNumber:
    case nkUnary:
      return true;
    case nkBinary: {
      BinOp op = a->binOp();
      return op != boEq && op != boNe && op != boBitAnd && op != boBitOr;
    }
    default:
      return false;
  }
}

// Whether a numeric argument's value is an exact integer its number may not
// hold: an integer literal past 2^53 or integer-typed arithmetic (exact
// digits and the overflow error exist only as the value).
bool argHoldsExactInt(Interp& in, Node* a);
// A numeric argument whose number is its whole value: it binds as evalNum
// gives it.
inline bool isNumberValuedArg(Interp& in, Node* a) {
  return isNumericArg(in, a) && !argHoldsExactInt(in, a);
}

// The value route's leaf step: false when the call is not a leaf call.
bool callLeafValue(Interp& in, Node* call, AwkValue& out);

int64_t callIntFunction(Interp& in, Node* call);
int64_t runFunctionBodyTreeWalkInt(Interp& in, Node* fn, Frame& frame);
double callNumFunction(Interp& in, Node* call);
// callNumFunction for a call that isPlainBodyCall accepts (fn its target).
double callPlainNumFunction(Interp& in, Node* call, Node* fn);
double runFunctionBodyTreeWalkNum(Interp& in, Node* fn, Frame& frame);

}  // namespace ombrix
