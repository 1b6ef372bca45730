// Elements of the value a variable holds (a collection or a byte string)
// rather than of an AWK array: the holder is copied first, then each key,
// then the value, as the interpreter evaluates them; stores, tests, deletes
// and steps go through the runtime's value-element calls.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "frontend/registry/shown_names.hpp"

namespace ombrix {

std::string valueElemHolder(std::string_view var, const LowerCtx& cx) {
  if (const int* s = cx.localSlots.find(var)) {
    std::string h = "ombrix_v_local(" + std::to_string(*s) + ")";
    // A lambda's parameter holding the unset value is still a scalar.
    const int* p = cemitState().lambdaParamSlots.find(var);
    return p && *p == *s ? "ombrix_scalar_param(" + h + ")" : h;
  }
  if (const int* g = cx.varSlots->find(var)) return "ombrix_v_slot(" + std::to_string(*g) + ")";
  throw CEmitUnsupported("unregistered array variable: " + std::string(var));
}

bool isValueElemBase(std::string_view var, LowerCtx& cx) {
  if (var == "ENVIRON" || var == "ARGV" || isKnownArray(var, cx)) return false;
  return cx.localSlots.find(var) || cx.varSlots->find(var);
}

ValueElemParts bindValueElem(std::string_view var, const NodeList& idx, LowerCtx& cx) {
  if (idx.empty()) throw CEmitUnsupported("empty subscript indices");
  ValueElemParts p;
  p.holder = freshTemp("__ombrix_eh");
  p.pre = "int " + p.holder + " = " + valueElemHolder(var, cx) + "; ";
  std::string list;
  for (const NodeRef& k : idx) {
    std::string t = freshTemp("__ombrix_ek");
    p.pre += "int " + t + " = " + vHandle(k.get(), cx) + "; ";
    list += (list.empty() ? "" : ", ") + t;
  }
  p.keys = "(int[]){" + list + "}, " + std::to_string(idx.size());
  if (idx.size() == 1) p.onlyKey = list;
  return p;
}

bool holdsIntElems(std::string_view var, LowerCtx& cx) {
  std::string t = nativeMapTypes(var, cx.fnName, *cx.analysis).second;
  if (t.empty()) t = nativeListElemType(var, cx.fnName, *cx.analysis);
  return isIntDictValueType(t) && t != "u64" && t != "uint";
}

namespace {

// The int64 update of an element of a collection of integers, op 0 add, 1
// subtract, 2 multiply, saturating: the new value, or with postfix the old
// one.
// An update reads the element its store writes: the key as the Dict's key
// type converts it, once the value is computed.
std::string storedKey(const ValueElemParts& p) {
  if (p.onlyKey.empty()) return "";
  return p.onlyKey + " = ombrix_value_elem_key(" + p.holder + ", " + p.onlyKey + "); ";
}

std::string elemUpdateInt(const ValueElemParts& p, int op, const std::string& r, bool postfix) {
  return "ombrix_value_elem_update_int(" + p.holder + ", " + p.keys + ", " + std::to_string(op) +
         ", " + r + ", " + (postfix ? "1" : "0") + ")";
}

}  // namespace

bool takesIntElemUpdate(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const Node* v = n->asgnValue().get();
  AssignOp op = n->asgnOp();
  return (op == aoAdd || op == aoSub || op == aoMul) && v && t->kind() == nkIndex &&
         isValueElemBase(t->idxArr(), cx) && holdsIntElems(t->idxArr(), cx) &&
         isIntValuedExpr(v, cx.fnName, *cx.analysis, cx.localSlots);
}

std::string valueElemAssignVh(const Node* n, LowerCtx& cx) {
  const Node* t = n->asgnTarget().get();
  const Node* v = n->asgnValue().get();
  // A name in no table is refused first, before its other faults.
  (void)valueElemHolder(t->idxArr(), cx);
  checkNotWriteBuiltin(t->idxArr());
  ValueElemParts p = bindValueElem(t->idxArr(), t->idxIndices(), cx);
  AssignOp op = n->asgnOp();
  if (op == aoAssign) {
    std::string vh = freshTemp("__ombrix_ev");
    return "({ " + p.pre + "int " + vh + " = " + vHandle(v, cx) + "; ombrix_value_elem_set(" +
           p.holder + ", " + p.keys + ", " + vh + "); })";
  }
  if (takesIntElemUpdate(n, cx)) {
    std::string r = freshTemp("__ombrix_er");
    int code = op == aoAdd ? 0 : op == aoSub ? 1 : 2;
    return "({ " + p.pre + "long long " + r + " = (" + emitIntOperand(v, cx) + "); ombrix_v_int(" +
           elemUpdateInt(p, code, r, false) + "); })";
  }
  // The value before the element's old number, as an element of an array.
  std::string r = freshTemp("__ombrix_er");
  std::string nv = freshTemp("__ombrix_en");
  std::string old = "ombrix_vh_num(ombrix_result_get_path(" + p.holder + ", " + p.keys + "))";
  return "({ " + p.pre + "double " + r + " = (" + (v ? emitExpr(v, cx) : "0.0") + "); " +
         storedKey(p) + "double " + nv + " = " + numCompoundArg(op, old, r) +
         "; (void)ombrix_value_elem_set(" + p.holder + ", " + p.keys + ", ombrix_v_num(" + nv +
         ")); ombrix_v_num(" + nv + "); })";
}

std::string valueElemStepNum(const Node* target, const std::string& delta, bool prefix,
                             LowerCtx& cx) {
  checkNotWriteBuiltin(target->idxArr());
  ValueElemParts p = bindValueElem(target->idxArr(), target->idxIndices(), cx);
  if ((delta == "1.0" || delta == "-1.0") && holdsIntElems(target->idxArr(), cx))
    return "({ " + p.pre + "(double)" +
           elemUpdateInt(p, 0, delta == "1.0" ? "1LL" : "-1LL", !prefix) + "; })";
  std::string old = freshTemp("__ombrix_eo");
  return "({ " + p.pre + storedKey(p) + "double " + old +
         " = ombrix_vh_num(ombrix_result_get_path(" + p.holder + ", " + p.keys +
         ")); (void)ombrix_value_elem_set(" + p.holder + ", " + p.keys + ", ombrix_v_num(" + old +
         " + " + delta + ")); " + (prefix ? old + " + " + delta : old) + "; })";
}

std::string valueElemStepIntVh(const Node* incr, LowerCtx& cx) {
  const Node* t = incr->incrTarget().get();
  if (!t || t->kind() != nkIndex || !isValueElemBase(t->idxArr(), cx) ||
      !holdsIntElems(t->idxArr(), cx))
    return "";
  NodeKind k = incr->kind();
  bool up = k == nkPreIncr || k == nkPostIncr;
  bool postfix = k == nkPostIncr || k == nkPostDecr;
  checkNotWriteBuiltin(t->idxArr());
  ValueElemParts p = bindValueElem(t->idxArr(), t->idxIndices(), cx);
  return "({ " + p.pre + "ombrix_v_int(" + elemUpdateInt(p, 0, up ? "1LL" : "-1LL", postfix) +
         "); })";
}

std::string valueElemIn(std::string_view var, const NodeList& idx, LowerCtx& cx) {
  ValueElemParts p = bindValueElem(var, idx, cx);
  return "({ " + p.pre + "ombrix_value_elem_in(" + p.holder + ", " + p.keys + "); })";
}

std::string valueElemDelete(std::string_view var, const NodeList& idx, LowerCtx& cx) {
  if (idx.empty())
    return "ombrix_value_delete_all(" + valueElemHolder(var, cx) + ", " + nameLit(shownName(var)) +
           ");";
  ValueElemParts p = bindValueElem(var, idx, cx);
  return "{ " + p.pre + "ombrix_value_elem_del(" + p.holder + ", " + p.keys + "); }";
}

}  // namespace ombrix
