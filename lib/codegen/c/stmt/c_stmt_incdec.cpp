// ++ and -- as statements: no value, so prefix and postfix lower alike, to
// the cheapest store the target allows (C arithmetic on native variables,
// one runtime increment on elements, fields and boxed slots).
#include <cmath>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "codegen/c/stmt/c_stmt_hoisted_store.hpp"

namespace ombrix {

namespace {

// c is the C variable to step and t its integer type. The step is an integer operation chosen by
// the node's overflow mode, whose result is then narrowed to t; only a bool let is stepped as a
// double.
std::string intStep(const Node* n, const std::string& c, const std::string& t, bool up) {
  // A bool let steps its number and keeps the integer part, saturated.
  if (const Node* v = n->incrTarget().get();
      v && v->kind() == nkVar && cemitState().boolLets.contains(v->varName()))
    return c + " = ombrix_clamp_int((double)(" + c + ")" + (up ? " + 1.0" : " - 1.0") + ");";
  return c + " = " +
         emitIntNarrow(cemitNativeOpCode(up ? boAdd : boSub, c, "1LL", n->overflowMode, n), t,
                       n->overflowMode, n) +
         ";";
}

// A local of the same name hides a special variable, so the special cases apply only when no local
// slot is found. After them the storage is picked in a fixed order: native integer, native double
// and boxed slot for locals, then the same three for globals.
void stmtIncDecVar(const Node* n, const Node* t, LowerCtx& cx, bool up) {
  const std::string& name = t->varName();
  const char* pm = up ? " + " : " - ";
  if (!cx.localSlots.find(name)) {
    // A text special steps the number it reads as and keeps the result.
    if (int ts = textSpecialIndex(name); ts >= 0) {
      cx.line(textSpecialSetNum(ts, textSpecialNum(ts) + pm + "1.0") + ";");
      return;
    }
  }
  checkNotWriteBuiltin(name);
  if (!cx.localSlots.find(name)) {
    // NF is no plain slot: the stepped count passes through ombrix_field_store_index and is then
    // stored by ombrix_set_nf.
    if (name == "NF") {
      cx.line(std::string("ombrix_set_nf(ombrix_field_store_index(ombrix_nf()") + pm + "1.0));");
      return;
    }
    if (name == "RSTART" || name == "RLENGTH" || name == "ARGC") {
      cx.line(numSpecialSetter(name) + "(" + numSpecialGetter(name) + pm + "1.0);");
      return;
    }
  }
  checkNotWriteBuiltin(name);
  const AnalysisResult& an = *cx.analysis;
  const int* ls = cx.localSlots.find(name);
  // forcedBoxed overrules the let and inferred cases but not an integer parameter, whose local
  // slot number doubles as its parameter index.
  if ((!cemitState().forcedBoxed.contains(name) &&
       ((ls && an.nativeIntLets.contains(name)) || isInferredIntLet(name, an, cx.localSlots))) ||
      (ls && isIntParam(cx.fnName, size_t(*ls), an))) {
    cx.line(intStep(n, nativeLocalCName(name, cx.localSlots), nativeIntTypeOf(name, cx.fnName, cx),
                    up));
    return;
  }
  // An f32 rounds the stepped value.
  auto stepDouble = [&](const std::string& c) {
    if (isF32Store(name, cx)) return cx.line(c + " = ombrixCoerceF32(" + c + pm + "1.0);");
    cx.line(c + (up ? " += 1.0;" : " -= 1.0;"));
  };
  // Tested after the integer cases, because a double cannot step every 64-bit integer: adding 1.0
  // to 2^53 leaves it unchanged.
  if (isNativeNumLocal(name, cx.fnName, an, cx.localSlots))
    return stepDouble(nativeLocalCName(name, cx.localSlots));
  if (ls) {
    std::string s = std::to_string(*ls);
    cx.line("ombrix_l_set_num(" + s + ", ombrix_l_num(" + s + ")" + pm + "1.0);");
    return;
  }
  if (an.nativeIntGlobals.contains(name) && cx.varSlots->find(name)) {
    const std::string* tt = an.nativeIntTypes.find(name);
    // An integer global without a recorded type is stepped as i64.
    cx.line(intStep(n, nativeGlobalCName(name, *cx.varSlots), tt ? *tt : "i64", up));
    // Emitted after the step, so that it works from the new value.
    if (std::string sync = intGlobalSync(name, *cx.varSlots); !sync.empty()) cx.line(sync + ";");
    return;
  }
  if (isNativeNumGlobal(name, an, *cx.varSlots))
    return stepDouble(nativeGlobalCName(name, *cx.varSlots));
  const int* g = cx.varSlots->find(name);
  if (!g) throw CEmitUnsupported("unregistered scalar variable: " + name);
  std::string s = std::to_string(*g);
  cx.line("ombrix_g_set_num(" + s + ", ombrix_g_num(" + s + ")" + pm + "1.0);");
}

void incDecElemCall(const Node* t, const std::string& d, LowerCtx& cx);

// Typed dictionaries come first, then ENVIRON and ARGV, then hoisted arrays, and each of these
// returns before the general call. d carries the direction as a signed step, so the runtime calls
// need no separate decrement.
void stmtIncDecElem(const Node* t, LowerCtx& cx, bool up) {
  const std::string& a = t->idxArr();
  const NodeList& idx = t->idxIndices();
  std::string d = up ? "1.0" : "-1.0";
  checkNotWriteBuiltin(a);
  const AnalysisResult& an = *cx.analysis;
  auto [kt, vt] = nativeMapTypes(a, cx.fnName, an);
  std::string fam = typedElemFamily(vt);
  // Only a single subscript fits here, and the key type picks the call: integer keys are passed as
  // numbers, str keys as text.
  if (idx.size() == 1 && !fam.empty() && (kt == "str" || isIntDictKeyType(kt)) &&
      !holdsIntElems(a, cx)) {
    std::string h = vhSlotExpr(a, *cx.varSlots, cx.localSlots);
    bool ik = isIntDictKeyType(kt);
    std::string key = ik ? emitExpr(idx[0].get(), cx) : strCtx(idx[0].get(), cx);
    cx.line(std::string(ik ? "ombrix_bi_dict_i_step_num(" : "ombrix_bi_dict_s_step_num(") + h +
            ", " + key + ", " + d + ", 1);");
    return;
  }
  if (a == "ENVIRON" || a == "ARGV") {
    cx.line("(void)" + specialArrayFn(a, "incr") + "(" + specialArrayKey(idx, cx) + ", " + d +
            ");");
    return;
  }
  // The operator carries the sign here, so the amount is 1.0 in both directions; passing d with
  // aoSub would make `--` add.
  if (takesHoistedStore(t, cx)) {
    cx.line(stmtHoistedElemAssign(t, up ? aoAdd : aoSub, "1.0", nullptr, cx));
    return;
  }
  incDecElemCall(t, d, cx);
  // Any other store into a hoisted array may move its storage.
  if (cemitState().bodyRawWrites.contains(a)) cx.line(reloadHoistedPointers(a, cx));
}

// Reached once the typed, special and hoisted forms are ruled out. It leaves the hoisted locals
// alone; stmtIncDecElem reloads them afterwards.
void incDecElemCall(const Node* t, const std::string& d, LowerCtx& cx) {
  const std::string& a = t->idxArr();
  const NodeList& idx = t->idxIndices();
  const AnalysisResult& an = *cx.analysis;
  if (isValueElemBase(a, cx)) {
    cx.line("(void)" + valueElemStepNum(t, d, true, cx) + ";");
    return;
  }
  std::string slot = arrSlotExpr(a, cx);
  if (idx.size() == 1 && isNumArrayVar(a, cx.fnName, an, cx.localSlots) &&
      isNativeNumExpr(idx[0].get(), cx)) {
    const Node* k = idx[0].get();
    // The literal must be whole and below 2^63 in magnitude, or the cast to int64_t would change
    // it or be undefined: 3 qualifies, 2.5 and 1e19 do not.
    bool litKey = k->kind() == nkNumber && k->numVal() == std::floor(k->numVal()) &&
                  std::fabs(k->numVal()) < 9223372036854775808.0;
    // A declared integer key keeps all 64 bits; as a double it would round.
    bool nativeIntKey = !litKey && isNativeIntExpr(k, cx.fnName, an, cx.localSlots);
    bool intKey = litKey || nativeIntKey;
    // The key text has to agree with intKey, which selects the call's name below.
    std::string key = litKey         ? cLongLit(int64_t(k->numVal()))
                      : nativeIntKey ? emitIntCtx(k, cx)
                                     : emitExpr(k, cx);
    cx.line("(void)ombrix_arr_incr_" + typedArrayOpInfix(a, intKey, cx) +
            (isRawWriteIntArray(a, cx.fnName, an, cx.localSlots) ? "_raw" : "") + "(" + slot +
            ", " + key + ", " + d + ");");
    return;
  }
  // An empty result means that this shortcut does not apply, and the general call follows.
  std::string sub = emitIncrBySubstrKey(slot, d, idx, cx);
  if (!sub.empty()) {
    cx.line("(void)" + sub + ";");
    return;
  }
  // One shape drives both the key text and the call, so the two match.
  KeyShape shape = keyShapeOf(idx, cx);
  std::string key = shapeKeyText(shape, idx, cx);
  cx.line("(void)" + emitArrayKeyCall("ombrix_a_incr", slot, shape, key, ", " + d) + ";");
}

}  // namespace

void stmtIncDec(const Node* n, LowerCtx& cx, bool up) {
  const Node* t = n->incrTarget().get();
  std::string what = up ? "increment" : "decrement";
  if (!t) throw CEmitUnsupported("nil " + what + " target");
  switch (t->kind()) {
    case nkVar:
      // The guard is a statement of its own ahead of the step, so the frozen state is tested
      // before the value changes.
      if (std::string g = frozenStoreGuard(t->varName(), cx); !g.empty()) cx.line(g);
      return stmtIncDecVar(n, t, cx, up);
    case nkIndex:
      return stmtIncDecElem(t, cx, up);
    case nkField: {
      const Node* f = t->fldExpr().get();
      std::string i =
          (f && f->kind() == nkNumber && f->numVal() == 0) ? "0" : fieldNumText(f, cx, true);
      cx.line("(void)ombrix_field_incr(" + i + ", " + (up ? "1.0" : "-1.0") + ");");
      return;
    }
    case nkFieldAccess: {
      const Node* target = t->faTarget().get();
      const std::string& f = t->faField();
      // A struct local listed in structLocals has its fields in C variables, so the step follows
      // the field's representation instead of going through a struct handle.
      if (target && target->kind() == nkVar)
        if (const std::string* s = cemitState().structLocals.find(target->varName())) {
          FieldRepr r = structFieldRepr(*s, f);
          std::string c = scalarFieldCName(target->varName(), f, cx.localSlots);
          switch (r.kind) {
            case frFloat:
              return cx.line(c + (up ? " += 1.0;" : " -= 1.0;"));
            case frInt:
              return cx.line(intStep(n, c, r.typeName, up));
            case frStr:
              throw CEmitUnsupported("increment of a scalar-replaced `str` struct field: " +
                                     target->varName() + "." + f);
            default:
              return cx.line(c + " = ombrix_v_num(ombrix_vh_num(" + c + ")" +
                             (up ? " + 1.0" : " - 1.0") + ");");
          }
        }
      // Any other struct is stepped through its handle, with the direction in the operator and a
      // boxed 1.0 as the operand.
      cx.line("(void)" +
              emitStructOpCall(vHandle(target, cx), f, up ? "+=" : "-=", "ombrix_v_num(1.0)") +
              ";");
      return;
    }
    default:
      throw CEmitUnsupported("unsupported " + what +
                             " target: " + std::string(nodeKindName(t->kind())));
  }
}

}  // namespace ombrix
