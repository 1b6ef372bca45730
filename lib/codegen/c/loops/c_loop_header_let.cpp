// A let in the init clause of a C-style for: a C declaration when the
// variable lives in a native C variable, else one store into its boxed
// local slot, by declared type and initializer.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/loops/c_loop_header.hpp"
#include "codegen/c/stmt/c_let.hpp"
#include "frontend/parse/arg_binding.hpp"

namespace ombrix {

namespace {

// Looks under the empty function name first and then under the current function. Outside a
// function the two keys would be the same, so the loop stops after one round. A binding counts
// only if it is both listed as a native float and represented as a 64-bit float.
bool isNativeDoubleLet(std::string_view name, LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  for (std::string_view fn : {std::string_view(), std::string_view(cx.fnName)}) {
    if (an.nativeFloatBindings.contains(fnVarKey(fn, name)) &&
        scalarReprOf(an, VarRef{std::string(fn), std::string(name)}) == rvFloat64)
      return true;
    if (cx.fnName.empty()) break;
  }
  return false;
}

// Gives "" for a missing type, a missing parameter or a null one, so callers need no checks. For a
// Dict whose parameters are str and i64, index 0 gives "str" and index 1 gives "i64".
std::string typeParamName(const TypeExpr* t, size_t i) {
  if (!t || i >= t->params.size() || !t->params[i]) return "";
  return t->params[i]->name;
}

// The fallback of forHdrLet when no earlier branch claimed the variable. It chooses between
// copying a value and storing a bare number: a copy keeps text and exact digits, so the number
// form is used only where the initializer is known to be numeric.
std::string boxedLet(const Node* n, const std::string& s, LowerCtx& cx) {
  const Node* x = n->declInit().get();
  auto copy = [&] { return "ombrix_l_copy(" + s + ", " + vHandle(x, cx) + ")"; };
  if (!x) return copy();
  switch (x->kind()) {
    case nkString:
    case nkField:
    case nkConcat:
    case nkCall:
      return copy();
    case nkVar: {
      const std::string& m = x->varName();
      // Copied as a value because a detour through a double loses digits past 2^53:
      // 9007199254740993 would become 9007199254740992.
      if (isNativeIntExpr(x, cx.fnName, *cx.analysis, cx.localSlots)) return copy();
      if (const int* sm = cx.localSlots.find(m)) {
        // The current value of a native number is in its C variable, so the variable is read and
        // not the slot.
        if (isNativeNumLocal(m, cx.fnName, *cx.analysis, cx.localSlots))
          return "ombrix_l_set_num(" + s + ", " + nativeLocalCName(m, cx.localSlots) + ")";
        return "ombrix_l_copy(" + s + ", ombrix_v_local(" + std::to_string(*sm) + "))";
      }
      // Must come before the next test: text specials keep their text, and the special names that
      // remain are stored as numbers. ENVIRON and ARGV are arrays and fall through to the copy.
      if (isStringSpecial(m)) return copy();
      if (isSpecialScalarName(m) && m != "ENVIRON" && m != "ARGV")
        return "ombrix_l_set_num(" + s + ", " + emitExpr(x, cx) + ")";
      return copy();
    }
    default:
      if (!exactValueLiteral(x).empty()) return copy();
      // An element read may yield text, so it is copied even though it may also be numeric.
      if (mayBeNumeric(x, cx) && !isArrayElemRead(x, cx))
        return "ombrix_l_set_num(" + s + ", " + emitExpr(x, cx) + ")";
      return copy();
  }
}

}  // namespace

// The branches run from native C variables to typed boxed slots to the untyped fallback, and the
// first match wins. A native variable yields a declaration, the others yield one expression. The
// freezing step at the end tells the two apart by the leading C type in r.
std::string forHdrLet(const Node* n, LowerCtx& cx) {
  const std::string& name = n->declName();
  const Node* x = n->declInit().get();
  const TypeExpr* t = n->declType().get();
  const AnalysisResult& an = *cx.analysis;
  const int* slot = cx.localSlots.find(name);
  // Only the boxed branches use this slot text; the native ones write to the C variable named by
  // c.
  std::string s = std::to_string(slot ? *slot : 0);
  std::string c = nativeLocalCName(name, cx.localSlots);
  bool checked = needsCheckedCoercion(n, isIntOrBoolType(t));
  std::string r;
  if (isIntLet(name, an, cx.localSlots)) {
    const std::string* dt = an.nativeIntTypes.find(name);
    // A boolean start value takes precedence. Otherwise the initializer is converted to the
    // recorded type, i64 if there is none, and the let node is passed along only when the coercion
    // is checked.
    std::string b = boolLetStartInt(n, cx);
    r = "long long " + c + " = " +
        (!b.empty() ? b
                    : emitIntConversion(x, dt ? *dt : "i64", n->overflowMode, cx, nullptr,
                                        n->declTypeMode(), checked ? n : nullptr));
  } else if (isNativeDoubleLet(name, cx)) {
    std::string v = boolLetStart(n, cx);
    // A missing initializer starts at 0.0. When the let is checked, the text from
    // emitCheckedLetNumber is wrapped once more by emitCheckedCoercion on the next line.
    if (v.empty()) v = !x ? "0.0" : checked ? emitCheckedLetNumber(n, x, cx) : emitExpr(x, cx);
    if (checked) v = emitCheckedCoercion(n, v);
    r = "double " + c + " = " + v;
  } else if (t && t->params.empty() && (t->name == "u64" || t->name == "uint")) {
    // A u64 keeps its value's digits: converted as a value.
    r = "ombrix_l_copy(" + s + ", ombrix_v_coerce_u64(" +
        (x ? vHandle(x, cx) : "ombrix_v_num(0.0)") + "))";
  } else if (t && isNumericType(t)) {
    std::string v = !x ? "0.0" : checked ? emitCheckedLetNumber(n, x, cx) : emitExpr(x, cx);
    if (checked) v = emitCheckedCoercion(n, v);
    // A type held as a float is stored as a plain number; other numeric types pass their name
    // along so that the runtime can coerce.
    r = isFloatHeldLetType(t)
            ? "ombrix_l_set_num(" + s + ", " + v + ")"
            : "ombrix_l_set_coerced(" + s + ", " + v + ", " + cStrLit(t->name) + ")";
  } else if (t && t->name == "bytes") {
    std::string h = vHandle(x, cx);
    // A slice is copied as it is; any other initializer is turned into a new bytes value first.
    r = x && x->kind() == nkSlice ? "ombrix_l_copy(" + s + ", " + h + ")"
                                  : "ombrix_l_copy(" + s + ", ombrix_bytes_new_vh(" + h + "))";
  } else if (t && isCollectionTypeExpr(t)) {
    // The element type is the second parameter of a Dict but the first of other collections, which
    // have no key type.
    bool dict = t->name == "Dict";
    std::string elem = typeParamName(t, dict ? 1 : 0);
    std::string key = dict ? typeParamName(t, 0) : "";
    std::string mode(typeModeName(n->declTypeMode()));
    // A literal that can be built with its types is stored straight away. Empty text means it
    // cannot, and the value is then built normally and tagged with element type, key type and
    // mode.
    std::string lit = emitTypedCollectionLit(x, t, mode, cx);
    if (!lit.empty())
      r = "ombrix_l_copy(" + s + ", " + lit + ")";
    else
      r = "ombrix_l_copy(" + s + ", " +
          (an.nativeMapsEnabled ? "ombrix_tag_collection_native(" : "ombrix_tag_collection(") +
          vHandle(x, cx) + ", " + cStrLit(elem) + ", " + cStrLit(key) + ", " + cStrLit(mode) + "))";
  } else if (isNativeStrLet(name, an, cx.localSlots)) {
    r = "ombrix_l_set_nstr(" + s + ", " + nstrCtx(x, cx) + ")";
  } else if (std::string b = boolLetStart(n, cx); !b.empty()) {
    r = "ombrix_l_set_num(" + s + ", " + b + ")";
  } else {
    r = boxedLet(n, s, cx);
  }
  if (n->declFrozen()) {
    // For a flag F, "double c = 3.0" becomes "double c = (F = 1, (3.0))". The first " = " is the
    // declaration's own, and the offset of 3 skips it.
    std::string flag = frozenFlagOf(name, cx);
    // A native number has no value to freeze, only the flag later stores
    // test; a C declaration cannot be part of a comma expression, so the
    // flag is set inside its initializer, which nothing between could see.
    if (size_t eq = r.find(" = "); r.rfind("long long ", 0) == 0 || r.rfind("double ", 0) == 0)
      return flag.empty() ? r
                          : r.substr(0, eq) + " = (" + flag + " = 1, (" + r.substr(eq + 3) + "))";
    // The store comes first in the comma expression, so the freeze call sees the new value in the
    // slot.
    if (!flag.empty())
      return "(" + r + ", " + flag + " = ombrix_freeze_var(ombrix_v_local(" + s + ")))";
    return "(" + r + ", ombrix_freeze_value(ombrix_v_local(" + s + ")))";
  }
  return r;
}

}  // namespace ombrix
