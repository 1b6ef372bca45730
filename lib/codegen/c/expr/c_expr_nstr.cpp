// The native-string context: an expression as one ombrix_nstr_t (pointer and
// byte length), so text travels without being measured again and keeps
// NUL bytes. Native concatenation, substr on boxed slots, and the tests of
// boxed scalar slots and array element reads live here too.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"

namespace ombrix {

namespace {

bool isSpecial14(std::string_view n) {
  return n == "NR" || n == "NF" || n == "FNR" || n == "RSTART" || n == "RLENGTH" || n == "FS" ||
         n == "OFS" || n == "ORS" || n == "RS" || n == "SUBSEP" || n == "ARGC" || n == "FILENAME" ||
         n == "CONVFMT" || n == "OFMT";
}

std::string nstrVar(const Node* n, LowerCtx& cx) {
  const std::string& v = n->varName();
  if (const int* slot = cx.localSlots.find(v)) {
    if (isNativeNumLocal(v, cx.fnName, *cx.analysis, cx.localSlots))
      return "ombrix_nstr_of_cstr(" + strCtx(n, cx) + ")";
    return "ombrix_nstr_of_vh(ombrix_v_local(" + std::to_string(*slot) + "))";
  }
  std::string special = textSpecialNStr(v);
  if (!special.empty()) return special;
  const int* g = cx.varSlots->find(v);
  if (!g || isNativeNumGlobal(v, *cx.analysis, *cx.varSlots) || n->varIsBuiltinScalar() ||
      isSpecial14(v))
    return "ombrix_nstr_of_cstr(" + strCtx(n, cx) + ")";
  checkNotUnsupportedBuiltin(v);
  return "ombrix_nstr_of_vh(ombrix_v_slot(" + std::to_string(*g) + "))";
}

}  // namespace

std::string nstrLiteral(std::string_view text) {
  return "((ombrix_nstr_t){" + cStrLit(text) + ", " + std::to_string(text.size()) + "})";
}

bool nstrReadsField(const Node* n, LowerCtx& cx) {
  return n && n->kind() == nkField && !isNativeIntExpr(n, cx.fnName, *cx.analysis, cx.localSlots) &&
         exactValueLiteral(n).empty();
}

std::string nstrCtx(const Node* n, LowerCtx& cx) {
  if (!n) throw CEmitUnsupported("nil native-string expression");
  if (isNativeIntExpr(n, cx.fnName, *cx.analysis, cx.localSlots))
    return "ombrix_nstr_of_cstr(" + strCtx(n, cx) + ")";
  if (isHugeExactInt(n)) return "ombrix_nstr_of_cstr(" + strCtx(n, cx) + ")";
  switch (n->kind()) {
    case nkString:
      return nstrLiteral(n->strVal());
    case nkVar:
      return nstrVar(n, cx);
    case nkField:
      return "ombrix_field_nstr(" + fieldNumText(n->fldExpr().get(), cx) + ")";
    case nkIndex:
      if (isArrayElemRead(n, cx)) {
        KeyShape shape = keyShapeOf(n->idxIndices(), cx);
        if (shape.suffix == "_i")
          return "ombrix_nstr_of_arr_i(" + arrSlotExpr(n->idxArr(), cx) + ", " + shape.parts[0] +
                 ")";
      }
      break;
    case nkConcat: {
      NodeList ops;
      appendConcatOperands(n, ops);
      return emitConcatNStr(ops, cx);
    }
    case nkCall:
      if (n->callIsBuiltin())
        if (std::string t = emitBuiltinCallNStr(n, cx); !t.empty()) return t;
      break;
    default:
      break;
  }
  return "ombrix_nstr_of_vh(" + vHandle(n, cx) + ")";
}

namespace {

// Adjacent string literals joined into one: a run of literals has no
// effects to order, and a long one would otherwise take a temporary each.
bool mergesLiterals(const NodeList& ops) {
  for (size_t i = 1; i < ops.size(); ++i)
    if (ops[i - 1] && ops[i] && ops[i - 1]->kind() == nkString && ops[i]->kind() == nkString)
      return true;
  return false;
}

NodeList mergedLiterals(const NodeList& ops) {
  NodeList out;
  out.reserve(ops.size());
  size_t i = 0;
  while (i < ops.size()) {
    const NodeRef& op = ops[i];
    size_t j = i + 1;
    if (op && op->kind() == nkString)
      while (j < ops.size() && ops[j] && ops[j]->kind() == nkString) ++j;
    if (j - i < 2) {
      out.push_back(op);
      i = j;
      continue;
    }
    NodeRef joined = NodeRef(new Node(nkString));
    for (; i < j; ++i) joined->strVal() += ops[i]->strVal();
    out.push_back(joined);
  }
  return out;
}

}  // namespace

std::string emitConcatNStr(const NodeList& ops, LowerCtx& cx) {
  if (mergesLiterals(ops)) {
    NodeList merged = mergedLiterals(ops);
    if (merged.size() == 1) return nstrCtx(merged[0].get(), cx);
    return emitConcatNStr(merged, cx);
  }
  if (ops.size() == 2) {
    std::string a = nstrCtx(ops[0].get(), cx);
    std::string b = nstrCtx(ops[1].get(), cx);
    auto lit = [](const Node* x) { return x && (x->kind() == nkNumber || x->kind() == nkString); };
    bool simple = (isSimpleOperand(ops[0].get()) && isSimpleOperand(ops[1].get())) ||
                  lit(ops[0].get()) || lit(ops[1].get());
    // A literal beside an effectful operand needs no binding, but two
    // operands that are not simple are bound in order.
    if (simple && !operandsNeedOrder({{"", a, ops[0].get()}, {"", b, ops[1].get()}}, *cx.analysis))
      return "ombrix_nstr_cat(" + a + ", " + b + ")";
    std::string t1 = freshTemp("__ombrix_ccat");
    std::string t2 = freshTemp("__ombrix_ccat");
    return "({ ombrix_nstr_t " + t1 + " = " + a + "; ombrix_nstr_t " + t2 + " = " + b +
           "; ombrix_nstr_cat(" + t1 + ", " + t2 + "); })";
  }
  std::string decls;
  std::vector<std::string> names;
  for (const NodeRef& op : ops) {
    std::string t = freshTemp("__ombrix_ccat");
    std::string s = nstrCtx(op.get(), cx);
    decls += "ombrix_nstr_t " + t + " = " + s + "; ";
    names.push_back(t);
  }
  std::string ta = freshTemp("__ombrix_ccat");
  decls += "ombrix_nstr_t " + ta + "[" + std::to_string(ops.size()) + "] = {";
  for (size_t i = 0; i < names.size(); ++i) decls += (i ? ", " : "") + names[i];
  decls += "}; ";
  return "({ " + decls + "ombrix_nstr_catn(" + ta + ", " + std::to_string(ops.size()) + "); })";
}

std::string cemitSubstrNStr(const Node* call, LowerCtx& cx) {
  const NodeList& args = call->callArgs();
  if (args.size() != 2 && args.size() != 3)
    throw CEmitUnsupported("substr expects 2 or 3 arguments");
  auto [l, g] = boxedVarSlot(args[0].get(), cx);
  // A slot entry reads the text after the bounds: only when no bound can
  // change it.
  if (nodesNeedOrder(args, *cx.analysis)) l = g = -1;
  std::string k = std::to_string(args.size());
  std::vector<COperand> ops;
  std::string head;
  if (l >= 0)
    head = "ombrix_l_substr_nstr" + k + "(" + std::to_string(l) + ", ";
  else if (g >= 0)
    head = "ombrix_g_substr_nstr" + k + "(" + std::to_string(g) + ", ";
  else {
    head = "ombrix_bi_substr_nstr" + k + "(";
    ops.push_back({"ombrix_nstr_t", nstrCtx(args[0].get(), cx), args[0].get()});
  }
  for (size_t i = 1; i < args.size(); ++i)
    ops.push_back({"double", emitExpr(args[i].get(), cx), args[i].get()});
  return orderedCall(head, ops, ")", cx);
}

std::pair<int, int> boxedVarSlot(const Node* n, LowerCtx& cx) {
  if (!n || n->kind() != nkVar) return {-1, -1};
  const std::string& v = n->varName();
  if (const int* s = cx.localSlots.find(v)) {
    if ((!cx.fnName.empty() && isArrayParam(cx.fnName, v, *cx.analysis)) ||
        isNativeNumLocal(v, cx.fnName, *cx.analysis, cx.localSlots))
      return {-1, -1};
    return {*s, -1};
  }
  if (n->varIsBuiltinScalar() || isSpecial14(v)) return {-1, -1};
  if (const int* g = cx.varSlots->find(v)) {
    if (isNativeNumGlobal(v, *cx.analysis, *cx.varSlots)) return {-1, -1};
    return {-1, *g};
  }
  return {-1, -1};
}

bool isArrayElemRead(const Node* n, LowerCtx& cx) {
  if (!n) return false;
  if (n->kind() == nkTernary)
    return isArrayElemRead(n->ternThen().get(), cx) || isArrayElemRead(n->ternElse().get(), cx);
  if (n->kind() != nkIndex) return false;
  const std::string& a = n->idxArr();
  if (cx.arrSlots->find(a)) return true;
  return cx.localSlots.find(a) && !cx.fnName.empty() && isArrayParam(cx.fnName, a, *cx.analysis);
}

}  // namespace ombrix
