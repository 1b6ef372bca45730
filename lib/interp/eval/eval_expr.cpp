// The value evaluator of the tree walker: `evalExpr` answers literals,
// variables, fields, concatenation, ranges, conditionals, calls and
// coercions itself and hands operators, indexing, assignment, increments and
// getline to the statement half. Long concatenation chains and else-chains
// of conditionals are walked in loops, never by native recursion.
#include "interp/eval/eval_expr.hpp"

#include <charconv>

#include <cmath>
#include <string>
#include <vector>

#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/node.hpp"
#include "interp/comptime/quote.hpp"
#include "interp/eval/builtin_fast.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/closures.hpp"
#include "interp/eval/coll_literals.hpp"
#include "interp/eval/eval_num.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/eval/var_reads.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/incdec.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/main_input.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/tasks/hatch.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/small_stack.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

constexpr double kTwo53 = 9007199254740992.0;
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;
constexpr uint8_t kTypeNameKind = 7;

[[noreturn]] void raiseAtLine(const std::string& head, const Node* n, const char* tail = "") {
  throw ValueError(head + std::to_string(n->line) + tail);
}

void evalNumberLiteral(Node* e, AwkValue& out) {
  double v = e->numVal();
  int64_t asInt;
  // Digits beyond double precision survive only through the integer form;
  // up to 2^64 - 1 as the unsigned integer a u64 binds.
  if (std::fabs(v) >= kTwo53 && v <= kTwo64) {
    const std::string& t = e->numText();
    if (!t.empty() && t.find_first_of(".eE") == std::string::npos) {
      if (v < kTwo63 && parseIntLiteral(e, asInt)) {
        setIntValue(out, literalIntValue(e));
        return;
      }
      uint64_t u;
      auto r = std::from_chars(t.data(), t.data() + t.size(), u, 10);
      // (Digits within int64 whose double reaches 2^63 read as that double.)
      if (r.ec == std::errc() && r.ptr == t.data() + t.size() && u > uint64_t(INT64_MAX)) {
        out = u64Value(u);
        return;
      }
    }
  }
  setNumValue(out, v);
}

int64_t fieldIndexOf(double x) noexcept {
  // NaN and values outside int64 become the smallest int64: no such field.
  if (!(x > -kTwo63 && x < kTwo63)) return INT64_MIN;
  return int64_t(x);
}

// a b c ... parses left-nested; gather the right operands down the left
// spine, then append them in source order into one growing string.
void evalConcat(Interp& in, Node* e, AwkValue& out) {
  SmallStack<Node*> rights;
  Node* left = e;
  while (left->kind() == nkConcat) {
    rights.push(left->catR().get());
    left = left->catL().get();
  }
  AwkValue part;
  evalExpr(in, left, part);
  Str acc = toStrConvfmt(part, in.awkCONVFMT.view());
  while (!rights.empty()) {
    evalExpr(in, rights.pop(), part);
    if (part.flags & flagStrValid) {
      acc.append(part.strVal.view());
    } else {
      Str s = toStrConvfmt(part, in.awkCONVFMT.view());
      acc.append(s.view());
    }
  }
  out = newAwkValue(std::move(acc));
}

// The conversion of a coercion node applied to v, its operand's value. With
// keepWideInt an "int" or "i64" target keeps the integer a wide text spells,
// as a store into a collection of that type does.
void coerceOperand(Node* e, const AwkValue& v, bool keepWideInt, AwkValue& out) {
  TypeMode mode = e->coerceMode();
  const std::string& type = e->coerceTargetType();
  if (mode == TypeMode::warn || mode == TypeMode::fail) {
    Node* inner = e->coerceExpr().get();
    const Node* at = inner && inner->line >= 1 ? inner : e;
    std::string ctx =
        " at line " + std::to_string(at->line) + ", column " + std::to_string(at->col);
    // A collection or a struct has no number: the 0 it becomes loses the
    // whole value, judged as a store into a typed collection judges it.
    out = coerceToDeclared(v, type, true, mode == TypeMode::warn, ctx, keepWideInt);
    return;
  }
  out = coerceToDeclared(v, type, false, false, "", keepWideInt);
}

[[gnu::noinline]] void evalCoerce(Interp& in, Node* e, AwkValue& out) {
  AwkValue v;
  evalExpr(in, e->coerceExpr().get(), v);
  coerceOperand(e, v, false, out);
}

// True when the user function's result is an integer: an int target, or a
// function declaring an integer or bool return type.
bool callYieldsInt(Node* call) {
  if (call->callIsIntTarget()) return true;
  Node* fn = call->callTarget().load();
  if (!fn || fn->kind() != nkFunctionDef) return false;
  const TypeExprRef& rt = fn->fnRetType();
  return rt && rt->params.empty() &&
         (rt->name == "i8" || rt->name == "u8" || rt->name == "i16" || rt->name == "u16" ||
          rt->name == "i32" || rt->name == "u32" || rt->name == "i64" || rt->name == "int" ||
          rt->name == "bool");
}

void evalCall(Interp& in, Node* e, AwkValue& out) {
  if (e->callIsBuiltin()) {
    if (callBuiltinFastUnary(in, e, out)) return;
    out = callBuiltin(in, e);
    return;
  }
  if (callYieldsInt(e)) {
    setIntValue(out, valueToInt(callUserFunction(in, e)));
    return;
  }
  out = callUserFunction(in, e);
}

// Out of line: its argument array would otherwise sit in evalExpr's frame,
// which every nested call (and so every level of a recursion) pays for.
[[gnu::noinline]] void evalInvoke(Interp& in, Node* e, AwkValue& out) {
  AwkValue callee;
  evalExpr(in, e->invCallee().get(), callee);
  ClosureBox* box = callee.extKind == vekCallable ? asClosure(callee.extRef) : nullptr;
  if (!box) raiseAtLine("attempt to invoke a non-callable value (line ", e, ")");
  // Argument lists are short: their values live on the stack.
  const NodeList& argNodes = e->invArgs();
  AwkValue small[8];
  std::vector<AwkValue> big;
  AwkValue* args = small;
  if (argNodes.size() > 8) {
    big.resize(argNodes.size());
    args = big.data();
  }
  for (size_t i = 0; i < argNodes.size(); ++i) evalExpr(in, argNodes[i].get(), args[i]);
  callClosure(in, *box, args, argNodes.size(), e->invArgNames(), out);
}

// The rarer forms, out of line so that their locals stay out of evalExpr's
// frame.
[[gnu::noinline]] void evalRange(Interp& in, Node* e, AwkValue& out) {
  double lo = evalNum(in, e->rangeLo().get());
  double hi = evalNum(in, e->rangeHi().get());
  Ref<RangeBox> box = newRangeBox(lo, hi, e->rangeHalfOpen());
  out = newAwkValueBox(box.get(), vekRange, flagNumValid | flagIsStr);
}

[[gnu::noinline]] void evalSlice(Interp& in, Node* e, AwkValue& out) {
  AwkValue target;
  evalExpr(in, e->sliceTarget().get(), target);
  double lo = evalNum(in, e->sliceStart().get());
  double hi = evalNum(in, e->sliceEnd().get());
  out = bytesGetSlice(target, lo, hi);
}

[[noreturn, gnu::noinline]] void raiseUnevaluable(Node* e) {
  if (e->kind() == nkMacroInvoke)
    throw ValueError("evalExpr: unexpanded macro invocation " + e->miName() + "!() at line " +
                     std::to_string(e->line));
  if (e->kind() == nkUnquote)
    raiseAtLine("unquote `...` is only valid inside a `quote` (line ", e, ")");
  throw ValueError("evalExpr: unexpected node kind " + std::string(nodeKindName(e->kind())) +
                   " at line " + std::to_string(e->line));
}

}  // namespace

void evalCoerceElement(Interp& in, Node* e, AwkValue& out) {
  if (!e || e->kind() != nkCoerce) {
    evalExpr(in, e, out);
    return;
  }
  AwkValue v;
  evalExpr(in, e->coerceExpr().get(), v);
  coerceOperand(e, v, true, out);
}

Str valueToStrFmt(const AwkValue& v, std::string_view fmt) { return toStrConvfmt(v, fmt); }

bool isTypeName(const Interp& in, std::string_view name) {
  return in.structDefs.find(name) != nullptr || in.enumDefs.find(name) != nullptr;
}

Cell* scalarCellOf(Interp& in, Node* var) {
  Cell* c = resolveVarCell(in, var);
  if (c) promoteToScalar(*c);
  return c;
}

void evalVar(Interp& in, Node* e, AwkValue& out) {
  if (readPlainVarOutsideLets(in, e, out)) return;
  const std::string& name = e->varName();
  // NR, NF and the other specials are never native globals: outside let
  // scopes and native bindings they are read at once.
  if (e->varIsBuiltinScalar() && !e->varIsIntParam() && !in.comptimeMode && in.letScopes.empty() &&
      in.nativeIntLets.empty() && in.nativeFloatBindings.empty()) {
    if (name == "NF")
      setNumValue(out, double(readNF(in.rf)));
    else
      out = readBuiltinScalar(in, name);
    return;
  }
  if (e->varIsIntParam() || (!in.nativeIntLets.empty() && isNativeIntLet(in, e))) {
    setIntValue(out, evalInt(in, e));
    return;
  }
  if (!in.nativeIntGlobals.empty() && isNativeIntGlobalVar(in, e)) {
    // Before its first store a native global holds no integer: it reads
    // as unset, as the boxed variable would.
    Cell* c = scalarCellOf(in, e);
    if (c && c->isNativeInt)
      setIntValue(out, evalInt(in, e));
    else if (c)
      cellGetValueInto(*c, out);
    else
      out = uninitScalarValue();
    return;
  }
  // Native floats exist only with float facts or inside let scopes: plain
  // programs skip the lookup.
  bool mayBeFloat =
      !in.nativeFloatBindings.empty() || !in.nativeFloatGlobals.empty() || !in.letScopes.empty();
  if (mayBeFloat && isNativeFloatVar(in, e)) {
    Cell* c = scalarCellOf(in, e);
    if (!c) {
      out = uninitScalarValue();
    } else if (c->isNativeFloat) {
      setNumValue(out, c->nativeFloatSet ? c->nativeFloat : 0.0);
    } else {
      cellGetValueInto(*c, out);
    }
    return;
  }
  if (in.comptimeMode && isTypeName(in, name)) {
    out = newAwkValue(std::string_view(name));
    out.extKind = kTypeNameKind;
    return;
  }
  if (e->varIsBuiltinScalar()) {
    if (name == "NF") {
      setNumValue(out, double(readNF(in.rf)));
    } else {
      out = readBuiltinScalar(in, name);
    }
    return;
  }
  if (e->varIsFuncRef()) {
    if (NodeRef* fn = in.functions.find(name)) {
      out = funcRefValue(fn->get());
      return;
    }
  }
  Cell* c = scalarCellOf(in, e);
  if (c) {
    cellGetValueInto(*c, out);
  } else {
    out = uninitScalarValue();
  }
}

void evalExpr(Interp& in, Node* e, AwkValue& out) {
  out = AwkValue();
  for (;;) {
    if (!e) return;
    if (in.substitutesSelfCall(e)) {
      out = in.stacklessCallValue;
      return;
    }
    switch (e->kind()) {
      case nkNumber:
        evalNumberLiteral(e, out);
        return;
      case nkString:
        out = newAwkValue(std::string_view(e->strVal()));
        return;
      case nkRegex:
      case nkMatch:
      case nkIn:
        setTruthValue(out, evalCond(in, e));
        return;
      case nkVar:
        evalVar(in, e, out);
        return;
      case nkField:
        out = interpGetField(in, fieldIndexOf(evalNum(in, e->fldExpr().get())));
        return;
      case nkIndex:
        evalIndex(in, e, out);
        return;
      case nkBinary:
        evalExprBinary(in, e, out);
        return;
      case nkConcat:
        evalConcat(in, e, out);
        return;
      case nkUnary:
        evalUnary(in, e, out);
        return;
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
        evalExprIncrDecr(in, e, out);
        return;
      case nkAssign:
        evalAssign(in, e, true, out);
        return;
      case nkTernary:
        // The chosen branch takes the node's place: else-chains loop here.
        e = evalCond(in, e->ternCond().get()) ? e->ternThen().get() : e->ternElse().get();
        continue;
      case nkRange:
        evalRange(in, e, out);
        return;
      case nkCall:
        evalCall(in, e, out);
        return;
      case nkGetline:
        evalGetline(in, e, out);
        return;
      case nkGetval:
        evalGetval(in, e, out);
        return;
      case nkInvoke:
        evalInvoke(in, e, out);
        return;
      case nkCoerce:
        evalCoerce(in, e, out);
        return;
      case nkLambda:
        out = makeClosure(in, e);
        return;
      case nkCollectionLit:
        evalCollectionLit(in, e, out);
        return;
      case nkFieldAccess:
        evalFieldAccess(in, e, out);
        return;
      case nkHatch:
        evalHatch(in, e, out);
        return;
      case nkSlice:
        evalSlice(in, e, out);
        return;
      case nkQuote:
        out = evalQuote(in, e);
        return;
      default:
        raiseUnevaluable(e);
    }
  }
}

}  // namespace ombrix
