// Native expression typing: whether an expression is a C number that needs
// no value handle. Built on the name and array queries of c_native.cpp, so
// it proves exactly as much as they do.
#include <string_view>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// Matches the target type by its exact spelling. isNativeNumExpr takes a coercion as a C number
// only when this accepts the type and the coerced operand is native itself, so a target such as
// "str" leaves the result a value.
bool isNativeCastName(std::string_view t) {
  static constexpr std::string_view kCasts[] = {"i8",   "i16", "i32", "i64",  "int",
                                                "u8",   "u16", "u32", "u64",  "uint",
                                                "byte", "f32", "f64", "float"};
  for (std::string_view c : kCasts)
    if (t == c) return true;
  return false;
}

// The AWK built-ins whose result is a double in the interpreter too (the
// bit operations and integer conversions may give exact 64-bit integers).
bool isDoubleResultBuiltin(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "length", "index", "int",   "sqrt",  "sin", "cos",  "exp",    "log",   "atan2",
      "rand",   "srand", "split", "match", "sub", "gsub", "system", "close", "fflush"};
  for (std::string_view k : kNames)
    if (n == k) return true;
  return false;
}

namespace {

// A name listed here is not yet proof for NR and FNR: both users of this test also ask
// counterMayKeepText, since those two may stand for a text.
bool isNumericSpecialName(std::string_view v) {
  return v == "NR" || v == "FNR" || v == "NF" || v == "RSTART" || v == "RLENGTH" || v == "ARGC";
}

// isNativeNumExpr refuses an assignment to one of these before it looks at how the target is
// typed. NF is in both lists: it reads as a number, but an assignment to it is no native number.
bool isStringSpecialTarget(std::string_view v) {
  return v == "NF" || v == "FS" || v == "OFS" || v == "ORS" || v == "RS" || v == "SUBSEP" ||
         v == "CONVFMT" || v == "OFMT";
}

// A local slot hides a global or special variable of the same name, so once the name is found
// there only the local typing decides. For any other name one of the three proofs is enough.
bool isNativeNumVar(std::string_view v, const LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  if (cx.localSlots.contains(v))
    return isIntLet(v, an, cx.localSlots) || isNativeNumLocal(v, cx.fnName, an, cx.localSlots);
  return (isNumericSpecialName(v) && !counterMayKeepText(v, cx)) ||
         an.nativeIntGlobals.contains(v) || isNativeNumGlobal(v, an, *cx.varSlots);
}

bool isNativeOrArrayRead(const Node* e, const LowerCtx& cx) {
  return isNativeNumExpr(e, cx) || isNativeArrayRead(e, cx);
}

bool isTypedIntMapRead(std::string_view arr, const LowerCtx& cx) {
  auto [kt, vt] = nativeMapTypes(arr, cx.fnName, *cx.analysis);
  return isIntDictValueType(vt) && (kt == "str" || isIntDictKeyType(kt));
}

bool isNumericFieldKind(FieldReprKind k) { return k == frFloat || k == frInt; }

// A value the interpreter stores as a double: arithmetic, comparisons and
// the classic numeric built-ins compute one; a copied value (a variable, an
// element, a call's result) or an integer literal from 2^53 up may hold an
// exact 64-bit integer, which a double store would round.
bool storesAsDouble(const Node* v, const LowerCtx& cx) {
  // Being a native number is not enough here: an integer literal too large for a double goes
  // first, then integer-typed expressions other than small literal arithmetic. What is left is
  // judged by its kind.
  if (!v || isHugeExactInt(v)) return false;
  // Arithmetic typed as an integer over a declared integer is its exact
  // int64, beyond 2^53 too; so is literal arithmetic that may pass 2^53.
  if (isNativeIntExpr(v, cx.fnName, *cx.analysis, cx.localSlots) &&
      (!isLiteralIntArith(v) || isHugeIntLiteralArith(v)))
    return false;
  switch (v->kind()) {
    case nkNumber:
      return true;
    case nkUnary:
      // The result of a logical not is 0 or 1, so the operand's own exactness does not matter; for
      // the other unary operators the operand must pass as well.
      if (v->unOp() == uoNot) return isNativeNumExpr(v, cx);
      return storesAsDouble(v->unOperand().get(), cx) && isNativeNumExpr(v, cx);
    case nkBinary:
      return isNativeNumExpr(v, cx);
    case nkCall:
      return v->callIsBuiltin() && isDoubleResultBuiltin(v->callName()) && isNativeNumExpr(v, cx);
    case nkVar:
      // A plain variable fails even when it is native, because it may carry a copied exact
      // integer; only the special numeric names get through.
      return isNumericSpecialName(v->varName()) && !counterMayKeepText(v->varName(), cx);
    default:
      return false;
  }
}

}  // namespace

// A text is ruled out only when the code runs after a record read and the program has no main
// getline. With afterRecordRead true and mainGetline false a bare NR counts as a number; if either
// differs, NR stays a value. A local of that name is never affected.
bool counterMayKeepText(std::string_view v, const LowerCtx& cx) {
  return (v == "NR" || v == "FNR") && !cx.localSlots.contains(v) &&
         (!cx.afterRecordRead || cemitState().mainGetline);
}

namespace {

// An operand of arithmetic: NR and FNR are their counts there, whatever
// text they keep.
bool isNativeNumOperand(const Node* e, const LowerCtx& cx) {
  // This makes NR + 1 native where a bare NR is refused by isNativeNumExpr, since the sum uses
  // only the count.
  if (e && e->kind() == nkVar && counterMayKeepText(e->varName(), cx)) return true;
  return isNativeNumExpr(e, cx);
}

}  // namespace

bool dispatchesOperatorAt(const Node* n, const LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  if (!dispatchesOperator(n, an)) return false;
  BinOp op = n->binOp();
  // Relies on the order of the BinOp enumerators. Division is left out on purpose of this branch
  // and falls to the next test, which reports a dispatch, so integer operands exempt the other
  // operators up to boMod but not a quotient.
  if (op <= boMod && op != boDiv) return !isNativeIntExpr(n, cx.fnName, an, cx.localSlots);
  if (op < boLt || op > boNe) return true;
  auto intSide = [&](const Node* x) {
    return isNativeIntExpr(x, cx.fnName, an, cx.localSlots) || !cIntLiteral(x).empty();
  };
  // One side that is not known to be an integer is enough to keep the dispatch: with i typed as an
  // integer, i < 10 goes without it, while i < x with an untyped x does not.
  return !intSide(n->binL().get()) || !intSide(n->binR().get());
}

bool dispatchesUnaryAt(const Node* n, const LowerCtx& cx) {
  if (!hasTraitDispatchUnary(n->unOp(), *cx.analysis)) return false;
  // Only negation can be exempted by integer typing; any other unary operator with a trait
  // implementation dispatches whatever its operand is.
  if (n->unOp() != uoNeg) return true;
  const AnalysisResult& an = *cx.analysis;
  return !isNativeIntExpr(n, cx.fnName, an, cx.localSlots) &&
         !isNativeIntExpr(n->unOperand().get(), cx.fnName, an, cx.localSlots);
}

// False means only that nothing was proven, so a new node kind is refused until it gets a case.
// The answer also depends on the emit state of the moment, such as structLocals and
// nativeOtherFuncs: selectNativeFuncs changes the latter between rounds and asks again, so a
// result must not be kept across such a change.
bool isNativeNumExpr(const Node* e, const LowerCtx& cx) {
  if (!e) return false;
  const AnalysisResult& an = *cx.analysis;
  const CEmitState& st = cemitState();
  switch (e->kind()) {
    case nkNumber:
      return true;
    case nkVar:
      // A global in unsetIntGlobals is refused only as a plain read. The increment cases below do
      // not ask that set, as an increment yields a number from an unset variable too.
      return isNativeNumVar(e->varName(), cx) &&
             (cx.localSlots.contains(e->varName()) || !st.unsetIntGlobals.contains(e->varName()));
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr: {
      const Node* t = e->incrTarget().get();
      return t && t->kind() == nkVar && isNativeNumVar(t->varName(), cx);
    }
    case nkAssign: {
      const Node* t = e->asgnTarget().get();
      if (!t || t->kind() != nkVar) return false;
      const std::string& v = t->varName();
      if (isStringSpecialTarget(v)) return false;
      bool local = cx.localSlots.contains(v);
      bool nativeTarget = isIntLet(v, an, cx.localSlots) ||
                          isNativeNumLocal(v, cx.fnName, an, cx.localSlots) ||
                          (!local && isNativeNumGlobal(v, an, *cx.varSlots));
      if (!nativeTarget) return false;
      // An updating assignment such as x += s yields a number whatever s is. A plain x = s passes
      // on the value of s, so the right side must be native as well.
      return e->asgnOp() != aoAssign || isNativeOrArrayRead(e->asgnValue().get(), cx);
    }
    case nkUnary:
      switch (e->unOp()) {
        case uoNeg:
          return !dispatchesUnaryAt(e, cx) && isNativeNumOperand(e->unOperand().get(), cx);
        case uoPos:
          return isNativeNumOperand(e->unOperand().get(), cx);
        default:
          // A logical not gives 0 or 1 even for a text, so the operand is not examined; only a
          // trait implementation could make the result something else.
          return !hasTraitDispatchUnary(e->unOp(), an);
      }
    case nkBinary: {
      BinOp op = e->binOp();
      // Bit operations may give exact 64-bit integers, which a double would round, so they are
      // refused before any operand is looked at.
      if (op == boBitAnd || op == boBitOr) return false;
      if (dispatchesOperatorAt(e, cx)) return false;
      // Comparisons and the logical operators yield 0 or 1; arithmetic
      // needs native operands.
      return op > boPow ||
             (isNativeNumOperand(e->binL().get(), cx) && isNativeNumOperand(e->binR().get(), cx));
    }
    case nkTernary:
      // The condition only picks a branch and may be anything, but both branches must be native: c
      // ? 1 : "a" fails.
      return isNativeNumExpr(e->ternThen().get(), cx) && isNativeNumExpr(e->ternElse().get(), cx);
    case nkCoerce:
      return isNativeCastName(e->coerceTargetType()) && isNativeNumExpr(e->coerceExpr().get(), cx);
    case nkIndex:
      return isNativeArrayRead(e, cx) ||
             (e->idxIndices().size() == 1 && isTypedIntMapRead(e->idxArr(), cx));
    case nkFieldAccess: {
      const Node* t = e->faTarget().get();
      if (!t) return false;
      if (t->kind() == nkVar)
        if (const std::string* s = st.structLocals.find(t->varName()))
          return isNumericFieldKind(structFieldRepr(*s, e->faField()).kind);
      if (t->kind() == nkCall && st.structFields.contains(t->callName()))
        return isNumericFieldKind(structFieldRepr(t->callName(), e->faField()).kind);
      return false;
    }
    case nkCall: {
      const std::string& name = e->callName();
      // Functions in nativeOtherFuncs are native yet return no value, so a call of one cannot
      // stand for a number.
      if (!e->callIsBuiltin())
        return poolArraysOn() && isNativeFunc(name) && !st.nativeOtherFuncs.contains(name);
      // i64 of a text keeps the digits of a whole integer, past 2^53 too,
      // of an integer its int64, and of a double at or past 2^63 the
      // largest int64, which no double is: always a value.
      if (name == "i64" && e->callArgs().size() == 1) return false;
      // get_path of a typed list or dict is no native number either: a
      // missing element reads as "", which compares and converts as text.
      return inNameList(numericBuiltinNames(), name);
    }
    default:
      return false;
  }
}

bool isTypedIntDictRead(const Node* e, const LowerCtx& cx) {
  return e && e->kind() == nkIndex && e->idxIndices().size() == 1 &&
         isTypedIntMapRead(e->idxArr(), cx);
}

bool isTypedNumElemStore(const Node* assign, LowerCtx& cx) {
  const Node* t = assign->asgnTarget().get();
  if (!t || t->kind() != nkIndex || t->idxIndices().size() != 1) return false;
  if (!isNumArrayVar(t->idxArr(), cx.fnName, *cx.analysis, cx.localSlots)) return false;
  if (!isNativeNumExpr(t->idxIndices()[0].get(), cx)) return false;
  // The plain store needs the stricter storesAsDouble: a[1] = 0.5 passes, while a[1] = x fails
  // even for a native x, whose value may be an exact integer.
  return assign->asgnOp() != aoAssign || storesAsDouble(assign->asgnValue().get(), cx);
}

BoxedSlot boxedScalarSlotOf(const Node* e, std::string_view fn, const AnalysisResult& analysis,
                            const SlotMap& varSlots, const SlotMap& localSlots) {
  if (!e || e->kind() != nkVar || isNativeIntExpr(e, fn, analysis, localSlots)) return {};
  const std::string& v = e->varName();
  const CEmitState& st = cemitState();
  // A name with a local slot is settled in this branch. If it is refused here, the search must not
  // go on to a global of the same name.
  if (const int* l = localSlots.find(v)) {
    if ((!fn.empty() && isArrayParam(fn, v, analysis)) ||
        isNativeNumLocal(v, fn, analysis, localSlots) || isNativeStrLet(v, analysis, localSlots) ||
        st.structLocals.contains(v))
      return {};
    // The second flag tells a local slot from a global one; the number alone does not, as the two
    // come from separate maps.
    return {true, true, *l};
  }
  const int* g = varSlots.find(v);
  if (!g || isSpecialScalarName(v) || isSpecialArrayName(v) ||
      isNativeNumGlobal(v, analysis, varSlots) || st.structLocals.contains(v))
    return {};
  return {true, false, *g};
}

// An increment, an assignment or a call anywhere below.
bool hasSideEffects(const Node* e) {
  bool found = false;
  if (!e) return false;
  walkPreOrder(e, [&](const Node* c) {
    switch (c->kind()) {
      case nkPreIncr:
      case nkPreDecr:
      case nkPostIncr:
      case nkPostDecr:
      case nkAssign:
      // Built-in calls count too, so length(s) never serves as the double side of a slot
      // comparison.
      case nkCall:
        found = true;
        break;
      default:
        break;
    }
    return !found;
  });
  return found;
}

// An integer parameter the inference found is an AWK number, which the
// slot comparison takes as a double.
bool isInferredIntParamRead(const Node* e, const LowerCtx& cx) {
  if (!e || e->kind() != nkVar) return false;
  // The slot number doubles as the parameter index, which holds because parameters take the first
  // slots in their declared order.
  const int* s = cx.localSlots.find(e->varName());
  return s && isIntParam(cx.fnName, size_t(*s), *cx.analysis) &&
         !isDeclaredIntParam(cx.fnName, size_t(*s), *cx.analysis);
}

// matchDoubleSlotCompare may swap the two sides, so an operand that stores or calls could change
// the slot before it is read. That is why side effects disqualify it here.
bool isPureNativeDoubleExpr(const Node* e, const LowerCtx& cx) {
  if (isNativeIntExpr(e, cx.fnName, *cx.analysis, cx.localSlots) && !isInferredIntParamRead(e, cx))
    return false;
  return isNativeOrArrayRead(e, cx) && !hasSideEffects(e);
}

DoubleSlotCompare matchDoubleSlotCompare(const Node* e, const LowerCtx& cx) {
  if (!e || e->kind() != nkBinary) return {};
  BinOp op = e->binOp();
  if (op < boLt || op > boNe) return {};
  // The subtraction needs the six comparison enumerators to be contiguous and in this order;
  // kMirror is indexed by the same code.
  int code = int(op) - int(boLt);  // 0 lt, 1 le, 2 gt, 3 ge, 4 eq, 5 ne
  const AnalysisResult& an = *cx.analysis;
  if (dispatchesOperatorAt(e, cx)) return {};
  const Node* l = e->binL().get();
  const Node* r = e->binR().get();
  BoxedSlot ls = boxedScalarSlotOf(l, cx.fnName, an, *cx.varSlots, cx.localSlots);
  BoxedSlot rs = boxedScalarSlotOf(r, cx.fnName, an, *cx.varSlots, cx.localSlots);
  if (rs.found && isPureNativeDoubleExpr(l, cx)) return {true, rs, l, code};
  if (ls.found && isPureNativeDoubleExpr(r, cx)) {
    // The double stays on the left: the operator turns around.
    static constexpr int kMirror[] = {2, 3, 0, 1, 4, 5};
    // For x <= 0.5 with x in a slot, code 1 becomes 3 and the test is recorded as 0.5 >= x.
    // Equality and inequality, 4 and 5, map to themselves.
    return {true, ls, r, kMirror[code]};
  }
  return {};
}

bool isNativeKeyPair(const NodeList& indices, const LowerCtx& cx) {
  if (indices.size() != 2 || !indices[0] || !indices[1]) return false;
  const AnalysisResult& an = *cx.analysis;
  auto native = [&](const Node* e) {
    return isNativeIntExpr(e, cx.fnName, an, cx.localSlots) || isNativeNumExpr(e, cx);
  };
  if (!native(indices[0].get())) return false;
  const Node* second = indices[1].get();
  if (native(second)) return true;
  // A constant second key must be a single character other than \x1c, the default SUBSEP of AWK.
  // So (i, "x") passes, while (i, "ab") and ("x", i) do not.
  return second->kind() == nkString && second->strVal().size() == 1 &&
         second->strVal()[0] != '\x1c';
}

// The loop promotion in c_native_promote.cpp counts a read accepted here as one that cannot fail
// or run program code, so loosening this test also widens the loops it lifts.
bool isNumArrayReadNativeIndex(const Node* e, const LowerCtx& cx) {
  if (!e || e->kind() != nkIndex) return false;
  const std::string& a = e->idxArr();
  if (a == "ENVIRON" || a == "ARGV") return false;
  const AnalysisResult& an = *cx.analysis;
  bool known = cx.arrSlots->contains(a) ||
               (cx.localSlots.contains(a) && !cx.fnName.empty() && isArrayParam(cx.fnName, a, an));
  if (!known || !isNumArrayVar(a, cx.fnName, an, cx.localSlots)) return false;
  const NodeList& idx = e->idxIndices();
  if (idx.size() == 1) return isNativeNumExpr(idx[0].get(), cx);
  return isNativeKeyPair(idx, cx);
}

bool isNativeLoopExpr(const Node* e, const LowerCtx& cx) {
  if (!e) return false;
  const AnalysisResult& an = *cx.analysis;
  if (isNativeIntExpr(e, cx.fnName, an, cx.localSlots)) return true;
  if (isNativeArrayRead(e, cx)) return true;
  // A literal's truth is known without a value handle, so even a string constant may stand in a
  // loop condition.
  if (numericLiteralValue(e).found || e->kind() == nkString) return true;
  switch (e->kind()) {
    case nkVar:
      return isNativeNumExpr(e, cx);
    case nkUnary:
      if (dispatchesUnaryAt(e, cx)) return false;
      return e->unOp() == uoNot && isNativeLoopExpr(e->unOperand().get(), cx);
    case nkBinary: {
      BinOp op = e->binOp();
      if (dispatchesOperatorAt(e, cx)) return false;
      const Node* l = e->binL().get();
      const Node* r = e->binR().get();
      // Any one of the following proofs is enough for a comparison. Two elements that pass only
      // isNumArrayReadNativeIndex are refused, as at least one side must be a native number, a
      // native array read or a boxed scalar slot.
      if (op >= boLt && op <= boNe) {
        if (isIntValuedExpr(l, cx.fnName, an, cx.localSlots) &&
            isIntValuedExpr(r, cx.fnName, an, cx.localSlots))
          return true;
        if (isNativeOrArrayRead(l, cx) && isNativeOrArrayRead(r, cx)) return true;
        if (isNativeOrArrayRead(l, cx) && isNumArrayReadNativeIndex(r, cx)) return true;
        if (isNumArrayReadNativeIndex(l, cx) && isNativeOrArrayRead(r, cx)) return true;
        return matchDoubleSlotCompare(e, cx).matched;
      }
      if (op == boAnd || op == boOr) return isNativeLoopExpr(l, cx) && isNativeLoopExpr(r, cx);
      // Arithmetic that was not typed as an integer above ends here, so a bare x + 0.5 is no
      // native condition although x + 0.5 > 1 can be.
      return false;
    }
    default:
      return false;
  }
}

}  // namespace ombrix
