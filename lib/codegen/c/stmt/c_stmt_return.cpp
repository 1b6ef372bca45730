// return: through __awk_natret in native functions, the runtime's return
// slot in boxed ones, always leaving by the epilogue _awk_epi. A native
// function's self tail call reassigns its parameters and jumps back to the
// head of its body, a tail call within its tail-call group jumps to the
// callee's entry; a boxed one's renews its frame and binds again.
#include <algorithm>
#include <cstdint>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/calls/c_calls.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/loops/c_tail_group.hpp"
#include "codegen/c/stmt/c_let.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"

namespace ombrix {

namespace {

std::string declaredRet(const Node* def) {
  if (def && def->fnRetType() && !def->fnRetType()->name.empty()) return def->fnRetType()->name;
  return "i64";
}

void selfTailCall(const Node* call, const Node* def, LowerCtx& cx) {
  const NodeList& args = call->callArgs();
  const StrList& params = def->fnParams();
  if (args.size() > params.size())
    throw CEmitUnsupported("more arguments than parameters in call to " +
                           shownName(call->callName()));
  std::vector<bool> passed(params.size(), false);
  auto arrayParam = [&](size_t j) { return isArrayParam(cx.fnName, params[j], *cx.analysis); };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string t = "__awk_tco_" + std::to_string(i);
    if (arrayParam(i)) {
      // The array's id, as a call passes it.
      const Node* a = args[i].get();
      if (!a || a->kind() != nkVar)
        throw CEmitUnsupported(
            "passing non-array expression where array parameter expected in call to " +
            shownName(call->callName()));
      cx.line("int " + t + " = " + arrSlotExpr(a->varName(), cx) + ";");
    } else if (isIntParam(cx.fnName, i, *cx.analysis) &&
               !isDeclaredIntParam(cx.fnName, i, *cx.analysis)) {
      cx.line("long long " + t + " = " + emitInferredIntArg(args[i].get(), cx) + ";");
    } else if (isIntParam(cx.fnName, i, *cx.analysis)) {
      std::string type = i < def->fnParamTypes().size() && def->fnParamTypes()[i]
                             ? def->fnParamTypes()[i]->name
                             : "i64";
      cx.line("long long " + t + " = " +
              emitIntConversion(args[i].get(), type, omWrap, cx, call, TypeMode::fail, nullptr) +
              ";");
    } else {
      // An f32 parameter rounds its argument, as on entry.
      std::string e = emitExpr(args[i].get(), cx);
      if (i < def->fnParamTypes().size() && isF32Type(def->fnParamTypes()[i].get()))
        e = "ombrixCoerceF32(" + e + ")";
      cx.line("double " + t + " = " + e + ";");
    }
    passed[i] = true;
  }
  for (size_t j = 0; j < params.size(); ++j) {
    if (*cx.localSlots.find(params[j]) != int(j)) continue;
    if (arrayParam(j)) {
      // A parameter left out is a fresh local array.
      cx.line("_a" + std::to_string(j) + " = " +
              (passed[j] ? "__awk_tco_" + std::to_string(j)
                         : absentArrayArg(cx.fnName, params[j], *cx.analysis)) +
              ";");
      continue;
    }
    cx.line(nativeLocalCName(params[j], cx.localSlots) + " = " +
            (passed[j] ? "__awk_tco_" + std::to_string(j) : std::string("0")) + ";");
  }
  // A jump, not continue: the call may sit inside a loop of the body.
  cx.line("goto _awk_tail_top;");
}

// A tail call of another member of the tail-call group (or of the function
// itself): the arguments, evaluated in the order written and converted as
// a call binds them, go into the callee's carriers, the parameters left
// out get 0, and the jump enters the callee's body.
void groupTailCall(const Node* call, int member, LowerCtx& cx) {
  CallBinding b = bindUserCall(call, cx);
  const std::string& target = call->callName();
  const NodeList& args = call->callArgs();
  const size_t nparams = b.fnDef->fnParams().size();
  for (size_t k = 0; k < args.size(); ++k) {
    size_t i = 0;
    while (i < nparams && b.slots[i] != int64_t(k)) ++i;
    if (i == nparams)
      throw CEmitUnsupported("more arguments than parameters in call to " + shownName(target));
    std::string text;
    if (isIntParam(target, i, *cx.analysis) && !isDeclaredIntParam(target, i, *cx.analysis)) {
      text = emitInferredIntArg(args[k].get(), cx);
    } else if (isIntParam(target, i, *cx.analysis)) {
      // Wrapped into the declared type, never trapping, as a call binds it.
      const TypeList& ts = b.fnDef->fnParamTypes();
      std::string type = i < ts.size() && ts[i] && !ts[i]->name.empty() ? ts[i]->name : "i64";
      text = emitIntConversion(args[k].get(), type, omWrap, cx, call, TypeMode::fail, nullptr);
    } else {
      text = emitExpr(args[k].get(), cx);
    }
    cx.line(tailGroupParam(member, i) + " = " + text + ";");
  }
  for (size_t i = 0; i < nparams; ++i)
    if (b.slots[i] < 0) cx.line(tailGroupParam(member, i) + " = 0;");
  cx.line("goto " + tailGroupLabel(member) + ";");
}

// The boxed form: the arguments evaluated in call order into handles, the
// frame renewed around them (to the callee's size), the callee's
// parameters pointed at them, and back to the prologue that binds them.
// An array parameter takes the array's id as a call does; a temporary
// array of the frame that it names goes with it into the renewed frame.
// member: the callee's place in the tail-call group, or -1 for the
// function's own tail loop.
void boxedTailCall(const Node* call, int member, LowerCtx& cx) {
  CallBinding b = bindUserCall(call, cx);
  std::vector<BoundArg> per = boxedUserCallArgs(call, b, cx);
  const StrList& params = b.fnDef->fnParams();
  std::vector<size_t> order(per.size());
  for (size_t p = 0; p < per.size(); ++p) order[p] = p;
  // Given arguments in the order written, then the missing ones.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    auto rank = [&](size_t p) { return per[p].argIndex < 0 ? INT64_MAX : per[p].argIndex; };
    return rank(x) < rank(y);
  });
  std::vector<bool> isArr(per.size(), false), isRef(per.size(), false);
  std::vector<size_t> vals, arrs, refs;
  for (size_t p = 0; p < per.size(); ++p) {
    isArr[p] = p < params.size() && isArrayParam(call->callName(), params[p], *cx.analysis);
    // The loop's own reference parameters are passed on as themselves:
    // their bindings go with the renewed frame.
    isRef[p] = member < 0 && !isArr[p] && bindsCallerVar(paramModeAt(b.fnDef, p));
    (isArr[p] ? arrs : isRef[p] ? refs : vals).push_back(p);
  }
  std::string s = "{ ";
  for (size_t p : order)
    if (!isRef[p]) s += "int __awk_tco_" + std::to_string(p) + " = " + per[p].text + "; ";
  // C has no empty initialiser: a list of none holds one unused 0.
  auto list = [&](const std::vector<size_t>& ps) {
    if (ps.empty()) return std::string("[1] = {0}; ");
    std::string l = "[] = {";
    for (size_t i = 0; i < ps.size(); ++i)
      l += (i ? ", " : "") + ("__awk_tco_" + std::to_string(ps[i]));
    return l + "}; ";
  };
  s += "int __awk_tcv" + list(vals);
  std::string slots = member < 0 ? "__awk_nslots" : tailGroupSlots(member);
  if (!refs.empty()) {
    s += "const int __awk_tck" + list(arrs);
    std::string rl = "static const int __awk_tcr[] = {";
    for (size_t i = 0; i < refs.size(); ++i) rl += (i ? ", " : "") + std::to_string(refs[i]);
    s += rl + "}; ";
    s += "ombrix_call_tail_refs(" + slots + ", " + std::to_string(vals.size()) + ", __awk_tcv, " +
         std::to_string(arrs.size()) + ", __awk_tck, " + std::to_string(refs.size()) +
         ", __awk_tcr); __awk_tail_turn = 1; ";
  } else if (arrs.empty()) {
    s += "ombrix_call_tail(" + slots + ", " + std::to_string(vals.size()) + ", __awk_tcv); ";
  } else {
    s += "const int __awk_tck" + list(arrs);
    s += "ombrix_call_tail_keep(" + slots + ", " + std::to_string(vals.size()) + ", __awk_tcv, " +
         std::to_string(arrs.size()) + ", __awk_tck); ";
  }
  for (size_t p = 0, v = 0; p < per.size(); ++p) {
    if (isRef[p]) continue;
    std::string to = member < 0 ? "_a" + std::to_string(p) : tailGroupParam(member, p);
    s += to + " = " +
         (isArr[p] ? "__awk_tco_" + std::to_string(p) : "__awk_tcv[" + std::to_string(v++) + "]") +
         "; ";
  }
  s += "goto " + (member < 0 ? std::string("_awk_tail_top") : tailGroupLabel(member)) + "; }";
  cx.line(s);
}

// A variable of the chain: any scalar. A call: one of the program's
// functions. A declared let or global of a narrow type, or a call of a
// function with a narrow or unsigned result, may give its width to a step,
// which the interpreter then checks: such a chain is left to it.
bool chainLeafAdmitted(const Node* v, LowerCtx& cx) {
  if (v->kind() == nkCall) {
    const NodeRef* def = cx.userFuncDefs->find(v->callName());
    if (!def) return false;
    if (intChainCallTakesWidth(def->get()))
      throw CEmitUnsupported("a narrow or unsigned integer call in the integer result of " +
                             shownName(cx.fnName));
    return true;
  }
  if (!v->varNsScope().empty() || v->varIsFuncRef()) return false;
  const std::string& name = v->varName();
  const AnalysisResult& an = *cx.analysis;
  const bool local = cx.localSlots.find(name) != nullptr;
  bool param = local && isIntParamVar(cx.fnName, name, an, cx.localSlots);
  bool typedCell = local ? isIntLet(name, an, cx.localSlots) : an.nativeIntGlobals.contains(name);
  if (param || !typedCell) return true;
  std::string t = nativeIntTypeOf(name, cx.fnName, cx);
  if (t != "i64" && t != "int")
    throw CEmitUnsupported("a narrow integer variable in the integer result of " +
                           shownName(cx.fnName));
  return true;
}

bool isIntReturnChain(const Node* e, LowerCtx& cx) {
  auto leaf = [&](const Node* v) { return chainLeafAdmitted(v, cx); };
  auto dispatched = [&](BinOp op) { return hasTraitDispatchOp(op, *cx.analysis); };
  return isIntReturnChain(e, leaf, dispatched);
}

// The chain's int64 text, its parts run left to right: a variable held as
// a C integer is read as it is, a C double truncated, a boxed one read
// exactly from its text; a call of an integer function gives its int64;
// a number leaf is its double truncated.
std::string intReturnChainText(const Node* e, LowerCtx& cx) {
  // Digits past int64 under a sign are the sign applied to their pattern.
  if (long long bits = 0; e->kind() == nkUnary && cIntPatternLiteralValue(e, bits))
    return cLongLit(bits);
  switch (e->kind()) {
    case nkNumber:
      return cLongLit(literalIntValue(e));
    case nkVar:
      if (isNativeIntExpr(e, cx.fnName, *cx.analysis, cx.localSlots)) return emitIntCtx(e, cx);
      if (e->varIsBuiltinScalar() || isNativeNumExpr(e, cx)) break;
      return "ombrix_int_from_value(" + vHandle(e, cx) + ", -3, 0, " + cSrcLocArgs(e) + ")";
    case nkCall:
      if (!e->callIsBuiltin() && (isNativeIntFunc(e->callName(), *cx.analysis) ||
                                  isDeclaredIntCall(e->callName(), *cx.analysis)))
        return emitIntCtx(e, cx);
      break;
    case nkBinary: {
      BinOp op = e->binOp();
      if (op != boAdd && op != boSub && op != boMul && op != boMod) break;
      std::string ta = freshTemp("__ombrix_ichain");
      std::string tb = freshTemp("__ombrix_ichain");
      std::string head = "({ long long " + ta + " = (" + intReturnChainText(e->binL().get(), cx) +
                         "); long long " + tb + " = (" + intReturnChainText(e->binR().get(), cx) +
                         "); ";
      if (op == boMod) return head + cIntModExpr(ta, tb) + "; })";
      return head + cemitNativeOpCode(op, ta, tb, e->overflowMode, e) + "; })";
    }
    default:
      break;
  }
  return "ombrix_clamp_int(" + emitExpr(e, cx) + ")";
}

// A declared integer result: an integer value is converted as a store of
// it would be; any other value is read as an integer (its digits whole,
// else its number truncated with saturation, NaN giving 0) and then brought
// into the type.
std::string declaredIntResult(const Node* ret, const Node* v, const Node* def, LowerCtx& cx) {
  const std::string type = declaredRet(def);
  // Digits past int64 in + - * %: the interpreter's integer return reads
  // them as their bit pattern, which only the chain text gives.
  if ((cemitState().dialect != dlDorrik || holdsWideIntLiteral(v)) &&
      (type == "int" || type == "i64" || type == "bool") && isIntReturnChain(v, cx))
    return intReturnChainText(v, cx);
  // A choice converts the branch taken: integer arithmetic there is its
  // exact value.
  if (v->kind() == nkTernary && !isNativeIntExpr(v, cx.fnName, *cx.analysis, cx.localSlots)) {
    std::string c = cbool(v->ternCond().get(), cx);
    std::string a = declaredIntResult(ret, v->ternThen().get(), def, cx);
    return "(" + c + " ? " + a + " : " + declaredIntResult(ret, v->ternElse().get(), def, cx) + ")";
  }
  // A digits literal past int64 is returned as its bit pattern, as the
  // interpreter's integer return reads it.
  if (long long bits = 0; (type == "i64" || type == "int") && cIntPatternLiteralValue(v, bits))
    return cLongLit(bits);
  if (cIntLiteral(v).empty() && !isNativeIntExpr(v, cx.fnName, *cx.analysis, cx.localSlots) &&
      !isLiteralIntArith(v)) {
    // A value that may hold text reads its digits whole first (a text past
    // int64 is its bit pattern), as the interpreter's integer return does.
    std::string whole = isNativeNumExpr(v, cx) ? "ombrix_clamp_int(" + emitExpr(v, cx) + ")"
                                               : "ombrix_int_from_value(" + vHandle(v, cx) +
                                                     ", -1, 0, " + cSrcLocArgs(v) + ")";
    return emitIntNarrow(whole, type, ret->overflowMode, ret);
  }
  return emitIntConversion(v, type, ret->overflowMode, cx, ret, TypeMode::fail, nullptr);
}

const Node* selfCallOf(const Node* v, const std::string& fn) {
  if (v && v->kind() == nkCoerce) v = v->coerceExpr().get();
  return v && v->kind() == nkCall && !v->callIsBuiltin() && v->callName() == fn ? v : nullptr;
}

}  // namespace

bool stmtSelfTailCall(const Node* stmt, LowerCtx& cx) {
  const CEmitState& st = cemitState();
  const Node* c = tailCallStmtCall(stmt);
  if (!st.tcoActive || st.tailCallFn.empty() || !c || c->callName() != st.tailCallFn) return false;
  const NodeRef* defp = cx.userFuncDefs->find(cx.fnName);
  const Node* def = defp ? defp->get() : nullptr;
  if (!def) return false;
  // The call's value is dropped: the caller sees what falling off the
  // end gives, whatever the later turns return.
  cx.line(kTailDropsResult + std::string(" = 1;"));
  if (isNativeFunc(cx.fnName))
    selfTailCall(c, def, cx);
  else
    boxedTailCall(c, -1, cx);
  return true;
}

void stmtReturn(const Node* n, LowerCtx& cx) {
  const Node* v = n->retVal().get();
  const CEmitState& st = cemitState();
  const AnalysisResult& an = *cx.analysis;
  const NodeRef* defp = cx.userFuncDefs->find(cx.fnName);
  const Node* def = defp ? defp->get() : nullptr;
  if (isNativeFunc(cx.fnName)) {
    if (!st.tailGroup.empty() && v && v->kind() == nkCall && !v->callIsBuiltin())
      if (int m = tailGroupIndex(st.tailGroup, v->callName()); m >= 0)
        return groupTailCall(v, m, cx);
    if (st.tcoActive && v && v->kind() == nkCall && !v->callIsBuiltin() &&
        v->callName() == st.tailCallFn && def)
      return selfTailCall(v, def, cx);
    if (isNativeIntFunc(cx.fnName, an)) {
      if (!v) return cx.line("__awk_natret = 0; goto _awk_epi;");
      return cx.line("__awk_natret = (" + declaredIntResult(n, v, def, cx) + "); goto _awk_epi;");
    }
    if (!v) return cx.line("__awk_natret = 0.0; goto _awk_epi;");
    return cx.line("__awk_natret = (" + emitExpr(v, cx) + "); goto _awk_epi;");
  }
  if (!st.tailGroup.empty() && v && v->kind() == nkCall && !v->callIsBuiltin())
    if (int m = tailGroupIndex(st.tailGroup, v->callName()); m >= 0) return boxedTailCall(v, m, cx);
  if (st.tcoActive && !st.tailCallFn.empty())
    if (const Node* c = selfCallOf(v, st.tailCallFn)) return boxedTailCall(c, -1, cx);
  // A declared integer or bool result is that type's value: a bare return
  // gives 0, and a value is converted (trapping or wrapping) as a native
  // function's is.
  if (def && isIntOrBoolType(def->fnRetType().get())) {
    if (!v) return cx.line("ombrix_ret_set(ombrix_v_int(0LL)); goto _awk_epi;");
    return cx.line("ombrix_ret_set(ombrix_v_int(" + declaredIntResult(n, v, def, cx) +
                   ")); goto _awk_epi;");
  }
  // A declared u64 result is the unsigned integer of the value, the
  // overflow error outside the range unless the body wraps.
  if (const TypeExpr* rt = def ? def->fnRetType().get() : nullptr;
      rt && rt->params.empty() && (rt->name == "u64" || rt->name == "uint")) {
    const Node* body = def->fnBody().get();
    std::string h = v ? vHandle(v, cx) : "ombrix_v_uninit()";
    return cx.line("ombrix_ret_set(ombrix_v_fit_u64(" + h + ", " + cSrcLocArgs(body ? body : n) +
                   ", " + (body && body->overflowMode == omWrap ? "1" : "0") +
                   ")); goto _awk_epi;");
  }
  if (!v) return cx.line("ombrix_ret_set(ombrix_v_uninit()); goto _awk_epi;");
  if (v->kind() == nkVar) {
    const std::string& name = v->varName();
    if (const int* s = cx.localSlots.find(name)) {
      bool boxed = !isArrayParam(cx.fnName, name, an) &&
                   !isNativeNumLocal(name, cx.fnName, an, cx.localSlots) &&
                   !isIntLet(name, an, cx.localSlots) &&
                   !isIntParamVar(cx.fnName, name, an, cx.localSlots) &&
                   !isNativeStrLet(name, an, cx.localSlots) && !st.structLocals.find(name);
      if (boxed && def && size_t(*s) < def->fnParams().size()) {
        ParamMode m = paramModeAt(def, size_t(*s));
        if (bindsCallerVar(m)) boxed = false;
      }
      if (boxed) return cx.line("ombrix_ret_set_local(" + std::to_string(*s) + "); goto _awk_epi;");
    }
  }
  cx.line("ombrix_ret_set(" + vHandle(v, cx) + "); goto _awk_epi;");
}

}  // namespace ombrix
