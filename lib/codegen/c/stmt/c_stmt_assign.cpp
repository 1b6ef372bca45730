// Assignment statements by target: special variables through their
// setters, native variables as C assignments, boxed variables through their
// slots, elements of arrays, ENVIRON and ARGV, $ fields, struct fields and
// byte slices. A statement evaluates the target's subscripts or field
// number, then the right-hand side, then a compound operator's old value,
// then stores, as the interpreter does.
#include <cmath>
#include <functional>
#include <string_view>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/stmt/c_let.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "codegen/c/stmt/c_stmt_hoisted_store.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

namespace {

const char* opSymbol(AssignOp op) {
  static const char* kOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "^="};
  return kOps[op];
}

// old OP rhs in doubles; rhs is a name or text evaluated before old.
std::string combine(AssignOp op, const std::string& old, const std::string& rhs) {
  switch (op) {
    case aoAdd:
      return old + " + " + rhs;
    case aoSub:
      return old + " - " + rhs;
    case aoMul:
      return old + " * " + rhs;
    case aoDiv:
      return old + " / " + rhs;
    case aoMod:
      return "fmod(" + old + ", " + rhs + ")";
    case aoPow:
      return "pow(" + old + ", " + rhs + ")";
    default:
      return rhs;
  }
}

// A compound store whose right-hand side runs before the old value is read:
// bound to a temporary when it may have effects.
void compoundLine(const Node* value, const std::string& v, AssignOp op,
                  const std::function<std::string(const std::string&)>& store,
                  const std::string& old, LowerCtx& cx) {
  if (mayHaveEffects(value, *cx.analysis)) {
    cx.line("{ double __ombrix_rhs = (" + v + "); " + store(combine(op, old, "__ombrix_rhs")) +
            " }");
    return;
  }
  cx.line(store(combine(op, old, v)));
}

// ---- Variables -----------------------------------------------------------

void stmtAssignSpecial(const Node* n, LowerCtx& cx) {
  const std::string& name = n->asgnTarget()->varName();
  if (name != "FILENAME") checkNotWriteBuiltin(name);
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  if (name == "NF") {
    std::string e = v ? emitExpr(v, cx) : "0.0";
    auto store = [](const std::string& x) {
      return "ombrix_set_nf(ombrix_field_store_index(" + x + "));";
    };
    if (op == aoAssign)
      cx.line(store(e));
    else
      compoundLine(v, e, op, store, "ombrix_nf()", cx);
    return;
  }
  if (name == "RSTART" || name == "RLENGTH" || name == "ARGC") {
    std::string e = v ? emitExpr(v, cx) : "0.0";
    std::string setter = numSpecialSetter(name);
    auto store = [&](const std::string& x) { return setter + "(" + x + ");"; };
    if (op == aoAssign)
      cx.line(store(e));
    else
      compoundLine(v, e, op, store, numSpecialGetter(name), cx);
    return;
  }
  if (op == aoAssign) {
    cx.line(textSpecialStore(name, v, cx) + ";");
    return;
  }
  // A compound operator combines the number read with the operand and
  // keeps the result as a number, as the interpreter does.
  int ts = textSpecialIndex(name);
  std::string e = v ? emitExpr(v, cx) : "0.0";
  compoundLine(
      v, e, op, [&](const std::string& x) { return textSpecialSetNum(ts, x) + ";"; },
      textSpecialNum(ts), cx);
}

NodeList selfConcatOperands(const Node* target, const Node* value) {
  if (!isSelfConcat(target, value)) return {};
  return concatTail(value);
}

std::string strConcatAssignText(const Node* target, const Node* value, const char* fn, int slot,
                                LowerCtx& cx) {
  NodeList ops = selfConcatOperands(target, value);
  if (ops.empty()) return "";
  std::vector<std::string> texts;
  for (const NodeRef& op : ops) texts.push_back(nstrCtx(op.get(), cx));
  std::string s = std::to_string(slot);
  if (texts.size() == 1) return std::string(fn) + "(" + s + ", " + texts[0] + ");";
  std::string line = "{ ";
  std::vector<std::string> names;
  for (const std::string& t : texts) {
    std::string nm = freshTemp("__ombrix_apnd");
    line += "ombrix_nstr_t " + nm + " = " + t + "; ";
    names.push_back(nm);
  }
  for (const std::string& nm : names) line += std::string(fn) + "(" + s + ", " + nm + "); ";
  return line + "}";
}

// `s = x s`: the prefix's text goes in front of the variable's own string in
// place (the prefix is evaluated first, as the concatenation would).
std::string strPrependAssignText(const Node* target, const Node* value, const char* fn, int slot,
                                 LowerCtx& cx) {
  if (!value || value->kind() != nkConcat || target->kind() != nkVar) return "";
  const Node* last = value->catR().get();
  if (!last || last->kind() != nkVar || !sameSimpleLValue(target, last)) return "";
  if (isSelfConcat(target, value)) return "";
  NodeList ops = flattenConcat(value->catL().get());
  std::string text = ops.size() == 1 ? nstrCtx(ops[0].get(), cx) : emitConcatNStr(ops, cx);
  return std::string(fn) + "(" + std::to_string(slot) + ", " + text + ");";
}

// The int index text of a `$` field read; empty for $0 (the record is
// stored as a value) and for anything that is no field read.
std::string fieldIndexIntText(const Node* fieldRead, LowerCtx& cx) {
  if (!fieldRead || fieldRead->kind() != nkField) return "";
  const Node* f = fieldRead->fldExpr().get();
  if (f && f->kind() == nkNumber && f->numVal() == 0) return "";
  return fieldNumText(f, cx);
}

void stmtAssignBoxed(const Node* n, bool local, int slot, LowerCtx& cx) {
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  std::string s = std::to_string(slot);
  std::string setNum = local ? "ombrix_l_set_num(" : "ombrix_g_set_num(";
  std::string getNum = local ? "ombrix_l_num(" : "ombrix_g_num(";
  const std::string& name = n->asgnTarget()->varName();
  // A typed u64 global holds the unsigned integer of the value: the
  // overflow error outside the range unless the code wraps.
  if (const TypeExpr* dt = n->asgnDeclType().get(); op == aoAssign && v && dt &&
                                                    dt->params.empty() &&
                                                    (dt->name == "u64" || dt->name == "uint")) {
    std::string u = u64LiteralDigits(v);
    std::string h = "ombrix_v_fit_u64(" + (u.empty() ? vHandle(v, cx) : "ombrix_v_u64(" + u + ")") +
                    ", " + cSrcLocArgs(n) + ", " + (n->overflowMode == omWrap ? "1" : "0") + ")";
    cx.line((local ? "ombrix_l_copy(" : "ombrix_g_set_vh(") + s + ", " + h + ");");
    return;
  }
  // A str global holds its value's text, a number's under CONVFMT, as a
  // str let does.
  if (const TypeExpr* dt = n->asgnDeclType().get();
      op == aoAssign && v && dt && !local && dt->params.empty() && dt->name == "str") {
    cx.line("ombrix_g_set_nstr(" + s + ", " + nstrCtx(v, cx) + ");");
    return;
  }
  // A typed collection declaration types its value as a let does.
  if (const TypeExpr* dt = n->asgnDeclType().get();
      op == aoAssign && v && dt && isCollectionTypeExpr(dt)) {
    std::string h = taggedCollectionHandle(dt, n->asgnDeclTypeMode(), vHandle(v, cx), *cx.analysis);
    cx.line((local ? "ombrix_l_copy(" : "ombrix_g_set_vh(") + s + ", " + h + ");");
    return;
  }
  if (op != aoAssign) {
    std::string e = v ? emitExpr(v, cx) : "0.0";
    compoundLine(
        v, e, op, [&](const std::string& x) { return setNum + s + ", " + x + ");"; },
        getNum + s + ")", cx);
    return;
  }
  // A declared float takes every value as its number (a narrower one too:
  // only its parameters' binding rounds).
  if (isFloatStore(name, cx)) {
    if (local && v && !textFlagOf(name, cx).empty())
      cx.line("(void)" + plainStoreWithTextFlag(name, slot, vHandle(v, cx), cx) + ";");
    else
      cx.line(setNum + s + ", " + (v ? emitExpr(v, cx) : "0.0") + ");");
    return;
  }
  const AnalysisResult& an = *cx.analysis;
  // A let declared str holds the value's text: a field's number is lost.
  if (local &&
      (isNativeStrLet(name, an, cx.localSlots) || (cemitState().strTypedLets.contains(name) && v &&
                                                   !cemitState().forcedBoxed.contains(name)))) {
    cx.line("ombrix_l_set_nstr(" + s + ", " + nstrCtx(v, cx) + ");");
    return;
  }
  auto storeVh = [&](const std::string& h) {
    cx.line(std::string(local ? "ombrix_l_copy(" : "ombrix_g_set_vh(") + s + ", " + h + ");");
  };
  if (!v) {
    storeVh(vHandle(v, cx));
    return;
  }
  // A u64 let reads its target first, as a number binding does.
  const bool u64Let = local && cemitState().u64Lets.contains(name);
  if (u64Let || (!local && cemitState().u64Globals.contains(name)))
    if (std::string u = u64LiteralDigits(v); !u.empty()) return storeVh("ombrix_v_u64(" + u + ")");
  std::string app =
      u64Let ? std::string()
             : strConcatAssignText(
                   n->asgnTarget().get(), v,
                   local ? "ombrix_l_str_concat_assign" : "ombrix_g_str_concat_assign", slot, cx);
  if (!app.empty()) {
    cx.line(app);
    return;
  }
  std::string pre = strPrependAssignText(
      n->asgnTarget().get(), v,
      local ? "ombrix_l_str_prepend_assign" : "ombrix_g_str_prepend_assign", slot, cx);
  if (!pre.empty()) {
    cx.line(pre);
    return;
  }
  if (v->kind() == nkVar) {
    const std::string& y = v->varName();
    if (!local) checkNotUnsupportedBuiltin(y);
    if (isNativeIntExpr(v, cx.fnName, an, cx.localSlots)) return storeVh(vHandle(v, cx));
    if (const int* ys = cx.localSlots.find(y)) {
      if (isNativeNumLocal(y, cx.fnName, an, cx.localSlots))
        return cx.line(setNum + s + ", " + nativeLocalCName(y, cx.localSlots) + ");");
      return storeVh("ombrix_v_local(" + std::to_string(*ys) + ")");
    }
    if (isStringSpecial(y) || counterMayKeepText(y, cx)) return storeVh(vHandle(v, cx));
    if (isSpecialScalarName(y)) return cx.line(setNum + s + ", " + emitExpr(v, cx) + ");");
    if (isNativeNumGlobal(y, an, *cx.varSlots))
      return cx.line(setNum + s + ", " + nativeGlobalCName(y, *cx.varSlots) + ");");
    const int* ys = cx.varSlots->find(y);
    if (!ys) throw CEmitUnsupported("unregistered scalar variable: " + y);
    if (local) return storeVh("ombrix_v_slot(" + std::to_string(*ys) + ")");
    return cx.line("ombrix_g_copy(" + s + ", " + std::to_string(*ys) + ");");
  }
  if (std::string fi = fieldIndexIntText(v, cx); !fi.empty())
    return cx.line(std::string(local ? "ombrix_l_set_field(" : "ombrix_g_set_field(") + s + ", " +
                   fi + ");");
  NodeKind k = v->kind();
  // An integer expression kept in int64 is stored whole.
  if (k == nkString || k == nkField || k == nkConcat || k == nkCall || isHugeExactInt(v) ||
      isIntFieldRead(v) ||
      (isNativeIntExpr(v, cx.fnName, an, cx.localSlots) && doubleArithText(v, cx).empty()))
    return storeVh(vHandle(v, cx));
  // So is a step of an element of a List or Dict of integers, or of an int
  // struct field, and an int field's compound store.
  if ((k == nkPreIncr || k == nkPreDecr || k == nkPostIncr || k == nkPostDecr) &&
      (!valueElemStepIntVh(v, cx).empty() || !fieldStepIntVh(v, cx).empty()))
    return storeVh(vHandle(v, cx));
  if (k == nkAssign && v->asgnOp() != aoAssign && v->asgnOp() != aoDiv && v->asgnOp() != aoPow &&
      isIntFieldRead(v->asgnTarget().get()))
    return storeVh(vHandle(v, cx));
  if (mayBeNumeric(v, cx) && !isArrayElemRead(v, cx) && !isTypedIntDictRead(v, cx))
    return cx.line(setNum + s + ", " + emitExpr(v, cx) + ");");
  storeVh(vHandle(v, cx));
}

// A boxed local of the function being emitted, and a boxed global.
void stmtAssignLocal(const Node* n, int slot, LowerCtx& cx) { stmtAssignBoxed(n, true, slot, cx); }
void stmtAssignGlobal(const Node* n, int slot, LowerCtx& cx) {
  stmtAssignBoxed(n, false, slot, cx);
}

void stmtAssignNativeInt(const Node* n, const std::string& c, const std::string& t, LowerCtx& cx) {
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  OverflowMode m = n->overflowMode;
  if (const Node* tv = n->asgnTarget().get();
      tv && tv->kind() == nkVar && cemitState().boolLets.contains(tv->varName())) {
    // A bool let takes the integer part of the number the store computes.
    cx.line("{ " + boolLetStoreNum(n, c, v ? emitExpr(v, cx) : "0.0", cx) + "}");
    return;
  }
  std::string r = v ? emitIntConversion(v, t, m, cx, n, TypeMode::fail, nullptr) : "0LL";
  // The conversion already fits the value to the width.
  if (op == aoAssign) return cx.line(c + " = " + r + ";");
  // The right side runs before the old value is read: one that may store
  // into the target is bound first (C leaves the order of the two open).
  const bool bindFirst = mayHaveEffects(v, *cx.analysis);
  std::string bound;
  auto rhsInt = [&]() {
    if (!bindFirst) return r;
    bound = "long long __ombrix_rhs_i = " + r + "; ";
    return std::string("__ombrix_rhs_i");
  };
  auto dbl = [&]() {
    std::string rhs = v ? emitExpr(v, cx) : "0.0";
    if (bindFirst) {
      bound = "double __ombrix_rhs = (" + rhs + "); ";
      rhs = "__ombrix_rhs";
    }
    // Saturated whatever the mode; the width is applied to the result.
    return "ombrix_clamp_int(" + numCompoundExpr(op, "(double)(" + c + ")", rhs) + ")";
  };
  std::string e;
  switch (op) {
    case aoAdd:
      e = cemitNativeOpCode(boAdd, c, rhsInt(), m, n);
      break;
    case aoSub:
      e = cemitNativeOpCode(boSub, c, rhsInt(), m, n);
      break;
    case aoMul:
      e = cemitNativeOpCode(boMul, c, rhsInt(), m, n);
      break;
    case aoMod:
      // The remainder of the integers, exact past 2^53; by zero it is 0, as
      // the double remainder's NaN saturates.
      e = (isZeroLiteral(v) || !v) ? dbl() : cIntModExpr(c, rhsInt());
      break;
    default:
      e = dbl();
  }
  std::string store = c + " = " + emitIntNarrow(e, t, m, n) + ";";
  cx.line(bound.empty() ? store : "{ " + bound + store + " }");
}

void stmtAssignNativeNum(const std::string& c, AssignOp op, const Node* value, const std::string& v,
                         LowerCtx& cx, bool f32 = false) {
  std::string rhs = v.empty() ? "0.0" : "(" + v + ")";
  auto fit = [f32](const std::string& x) { return f32 ? "ombrixCoerceF32(" + x + ")" : x; };
  if (op == aoAssign) return cx.line(c + " = " + fit(rhs) + ";");
  compoundLine(
      value, rhs, op, [&](const std::string& x) { return c + " = " + fit(x) + ";"; }, c, cx);
}

void stmtAssignScalarStruct(const Node* n, LowerCtx& cx) {
  const std::string& local = n->asgnTarget()->varName();
  const std::string* sname = cemitState().structLocals.find(local);
  const Node* call = n->asgnValue().get();
  const std::vector<std::string>* fields = cemitState().structFields.find(*sname);
  if (!call || call->kind() != nkCall || !fields)
    throw CEmitUnsupported("scalar-replaced struct local assigned from something else: " + local);
  const NodeList& args = call->callArgs();
  // Every argument is computed before any field changes: p = P(p.y, p.x)
  // swaps.
  static constexpr const char* kType[] = {"double ", "long long ", "ombrix_nstr_t ", "int "};
  const std::string tmp = "__ombrix_sr" + std::to_string(cx.nextTemp()) + "_";
  cx.line("{");
  for (size_t i = 0; i < fields->size(); ++i) {
    FieldRepr r = structFieldRepr(*sname, (*fields)[i]);
    const Node* a = i < args.size() ? args[i].get() : nullptr;
    std::string val;
    switch (r.kind) {
      case frInt:
        val = a ? emitIntNarrow(emitIntConversion(a, r.typeName, n->overflowMode, cx, n,
                                                  TypeMode::fail, nullptr),
                                r.typeName, n->overflowMode, n)
                : "0LL";
        break;
      case frFloat:
        val = a ? emitExpr(a, cx) : "0.0";
        break;
      case frStr:
        val = a ? nstrCtx(a, cx) : "(ombrix_nstr_t){0, 0}";
        break;
      default:
        val = a ? vHandle(a, cx) : "ombrix_v_uninit()";
    }
    cx.line(std::string("  ") + kType[r.kind] + tmp + std::to_string(i) + " = " + val + ";");
  }
  for (size_t i = 0; i < fields->size(); ++i)
    cx.line("  " + scalarFieldCName(local, (*fields)[i], cx.localSlots) + " = " + tmp +
            std::to_string(i) + ";");
  cx.line("}");
}

void stmtAssignVar(const Node* n, LowerCtx& cx) {
  const std::string& name = n->asgnTarget()->varName();
  if (!cx.localSlots.find(name)) {
    static constexpr std::string_view kSpecial[] = {"NF",     "FS",      "RS",      "OFS",
                                                    "ORS",    "ARGC",    "OFMT",    "RSTART",
                                                    "SUBSEP", "RLENGTH", "CONVFMT", "FILENAME"};
    for (std::string_view s : kSpecial)
      if (name == s) return stmtAssignSpecial(n, cx);
  }
  checkNotWriteBuiltin(name);
  const AnalysisResult& an = *cx.analysis;
  const Node* v = n->asgnValue().get();
  DoubleArithScope doubles(n, cx);
  // An f32 held in a C double rounds every store; a slot rounds only what
  // is written at its declaration.
  const bool f32 = isF32Type(n->asgnDeclType().get()) || isF32Store(name, cx);
  if (isNativeIntLocalTarget(name, cx))
    return stmtAssignNativeInt(n, nativeLocalCName(name, cx.localSlots),
                               nativeIntTypeOf(name, cx.fnName, cx), cx);
  if (isNativeNumLocal(name, cx.fnName, an, cx.localSlots))
    return stmtAssignNativeNum(nativeLocalCName(name, cx.localSlots), n->asgnOp(), v,
                               v ? emitExpr(v, cx) : "", cx, f32);
  if (f32 && !isNativeNumGlobal(name, an, *cx.varSlots))
    throw CEmitUnsupported("an f32 variable held in a slot is not lowered in --emit-c yet: " +
                           shownName(name));
  if (cemitState().structLocals.find(name)) return stmtAssignScalarStruct(n, cx);
  if (const int* s = cx.localSlots.find(name)) return stmtAssignLocal(n, *s, cx);
  if (an.nativeIntGlobals.contains(name) && cx.varSlots->find(name)) {
    const std::string* t = an.nativeIntTypes.find(name);
    stmtAssignNativeInt(n, nativeGlobalCName(name, *cx.varSlots), t ? *t : "i64", cx);
    if (std::string sync = intGlobalSync(name, *cx.varSlots); !sync.empty()) cx.line(sync + ";");
    return;
  }
  if (isNativeNumGlobal(name, an, *cx.varSlots))
    return stmtAssignNativeNum(nativeGlobalCName(name, *cx.varSlots), n->asgnOp(), v,
                               v ? emitExpr(v, cx) : "0.0", cx, f32);
  const int* g = cx.varSlots->find(name);
  if (!g) throw CEmitUnsupported("unregistered scalar variable: " + name);
  if (n->asgnOp() == aoAssign)
    if (std::string flag = operandNamedFlag(name, v, cx); !flag.empty())
      return cx.line("ombrix_g_set_vh(" + std::to_string(*g) + ", " +
                     operandNamedStoreVh(flag, v, cx) + ");");
  stmtAssignGlobal(n, *g, cx);
}

// ---- Elements and fields -------------------------------------------------

void stmtAssignEnvArgv(const Node* n, bool env, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const Node* v = n->asgnValue().get();
  std::string_view arr = env ? "ENVIRON" : "ARGV";
  std::string key = specialArrayKey(t->idxIndices(), cx);
  std::string set = specialArrayFn(arr, "set") + "(";
  std::string getNum = specialArrayFn(arr, "get_num") + "(";
  AssignOp op = n->asgnOp();
  // The key first, then the value; a compound operator combines the old one.
  std::string body;
  if (op == aoAssign) {
    std::string vh = v ? vHandle(v, cx) : std::string("ombrix_v_uninit()");
    body = "int __ombrix_vh = " + vh + "; " + set + "__ombrix_key, __ombrix_vh);";
  } else {
    std::string e = v ? emitExpr(v, cx) : "0.0";
    body = "double __ombrix_rhs = (" + e + "); " + set + "__ombrix_key, ombrix_v_num(" +
           combine(op, getNum + "__ombrix_key)", "__ombrix_rhs") + "));";
  }
  cx.line("{ ombrix_nstr_t __ombrix_key = " + key + "; " + body + " }");
}

void stmtKeyedElemAssign(const Node* n, const std::string& slot, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const NodeList& idx = t->idxIndices();
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  // `a[$i] += $j`: one call reads both fields in place (field numbers
  // within the record's limit).
  constexpr int kMostField = 10000000;
  if ((op == aoAdd || op == aoSub) && idx.size() == 1) {
    int kf = literalFieldNumber(idx[0].get(), kMostField);
    int nf = literalFieldNumber(v, kMostField);
    if (kf && nf) {
      cx.line("ombrix_a_incr_fk_fnum(" + slot + ", " + std::to_string(kf) + ", " +
              std::to_string(nf) + (op == aoSub ? ", 1);" : ", 0);"));
      return;
    }
  }
  KeyShape shape = keyShapeOf(idx, cx);
  std::string key = shapeKeyText(shape, idx, cx);
  bool effects = mayHaveEffects(v, *cx.analysis);
  bool np = v && !isPureArithExpr(v);
  bool complexSub = false;
  bool keyEffects = false;
  for (const NodeRef& s : idx) {
    if (s->kind() != nkVar && s->kind() != nkNumber) complexSub = true;
    if (mayHaveEffects(s.get(), *cx.analysis)) keyEffects = true;
  }
  // The key is taken before the value whenever either may have effects,
  // and once when the operator reads the element too.
  bool bind = keyEffects || effects || (op != aoAssign && op != aoAdd && op != aoSub);
  std::string pre;
  if (!shape.suffix.empty()) {
    if (bind) shape = hoistKeys(shape, pre, np || keyEffects, effects || keyEffects);
  } else if (bind && (complexSub || np)) {
    std::string tmp = freshKeyTemp();
    pre = "const char* " + tmp + " = (" + key + "); ";
    key = tmp;
  }
  auto x = [&](std::string_view prefix, const std::string& extra) {
    return emitArrayKeyCall(prefix, slot, shape, key, extra);
  };
  std::string body;
  if (op == aoAssign) {
    std::string h = v ? vHandle(v, cx) : vHandle(nullptr, cx);
    body = pre.empty()
               ? x("ombrix_a_set", ", " + h) + ";"
               : "int __ombrix_vh = (" + h + "); " + x("ombrix_a_set", ", __ombrix_vh") + ";";
  } else {
    std::string e = v ? emitExpr(v, cx) : "0.0";
    if (op == aoAdd || op == aoSub) {
      std::string d = op == aoAdd ? e : "-(" + e + ")";
      body = x("ombrix_a_incr", ", " + d) + ";";
    } else {
      body = "double __ombrix_rhs = (" + e + "); " +
             x("ombrix_a_set",
               ", ombrix_v_num(" + combine(op, x("ombrix_a_get_num", ""), "__ombrix_rhs") + ")") +
             ";";
      if (pre.empty()) pre = " ";
    }
  }
  cx.line(pre.empty() ? body : "{ " + pre + body + " }");
}

void stmtAssignIndexCall(const Node* n, LowerCtx& cx);

void stmtAssignIndex(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const std::string& arr = t->idxArr();
  const NodeList& idx = t->idxIndices();
  const Node* v = n->asgnValue().get();
  checkNotWriteBuiltin(arr);
  const AnalysisResult& an = *cx.analysis;
  auto [kt, vt] = nativeMapTypes(arr, cx.fnName, an);
  std::string fam = typedElemFamily(vt);
  if (idx.size() == 1 && !fam.empty() && (kt == "str" || isIntDictKeyType(kt))) {
    // Typed dictionaries: the value-handle form binds key and value in order
    // and converts the value with the dictionary's checks.
    cx.line("(void)(" + emitAssignExprC(n, cx) + ");");
    return;
  }
  if (arr == "ENVIRON" || arr == "ARGV") return stmtAssignEnvArgv(n, arr == "ENVIRON", cx);
  if (isKnownArray(arr, cx)) {
    if (takesHoistedStore(t, cx)) {
      cx.line(stmtHoistedElemAssign(t, n->asgnOp(), v ? emitExpr(v, cx) : "0.0", v, cx));
      return;
    }
    // Any other store into a hoisted array may move its storage.
    if (cemitState().bodyRawWrites.contains(arr)) {
      stmtAssignIndexCall(n, cx);
      cx.line(reloadHoistedPointers(arr, cx));
      return;
    }
    stmtAssignIndexCall(n, cx);
    return;
  }
  // An element of the collection or byte string the variable holds.
  cx.line("(void)" + valueElemAssignVh(n, cx) + ";");
}

// A store into a known array through the runtime's element calls.
void stmtAssignIndexCall(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const std::string& arr = t->idxArr();
  const NodeList& idx = t->idxIndices();
  const Node* v = n->asgnValue().get();
  {
    std::string slot = arrSlotExpr(arr, cx);
    if (isTypedNumElemStore(n, cx)) {
      cx.line("(void)(" + stmtNativeElemAssign(n, cx) + ");");
      return;
    }
    AssignOp op = n->asgnOp();
    if ((op == aoAdd || op == aoSub) && canIncrBySubstrKey(idx, v)) {
      std::string e = emitExpr(v, cx);
      std::string d = op == aoAdd ? e : "-(" + e + ")";
      cx.line(emitIncrBySubstrKey(slot, d, idx, cx) + ";");
      return;
    }
    return stmtKeyedElemAssign(n, slot, cx);
  }
}

void stmtAssignField(const Node* n, LowerCtx& cx) {
  const Node* f = n->asgnTarget()->fldExpr().get();
  std::string i =
      (f && f->kind() == nkNumber && f->numVal() == 0) ? "0" : fieldNumText(f, cx, true);
  bool literal = f && f->kind() == nkNumber;
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  if (op != aoAssign) {
    // The field number once, before the value, for the read and the store.
    std::string fx = literal ? i : "__ombrix_fx";
    std::string pre = literal ? "" : "int __ombrix_fx = (" + i + "); ";
    std::string e = v ? emitExpr(v, cx) : "0.0";
    std::string body = "double __ombrix_rhs = (" + e + "); ombrix_setfield_num(" + fx + ", " +
                       combine(op, "ombrix_field_num(" + fx + ")", "__ombrix_rhs") + ");";
    // A block of its own: two compound stores in one action bind the name twice.
    cx.line("{ " + pre + body + " }");
    return;
  }
  std::string setter = "ombrix_setfield_vh", ctype = "int", text;
  NodeKind k = v ? v->kind() : nkNumber;
  if (!v) {
    text = vHandle(v, cx);
  } else if (k == nkString && v->strVal().find('\0') == std::string::npos) {
    setter = "ombrix_setfield_str";
    ctype = "const char*";
    text = strCtx(v, cx);
  } else if (k == nkString || k == nkConcat) {
    // Texts that may hold NUL bytes go in as native strings.
    text = "ombrix_nstr_box(" + nstrCtx(v, cx) + ")";
  } else if (k != nkVar && k != nkField && k != nkCall && mayBeNumeric(v, cx) &&
             !isArrayElemRead(v, cx) && !holdsExactInt(v, cx)) {
    setter = "ombrix_setfield_num";
    ctype = "double";
    text = emitExpr(v, cx);
  } else {
    text = vHandle(v, cx);
  }
  // A plain store takes the value before the field number, as the
  // interpreter does ($(i++) = i stores the old i).
  if (literal || !v || k == nkNumber || k == nkString) {
    cx.line(setter + "(" + i + ", " + text + ");");
    return;
  }
  cx.line("{ " + ctype + " __ombrix_fv = (" + text + "); " + setter + "(" + i +
          ", __ombrix_fv); }");
}

// ---- Struct fields and slices --------------------------------------------

void stmtAssignFieldAccess(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget()->faTarget().get();
  const std::string& f = n->asgnTarget()->faField();
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  if (t && t->kind() == nkVar)
    if (const std::string* sname = cemitState().structLocals.find(t->varName())) {
      FieldRepr r = structFieldRepr(*sname, f);
      std::string c = scalarFieldCName(t->varName(), f, cx.localSlots);
      switch (r.kind) {
        case frFloat:
          return stmtAssignNativeNum(c, op, v, v ? emitExpr(v, cx) : "0.0", cx);
        case frInt:
          return stmtAssignNativeInt(n, c, r.typeName, cx);
        case frStr:
          if (op != aoAssign)
            throw CEmitUnsupported("compound assignment to a scalar-replaced `str` struct field: " +
                                   t->varName() + "." + f);
          return cx.line(c + " = " + nstrCtx(v, cx) + ";");
        default:
          if (op == aoAssign) return cx.line(c + " = " + vHandle(v, cx) + ";");
          return cx.line(
              c + " = ombrix_v_num(" +
              numCompoundExpr(op, "ombrix_vh_num(" + c + ")", v ? emitExpr(v, cx) : "0.0") + ");");
      }
    }
  std::string h =
      op == aoAssign || op == aoPow ? vHandle(t, cx) : fieldCompoundTarget(vHandle(t, cx), f);
  std::string vh = fieldStoreWideHandle(v, f, op == aoAssign);
  if (vh.empty()) vh = op == aoAssign ? vHandle(v, cx) : fieldCompoundOperand(v, cx);
  std::string call = emitStructOpCall("__ombrix_sh", f, opSymbol(op), "__ombrix_sv");
  cx.line("{ int __ombrix_sh = " + h + "; int __ombrix_sv = " + vh + "; (void)" + call + "; }");
}

void stmtAssignSlice(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  if (n->asgnOp() != aoAssign)
    throw CEmitUnsupported("compound assignment to a byte-string slice in --emit-c");
  const Node* a = t->sliceStart().get();
  const Node* b = t->sliceEnd().get();
  const Node* v = n->asgnValue().get();
  cx.line("(void)" +
          orderedCall("ombrix_bytes_set_slice(",
                      {{"int", vHandle(t->sliceTarget().get(), cx), t->sliceTarget().get()},
                       {"double", emitExpr(a, cx), a},
                       {"double", emitExpr(b, cx), b},
                       {"int", vHandle(v, cx), v}},
                      ")", cx) +
          ";");
}

// a[k] = a[k] x ...: one append in place.
std::string stmtArrayAppend(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const Node* v = n->asgnValue().get();
  if (n->asgnOp() != aoAssign || !t || t->kind() != nkIndex || !v || v->kind() != nkConcat)
    return "";
  const std::string& arr = t->idxArr();
  if (arr == "ENVIRON" || arr == "ARGV" || cemitState().bodyRawWrites.contains(arr)) return "";
  if (!isKnownArray(arr, cx)) return "";
  if (!typedElemFamily(nativeMapTypes(arr, cx.fnName, *cx.analysis).second).empty()) return "";
  if (isNumArrayVar(arr, cx.fnName, *cx.analysis, cx.localSlots)) return "";
  if (!isSelfConcat(t, v)) return "";
  NodeList rest = concatTail(v);
  // A piece that may call a function runs before the element is read, and
  // before the key is taken: the callee may store into either.
  bool effects = false;
  for (const NodeRef& r : rest) {
    if (mayHaveEffects(r.get(), *cx.analysis)) {
      effects = true;
      continue;
    }
    if (!isPureExprWithout(r.get(), true, arr)) return "";
  }
  for (const NodeRef& s : t->idxIndices())
    if (mayHaveEffects(s.get(), *cx.analysis)) return "";
  // The append takes its key as a C string.
  if (t->idxIndices().size() > 1 && specialMayHoldNul("SUBSEP")) return "";
  std::string text;
  if (rest.size() == 1) {
    text = nstrCtx(rest[0].get(), cx);
  } else {
    text = emitConcatNStr(rest, cx);
  }
  std::string slot = arrSlotExpr(arr, cx);
  if (effects) {
    std::string tmp = freshTemp("__ombrix_apnd");
    return "{ ombrix_nstr_t " + tmp + " = " + text + "; ombrix_a_append_nstr(" + slot + ", " +
           emitSubscriptKey(t->idxIndices(), cx) + ", " + tmp + "); }";
  }
  return "ombrix_a_append_nstr(" + slot + ", " + emitSubscriptKey(t->idxIndices(), cx) + ", " +
         text + ");";
}

}  // namespace

// The right side of a compound store into a field counts as its number, as
// interpreted: a text's digits past a double's reach round like any other.
std::string fieldCompoundOperand(const Node* v, LowerCtx& cx) {
  return v ? "ombrix_v_num(" + emitExpr(v, cx) + ")" : std::string("ombrix_v_num(0.0)");
}

// A compound store's target, refused before the right side runs when it is
// no struct (the power, which the struct module lacks, runs its right side
// first).
std::string fieldCompoundTarget(const std::string& h, std::string_view field) {
  return "ombrix_struct_store_target(" + h + ", " + nameLit(field) + ")";
}

std::string emitStructOpCall(const std::string& h, std::string_view field, std::string_view op,
                             const std::string& v) {
  // The runtime's field operators have no power: the new number is made
  // here from the field's old one and stored as a plain assignment.
  if (op == "^=") {
    std::string st = freshTemp("__ombrix_ph");
    std::string sv = freshTemp("__ombrix_pv");
    return "({ int " + st + " = " + h + "; int " + sv + " = " + v + "; " +
           emitStructOpCall(st, field, "=",
                            "ombrix_v_num(pow(ombrix_vh_num(" + vhStructGet(st, field) +
                                "), ombrix_vh_num(" + sv + ")))") +
           "; })";
  }
  int64_t j = fieldOrdinalAcrossStructs(field);
  if (j >= 0)
    return "ombrix_struct_op_ordinal(" + h + ", " + nameLit(field) + ", " + std::to_string(j) +
           ", " + cStrLit(op) + ", " + v + ")";
  return "ombrix_struct_op(" + h + ", " + nameLit(field) + ", " + cStrLit(op) + ", " + v + ")";
}

// Whether the interpreter runs the right side of a store into this frozen
// untyped variable before refusing it: it does for a variable it keeps
// boxed, whatever C keeps it as; a declared or native one it refuses first.
bool interpRefusesAfterValue(const Node* n, LowerCtx& cx) {
  const std::string& name = n->asgnTarget()->varName();
  const AnalysisResult& an = *cx.analysis;
  const CEmitState& st = cemitState();
  if (isSpecialScalarName(name) || n->asgnDeclType() || st.structLocals.find(name) ||
      st.strTypedLets.contains(name) || st.u64Lets.contains(name) || st.boolLets.contains(name) ||
      st.textFloatLets.contains(name) || an.nativeIntTypes.contains(name))
    return false;
  BindingPlace where = bpGlobal;
  if (cx.localSlots.find(name)) {
    where = an.lexicalLets.contains(name) ? bpLet : bpLocal;
    // A parameter of the function is no let of the same name elsewhere; one
    // declared an integer is held as one, its store refused first.
    if (const FuncInfo* fi = an.functions.find(cx.fnName))
      for (size_t i = 0; i < fi->params.size(); ++i)
        if (fi->params[i] == name) {
          if (n->asgnIsIntTarget()) return false;
          where = bpLocal;
        }
  }
  return !frozenRefusedBeforeValue(an, cx.fnName, name, where);
}

namespace {

// The slot of a variable stored as a plain boxed value (a local's when
// local), or -1: where the interpreter refuses a store to a frozen one only
// after the right side has run.
int boxedStoreSlot(const Node* n, bool& local, LowerCtx& cx) {
  const std::string& name = n->asgnTarget()->varName();
  const AnalysisResult& an = *cx.analysis;
  const CEmitState& st = cemitState();
  if (isSpecialScalarName(name) || n->asgnDeclType() || isNativeIntLocalTarget(name, cx) ||
      isNativeNumLocal(name, cx.fnName, an, cx.localSlots) || st.structLocals.find(name) ||
      isFloatStore(name, cx) || st.strTypedLets.contains(name) || st.u64Lets.contains(name) ||
      st.boolLets.contains(name) || st.textFloatLets.contains(name))
    return -1;
  if (const int* s = cx.localSlots.find(name)) {
    if (isNativeStrLet(name, an, cx.localSlots)) return -1;
    local = true;
    return *s;
  }
  if (an.nativeIntGlobals.contains(name) || isNativeNumGlobal(name, an, *cx.varSlots)) return -1;
  const int* g = cx.varSlots->find(name);
  if (!g || !operandNamedFlag(name, n->asgnValue().get(), cx).empty()) return -1;
  local = false;
  return *g;
}

// A store to a frozen plain variable: the right side runs first (its
// effects stay, and it may freeze the variable itself), then the store is
// refused. False when the store takes another form.
bool storeAfterValueGuard(const Node* n, LowerCtx& cx) {
  const Node* v = n->asgnValue().get();
  if (!v || !interpRefusesAfterValue(n, cx)) return false;
  bool local = false;
  int slot = boxedStoreSlot(n, local, cx);
  if (slot < 0) {
    // Kept natively here: the right side runs in the frozen branch alone,
    // then the store takes its own form.
    const std::string& name = n->asgnTarget()->varName();
    cx.line(frozenStoreGuardAfter(name, "(void)(" + emitExpr(v, cx) + ");", cx));
    stmtAssignVar(n, cx);
    return true;
  }
  std::string s = std::to_string(slot);
  if (n->asgnOp() == aoAssign) {
    cx.line("{ int __ombrix_fv = " + vHandle(v, cx) + "; " +
            frozenStoreGuard(n->asgnTarget()->varName(), cx) +
            (local ? "ombrix_l_copy(" : "ombrix_g_set_vh(") + s + ", __ombrix_fv); }");
    return true;
  }
  // A compound store reads the old value, then the right side, as the
  // interpreter does for a variable it holds no slot of.
  std::string getNum = (local ? "ombrix_l_num(" : "ombrix_g_num(") + s + ")";
  std::string setNum = local ? "ombrix_l_set_num(" : "ombrix_g_set_num(";
  cx.line("{ double __ombrix_fo = " + getNum + "; double __ombrix_fr = " + emitExpr(v, cx) + "; " +
          frozenStoreGuard(n->asgnTarget()->varName(), cx) + setNum + s + ", " +
          numCompoundExpr(n->asgnOp(), "__ombrix_fo", "__ombrix_fr") + "); }");
  return true;
}

}  // namespace

void stmtAssign(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  if (!t) throw CEmitUnsupported("nil assignment target");
  std::string app = stmtArrayAppend(n, cx);
  if (!app.empty()) {
    checkNotWriteBuiltin(t->idxArr());
    cx.line(app);
    return;
  }
  switch (t->kind()) {
    case nkVar:
      if (std::string g = frozenStoreGuard(t->varName(), cx); !g.empty()) {
        if (storeAfterValueGuard(n, cx)) return;
        cx.line(g);
      }
      return stmtAssignVar(n, cx);
    case nkField:
      return stmtAssignField(n, cx);
    case nkIndex:
      return stmtAssignIndex(n, cx);
    case nkFieldAccess:
      return stmtAssignFieldAccess(n, cx);
    case nkSlice:
      return stmtAssignSlice(n, cx);
    default:
      throw CEmitUnsupported("unsupported assignment target: " +
                             std::string(nodeKindName(t->kind())));
  }
}

bool tryEmitPairStore(const Node* a, const Node* b, LowerCtx& cx) {
  if (pairStoreOff() || cemitState().hasSignalRules) return false;
  if (!assignsAtSameSubscript(a, b)) return false;
  NodeRef ua = unwrapExprStmt(a);
  NodeRef ub = unwrapExprStmt(b);
  const Node* key = ua->asgnTarget()->idxIndices()[0].get();
  const AnalysisResult& an = *cx.analysis;
  for (const Node* s : {ua.get(), ub.get()}) {
    const std::string& arr = s->asgnTarget()->idxArr();
    if (arr == "ARGV" || arr == "ENVIRON" || cemitState().bodyRawWrites.contains(arr)) return false;
    if (!isKnownArray(arr, cx)) return false;
    if (!isNumArrayVar(arr, cx.fnName, an, cx.localSlots) ||
        !isNativeIntArray(arr, cx.fnName, an, cx.localSlots))
      return false;
  }
  if (!isNativeIntExpr(key, cx.fnName, an, cx.localSlots)) return false;
  std::string k = emitIntCtx(key, cx);
  std::string vals[2];
  std::string slots[2];
  const Node* both[2] = {ua.get(), ub.get()};
  for (int i = 0; i < 2; ++i) {
    CLines trial;
    LowerCtx tc = cx.into(trial);
    stmtAssign(both[i], tc);
    if (trial.size() != 1) return false;
    slots[i] = arrSlotExpr(both[i]->asgnTarget()->idxArr(), cx);
    bool ok = false;
    // A store whose value goes unused is written cast to void.
    for (std::string_view wrap : {"", "(void)("}) {
      const std::string tail = wrap.empty() ? ");" : "));";
      for (const char* prefix : {"ombrix_arr_set_int_i(", "ombrix_arr_set_int_i_raw("}) {
        std::string head = cx.indent + std::string(wrap) + prefix + slots[i] + ", " + k + ", ";
        const std::string& line = trial[0];
        if (line.size() > head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
          vals[i] = strSlice(line, head.size(), line.size() - tail.size() - 1);
          ok = true;
          break;
        }
      }
      if (ok) break;
    }
    if (!ok) return false;
  }
  cx.line("ombrix_arr_set2_int_i(" + slots[0] + ", " + slots[1] + ", " + k + ", " + vals[0] + ", " +
          vals[1] + ");");
  return true;
}

}  // namespace ombrix
