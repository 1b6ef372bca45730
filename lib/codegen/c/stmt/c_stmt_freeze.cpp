// freeze and frozen lets. A collection, struct or byte string becomes
// immutable with all it holds, and its variable may still be rebound; a
// variable holding a scalar has its slot frozen instead, kept in a C flag
// that every store into the variable tests before anything else runs.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/stmt/c_let.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "frontend/registry/shown_names.hpp"

namespace ombrix {

namespace {

std::string frozenFlagLocal(int slot) { return "__ombrix_frz_l" + std::to_string(slot); }

// The handle of the variable's value, whatever holds it.
std::string valueOfName(const std::string& name, LowerCtx& cx) {
  NodeRef v = NodeRef(new Node(nkVar));
  v->varName() = name;
  return vHandle(v.get(), cx);
}

// The reference code of a slot-held variable whose frozen state the runtime
// keeps as well; empty for any other.
std::string frozenSlotCode(const std::string& name, const LowerCtx& cx) {
  if (!cemitState().refFrozenNames.contains(name)) return "";
  if (const int* s = cx.localSlots.find(name))
    return "ombrix_ref_local(" + std::to_string(*s) + ")";
  if (const int* g = cx.varSlots->find(name))
    return "ombrix_ref_global(" + std::to_string(*g) + ")";
  return "";
}

}  // namespace

std::string frozenFlagGlobal(int slot) { return "__ombrix_frz_g" + std::to_string(slot); }

std::string frozenFlagOf(const std::string& name, const LowerCtx& cx) {
  const CEmitState& st = cemitState();
  if (!st.freezeNames.contains(name)) return "";
  if (const int* s = cx.localSlots.find(name))
    return st.frozenLetFlags.contains(name) ? frozenFlagLocal(*s) : "";
  if (const int* g = cx.varSlots->find(name)) return frozenFlagGlobal(*g);
  return "";
}

std::string frozenStoreGuard(const std::string& name, const LowerCtx& cx) {
  std::string f = frozenFlagOf(name, cx);
  // A freeze through another name of the slot sets no flag here.
  if (std::string code = frozenSlotCode(name, cx); !code.empty())
    f = (f.empty() ? "" : f + " || ") + "ombrix_slot_frozen(" + code + ")";
  if (f.empty()) return "";
  return "if (" + f + ") ombrix_frozen_scalar(" + nameLit(shownName(name)) + "); ";
}

std::string frozenStoreGuardAfter(const std::string& name, const std::string& first,
                                  const LowerCtx& cx) {
  std::string g = frozenStoreGuard(name, cx);
  if (g.empty()) return "";
  size_t at = g.find(") ombrix_frozen_scalar(") + 2;
  return g.substr(0, at) + "{ " + first + " " + g.substr(at) + "} ";
}

std::string withFrozenStoreGuard(const std::string& name, const std::string& expr,
                                 const LowerCtx& cx) {
  std::string g = frozenStoreGuard(name, cx);
  return g.empty() ? expr : "({ " + g + expr + "; })";
}

std::string withFrozenAssignGuard(const Node* n, const std::string& expr, LowerCtx& cx) {
  const std::string& name = n->asgnTarget()->varName();
  const Node* v = n->asgnValue().get();
  if (!v || frozenStoreGuard(name, cx).empty() || !interpRefusesAfterValue(n, cx))
    return withFrozenStoreGuard(name, expr, cx);
  return "({ " + frozenStoreGuardAfter(name, "(void)(" + emitExpr(v, cx) + ");", cx) + expr +
         "; })";
}

void refuseFrozenStore(const std::string& name, const LowerCtx& cx) {
  if (!frozenFlagOf(name, cx).empty())
    throw CEmitUnsupported(
        "this store into a variable that freeze names is interp-only for now; run with --interp: " +
        shownName(name));
}

bool letTakesFrozenFlag(const std::string& name) {
  // A lambda's body is a C function of its own with flags of its own (see
  // lambdaFrozenFlags): the enclosing body's are out of its scope.
  return cemitState().freezeNames.contains(name);
}

void declareLetFrozenFlag(const Node* let, LowerCtx& cx) {
  const std::string& name = let->declName();
  const int* s = cx.localSlots.find(name);
  if (!s || !letTakesFrozenFlag(name)) return;
  cemitState().frozenLetFlags.insert(name);
  std::string init = let->declFrozen() ? "ombrix_freeze_var(" + valueOfName(name, cx) + ")" : "0";
  cx.line("int " + frozenFlagLocal(*s) + " = " + init + "; (void)" + frozenFlagLocal(*s) + ";");
  if (std::string code = frozenSlotCode(name, cx); !code.empty() && let->declFrozen())
    cx.line("if (" + frozenFlagLocal(*s) + ") ombrix_freeze_slot(" + code + ");");
}

void declareParamFrozenFlags(const Node* fn, LowerCtx& cx) {
  for (const std::string& p : fn->fnParams()) {
    const int* s = cx.localSlots.find(p);
    if (!s || !letTakesFrozenFlag(p)) continue;
    // Each call starts with its parameters unfrozen.
    cemitState().frozenLetFlags.insert(p);
    cx.line("int " + frozenFlagLocal(*s) + " = 0; (void)" + frozenFlagLocal(*s) + ";");
  }
}

std::string lambdaFrozenFlags(const std::vector<std::string>& frameNames, const SlotMap& slots) {
  CEmitState& st = cemitState();
  std::string d;
  for (const std::string& n : frameNames) {
    const int* s = slots.find(n);
    if (!s || !st.freezeNames.contains(n)) continue;
    // Each call starts with its parameters and its copies unfrozen.
    st.frozenLetFlags.insert(n);
    d += "  int " + frozenFlagLocal(*s) + " = 0; (void)" + frozenFlagLocal(*s) + ";\n";
  }
  return d;
}

void stmtFreeze(const Node* n, LowerCtx& cx) {
  const Node* t = n->freezeTarget().get();
  if (!t) throw CEmitUnsupported("freeze without a target");
  if (t->kind() != nkVar || isSpecialScalarName(t->varName()) || t->varIsBuiltinScalar()) {
    cx.line("ombrix_freeze_value(" + vHandle(t, cx) + ");");
    return;
  }
  const std::string& name = t->varName();
  std::string flag = frozenFlagOf(name, cx);
  if (flag.empty()) {
    // A parameter or local without a flag: only a slot never stored into
    // again can do without one.
    if (storesInto(name) > 0)
      throw CEmitUnsupported(
          "freeze of a parameter or local that is assigned again is interp-only for now; run "
          "with --interp: " +
          shownName(name));
    std::string code = frozenSlotCode(name, cx);
    cx.line(code.empty() ? "(void)ombrix_freeze_var(" + vHandle(t, cx) + ");"
                         : "if (ombrix_freeze_var(" + vHandle(t, cx) + ")) ombrix_freeze_slot(" +
                               code + ");");
    return;
  }
  // The slot's frozen state goes to the runtime too, for the other names a
  // reference parameter gives it.
  std::string code = frozenSlotCode(name, cx);
  std::string set = flag + " = 1;";
  if (!code.empty()) set = "{ " + set + " ombrix_freeze_slot(" + code + "); }";
  cx.line("if (ombrix_freeze_var(" + vHandle(t, cx) + ")) " + set);
}

}  // namespace ombrix
