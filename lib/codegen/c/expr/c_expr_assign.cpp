// Assignments used inside expressions: as a value handle of the stored
// value (the handle context) and as the stored number (the numeric
// context). The target's subscripts are bound first, then the right-hand
// side, then a compound operator reads the old value: the interpreter's
// order (x = 1; x += f() with f setting x to 100 gives 101).
#include <algorithm>
#include <cmath>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/int_type_names.hpp"

namespace ombrix {

std::string numCompoundArg(AssignOp op, const std::string& old, const std::string& rhs) {
  switch (op) {
    case aoAssign:
      return "(" + rhs + ")";
    case aoAdd:
      return old + " + (" + rhs + ")";
    case aoSub:
      return old + " - (" + rhs + ")";
    case aoMul:
      return old + " * (" + rhs + ")";
    case aoDiv:
      return old + " / (" + rhs + ")";
    case aoMod:
      return "fmod(" + old + ", " + rhs + ")";
    default:
      return "pow(" + old + ", " + rhs + ")";
  }
}

std::string numCompoundExpr(AssignOp op, const std::string& a, const std::string& b) {
  switch (op) {
    case aoAssign:
      return b;
    case aoAdd:
      return "(" + a + " + (" + b + "))";
    case aoSub:
      return "(" + a + " - (" + b + "))";
    case aoMul:
      return "(" + a + " * (" + b + "))";
    case aoDiv:
      return "(" + a + " / (" + b + "))";
    case aoMod:
      return "fmod(" + a + ", (" + b + "))";
    default:
      return "pow(" + a + ", (" + b + "))";
  }
}

bool isInt64TypeName(std::string_view t) { return t == "i64" || t == "int"; }

bool isNativeIntLocalTarget(const std::string& name, LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  const CEmitState& st = cemitState();
  if (!st.forcedBoxed.contains(name) &&
      ((cx.localSlots.find(name) && an.nativeIntLets.contains(name)) ||
       isInferredIntLet(name, an, cx.localSlots)))
    return true;
  const int* s = cx.localSlots.find(name);
  return s && isIntParam(cx.fnName, size_t(*s), an);
}

bool targetHeldAsInt(const std::string& name, LowerCtx& cx) {
  if (cx.localSlots.find(name)) return isNativeIntLocalTarget(name, cx);
  return cx.analysis->nativeIntGlobals.contains(name) && cx.varSlots->find(name);
}

// A global the interpreter holds as a native float: published as a float,
// no declared type, only ever a number, never read unset, no literal past
// 2^53 in it, no special.
bool interpHoldsFloatGlobal(const std::string& name, const AnalysisResult& a) {
  if (!cemitIntInferOn() || isSpecialScalarName(name) || name == "NF") return false;
  const VarInfo* info = a.globals.find(name);
  if (!info || info->kind != vkScalar || !info->numericEligible || a.lexicalLets.contains(name))
    return false;
  return scalarReprOf(a, VarRef{"", name}) == rvFloat64 && !a.nativeIntTypes.contains(name) &&
         !a.nativeIntGlobals.contains(name) && !a.needsUninitSentinel.contains(name) &&
         !a.scalarUnsafeMagnitude.contains(fnVarKey("", name));
}

namespace {

// Whether the interpreter's integer rules give e a type (declared integers,
// a typed Dict's elements, integer literal arithmetic in dorrik); inferred
// integers type nothing. `lit` is set for an integer literal, which
// qualifies as an operand without a type of its own.
bool typedByIntRules(const Node* e, LowerCtx& cx, bool& lit) {
  lit = false;
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber: {
      int64_t v;
      lit = parseIntLiteral(e, v);
      return false;
    }
    case nkVar: {
      const std::string& name = e->varName();
      if (isIntParamVar(cx.fnName, name, *cx.analysis, cx.localSlots))
        return !isInferredIntParam(cx.fnName, name, *cx.analysis);
      if (cx.localSlots.find(name))
        return isNativeIntLocalTarget(name, cx) &&
               !isInferredIntLet(name, *cx.analysis, cx.localSlots);
      return cx.analysis->nativeIntTypes.contains(name);
    }
    case nkIndex:
      return e->idxIndices().size() == 1 &&
             isIntDictValueType(nativeMapTypes(e->idxArr(), cx.fnName, *cx.analysis).second);
    case nkCoerce:
      return intTypeName(e->coerceTargetType());
    case nkUnary:
      return e->unOp() != uoNot && typedByIntRules(e->unOperand().get(), cx, lit);
    case nkBinary: {
      const BinOp op = e->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) return false;
      bool ll, rl;
      const bool lt = typedByIntRules(e->binL().get(), cx, ll);
      const bool rt = typedByIntRules(e->binR().get(), cx, rl);
      return (lt || ll) && (rt || rl);
    }
    default:
      return false;
  }
}

}  // namespace

bool exactIntoInferredFloat(const Node* varAssign, LowerCtx& cx) {
  const Node* v = varAssign->asgnValue().get();
  const std::string& name = varAssign->asgnTarget()->varName();
  if (varAssign->asgnOp() != aoAssign || !v || v->kind() != nkBinary ||
      !isDorrikFamily(cemitState().dialect) || cx.localSlots.find(name) ||
      cx.analysis->nativeFloatBindings.contains(fnVarKey("", name)) ||
      !interpHoldsFloatGlobal(name, *cx.analysis))
    return false;
  bool lit;
  return typedByIntRules(v, cx, lit);
}

bool targetHeldAsDouble(const std::string& name, LowerCtx& cx) {
  if (targetHeldAsInt(name, cx)) return false;
  if (cx.localSlots.find(name))
    return isNativeNumLocal(name, cx.fnName, *cx.analysis, cx.localSlots);
  // A global declared a float takes its stores as numbers, boxed or not.
  if (cx.analysis->nativeFloatBindings.contains(fnVarKey("", name)) ||
      interpHoldsFloatGlobal(name, *cx.analysis))
    return true;
  // A global held in a double only around a loop is a boxed one to the
  // interpreter.
  return isNativeNumGlobal(name, *cx.analysis, *cx.varSlots) &&
         !cemitState().promotedGlobals.contains(name);
}

// As an expression its value is the number computed itself. A plain store
// of a value the interpreter keeps as an exact integer (a literal from 2^53
// up, integer arithmetic, a choice of such) keeps every digit.
std::string boolLetStoreNum(const Node* n, const std::string& c, const std::string& rhsNum,
                            LowerCtx& cx) {
  AssignOp op = n->asgnOp();
  const Node* v = n->asgnValue().get();
  if (op == aoAssign && v) {
    std::string exact = exactValueLiteral(v);
    if (exact.empty() &&
        (isNativeIntExpr(v, cx.fnName, *cx.analysis, cx.localSlots) ||
         (v->kind() == nkTernary && isHugeIntLiteralArith(v) &&
          isIntValuedExpr(v->ternThen().get(), cx.fnName, *cx.analysis, cx.localSlots) &&
          isIntValuedExpr(v->ternElse().get(), cx.fnName, *cx.analysis, cx.localSlots))))
      exact = emitIntCtx(v, cx);
    if (!exact.empty())
      return "long long __ombrix_bi = (" + exact + "); double __ombrix_bv = (double)__ombrix_bi; " +
             c + " = __ombrix_bi; ";
  }
  std::string d = op == aoAssign ? std::string("__ombrix_rhs")
                                 : numCompoundExpr(op, "(double)(" + c + ")", "__ombrix_rhs");
  return "double __ombrix_rhs = (" + rhsNum + "); double __ombrix_bv = " + d + "; " + c +
         " = ombrix_clamp_int(__ombrix_bv); ";
}

namespace {

std::string intVarNewValue(const Node* n, const std::string& c, const std::string& t,
                           const std::string& rhsNum, LowerCtx& cx) {
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  OverflowMode m = n->overflowMode;
  std::string cv = v ? emitIntConversion(v, t, m, cx, n, TypeMode::fail, nullptr) : "0LL";
  // A quotient, remainder or power saturates whatever the mode; the width
  // is applied to the result.
  auto dbl = [&](AssignOp o) {
    return "ombrix_clamp_int(" + numCompoundExpr(o, "(double)(" + c + ")", rhsNum) + ")";
  };
  std::string r;
  switch (op) {
    case aoAssign:
      r = cv;
      break;
    case aoAdd:
      r = cemitNativeOpCode(boAdd, c, cv, m, n);
      break;
    case aoSub:
      r = cemitNativeOpCode(boSub, c, cv, m, n);
      break;
    case aoMul:
      r = cemitNativeOpCode(boMul, c, cv, m, n);
      break;
    case aoMod:
      r = isZeroLiteral(v) ? dbl(op) : cIntModExpr(c, cv);
      break;
    default:
      r = dbl(op);
  }
  return emitIntNarrow(r, t, m, n);
}

// The boxed-array element forms share the binding of the key: PRE and POST
// frame the text, shape and key are what the calls take.
struct ElemKey {
  KeyShape shape;
  std::string key;
  std::string pre;
  std::string post;
};

ElemKey bindElemKey(const Node* n, LowerCtx& cx, bool stmtExpr) {
  const Node* t = n->asgnTarget().get();
  const NodeList& idx = t->idxIndices();
  const Node* v = n->asgnValue().get();
  ElemKey k;
  k.shape = keyShapeOf(idx, cx);
  k.key = shapeKeyText(k.shape, idx, cx);
  bool np = v && !isPureArithExpr(v);
  bool complexSub = false;
  for (const NodeRef& s : idx)
    if (s->kind() != nkVar && s->kind() != nkNumber) complexSub = true;
  if (!k.shape.suffix.empty()) {
    std::string decls;
    k.shape = hoistKeys(k.shape, decls, np, mayHaveEffects(v, *cx.analysis));
    k.pre = decls;
  } else if (complexSub || np) {
    std::string tmp = freshKeyTemp();
    k.pre = "const char* " + tmp + " = (" + k.key + "); ";
    k.key = tmp;
  }
  (void)stmtExpr;
  return k;
}

}  // namespace

// ---- As a value handle ---------------------------------------------------

namespace {

std::string assignCVar(const Node* n, const std::string& vh, LowerCtx& cx) {
  const std::string& name = n->asgnTarget()->varName();
  // A text special keeps the value stored (a compound operator's number).
  if (int ts = textSpecialIndex(name); ts >= 0 && !cx.localSlots.find(name)) {
    if (n->asgnOp() != aoAssign) return "ombrix_v_num(" + emitAssignExpr(n, cx) + ")";
    return "({ int __ombrix_sh = (" + vh + "); ombrix_special_set_v(" + std::to_string(ts) +
           ", __ombrix_sh); __ombrix_sh; })";
  }
  static constexpr std::string_view kRefused[] = {"NF",   "FS",   "RS",     "OFS",    "ORS",
                                                  "ARGC", "OFMT", "SUBSEP", "CONVFMT"};
  for (std::string_view r : kRefused)
    if (name == r)
      throw CEmitUnsupported("assignment to '" + name +
                             "' as an expression is not supported in --emit-c");
  AssignOp op = n->asgnOp();
  const AnalysisResult& an = *cx.analysis;
  const Node* v = n->asgnValue().get();
  auto rhsNum = [&]() { return v ? emitExpr(v, cx) : std::string("0.0"); };
  // A variable held in a C double. A compound store runs its value first: the
  // value may step the variable itself (y -= ++y), and C leaves the read of
  // the variable beside it unsequenced.
  // An f32 keeps the rounded number, and so does the expression.
  auto cDoubleStore = [&](const std::string& c) {
    if (op == aoAssign && !isF32Store(name, cx))
      return "(" + c + " = " + numCompoundArg(op, c, rhsNum()) + ", ombrix_v_num(" + c + "))";
    std::string r = freshTemp("__ombrix_crhs");
    return "({ double " + r + " = (" + rhsNum() + "); " + c + " = " +
           fitF32Store(name, cx, numCompoundArg(op, c, r)) + "; ombrix_v_num(" + c + "); })";
  };
  checkNotWriteBuiltin(name);
  if (isNativeIntLocalTarget(name, cx) && cemitState().boolLets.contains(name)) {
    std::string c = nativeLocalCName(name, cx.localSlots);
    return "({ " + boolLetStoreNum(n, c, rhsNum(), cx) + "ombrix_v_num(__ombrix_bv); })";
  }
  if (isNativeIntLocalTarget(name, cx)) {
    std::string c = nativeLocalCName(name, cx.localSlots);
    std::string t = nativeIntTypeOf(name, cx.fnName, cx);
    std::string e = op == aoAssign ? "0.0" : rhsNum();
    // The value is the integer stored, every digit of it.
    return "(" + c + " = " + intVarNewValue(n, c, t, e, cx) + ", ombrix_v_int(" + c + "))";
  }
  if (isNativeNumLocal(name, cx.fnName, an, cx.localSlots)) {
    return cDoubleStore(nativeLocalCName(name, cx.localSlots));
  }
  // A declared float takes the value as its number: in its slot, unless it
  // is a global held in a C double, which every read takes.
  if (isFloatStore(name, cx) &&
      (cx.localSlots.find(name) ||
       (cx.varSlots->find(name) && !isNativeNumGlobal(name, an, *cx.varSlots)))) {
    const int* ls = cx.localSlots.find(name);
    if (std::string f = ls && op == aoAssign && v ? plainStoreWithTextFlag(name, *ls, vh, cx) : "";
        !f.empty())
      return f;
    std::string ss = std::to_string(ls ? *ls : *cx.varSlots->find(name));
    std::string set = ls ? "ombrix_l_set_num(" : "ombrix_g_set_num(";
    std::string get = ls ? "ombrix_l_num(" : "ombrix_g_num(";
    std::string read = ls ? "ombrix_v_local(" : "ombrix_v_slot(";
    return "({ double __ombrix_rhs = (" + rhsNum() + "); " + set + ss + ", " +
           numCompoundArg(op, get + ss + ")", "__ombrix_rhs") + "); " + read + ss + "); })";
  }
  if (const int* s = cx.localSlots.find(name)) {
    std::string ss = std::to_string(*s);
    if (op == aoAssign &&
        (isNativeStrLet(name, an, cx.localSlots) ||
         (cemitState().strTypedLets.contains(name) && !cemitState().forcedBoxed.contains(name))))
      return "(ombrix_l_set_nstr(" + ss + ", " + nstrCtx(v, cx) + "), ombrix_v_local(" + ss + "))";
    if (op == aoAssign)
      return "(ombrix_l_copy(" + ss + ", " + vh + "), ombrix_v_local(" + ss + "))";
    // The right-hand side runs before the old value is read.
    return "({ double __ombrix_rhs = (" + rhsNum() + "); ombrix_l_set_num(" + ss + ", " +
           numCompoundArg(op, "ombrix_l_num(" + ss + ")", "__ombrix_rhs") + "); ombrix_v_local(" +
           ss + "); })";
  }
  if (an.nativeIntGlobals.contains(name)) {
    std::string c = nativeGlobalCName(name, *cx.varSlots);
    const std::string* t = an.nativeIntTypes.find(name);
    std::string e = op == aoAssign ? "0.0" : rhsNum();
    std::string store = c + " = " + intVarNewValue(n, c, t ? *t : "i64", e, cx);
    return "(" + withIntGlobalSyncDiscarded(name, store, *cx.varSlots) + ", ombrix_v_int(" + c +
           "))";
  }
  if (isNativeNumGlobal(name, an, *cx.varSlots)) {
    return cDoubleStore(nativeGlobalCName(name, *cx.varSlots));
  }
  if (const int* g = cx.varSlots->find(name)) {
    std::string ss = std::to_string(*g);
    if (op == aoAssign)
      return "(ombrix_g_set_vh(" + ss + ", " + vh + "), ombrix_v_slot(" + ss + "))";
    return "({ double __ombrix_rhs = (" + rhsNum() + "); ombrix_g_set_num(" + ss + ", " +
           numCompoundArg(op, "ombrix_g_num(" + ss + ")", "__ombrix_rhs") + "); ombrix_v_slot(" +
           ss + "); })";
  }
  throw CEmitUnsupported("unregistered scalar in assignment expression: " + name);
}

// The store into a typed numeric element; with valued, the value handle of
// the element afterwards (read back), else the store alone.
std::string assignCNumArr(const Node* n, const std::string& a, LowerCtx& cx, bool valued = true) {
  const Node* t = n->asgnTarget().get();
  const std::string& arr = t->idxArr();
  const Node* i0 = t->idxIndices()[0].get();
  const Node* v = n->asgnValue().get();
  const AnalysisResult& an = *cx.analysis;
  bool rw = isRawWriteIntArray(arr, cx.fnName, an, cx.localSlots);
  bool rr = isRawReadIntArray(arr, cx.fnName, an, cx.localSlots);
  std::string key;
  char letter = 'f';
  int64_t c = 0;
  if (i0->kind() == nkNumber && i0->numVal() == std::floor(i0->numVal()) &&
      std::fabs(i0->numVal()) < 9223372036854775808.0) {
    c = int64_t(i0->numVal());
    key = cLongLit(c);
    letter = 'i';
  } else if (isNativeIntExpr(i0, cx.fnName, an, cx.localSlots)) {
    // A double would round a key from 2^53 on onto its neighbour's.
    key = emitIntCtx(i0, cx);
    letter = 'i';
  } else {
    key = emitExpr(i0, cx);
  }
  std::string fk =
      std::string(isNativeIntArray(arr, cx.fnName, an, cx.localSlots) ? "int_" : "num_") + letter;
  std::string pre, post;
  if ((i0->kind() != nkVar && i0->kind() != nkNumber) || (v && !isPureArithExpr(v))) {
    std::string tmp = freshKeyTemp();
    pre =
        "({ " + std::string(letter == 'i' ? "long long " : "double ") + tmp + " = (" + key + "); (";
    post = "); })";
    key = tmp;
  }
  std::string g = "ombrix_arr_get_" + fk + (rr ? "_raw" : "") + "(" + a + ", " + key + ")";
  std::string w = rw ? "_raw" : "";
  std::string e = v ? emitExpr(v, cx) : "0.0";
  AssignOp op = n->asgnOp();
  std::string body;
  if (!valued) {
    if (op == aoAssign)
      body = "ombrix_arr_set_" + fk + w + "(" + a + ", " + key + ", " + e + ")";
    else if (op == aoAdd || op == aoSub)
      body = "ombrix_arr_incr_" + fk + w + "(" + a + ", " + key + ", " +
             (op == aoAdd ? e : "-(" + e + ")") + ")";
    else
      body = "({ double __ombrix_rhs = (" + e + "); ombrix_arr_set_" + fk + w + "(" + a + ", " +
             key + ", " + numCompoundArg(op, g, "__ombrix_rhs") + "); })";
  } else if (op == aoAssign)
    body = "(ombrix_arr_set_" + fk + w + "(" + a + ", " + key + ", " + e + "), ombrix_v_num(" + g +
           "))";
  else if (op == aoAdd)
    body = "(ombrix_arr_incr_" + fk + w + "(" + a + ", " + key + ", " + e + "), ombrix_v_num(" + g +
           "))";
  else if (op == aoSub)
    body = "(ombrix_arr_incr_" + fk + w + "(" + a + ", " + key + ", -(" + e + ")), ombrix_v_num(" +
           g + "))";
  else
    body = "({ double __ombrix_rhs = (" + e + "); ombrix_arr_set_" + fk + w + "(" + a + ", " + key +
           ", " + numCompoundArg(op, g, "__ombrix_rhs") + "); ombrix_v_num(" + g + "); })";
  return pre.empty() ? body : pre + body + post;
}

std::string assignCIndex(const Node* n, const std::string& vh, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const std::string& arr = t->idxArr();
  const NodeList& idx = t->idxIndices();
  const Node* v = n->asgnValue().get();
  const AnalysisResult& an = *cx.analysis;
  AssignOp op = n->asgnOp();
  checkNotWriteBuiltin(arr);
  auto [kt, vt] = nativeMapTypes(arr, cx.fnName, an);
  std::string fam = typedElemFamily(vt);
  auto rhsNum = [&]() { return v ? emitExpr(v, cx) : std::string("0.0"); };
  // A key that may be no integer converts under the dictionary's type mode
  // in the general store (a loss of information stops the run).
  bool keyFits = idx.size() == 1 &&
                 (kt == "str" || (isIntDictKeyType(kt) &&
                                  (!cIntLiteral(idx[0].get()).empty() ||
                                   isNativeIntExpr(idx[0].get(), cx.fnName, an, cx.localSlots))));
  if (takesIntElemUpdate(n, cx)) return valueElemAssignVh(n, cx);
  if (keyFits && !fam.empty()) {
    std::string d = vhSlotExpr(arr, *cx.varSlots, cx.localSlots);
    bool ik = isIntDictKeyType(kt);
    const Node* i0 = idx[0].get();
    std::string k = ik ? emitExpr(i0, cx) : strCtx(i0, cx);
    std::string p = ik ? "ombrix_bi_dict_i" : "ombrix_bi_dict_s";
    COperand kop{ik ? "double" : "const char*", k, i0};
    if (op == aoAssign) {
      if (isIntDictValueType(vt))
        return orderedCall(
            ik ? "ombrix_elem1_set_num_vh(" + d + ", " : "ombrix_elem1_set_str(" + d + ", ",
            {kop, {"int", vh, v}}, ")", cx);
      if (fam == "num")
        return "({ " + std::string(ik ? "double" : "const char*") + " dkey = (" + k +
               "); double dval = (" + rhsNum() + "); " + p + "_set_num(" + d +
               ", dkey, dval); ombrix_v_num(dval); })";
      return "({ " + std::string(ik ? "double" : "const char*") + " dkey = (" + k +
             "); int dvh = " + vh + "; " + p + "_set_str(" + d + ", dkey, dvh); dvh; })";
    }
    return "ombrix_v_num(" +
           orderedCall(
               p + "_compound_num(" + d + ", ",
               {kop, {"double", rhsNum(), v}, {"int", std::to_string(int(op) - 1), nullptr}}, ")",
               cx) +
           ")";
  }
  if (!isKnownArray(arr, cx)) return valueElemAssignVh(n, cx);
  std::string a = arrSlotExpr(arr, cx);
  if (isTypedNumElemStore(n, cx)) return assignCNumArr(n, a, cx);
  ElemKey k = bindElemKey(n, cx, true);
  auto x = [&](std::string_view prefix, const std::string& extra) {
    return emitArrayKeyCall(prefix, a, k.shape, k.key, extra);
  };
  std::string va = x("ombrix_v_arr", "");
  std::string gn = x("ombrix_a_get_num", "");
  std::string body;
  if (op == aoAssign) {
    body =
        "int __ombrix_vh = (" + vh + "); " + x("ombrix_a_set", ", __ombrix_vh") + "; " + va + ";";
  } else {
    std::string e = rhsNum();
    if (op == aoAdd)
      body = "double __ombrix_rhs = (" + e + "); " + x("ombrix_a_incr", ", __ombrix_rhs") + "; " +
             va + ";";
    else if (op == aoSub)
      body = "double __ombrix_rhs = (" + e + "); " + x("ombrix_a_incr", ", -(__ombrix_rhs)") +
             "; " + va + ";";
    else
      body = "double __ombrix_rhs = (" + e + "); " +
             x("ombrix_a_set", ", ombrix_v_num(" + numCompoundArg(op, gn, "__ombrix_rhs") + ")") +
             "; " + va + ";";
  }
  return "({ " + k.pre + body + " })";
}

}  // namespace

std::string stmtNativeElemAssign(const Node* n, LowerCtx& cx) {
  return assignCNumArr(n, arrSlotExpr(n->asgnTarget()->idxArr(), cx), cx, false);
}

namespace {

const char* structOpText(AssignOp op) {
  static const char* kOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "^="};
  return kOps[op];
}

// A store into a struct field as a value handle, what the interpreter's
// field store yields: a plain store the value given (the field keeps it
// converted to its type), a compound one the number it computed. A plain
// store takes the value before the struct, a compound one the struct first.
std::string assignFieldAccessValue(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const Node* obj = t->faTarget().get();
  const std::string& f = t->faField();
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  if (op == aoAssign && !v) throw CEmitUnsupported("nil expression node for vHandle");
  if (obj && obj->kind() == nkVar)
    if (const std::string* sname = cemitState().structLocals.find(obj->varName())) {
      // Such a local holds only float fields, each in a C double.
      if (structFieldRepr(*sname, f).kind != frFloat)
        throw CEmitUnsupported(
            "a store into a scalar-replaced struct field of kind other than "
            "float as an expression: " +
            obj->varName() + "." + f);
      std::string c = scalarFieldCName(obj->varName(), f, cx.localSlots);
      if (op == aoAssign) {
        std::string h = freshTemp("__ombrix_fav");
        return "({ int " + h + " = (" + vHandle(v, cx) + "); " + c + " = ombrix_vh_num(" + h +
               "); " + h + "; })";
      }
      std::string r = freshTemp("__ombrix_far");
      return "({ double " + r + " = (" + (v ? emitExpr(v, cx) : std::string("0.0")) + "); " + c +
             " = " + numCompoundExpr(op, c, r) + "; ombrix_v_num(" + c + "); })";
    }
  std::string sh = freshTemp("__ombrix_fah");
  std::string sv = freshTemp("__ombrix_fav");
  std::string wide = v ? fieldStoreWideHandle(v, f, op == aoAssign) : "";
  std::string value = op != aoAssign ? (wide.empty() ? fieldCompoundOperand(v, cx) : wide)
                      : v            ? vHandle(v, cx)
                                     : std::string("ombrix_v_uninit()");
  std::string call = emitStructOpCall(sh, f, structOpText(op), sv);
  if (op == aoAssign && !wide.empty()) {
    // The field takes the literal's digits; the expression is the literal.
    std::string sw = freshTemp("__ombrix_faw");
    return "({ int " + sv + " = (" + value + "); int " + sw + " = (" + wide + "); int " + sh +
           " = (" + vHandle(obj, cx) + "); " + emitStructOpCall(sh, f, "=", sw) + "; " + sv +
           "; })";
  }
  if (op == aoAssign)
    return "({ int " + sv + " = (" + value + "); int " + sh + " = (" + vHandle(obj, cx) + "); " +
           call + "; " + sv + "; })";
  std::string target = vHandle(obj, cx);
  if (op != aoPow) target = fieldCompoundTarget(target, f);
  return "({ int " + sh + " = (" + target + "); int " + sv + " = (" + value + "); " + call + "; })";
}

}  // namespace

std::string emitAssignExprC(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  if (!t) throw CEmitUnsupported("nil assignment target (expression)");
  if (t->kind() == nkIndex) {
    // The subscripts are taken before the value: bindElemKey runs first.
    const Node* v = n->asgnValue().get();
    if (n->asgnOp() == aoAssign && !v) throw CEmitUnsupported("nil expression node for vHandle");
    std::string vh = n->asgnOp() == aoAssign ? vHandle(v, cx) : "";
    return assignCIndex(n, vh, cx);
  }
  if (t->kind() == nkVar) {
    const Node* v = n->asgnValue().get();
    DoubleArithScope doubles(n, cx);
    std::string flag =
        n->asgnOp() == aoAssign ? operandNamedFlag(t->varName(), v, cx) : std::string();
    std::string vh = !flag.empty()                  ? operandNamedStoreVh(flag, v, cx)
                     : n->asgnOp() == aoAssign && v ? vHandle(v, cx)
                                                    : "ombrix_v_uninit()";
    return withFrozenAssignGuard(n, assignCVar(n, vh, cx), cx);
  }
  if (t->kind() == nkField) {
    const Node* v = n->asgnValue().get();
    // The value is what was stored (a string stays one); a compound
    // operator's is the number.
    if (n->asgnOp() != aoAssign || !v) return "ombrix_v_num(" + emitAssignExpr(n, cx) + ")";
    const Node* f = t->fldExpr().get();
    std::string x =
        (f && f->kind() == nkNumber && f->numVal() == 0) ? "0" : fieldNumText(f, cx, true);
    // The value before the field number, as the statement takes them.
    return "({ int __ombrix_fv = (" + vHandle(v, cx) + "); int __ombrix_fx = (" + x +
           "); ombrix_setfield_vh(__ombrix_fx, __ombrix_fv); __ombrix_fv; })";
  }
  if (t->kind() == nkFieldAccess) return assignFieldAccessValue(n, cx);
  throw CEmitUnsupported("assignment target kind " + std::string(nodeKindName(t->kind())) +
                         " as an expression is not supported in --emit-c");
}

// A value the interpreter keeps as an exact 64-bit integer.
bool holdsExactInt(const Node* v, LowerCtx& cx) {
  return v && (isNativeIntExpr(v, cx.fnName, *cx.analysis, cx.localSlots) ||
               !exactValueLiteral(v).empty());
}

std::string operandNamedFlag(const std::string& name, const Node* v, LowerCtx& cx) {
  if (!v || !isDorrikFamily(cemitState().dialect) || cx.localSlots.find(name) ||
      !cx.varSlots->find(name) || isNativeNumGlobal(name, *cx.analysis, *cx.varSlots) ||
      isFloatStore(name, cx) || !exactValueLiteral(v).empty() ||
      !isNativeIntExpr(v, cx.fnName, *cx.analysis, cx.localSlots))
    return "";
  CEmitState& st = cemitState();
  if (st.cliAssignNames.contains(name) || !interpHoldsGlobalAsNumber(name, *cx.analysis)) return "";
  auto& names = st.operandFlagGlobals;
  size_t i = size_t(std::find(names.begin(), names.end(), name) - names.begin());
  if (i == names.size()) names.push_back(name);
  return "_awk_opnamed_" + std::to_string(i);
}

std::string operandNamedStoreVh(const std::string& flag, const Node* v, LowerCtx& cx) {
  std::string exact = vHandle(v, cx);
  DoubleArithScope doubles(true);
  return "(" + flag + " ? " + exact + " : ombrix_v_num(" + emitExpr(v, cx) + "))";
}

std::string operandFlagSection() {
  const std::vector<std::string>& names = cemitState().operandFlagGlobals;
  if (names.empty()) return "";
  std::string s;
  for (size_t i = 0; i < names.size(); ++i)
    s += "static int _awk_opnamed_" + std::to_string(i) + ";\n";
  return s;
}

std::string operandFlagInits() {
  const std::vector<std::string>& names = cemitState().operandFlagGlobals;
  std::string s;
  for (size_t i = 0; i < names.size(); ++i)
    s += "  _awk_opnamed_" + std::to_string(i) + " = ombrix_operand_assigns(" + cStrLit(names[i]) +
         ");\n";
  return s;
}

// ---- As a number ---------------------------------------------------------

namespace {

std::string assignValExpr(const std::string& body) {
  return "({ double __ombrix_assign_val = 0.0; " + body + " __ombrix_assign_val; })";
}

std::string numCompoundRhs(AssignOp op, const std::string& cur, const std::string& rhs) {
  switch (op) {
    case aoAssign:
      return "(" + rhs + ")";
    case aoAdd:
      return cur + " + (" + rhs + ")";
    case aoSub:
      return cur + " - (" + rhs + ")";
    case aoMul:
      return cur + " * (" + rhs + ")";
    case aoDiv:
      return cur + " / (" + rhs + ")";
    case aoMod:
      return "fmod(" + cur + ", (" + rhs + "))";
    default:
      return "pow(" + cur + ", (" + rhs + "))";
  }
}

// The store of __ombrix_assign_val into the C double c; an f32 rounds it,
// and the expression gives the number stored.
std::string f32StoreGivingValue(std::string_view name, const std::string& c, const LowerCtx& cx) {
  if (!isF32Store(name, cx)) return c + " = __ombrix_assign_val;";
  return c + " = ombrixCoerceF32(__ombrix_assign_val); __ombrix_assign_val = " + c + ";";
}

// The right-hand side first, then the old value, then the store.
std::string assignValUpdate(AssignOp op, const std::string& cur, const std::string& rhs,
                            const std::string& store, const std::string& prefix) {
  if (op == aoAssign)
    return assignValExpr(prefix + "__ombrix_assign_val = (" + rhs + "); " + store);
  return assignValExpr(prefix + "double __ombrix_rhs = (" + rhs + "); __ombrix_assign_val = " +
                       numCompoundRhs(op, cur, "__ombrix_rhs") + "; " + store);
}

std::string assignNumVar(const Node* n, const std::string& e, LowerCtx& cx) {
  const std::string& name = n->asgnTarget()->varName();
  AssignOp op = n->asgnOp();
  const AnalysisResult& an = *cx.analysis;
  if (name != "FILENAME" || cx.localSlots.find(name)) checkNotWriteBuiltin(name);
  if (name == "NF")
    return assignValUpdate(op, "ombrix_nf()", e,
                           "ombrix_set_nf(ombrix_field_store_index(__ombrix_assign_val));", "");
  if (name == "RSTART" || name == "RLENGTH" || name == "ARGC")
    return assignValUpdate(op, numSpecialGetter(name), e,
                           numSpecialSetter(name) + "(__ombrix_assign_val);", "");
  if (int ts = textSpecialIndex(name); ts >= 0 && !cx.localSlots.find(name)) {
    const char* setter = textSpecialSetter(name);
    const Node* v = n->asgnValue().get();
    // A compound operator combines the number read with the operand and
    // keeps the result as a number, as the interpreter does.
    if (op != aoAssign)
      return assignValUpdate(op, textSpecialNum(ts), e,
                             textSpecialSetNum(ts, "__ombrix_assign_val") + ";", "");
    // Anything but text is kept as the value it is.
    if (!setter || !surelyText(v))
      return assignValExpr("int __ombrix_sh = (" + vHandle(v, cx) +
                           "); __ombrix_assign_val = ombrix_vh_num(__ombrix_sh); "
                           "ombrix_special_set_v(" +
                           std::to_string(ts) + ", __ombrix_sh);");
    // The text keeps its length: a NUL byte in it stays.
    if (textMayHoldNul(v))
      return assignValExpr("ombrix_nstr_t __ombrix_sv = (" + nstrCtx(v, cx) +
                           "); __ombrix_assign_val = "
                           "ombrix_str_to_num(ombrix_nstr_cstr(__ombrix_sv)); " +
                           std::string(setter) + "_n(__ombrix_sv);");
    std::string text = v ? strCtx(v, cx) : "\"\"";
    return assignValExpr("const char* __ombrix_sv = (" + text +
                         "); __ombrix_assign_val = ombrix_str_to_num(__ombrix_sv); " +
                         std::string(setter) + "(__ombrix_sv);");
  }
  checkNotWriteBuiltin(name);
  bool local = isNativeIntLocalTarget(name, cx);
  if (local && cemitState().boolLets.contains(name))
    return "({ " + boolLetStoreNum(n, nativeLocalCName(name, cx.localSlots), e, cx) +
           "__ombrix_bv; })";
  if (local || (!cx.localSlots.find(name) && an.nativeIntGlobals.contains(name) &&
                cx.varSlots->find(name))) {
    std::string c =
        local ? nativeLocalCName(name, cx.localSlots) : nativeGlobalCName(name, *cx.varSlots);
    std::string t;
    if (local)
      t = nativeIntTypeOf(name, cx.fnName, cx);
    else {
      const std::string* tt = an.nativeIntTypes.find(name);
      t = tt ? *tt : "i64";
    }
    std::string store = c + " = " + intVarNewValue(n, c, t, e, cx);
    if (!local) store = withIntGlobalSyncDiscarded(name, store, *cx.varSlots);
    return "((double)({ " + store + "; " + c + "; }))";
  }
  if (isNativeNumLocal(name, cx.fnName, an, cx.localSlots)) {
    std::string c = nativeLocalCName(name, cx.localSlots);
    return assignValUpdate(op, c, e, f32StoreGivingValue(name, c, cx), "");
  }
  if (op == aoAssign && n->asgnValue() && !textFlagOf(name, cx).empty())
    return "ombrix_vh_num(" + emitAssignExprC(n, cx) + ")";
  // A declared float holds the number, never the exact integer.
  if (op == aoAssign && !isFloatStore(name, cx) && holdsExactInt(n->asgnValue().get(), cx) &&
      (cx.localSlots.find(name) || cx.varSlots->find(name)))
    return "ombrix_vh_num(" + emitAssignExprC(n, cx) + ")";
  if (const int* s = cx.localSlots.find(name)) {
    std::string ss = std::to_string(*s);
    return assignValUpdate(op, "ombrix_l_num(" + ss + ")", e,
                           "ombrix_l_set_num(" + ss + ", __ombrix_assign_val);", "");
  }
  if (isNativeNumGlobal(name, an, *cx.varSlots)) {
    std::string c = nativeGlobalCName(name, *cx.varSlots);
    return assignValUpdate(op, c, e, f32StoreGivingValue(name, c, cx), "");
  }
  const int* g = cx.varSlots->find(name);
  if (!g) throw CEmitUnsupported("unregistered scalar in assignment expression: " + name);
  std::string ss = std::to_string(*g);
  return assignValUpdate(op, "ombrix_g_num(" + ss + ")", e,
                         "ombrix_g_set_num(" + ss + ", __ombrix_assign_val);", "");
}

std::string assignNumIndex(const Node* n, const std::string& e, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const std::string& arr = t->idxArr();
  const NodeList& idx = t->idxIndices();
  const AnalysisResult& an = *cx.analysis;
  AssignOp op = n->asgnOp();
  checkNotWriteBuiltin(arr);
  auto [kt, vt] = nativeMapTypes(arr, cx.fnName, an);
  std::string fam = typedElemFamily(vt);
  if (idx.size() == 1 && !fam.empty() && (kt == "str" || isIntDictKeyType(kt))) {
    // Typed dictionaries go through the value-handle form, whose value is
    // the stored element: one store, the key bound before the value.
    return "ombrix_vh_num(" + emitAssignExprC(n, cx) + ")";
  }
  if (isKnownArray(arr, cx)) {
    std::string a = arrSlotExpr(arr, cx);
    if (isTypedNumElemStore(n, cx)) return "ombrix_vh_num(" + assignCNumArr(n, a, cx) + ")";
    // An exact integer is stored whole; only the expression's value is the
    // number.
    if (op == aoAssign && holdsExactInt(n->asgnValue().get(), cx))
      return "ombrix_vh_num(" + emitAssignExprC(n, cx) + ")";
    ElemKey k = bindElemKey(n, cx, true);
    bool two = k.shape.suffix == "_ii" || k.shape.suffix == "_ff" || k.shape.suffix == "_it" ||
               k.shape.suffix == "_ft";
    std::string set =
        two ? emitArrayKeyCall("ombrix_a_set_num", a, k.shape, k.key, ", __ombrix_assign_val")
            : emitArrayKeyCall("ombrix_a_set", a, k.shape, k.key,
                               ", ombrix_v_num(__ombrix_assign_val)");
    std::string gn = emitArrayKeyCall("ombrix_a_get_num", a, k.shape, k.key, "");
    return assignValUpdate(op, gn, e, set + ";", k.pre);
  }
  return "ombrix_vh_num(" + valueElemAssignVh(n, cx) + ")";
}

}  // namespace

std::string emitAssignExpr(const Node* n, LowerCtx& cx) {
  if (!n || n->kind() != nkAssign) throw CEmitUnsupported("expected nkAssign");
  const Node* t = n->asgnTarget().get();
  if (!t) throw CEmitUnsupported("nil assignment target");
  const Node* v = n->asgnValue().get();
  switch (t->kind()) {
    case nkIndex: {
      // A string stored into a boxed element keeps its string: the handle
      // form stores the value, its number is the expression's value.
      if (n->asgnOp() == aoAssign && v && !mayBeNumeric(v, cx) &&
          !isNumArrayVar(t->idxArr(), cx.fnName, *cx.analysis, cx.localSlots))
        return "ombrix_vh_num(" + emitAssignExprC(n, cx) + ")";
      std::string e = v ? emitExpr(v, cx) : "0.0";
      return assignNumIndex(n, e, cx);
    }
    case nkVar: {
      const std::string& name = t->varName();
      DoubleArithScope doubles(n, cx);
      // A boxed variable keeps what it is given: a string stays a string
      // (s += (v = "1.50") leaves v "1.50"), only its number is the value.
      bool boxed = (cx.localSlots.find(name) &&
                    !isNativeNumLocal(name, cx.fnName, *cx.analysis, cx.localSlots) &&
                    !isNativeIntLocalTarget(name, cx)) ||
                   (!cx.localSlots.find(name) && cx.varSlots->find(name) &&
                    !isNativeNumGlobal(name, *cx.analysis, *cx.varSlots) &&
                    !cx.analysis->nativeIntGlobals.contains(name));
      bool special = isSpecialScalarName(name);
      if (boxed && !special && n->asgnOp() == aoAssign && v)
        return "ombrix_vh_num(" + emitAssignExprC(n, cx) + ")";
      std::string e = v ? emitExpr(v, cx) : "0.0";
      return withFrozenAssignGuard(n, assignNumVar(n, e, cx), cx);
    }
    case nkField: {
      const Node* f = t->fldExpr().get();
      std::string x =
          (f && f->kind() == nkNumber && f->numVal() == 0) ? "0" : fieldNumText(f, cx, true);
      std::string e = v ? emitExpr(v, cx) : "0.0";
      // A plain store takes the value before the field number, as the
      // interpreter does ($(i++) = i stores the old i); a compound one the
      // field number first, once for the read and the store.
      if (n->asgnOp() == aoAssign && v && !mayBeNumeric(v, cx))
        return "({ int __ombrix_fv = (" + vHandle(v, cx) + "); int __ombrix_fx = (" + x +
               "); ombrix_setfield_vh(__ombrix_fx, __ombrix_fv); ombrix_vh_num(__ombrix_fv); })";
      if (n->asgnOp() == aoAssign)
        return assignValExpr("__ombrix_assign_val = (" + e + "); ombrix_setfield_num(" + x +
                             ", __ombrix_assign_val);");
      return assignValUpdate(n->asgnOp(), "ombrix_field_num(__ombrix_fx)", e,
                             "ombrix_setfield_num(__ombrix_fx, __ombrix_assign_val);",
                             "int __ombrix_fx = (" + x + "); ");
    }
    case nkFieldAccess:
      return "ombrix_vh_num(" + emitAssignExprC(n, cx) + ")";
    default:
      throw CEmitUnsupported("unsupported assignment target in expression: " +
                             std::string(nodeKindName(t->kind())));
  }
}

}  // namespace ombrix
