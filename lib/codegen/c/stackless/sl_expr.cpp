// Expressions inside a coroutine as C doubles: variables are frame members,
// receives were hoisted into frame slots before the statement, and a value
// that may be a received message is read through ombrix_sl_n in arithmetic.
#include "codegen/c/c_names.hpp"
#include "codegen/c/stackless/sl_lower.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

// NaN compares unequal to 0 in C, so it counts as true. The inner parentheses keep the text one
// operand, and the outer ones let the result stand next to `&&` or `?`.
std::string slTruth(const std::string& text) { return "((" + text + ") != 0)"; }

// Lowers the whole expression first and wraps the finished text once, so an assignment or
// increment inside it is still emitted a single time.
std::string slNum(SlStepCtx& cx, const Node* e) {
  std::string t = slExpr(cx, e);
  if (isReceivedExpr(e, cx.textVars)) return "ombrix_sl_n(" + t + ")";
  return t;
}

namespace {

// Operand conversion depends on enum order: operators that sort at or below `boPow` get operands
// from `slNum`, while comparisons and logic take the raw text from `slExpr`. Reordering `BinOp` or
// adding a value to it can change which operands are converted.
std::string slBinary(SlStepCtx& cx, const Node* e) {
  BinOp op = e->binOp();
  bool numeric = op <= boPow;
  std::string l = numeric ? slNum(cx, e->binL().get()) : slExpr(cx, e->binL().get());
  std::string r = numeric ? slNum(cx, e->binR().get()) : slExpr(cx, e->binR().get());
  switch (op) {
    case boAdd:
      return "(" + l + " + " + r + ")";
    case boSub:
      return "(" + l + " - " + r + ")";
    case boMul:
      return "(" + l + " * " + r + ")";
    case boDiv:
      return "ombrix_sl_div(" + l + ", " + r + ")";
    case boMod:
      return "ombrix_sl_mod(" + l + ", " + r + ")";
    case boPow:
      return "pow(" + l + ", " + r + ")";
    case boLt:
      return "(" + l + " < " + r + ")";
    case boLe:
      return "(" + l + " <= " + r + ")";
    case boGt:
      return "(" + l + " > " + r + ")";
    case boGe:
      return "(" + l + " >= " + r + ")";
    case boEq:
      return "(" + l + " == " + r + ")";
    case boNe:
      return "(" + l + " != " + r + ")";
    case boAnd:
      // C's `&&` and `||` skip the right operand when the left one decides the result, so an
      // assignment or increment on the right may not run. The result is 0 or 1, not an operand's
      // value.
      return "(" + slTruth(l) + " && " + slTruth(r) + ")";
    case boOr:
      return "(" + slTruth(l) + " || " + slTruth(r) + ")";
    default:
      slFail(e, "bitwise operators are not lowered in a stackless frame");
  }
}

// The target is resolved before the value is lowered, so an invalid target is reported first.
// Plain assignment stores the value as it stands; compound forms take it through `slNum`.
std::string slAssign(SlStepCtx& cx, const Node* e) {
  std::string t = frameVarRef(cx, e->asgnTarget().get());
  AssignOp op = e->asgnOp();
  std::string v =
      op == aoAssign ? slExpr(cx, e->asgnValue().get()) : slNum(cx, e->asgnValue().get());
  switch (op) {
    case aoAssign:
      return "(" + t + " = " + v + ")";
    case aoAdd:
      return "(" + t + " += " + v + ")";
    case aoSub:
      return "(" + t + " -= " + v + ")";
    case aoMul:
      return "(" + t + " *= " + v + ")";
    case aoDiv:
      // C has no compound form for a helper call, so the target text appears twice. That is
      // harmless because `frameVarRef` yields a bare member access with no side effects: `x /= y`
      // becomes `(_f->v_x = ombrix_sl_div(_f->v_x, _f->v_y))` for plain numeric variables.
      return "(" + t + " = ombrix_sl_div(" + t + ", " + v + "))";
    case aoMod:
      return "(" + t + " = ombrix_sl_mod(" + t + ", " + v + "))";
    default:
      // Every operator without a case above comes out as `pow`, so a new `AssignOp` needs its own
      // case.
      return "(" + t + " = pow(" + t + ", " + v + "))";
  }
}

}  // namespace

// User functions and namespaced calls are turned away first, so the name tests below see only
// plain builtins.
std::string slCall(SlStepCtx& cx, const Node* call) {
  const std::string& name = call->callName();
  if (!call->callIsBuiltin() || !call->nsPath().empty())
    slFail(call, "call to user function `" + shownName(name) +
                     "` inside a stackless coroutine is not lowered by Layer B");
  const NodeList& args = call->callArgs();
  if (name == "recv") {
    // Matches by node address, not by text, so two identical `recv` calls in one statement keep
    // separate slots. `cx.recvHoists` must be filled before the expression is lowered.
    for (const auto& [node, slot] : cx.recvHoists)
      if (node == call) return slot;
    slFail(call, "recv() in this position cannot be hoisted out of its statement");
  }
  if (name == "send") slFail(call, "send() must be a statement of its own");
  if (name == "Channel") {
    checkBuiltinArity(call, 0, 0);
    return "ombrix_chan_new(-1.0)";
  }
  if (name == "atan2") {
    // The arity check has to come before `args[0]` and `args[1]` are indexed.
    checkBuiltinArity(call, 2, 2);
    std::string y = slNum(cx, args[0].get());
    std::string x = slNum(cx, args[1].get());
    return "atan2(" + y + ", " + x + ")";
  }
  if (name == "int") {
    checkBuiltinArity(call, 1, 1);
    return "ombrix_sl_int(" + slNum(cx, args[0].get()) + ")";
  }
  // The name is emitted unchanged as the C function, so this list can only hold builtins whose C
  // counterpart has the same name and takes one argument.
  for (const char* f : {"exp", "log", "sin", "cos", "sqrt"})
    if (name == f) {
      checkBuiltinArity(call, 1, 1);
      return name + "(" + slNum(cx, args[0].get()) + ")";
    }
  slFail(call, "builtin `" + name + "` is not lowered in a stackless coroutine");
}

// Recurses over the tree and returns C text. Compound results carry their own parentheses, so
// callers can nest them without thinking about precedence.
std::string slExpr(SlStepCtx& cx, const Node* e) {
  if (!e) slFailNoLine("missing expression");
  switch (e->kind()) {
    case nkNumber:
      return cDoubleLit(e->numVal());
    case nkString:
      slFail(e,
             "string values are not lowered in a stackless frame (strings may only be print "
             "operands)");
    case nkVar:
      return frameVarRef(cx, e);
    case nkBinary:
      return slBinary(cx, e);
    case nkConcat:
      slFail(e, "string concatenation is only lowered as a print operand");
    case nkUnary:
      switch (e->unOp()) {
        case uoNot:
          // Agrees with `slTruth`: NaN is true there, and `NaN == 0` gives 0 here.
          return "(" + slExpr(cx, e->unOperand().get()) + " == 0)";
        case uoNeg:
          // Through the runtime: the sign of a NaN decides its text on the
          // wire, and not every C compiler flips it for a unary minus.
          return "ombrix_sl_neg(" + slNum(cx, e->unOperand().get()) + ")";
        default:
          return "(+" + slNum(cx, e->unOperand().get()) + ")";
      }
    case nkPreIncr:
      // The operand must be an lvalue, which `frameVarRef` ensures by accepting only plain frame
      // variables.
      return "(++" + frameVarRef(cx, e->incrTarget().get()) + ")";
    case nkPreDecr:
      return "(--" + frameVarRef(cx, e->incrTarget().get()) + ")";
    case nkPostIncr:
      return "(" + frameVarRef(cx, e->incrTarget().get()) + "++)";
    case nkPostDecr:
      return "(" + frameVarRef(cx, e->incrTarget().get()) + "--)";
    case nkAssign:
      return slAssign(cx, e);
    // Both branches are lowered although only one runs, so an unsupported construct in either one
    // fails the whole expression.
    case nkTernary: {
      std::string c = slTruth(slExpr(cx, e->ternCond().get()));
      std::string t = slExpr(cx, e->ternThen().get());
      std::string f = slExpr(cx, e->ternElse().get());
      return "(" + c + " ? " + t + " : " + f + ")";
    }
    case nkCall:
      return slCall(cx, e);
    case nkHatch:
      slFail(e, "hatch must be a statement (`hatch coop f(...)` or `v = hatch coop f(...)`)");
    default:
      slFail(e, "expression " + std::string(nodeKindName(e->kind())) +
                    " is not lowered in a stackless coroutine");
  }
}

}  // namespace ombrix
