// Element stores of the arrays a body writes raw, through the pointer and
// length locals hoisted at its top: a direct store when the subscript is
// known to be in range, else one guarded by the current length whose other
// branch stores through the runtime and reloads the locals, since that call
// may grow or move the storage.
#include "codegen/c/stmt/c_stmt_hoisted_store.hpp"

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/loops/c_loop_facts.hpp"

namespace ombrix {

namespace {

// Falls back to division for whatever is not +, - or *, so plain assignment, % and ^ must be taken
// out first, as the switch in intElemStoreStmt does.
std::string opChar(AssignOp op) {
  switch (op) {
    case aoAdd:
      return " + ";
    case aoSub:
      return " - ";
    case aoMul:
      return " * ";
    default:
      return " / ";
  }
}

// l is the element, i the value as an integer and p its parenthesised double text. Assignment uses
// i, while a compound store computes in double and narrows the result back: `/=` with p as "(2.0)"
// becomes `l = OMBRIX_D2I((double)l / (2.0));`.
std::string intElemStoreStmt(AssignOp op, const std::string& l, const std::string& i,
                             const std::string& p) {
  switch (op) {
    case aoAssign:
      return l + " = " + i + ";";
    case aoMod:
      return l + " = OMBRIX_D2I(fmod((double)" + l + ", " + p + "));";
    case aoPow:
      return l + " = OMBRIX_D2I(pow((double)" + l + ", " + p + "));";
    default:
      return l + " = OMBRIX_D2I((double)" + l + opChar(op) + p + ");";
  }
}

// s and k are pasted twice for *, /, % and ^, once to read and once to write, so k has to be a
// plain name such as __hkd and not text with effects.
std::string rawElemFallbackStmt(AssignOp op, const std::string& s, const std::string& k,
                                const std::string& p) {
  std::string g = "ombrix_arr_get_int_f_raw(" + s + ", " + k + ")";
  std::string w = "ombrix_arr_set_int_f_raw(" + s + ", " + k + ", ";
  std::string n = "ombrix_arr_incr_int_f_raw(" + s + ", " + k + ", ";
  switch (op) {
    case aoAssign:
      return w + p + ");";
    case aoAdd:
      return n + p + ");";
    case aoSub:
      return n + "-" + p + ");";
    case aoMul:
      return w + g + " * " + p + ");";
    case aoDiv:
      return w + g + " / " + p + ");";
    case aoMod:
      return w + "fmod(" + g + ", " + p + "));";
    default:
      return w + "pow(" + g + ", " + p + "));";
  }
}

}  // namespace

// The two element widths need different pointer loaders but share one length call.
std::string hoistedPointerReload(std::string_view arr, LowerCtx& cx) {
  std::string s = arrSlotExpr(arr, cx);
  const char* data = isU8ArrayVar(arr, cx.fnName, *cx.analysis, cx.localSlots)
                         ? "ombrix_arr_int8_data"
                         : "ombrix_arr_int_data";
  return numBaseVar(arr) + " = " + data + "(" + s + "); " + numLenVar(arr) +
         " = ombrix_arr_int_len(" + s + ");";
}

std::string reloadHoistedPointers(std::string_view arr, LowerCtx& cx) {
  const CEmitState& st = cemitState();
  std::string r = hoistedPointerReload(arr, cx);
  // A parameter may share its storage with another raw array of the body.
  if (!rawArraysIncludeParam(cx)) return r;
  // Raw reads are covered too, since their locals go stale just as those of raw writes do when the
  // storage is shared.
  for (const NameSet* set : {&st.bodyRawReads, &st.bodyRawWrites})
    for (const std::string& other : *set)
      if (other != arr) r += " " + hoistedPointerReload(other, cx);
  return r;
}

// A precondition of stmtHoistedElemAssign, which takes the first subscript without checking that
// it is the only one.
bool takesHoistedStore(const Node* target, LowerCtx& cx) {
  if (!target || target->kind() != nkIndex || target->idxIndices().size() != 1) return false;
  if (!cemitState().bodyRawWrites.contains(target->idxArr())) return false;
  const Node* k = target->idxIndices()[0].get();
  return isPureArithExpr(k) && isNativeNumExpr(k, cx);
}

std::string stmtHoistedElemAssign(const Node* target, AssignOp op, const std::string& v,
                                  const Node* value, LowerCtx& cx) {
  const CEmitState& st = cemitState();
  const std::string& a = target->idxArr();
  const Node* x = target->idxIndices()[0].get();
  const AnalysisResult& an = *cx.analysis;
  std::string s = arrSlotExpr(a, cx);
  std::string nl = numLenVar(a);
  std::string p = "(" + v + ")";
  std::string i = value && isNativeIntExpr(value, cx.fnName, an, cx.localSlots)
                      ? "(" + emitIntCtx(value, cx) + ")"
                      : "OMBRIX_D2I(" + p + ")";
  std::string l = numBaseVar(a) + "[__hix]";
  std::string store = intElemStoreStmt(op, l, i, p);
  bool hoistedIndex =
      x->kind() == nkVar && x->varName() == st.hoistIndexVar && st.hoistedArrays.contains(a);
  // No length test is emitted here, so either fact must guarantee that the subscript lies within
  // the hoisted length.
  if (hoistedIndex || isHoistedInBounds(target))
    return "{ long __hix = " + emitLongIndex(x, cx) + "; " + store + " }";
  std::string reload = reloadHoistedPointers(a, cx);
  bool nativeInt = isNativeIntExpr(x, cx.fnName, an, cx.localSlots);
  bool nonNeg = isNonNegIntExpr(x);
  if (nativeInt || nonNeg) {
    // A double known to be a non-negative integer converts saturating: 1e19
    // must not wrap to a negative index.
    std::string q = nativeInt ? emitIntCtx(x, cx) : "OMBRIX_D2I(" + emitExpr(x, cx) + ")";
    // A subscript known to be non-negative drops the lower test; any other native integer keeps
    // it, since -1 would address memory before the array.
    std::string c = nonNeg ? "__hix < " + nl : "__hix >= 0 && __hix < " + nl;
    std::string e;
    // The _i_ calls take the integer subscript as it is; *, /, % and ^ go through a double copy,
    // because rawElemFallbackStmt builds only double-keyed calls.
    if (op == aoAssign)
      e = "ombrix_arr_set_int_i_raw(" + s + ", __hix, " + p + ");";
    else if (op == aoAdd)
      e = "ombrix_arr_incr_int_i_raw(" + s + ", __hix, " + p + ");";
    else if (op == aoSub)
      e = "ombrix_arr_incr_int_i_raw(" + s + ", __hix, -" + p + ");";
    else
      e = "double __hkd = (double)__hix; " + rawElemFallbackStmt(op, s, "__hkd", p);
    return "{ long long __hix = (" + q + "); if (" + c + ") { " + store + " } else { " + e + " " +
           reload + " } }";
  }
  // The subscript is evaluated once into a double and used directly only when it is a whole number
  // in range. With length 10, 3.0 stores at 3, while 2.5 truncates to 2, differs from it and goes
  // to the runtime under key 2.5. Negative, NaN and huge values become -1 instead of being cast,
  // as a cast out of range is undefined.
  return "{ double __hkd = (" + emitExpr(x, cx) +
         "); long __hix = (__hkd >= 0.0 && __hkd < 9.2e18) ? (long)__hkd : -1; if (__hix >= 0 && "
         "__hkd == (double)__hix && __hix < " +
         nl + ") { " + store + " } else { " + rawElemFallbackStmt(op, s, "__hkd", p) + " " +
         reload + " } }";
}

}  // namespace ombrix
