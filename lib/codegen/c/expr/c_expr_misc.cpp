// getline and getval as runtime reads into a numbered slot that yield the
// read status; typed collection literals built in one call from C arrays;
// and the decision whether a typed let needs the checked coercion.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/parse/arg_binding.hpp"

namespace ombrix {

namespace {

// (kind, slot): 0 for $0, 1 a global, 2 a local of the current function,
// 3 a variable held in a C integer (no slot).
// getline tests a frozen target itself; getval refuses one (`frozenOk`).
std::pair<int, int> getlineTarget(const Node* t, LowerCtx& cx, bool frozenOk) {
  if (!t) return {0, 0};
  if (t->kind() != nkVar)
    throw CEmitUnsupported("getline target must be $0 or a scalar variable, got " +
                           std::string(nodeKindName(t->kind())));
  const std::string& v = t->varName();
  checkNotWriteBuiltin(v);
  if (!frozenOk) refuseFrozenStore(v, cx);
  const AnalysisResult& an = *cx.analysis;
  if (const int* s = cx.localSlots.find(v)) {
    if (!cx.fnName.empty() && isArrayParam(cx.fnName, v, an))
      throw CEmitUnsupported("getline target cannot be an array parameter: " + v);
    // The runtime reads into the boxed slot: a native float would not see
    // it; an integer takes the record from a scratch slot.
    if (isNativeIntLocalTarget(v, cx)) return {3, 0};
    if (isNativeNumLocal(v, cx.fnName, an, cx.localSlots))
      throw CEmitUnsupported("getline into a natively typed variable in --emit-c: " + v);
    return {2, *s};
  }
  if (const int* g = cx.varSlots->find(v)) {
    if (an.nativeIntGlobals.contains(v)) return {3, 0};
    if (isNativeNumGlobal(v, an, *cx.varSlots))
      throw CEmitUnsupported("getline into a natively typed variable in --emit-c: " + v);
    return {1, *g};
  }
  throw CEmitUnsupported("unregistered scalar variable: " + v);
}

// The runtime call reading one line from the getline's source into the
// target its `kindSlot` arguments name.
std::string getlineCall(GetlineMode mode, const Node* src, const std::string& kindSlot,
                        LowerCtx& cx) {
  if (mode == gmCmd) return "ombrix_getline_cmd(" + strCtx(src, cx) + ", " + kindSlot + ")";
  if (mode == gmFile) return "ombrix_getline_file(" + strCtx(src, cx) + ", " + kindSlot + ")";
  return "ombrix_getline_main(" + kindSlot + ")";
}

}  // namespace

std::string emitGetlineExpr(const Node* n, LowerCtx& cx) {
  const Node* t = n->glTarget().get();
  const Node* src = n->glSource().get();
  GetlineMode mode = n->glMode();
  if (t && t->kind() == nkIndex) {
    CEmitState& st = cemitState();
    st.getlineScratchSlot = true;
    std::string d = std::to_string(cx.varSlots->size());
    const std::string& a = t->idxArr();
    checkNotWriteBuiltin(a);
    bool held = isValueElemBase(a, cx);
    if (!held && !isKnownArray(a, cx))
      throw CEmitUnsupported("getline array-element target on non-array variable: " + a);
    ValueElemParts p;
    std::string slot, key;
    if (held) {
      p = bindValueElem(a, t->idxIndices(), cx);
    } else {
      slot = arrSlotExpr(a, cx);
      key = emitSubscriptKey(t->idxIndices(), cx);
    }
    std::string call = getlineCall(mode, src, "1, " + d, cx);
    std::string tmp = freshKeyTemp();
    std::string glk = tmp + "_glk";
    std::string gls = tmp + "_gls";
    if (held)
      return "({ " + p.pre + "double " + gls + " = (" + call + "); if (" + gls +
             " == 1) { (void)ombrix_value_elem_set(" + p.holder + ", " + p.keys +
             ", ombrix_v_slot(" + d + ")); } " + gls + "; })";
    // The element is referenced before the read, so it exists whatever the
    // read gives, as in the interpreter.
    return "({ const char* " + glk + " = (" + key + "); (void)ombrix_a_get_num(" + slot + ", " +
           glk + "); double " + gls + " = (" + call + "); if (" + gls + " == 1) { ombrix_a_set(" +
           slot + ", " + glk + ", ombrix_v_slot(" + d + ")); } " + gls + "; })";
  }
  // A text special keeps the line read as an input text.
  if (t && t->kind() == nkVar && !cx.localSlots.find(t->varName()))
    if (int ts = textSpecialIndex(t->varName()); ts >= 0) {
      cemitState().getlineScratchSlot = true;
      std::string d = std::to_string(cx.varSlots->size());
      std::string gls = freshKeyTemp() + "_gls";
      return "({ double " + gls + " = (" + getlineCall(mode, src, "1, " + d, cx) + "); if (" + gls +
             " == 1) ombrix_special_set_v(" + std::to_string(ts) + ", ombrix_v_slot(" + d + ")); " +
             gls + "; })";
    }
  auto [kind, slot] = getlineTarget(t, cx, true);
  // A frozen target fails only when a line was read, as the interpreter's
  // store after the read does: the read goes to the scratch slot first.
  std::string guard = t ? frozenStoreGuard(t->varName(), cx) : "";
  if (kind == 3 || !guard.empty()) {
    // An integer takes the record as the interpreter stores a text there.
    cemitState().getlineScratchSlot = true;
    std::string d = std::to_string(cx.varSlots->size());
    std::string call = getlineCall(mode, src, "1, " + d, cx);
    std::string gls = freshKeyTemp() + "_gls";
    std::string s = std::to_string(slot);
    std::string store =
        kind == 3
            ? emitIntTextStore(t->varName(), "ombrix_nstr_of_vh(ombrix_v_slot(" + d + "))", t, cx)
        : kind == 1 ? "ombrix_g_set_vh(" + s + ", ombrix_v_slot(" + d + "));"
                    : "ombrix_l_copy(" + s + ", ombrix_v_slot(" + d + "));";
    std::string e = "({ double " + gls + " = (" + call + "); if (" + gls + " == 1) { " + guard +
                    store + " } " + gls + "; })";
    return kind == 2 ? withTextFlagSet(t->varName(), e, " == 1", cx) : e;
  }
  std::string ks = std::to_string(kind) + ", " + std::to_string(slot);
  std::string call = getlineCall(mode, src, ks, cx);
  return kind == 2 ? withTextFlagSet(t->varName(), call, " == 1", cx) : call;
}

std::string emitGetvalExpr(const Node* n, LowerCtx& cx) {
  auto [kind, slot] = getlineTarget(n->gvTarget().get(), cx, false);
  if (kind == 3)
    throw CEmitUnsupported("getval into a natively typed variable in --emit-c: " +
                           n->gvTarget()->varName());
  std::string ks = std::to_string(kind) + ", " + std::to_string(slot);
  std::vector<COperand> ops;
  const Node* to = n->gvTimeout().get();
  const Node* nb = n->gvNbytes().get();
  ops.push_back({"double", to ? emitExpr(to, cx) : "0.0", to});
  ops.push_back({"int", nb ? "OMBRIX_D2I(" + emitExpr(nb, cx) + ")" : "0", nb});
  const Node* src = n->gvSource().get();
  GetlineMode mode = n->gvMode();
  if (mode == gmSimple) return orderedCall("ombrix_getval_main(" + ks + ", ", ops, ")", cx);
  ops.insert(ops.begin(), {"const char*", strCtx(src, cx), src});
  std::vector<COperand> rest(ops.begin() + 1, ops.end());
  std::string head = mode == gmFile ? "ombrix_getval_file(" : "ombrix_getval_cmd(";
  // The source is evaluated after the target, timeout and count, as the
  // interpreter does; when any has effects all are bound in that order.
  if (operandsNeedOrder(ops, *cx.analysis)) {
    std::string ts = freshTemp("__ombrix_ccat");
    std::string tt = freshTemp("__ombrix_ccat");
    std::string tn = freshTemp("__ombrix_ccat");
    return "({ double " + tt + " = (" + rest[0].text + "); int " + tn + " = (" + rest[1].text +
           "); const char* " + ts + " = (" + ops[0].text + "); " + head + ts + ", " + ks + ", " +
           tt + ", " + tn + "); })";
  }
  return head + ops[0].text + ", " + ks + ", " + rest[0].text + ", " + rest[1].text + ")";
}

std::string emitTypedCollectionLit(const Node* init, const TypeExpr* declType,
                                   std::string_view typeMode, LowerCtx& cx) {
  if (!cx.analysis->nativeMapsEnabled || !init || init->kind() != nkCollectionLit || !declType)
    return "";
  const std::string& tname = declType->name;
  if ((tname != "List" && tname != "Dict") || declType->params.empty()) return "";
  // A literal of another kind keeps its own kind under the declared type, as
  // the interpreter binds it: only the typing is tagged on.
  if (init->collKind() != (tname == "List" ? ckList : ckDict)) return "";
  std::string mode = cStrLit(typeMode);
  auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
    return s;
  };
  auto intConv = [&](const Node* e, const std::string& t) {
    // A bare literal whose double reaches 2^63 is that double, which a
    // 64-bit element saturates as the interpreter's store does.
    if ((t == "i64" || t == "int") && e->kind() == nkNumber && e->numVal() >= 9223372036854775808.0)
      return std::string("9223372036854775807LL");
    return emitIntConversion(e, t, e->overflowMode, cx, nullptr, TypeMode::fail, nullptr);
  };
  // Under a mode that judges a loss, an element or key that may not be an
  // integer goes through the tagged store, which judges it as the
  // interpreter does (1.5 into an int fails); the direct constructor would
  // truncate it unseen.
  const bool lossJudged = typeMode != "coerce";
  auto mayLose = [&](const NodeList& es) {
    if (!lossJudged) return false;
    for (const NodeRef& e : es) {
      const Node* v = e->kind() == nkCoerce && e->coerceExpr() ? e->coerceExpr().get() : e.get();
      if (!cIntLiteral(v).empty() || isLiteralIntArith(v) ||
          isNativeIntExpr(v, cx.fnName, *cx.analysis, cx.localSlots))
        continue;
      return true;
    }
    return false;
  };
  // An integer element the checks wrapped in a reporting conversion takes
  // the tagged path, whose conversion judges it as the interpreter does (a
  // loss, or a value with no number); the constructor takes integers as given.
  // So does any conversion the checks put around a value the emitter cannot
  // prove an integer: its text may spell an integer past 2^53, kept whole,
  // or one past int64, saturated, where the constructor would wrap it.
  auto reportingConv = [&](const NodeList& es) {
    for (const NodeRef& e : es) {
      if (!e || e->kind() != nkCoerce) continue;
      if (e->coerceMode() == TypeMode::warn || e->coerceMode() == TypeMode::fail) return true;
      const Node* v = e->coerceExpr().get();
      if (v && cIntLiteral(v).empty() && !isLiteralIntArith(v) &&
          !isNativeIntExpr(v, cx.fnName, *cx.analysis, cx.localSlots))
        return true;
    }
    return false;
  };
  if (tname == "List") {
    const std::string& t = declType->params[0]->name;
    // A u64 element past 2^63 has no signed literal: the runtime's tagged
    // store judges its digits.
    if (t == "u64" || t == "uint") return "";
    const NodeList& els = init->collElements();
    std::vector<std::string> texts;
    if (isIntDictValueType(t)) {
      if (mayLose(els) || reportingConv(els)) return "";
      for (const NodeRef& e : els) texts.push_back(intConv(e.get(), t));
      std::string arr = texts.empty() ? "(long long*)0" : "(long long[]) {" + join(texts) + "}";
      return "ombrix_coll_list_int(" + arr + ", " + std::to_string(els.size()) + ", " + cStrLit(t) +
             ", " + mode + ")";
    }
    if (isFloatTypeName(t)) {
      for (const NodeRef& e : els) texts.push_back(emitExpr(e.get(), cx));
      std::string arr = texts.empty() ? "(double*)0" : "(double[]) {" + join(texts) + "}";
      return "ombrix_coll_list_float(" + arr + ", " + std::to_string(els.size()) + ", " +
             cStrLit(t) + ", " + mode + ")";
    }
    return "";
  }
  if (declType->params.size() < 2) return "";
  const std::string& k = declType->params[0]->name;
  const std::string& v = declType->params[1]->name;
  bool intV = isIntDictValueType(v);
  if (!intV && !isFloatTypeName(v)) return "";
  // As for a u64 List: the tagged store keeps a value past 2^63 whole.
  if (v == "u64" || v == "uint") return "";
  if (k != "str" && !isIntDictKeyType(k)) return "";
  if ((k != "str" && (mayLose(init->collKeys()) || reportingConv(init->collKeys()))) ||
      (intV && (mayLose(init->collValues()) || reportingConv(init->collValues()))))
    return "";
  std::vector<std::string> keys;
  std::vector<std::string> vals;
  for (const NodeRef& e : init->collKeys())
    keys.push_back(k == "str" ? strCtx(e.get(), cx) : intConv(e.get(), k));
  for (const NodeRef& e : init->collValues())
    vals.push_back(intV ? intConv(e.get(), v) : emitExpr(e.get(), cx));
  std::string karr =
      k == "str" ? (keys.empty() ? "(const char**)0" : "(const char*[]) {" + join(keys) + "}")
                 : (keys.empty() ? "(long long*)0" : "(long long[]) {" + join(keys) + "}");
  std::string varr = intV ? (vals.empty() ? "(long long*)0" : "(long long[]) {" + join(vals) + "}")
                          : (vals.empty() ? "(double*)0" : "(double[]) {" + join(vals) + "}");
  std::string lit = std::string("ombrix_coll_dict_") + (k == "str" ? "str" : "int") + "_" +
                    (intV ? "int" : "float") + "(" + karr + ", " + varr + ", " +
                    std::to_string(init->collKeys().size()) + ", " + cStrLit(v) + ", " + mode + ")";
  // The constructor keys its table by i64: any other key type (`int`
  // included, whose loss message names it) is tagged on, so that a later
  // store of a key the type cannot hold converts (or fails) as the
  // interpreter's does.
  if (k == "str" || k == "i64") return lit;
  return "ombrix_tag_collection_native(" + lit + ", " + cStrLit(v) + ", " + cStrLit(k) + ", " +
         mode + ")";
}

bool needsCheckedCoercion(const Node* let, bool intOrBoolType) {
  if (!let || let->kind() != nkLet) return false;
  const TypeExpr* t = let->declType().get();
  if (!t || !isNumericType(t)) return false;
  TypeMode m = let->declTypeMode();
  if (m != TypeMode::warn && m != TypeMode::fail) return false;
  if (numericLiteralValue(let->declInit().get()).found) return false;
  // A float under a mode nobody wrote converts silently, NaN included.
  if (!let->typeModeExplicit && !intOrBoolType && !isIntOrBoolType(t)) return false;
  return let->typeModeExplicit || !intOrBoolType;
}

}  // namespace ombrix
