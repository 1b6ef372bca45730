// let declarations: where the declared local lives (C scalars per field of
// a scalar-replaced struct, a native C variable, or a frame slot) and the
// line that gives it its first value.
#include "codegen/c/stmt/c_let.hpp"

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

void letScalarStruct(const Node* n, const std::string& structName, LowerCtx& cx) {
  const Node* init = n->declInit().get();
  if (!init || init->kind() != nkCall || init->callName() != structName) return;
  static const std::vector<std::string> kNone;
  const std::vector<std::string>* fields = cemitState().structFields.find(structName);
  const NodeList& args = init->callArgs();
  const std::string& name = n->declName();
  for (size_t j = 0; fields && j < fields->size(); ++j) {
    const std::string& f = (*fields)[j];
    FieldRepr r = structFieldRepr(structName, f);
    std::string v = scalarFieldCName(name, f, cx.localSlots);
    if (j >= args.size() || !args[j]) {
      static constexpr const char* kZero[] = {" = 0.0;", " = 0LL;", " = (ombrix_nstr_t){0, 0};",
                                              " = ombrix_v_uninit();"};
      cx.line(v + kZero[r.kind]);
      continue;
    }
    const Node* a = args[j].get();
    std::string e;
    switch (r.kind) {
      case frFloat:
        e = emitExpr(a, cx);
        break;
      case frInt:
        e = emitIntNarrow(
            emitIntConversion(a, r.typeName, n->overflowMode, cx, n, TypeMode::fail, nullptr),
            r.typeName, n->overflowMode, n);
        break;
      case frStr:
        e = nstrCtx(a, cx);
        break;
      case frBoxed:
        e = vHandle(a, cx);
        break;
    }
    cx.line(v + " = " + e + ";");
  }
}

// A let the interpreter binds as a plain float: declared one, or one
// untyped the analysis makes a float binding.
bool letHeldAsFloat(const Node* let, const AnalysisResult& an) {
  if (const TypeExpr* t = let->declType().get()) return isFloatHeldLetType(t);
  return an.nativeFloatBindings.contains(fnVarKey("", let->declName()));
}

// The value type and key type a collection declaration tags its value with.
std::pair<std::string, std::string> collectionTypes(const TypeExpr* t) {
  std::string value, key;
  if (t->name == "Dict") {
    if (t->params.size() >= 2 && t->params[1]) value = t->params[1]->name;
    if (!t->params.empty() && t->params[0]) key = t->params[0]->name;
  } else if (!t->params.empty() && t->params[0]) {
    value = t->params[0]->name;
  }
  return {value, key};
}

bool isVarNamed(const Node* e, std::string_view name) {
  return e && e->kind() == nkVar && e->varName() == name;
}

}  // namespace

std::string taggedCollectionHandle(const TypeExpr* t, TypeMode mode, const std::string& h,
                                   const AnalysisResult& an) {
  auto [value, key] = collectionTypes(t);
  const char* tag =
      an.nativeMapsEnabled ? "ombrix_tag_collection_native(" : "ombrix_tag_collection(";
  return tag + h + ", " + cStrLit(value) + ", " + cStrLit(key) + ", " +
         cStrLit(std::string(typeModeName(mode))) + ")";
}

bool isF32Type(const TypeExpr* t) { return t && t->params.empty() && t->name == "f32"; }

std::string boolLetStart(const Node* let, LowerCtx& cx) {
  const TypeExpr* t = let->declType().get();
  const Node* init = let->declInit().get();
  if (!t || !init || t->name != "bool" || !t->params.empty() || needsCheckedCoercion(let, true))
    return "";
  return "(" + cbool(init, cx) + " ? 1.0 : 0.0)";
}

std::string boolLetStartInt(const Node* let, LowerCtx& cx) {
  std::string b = boolLetStart(let, cx);
  return b.empty() ? b : "(long long)" + b;
}

void stmtLet(const Node* n, LowerCtx& cx) {
  const CEmitState& st = cemitState();
  const std::string& name = n->declName();
  const Node* init = n->declInit().get();
  const TypeExpr* t = n->declType().get();
  const AnalysisResult& an = *cx.analysis;
  // A frozen binding fails on a later store; compiled code freezes only
  // the value, so a let that may be stored to again stays interpreted.
  if (n->declFrozen() && !letTakesFrozenFlag(name) && storesInto(name) > 0)
    throw CEmitUnsupported("a frozen let that is assigned again is not lowered in --emit-c yet: " +
                           shownName(name));
  if (const std::string* s = st.structLocals.find(name)) {
    letScalarStruct(n, *s, cx);
    return;
  }
  int slot;
  if (const int* have = cx.localSlots.find(name)) {
    slot = *have;
  } else {
    slot = cx.takeLocalSlot();
    cx.localSlots.put(name, slot);
  }
  const std::string sl = std::to_string(slot);
  bool intOrBool = isIntOrBoolType(t);
  // A native let holds a number in a C variable: nothing in a slot to freeze.
  bool native =
      isIntLet(name, an, cx.localSlots) || isNativeNumLocal(name, cx.fnName, an, cx.localSlots);
  // A C double rounds each later store; a slot only the first.
  if (isF32Type(t) && !native && storesInto(name) > 0)
    throw CEmitUnsupported(
        "an f32 let held in a slot that is assigned again is not lowered in --emit-c yet: " +
        shownName(name));
  if (isIntLet(name, an, cx.localSlots)) {
    const std::string* typeName = an.nativeIntTypes.find(name);
    const Node* checked = needsCheckedCoercion(n, intOrBool) ? n : nullptr;
    std::string conv = boolLetStartInt(n, cx);
    if (conv.empty())
      conv = init ? emitIntConversion(init, typeName ? *typeName : "i64", n->overflowMode, cx,
                                      nullptr, n->declTypeMode(),
                                      checked)
                  : "0LL";  // nothing to convert: the let starts at zero
    cx.line("long long " + nativeLocalCName(name, cx.localSlots) + " = " + conv + ";");
  } else if (isNativeNumLocal(name, cx.fnName, an, cx.localSlots)) {
    std::string e = boolLetStart(n, cx);
    // A float let starts from its value read as a number: integer
    // arithmetic in it runs in doubles, as interpreted.
    DoubleArithScope doubles(isDorrikFamily(st.dialect) && letHeldAsFloat(n, an));
    const bool checked = needsCheckedCoercion(n, intOrBool);
    if (e.empty())
      e = !init ? "0.0" : checked ? emitCheckedLetNumber(n, init, cx) : emitExpr(init, cx);
    if (checked)
      e = emitCheckedCoercion(n, e);
    else if (isF32Type(t))
      e = "ombrixCoerceF32(" + e + ")";
    cx.line("double " + nativeLocalCName(name, cx.localSlots) + " = " + e + ";");
  } else if (t && t->params.empty() && (t->name == "u64" || t->name == "uint")) {
    // A u64 is held as a value: its digits past a double's survive.
    std::string h = init ? vHandle(init, cx) : "ombrix_v_num(0.0)";
    if (std::string u = u64LiteralDigits(init); !u.empty()) h = "ombrix_v_u64(" + u + ")";
    if (needsCheckedCoercion(n, intOrBool)) {
      std::string pos =
          " at line " + std::to_string(n->line) + ", column " + std::to_string(n->col);
      // A collection or a struct given to it is judged as a loss too, which
      // an explicit conversion's checked form does not do.
      h = "ombrix_v_coerce_u64_let_checked(" + h + ", " + cStrLit(t->name) + ", " +
          (n->declTypeMode() == TypeMode::warn ? "1" : "0") + ", " + cStrLit(pos) + ")";
    } else {
      h = "ombrix_v_coerce_u64(" + h + ")";
    }
    cx.line("ombrix_l_copy(" + sl + ", " + h + ");");
  } else if (t && isNumericType(t)) {
    DoubleArithScope doubles(isDorrikFamily(st.dialect) && isFloatHeldLetType(t));
    const bool checked = needsCheckedCoercion(n, intOrBool);
    std::string e = checked ? emitCheckedLetNumber(n, init, cx) : emitExpr(init, cx);
    if (checked)
      e = emitCheckedCoercion(n, e);
    else if (isF32Type(t))
      e = "ombrixCoerceF32(" + e + ")";
    // The interpreter binds these as plain floats: the number as converted.
    if (isFloatHeldLetType(t))
      cx.line("ombrix_l_set_num(" + sl + ", " + e + ");");
    else
      cx.line("ombrix_l_set_coerced(" + sl + ", " + e + ", " + cStrLit(t->name) + ");");
    // Each instance starts converting its plain stores.
    if (st.textFloatLets.contains(name) && isFloatHeldLetType(t)) {
      cx.line("int __ombrix_tx_" + sl + " = 0; (void)__ombrix_tx_" + sl + ";");
      cx.textFlagSlots.push_back(slot);
    }
  } else if (t && t->name == "bytes") {
    std::string h = vHandle(init, cx);
    if (init->kind() == nkSlice)
      cx.line("ombrix_l_copy(" + sl + ", " + h + ");");
    else
      cx.line("ombrix_l_copy(" + sl + ", ombrix_bytes_new_vh(" + h + "));");
  } else if (t && isCollectionTypeExpr(t)) {
    std::string mode(typeModeName(n->declTypeMode()));
    std::string lit = emitTypedCollectionLit(init, t, mode, cx);
    if (!lit.empty()) {
      cx.line("ombrix_l_copy(" + sl + ", " + lit + ");");
    } else {
      std::string h = init ? vHandle(init, cx) : "ombrix_v_uninit()";
      cx.line("ombrix_l_copy(" + sl + ", " + taggedCollectionHandle(t, n->declTypeMode(), h, an) +
              ");");
    }
  } else if (init && (isNativeStrLet(name, an, cx.localSlots) ||
                      (st.strTypedLets.contains(name) && !st.forcedBoxed.contains(name)))) {
    // A let declared str holds its value's text (a number's under CONVFMT),
    // as each later store to it does.
    // Without a value the let starts unset, as the interpreter's does.
    cx.line("ombrix_l_set_nstr(" + sl + ", " + nstrCtx(init, cx) + ");");
  } else if (std::string b = boolLetStart(n, cx); !b.empty()) {
    cx.line("ombrix_l_set_num(" + sl + ", " + b + ");");
  } else {
    // A let without a value starts unset, every time the statement runs.
    std::string h = init ? vHandle(init, cx) : "ombrix_v_uninit()";
    cx.line("ombrix_l_copy(" + sl + ", " + h + ");");
  }
  if (n->declFrozen() && !native) cx.line("ombrix_freeze_value(ombrix_v_local(" + sl + "));");
}

}  // namespace ombrix
