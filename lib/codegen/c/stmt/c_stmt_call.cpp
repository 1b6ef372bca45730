// Calls whose value is dropped: user calls as direct C calls or handles,
// built-ins through their typed stores where the container's element
// types are known, else their general lowering cast to void.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/stmt/c_stmt.hpp"

namespace ombrix {

namespace {

bool isInoutOrCopyParam(std::string_view fn, std::string_view var, const AnalysisResult& an) {
  if (fn.empty()) return false;
  const FuncInfo* fi = an.functions.find(std::string(fn));
  if (!fi) return false;
  for (size_t i = 0; i < fi->params.size(); ++i)
    if (fi->params[i] == var) {
      if (i >= fi->paramModes.size()) return false;
      return fi->paramModes[i] == pmInout || fi->paramModes[i] == pmCopy;
    }
  return false;
}

void stmtBuiltinCall(const Node* n, LowerCtx& cx) {
  const std::string& name = n->callName();
  checkBuiltinSupported(name);
  const NodeList& args = n->callArgs();
  const AnalysisResult& an = *cx.analysis;
  auto native = [&](const Node* e) { return isNativeNumExpr(e, cx); };
  if ((name == "set_path" || name == "SetPath") && args.size() == 3) {
    const Node* a0 = args[0].get();
    const Node* a1 = args[1].get();
    const Node* a2 = args[2].get();
    if (a0->kind() == nkVar && !isInoutOrCopyParam(cx.fnName, a0->varName(), an)) {
      const std::string& v = a0->varName();
      std::string e = nativeListElemType(v, cx.fnName, an);
      auto [k, t] = nativeMapTypes(v, cx.fnName, an);
      std::string s = vhSlotExpr(v, *cx.varSlots, cx.localSlots);
      // A literal past 2^63 has no signed C literal: the general store
      // judges its digits.
      bool a2int =
          isIntValuedExpr(a2, cx.fnName, an, cx.localSlots) && unsignedWideLiteral(a2).empty();
      // A fractional position is no position: the general store refuses it.
      const bool a1int = isIntValuedExpr(a1, cx.fnName, an, cx.localSlots);
      if (isIntDictValueType(e) && a1int && a2int && native(a1) && native(a2))
        return cx.line("ombrix_list_int_set(" + s + ", " + emitIntOperand(a1, cx) + ", " +
                       emitIntOperand(a2, cx) + ");");
      if (isFloatTypeName(e) && a1int && native(a1) && native(a2))
        return cx.line("ombrix_list_float_set(" + s + ", " + emitIntOperand(a1, cx) + ", " +
                       emitExpr(a2, cx) + ");");
      // An integer key that may be fractional, or a narrower key type, converts
      // under the dictionary's mode in the general store (a loss stops the run
      // under fail).
      const bool keyOk = k == "str" || ((k == "i64" || k == "int") && a1int);
      if (isIntDictValueType(t) && a2int && keyOk && native(a2)) {
        std::string val = emitIntOperand(a2, cx);
        if (k == "str")
          return cx.line("ombrix_dict_str_int_set(" + s + ", " + strCtx(a1, cx) + ", " + val +
                         ");");
        return cx.line("ombrix_dict_int_int_set(" + s + ", " + emitDictIntKey(a1, cx) + ", " + val +
                       ");");
      }
      if (isFloatTypeName(t) && keyOk && native(a2)) {
        std::string val = emitExpr(a2, cx);
        if (k == "str")
          return cx.line("ombrix_dict_str_float_set(" + s + ", " + strCtx(a1, cx) + ", " + val +
                         ");");
        return cx.line("ombrix_dict_int_float_set(" + s + ", " + emitDictIntKey(a1, cx) + ", " +
                       val + ");");
      }
    }
    // An untyped container goes through the general store, which refuses
    // a List position past the end as the interpreter does.
  }
  // An integer literal past 2^53 keeps its digits in the general push; a
  // double would round it.
  long long lit = 0;
  bool inexactLit =
      args.size() == 2 && ((cIntLiteralValue(args[1].get(), lit) &&
                            (lit > 9007199254740992LL || lit < -9007199254740992LL)) ||
                           !unsignedWideLiteral(args[1].get()).empty());
  if ((name == "enqueue" || name == "Enqueue") && args.size() == 2 && native(args[1].get())) {
    const Node* a0 = args[0].get();
    const Node* a1 = args[1].get();
    if (a0->kind() == nkVar) {
      std::string e = nativeListElemType(a0->varName(), cx.fnName, an);
      std::string s = vhSlotExpr(a0->varName(), *cx.varSlots, cx.localSlots);
      // A value that may be no integer converts under the list's type mode
      // in the general store (a loss of information stops the run).
      if (isIntDictValueType(e) &&
          (!cIntLiteral(a1).empty() || isNativeIntExpr(a1, cx.fnName, an, cx.localSlots)))
        return cx.line("ombrix_list_int_push(" + s + ", " + emitIntOperand(a1, cx) + ");");
      if (isFloatTypeName(e))
        return cx.line("ombrix_list_float_push(" + s + ", " + emitExpr(a1, cx) + ");");
    }
    // A native integer keeps every digit in the general push, as the
    // interpreter stores it; a double would round it past 2^53.
    if (!inexactLit && !isNativeIntExpr(a1, cx.fnName, an, cx.localSlots))
      return cx.line("(void)" +
                     orderedCall("ombrix_path1_push_num(",
                                 {{"int", vHandle(a0, cx), a0}, {"double", emitExpr(a1, cx), a1}},
                                 ")", cx) +
                     ";");
  }
  std::string x;
  if (inNameList(numericBuiltinNames(), name))
    x = emitBuiltinCallNum(n, cx);
  else if (inNameList(stringBuiltinNames(), name))
    x = emitBuiltinCallStr(n, cx);
  else
    x = emitBuiltinCallVh(n, cx);
  cx.line("(void)(" + x + ");");
}

}  // namespace

void stmtCall(const Node* n, LowerCtx& cx) {
  if (n->callIsBuiltin()) return stmtBuiltinCall(n, cx);
  std::string x = isNativeFunc(n->callName()) ? emitNativeNumCall(n, cx) : vHandle(n, cx);
  cx.line("(void)" + x + ";");
}

}  // namespace ombrix
