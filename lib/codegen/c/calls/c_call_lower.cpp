// Calls in value-handle context and calls of user functions: the dispatch
// among built-ins, struct constructors, externs, user functions and
// callable variables; the direct call of a native function; the call of a
// boxed one with its parameter modes; and collection literals.
#include <algorithm>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_builtins.hpp"
#include "codegen/c/calls/c_calls.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/int_type_names.hpp"

namespace ombrix {

namespace {

const TypeExpr* paramTypeOf(const Node* fn, size_t i) {
  const TypeList& ts = fn->fnParamTypes();
  return i < ts.size() ? ts[i].get() : nullptr;
}

std::string declaredIntType(const Node* fn, size_t i) {
  const TypeExpr* t = paramTypeOf(fn, i);
  return t && !t->name.empty() ? t->name : std::string("i64");
}

// The slot expression of an array argument, or the placeholder array.
BoundArg arrayArg(const Node* call, const std::string& param, const Node* arg, int64_t index,
                  LowerCtx& cx) {
  if (!arg) return {"int", absentArrayArg(call->callName(), param, *cx.analysis), nullptr, -1};
  if (arg->kind() != nkVar)
    throw CEmitUnsupported(
        "passing non-array expression where array parameter expected in call to " +
        shownName(call->callName()));
  const std::string& v = arg->varName();
  std::string slot = arrSlotExpr(v, cx);
  // A -v or an assignment operand naming a global array not used yet makes
  // it a scalar, which the call refuses before the callee runs, as the
  // interpreter's does.
  if (!cx.localSlots.contains(v)) slot = "ombrix_a_arg(" + slot + ")";
  return {"int", slot, arg, index};
}

bool namesArray(const Node* arg, LowerCtx& cx) {
  if (!arg || arg->kind() != nkVar) return false;
  const std::string& v = arg->varName();
  if (cx.localSlots.contains(v)) return isArrayParam(cx.fnName, v, *cx.analysis);
  return cx.arrSlots->contains(v);
}

// A variable whose value lives in a C variable: a reference to its slot
// would miss it.
bool heldNatively(const std::string& v, LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  if (cx.localSlots.contains(v))
    return isIntLet(v, an, cx.localSlots) || isNativeNumLocal(v, cx.fnName, an, cx.localSlots) ||
           isNativeStrLet(v, an, cx.localSlots) || cemitState().structLocals.contains(v);
  return an.nativeIntGlobals.contains(v) || isNativeNumGlobal(v, an, *cx.varSlots);
}

// The function may read or store the global `name` while it runs: its body
// or a function it calls names it, or it calls a function value, which may;
// with `exitCounts`, also when it may end the program (exit runs END).
bool funcMayTouchGlobal(const Node* fn, const std::string& name, const FuncDefMap& funcs,
                        NameSet& seen, bool exitCounts = false) {
  if (!seen.insert(fn->fnName())) return false;
  const StrList& params = fn->fnParams();
  // A parameter of that name hides the global.
  bool hidden = std::find(params.begin(), params.end(), name) != params.end();
  bool touched = false;
  walkPreOrder(fn->fnBody().get(), [&](const Node* n) {
    if (!hidden && n->kind() == nkVar && n->varName() == name) touched = true;
    if (n->kind() == nkInvoke || (exitCounts && n->kind() == nkExit)) touched = true;
    if (n->kind() == nkCall && !n->callIsBuiltin()) {
      const NodeRef* f = funcs.find(n->callName());
      touched = !f || !*f || funcMayTouchGlobal(f->get(), name, funcs, seen, exitCounts);
    }
    return !touched;
  });
  return touched;
}

// A variable held in a C variable and borrowed: its value is bound when
// nothing can store into it while the call runs (a local is reached only
// through the call's own parameters); otherwise the call is refused.
bool borrowsHeldValue(const std::string& v, const Node* callee, LowerCtx& cx) {
  if (!heldNatively(v, cx)) return false;
  if (cx.localSlots.contains(v)) return true;
  NameSet seen;
  if (!funcMayTouchGlobal(callee, v, *cx.userFuncDefs, seen)) return true;
  throw CEmitUnsupported("global '" + v + "' held in a C variable, borrowed by '" +
                         shownName(callee->fnName()) +
                         "' and reachable from its body is interp-only for now; run with --interp");
}

// The width code a declared integer held in a C variable lends with its
// slot: the stores through the reference fit a narrow type, and a typed
// parameter's every type (int64 traps past its range, the rest saturate);
// a let's or a global's full-width type keeps the store's integer (-1).
std::string intCellCode(std::string_view t, bool param) {
  std::string_view u = t == "byte" ? std::string_view("u8") : t;
  if (isNarrowIntType(u)) return intNormalizeCode(u);
  if (!param) return "-1";
  return t == "i64" || t == "int" ? "0" : "7";
}

// A lent integer with a width to fit needs each store through the
// parameter fitted where it happens.
void requireFittedStores(const std::string& v, const std::string& code, const Node* call,
                         const Node* callee, LowerCtx& cx) {
  if (code == "-1") return;
  const NodeList& args = call->callArgs();
  const StrList& params = callee->fnParams();
  // Named arguments reach their parameters through the binding.
  ArgBinding b = bindNamedArgs(call->callArgNames(), args.size(), params);
  bool ok = b.error.empty();
  NameSet seen;
  for (size_t p = 0; ok && p < params.size() && p < b.slots.size(); ++p) {
    int64_t i = b.slots[p];
    if (i >= 0 && size_t(i) < args.size() && args[size_t(i)] && args[size_t(i)]->kind() == nkVar &&
        args[size_t(i)]->varName() == v)
      ok = refParamStoresFitted(callee, params[p], *cx.userFuncDefs, seen);
  }
  if (ok) return;
  throw CEmitUnsupported("inout/alias argument '" + v + "' is a declared integer held in a C " +
                         "variable that '" + shownName(callee->fnName()) +
                         "' stores into outside a plain statement; interp-only for now, run "
                         "with --interp");
}

// The declared type of a native integer local: a parameter's as written.
std::string nativeIntLocalType(const std::string& v, LowerCtx& cx) {
  const int* s = cx.localSlots.find(v);
  if (s && isIntParam(cx.fnName, size_t(*s), *cx.analysis)) {
    const FuncInfo* f = cx.analysis->functions.find(cx.fnName);
    if (f && size_t(*s) < f->paramTypes.size() && f->paramTypes[size_t(*s)])
      return f->paramTypes[size_t(*s)]->name;
  }
  return nativeIntTypeOf(v, cx.fnName, cx);
}

// A declared integer let or parameter held in a C variable, bound to a
// reference parameter: its slot, unused while the C variable holds it,
// takes the value just before the call with the width its stores fit to,
// and the C variable takes the slot's integer back after it. The callee
// fits each store through the parameter (the store's own line fails); the
// read-back fails at the call only for a store that escaped that.
std::string intLocalRefCode(const std::string& v, const Node* call, const Node* callee,
                            LowerCtx& cx, RefSync* sync) {
  const int* ls = cx.localSlots.find(v);
  if (!sync || !ls)
    throw CEmitUnsupported("inout/alias argument '" + v + "' is held in a C variable, not a slot");
  bool param = isIntParam(cx.fnName, size_t(*ls), *cx.analysis);
  std::string code = intCellCode(nativeIntLocalType(v, cx), param);
  requireFittedStores(v, code, call, callee, cx);
  std::string slot = std::to_string(*ls);
  std::string cvar = nativeLocalCName(v, cx.localSlots);
  sync->before += "ombrix_l_int_cell(" + slot + ", " + cvar + ", " + code + "), ";
  sync->after +=
      cvar + " = ombrix_l_int_back(" + slot + ", " + code + ", " + cSrcLocArgs(call) + "); ";
  return "ombrix_ref_local(" + slot + ")";
}

// A declared integer global bound to a reference parameter: the reference
// marks the slot as an integer variable's (stores through the parameter
// convert as the interpreter's integer cell converts them). A global the
// callee may reach by name lives in its slot throughout (refSlotIntGlobals);
// any other takes the C variable's value into the slot just before the
// call, after every argument (one may store into it), and is loaded back
// after it.
std::string intGlobalRefCode(const std::string& v, const Node* call, const Node* callee,
                             LowerCtx& cx, RefSync* sync) {
  const int* gs = cx.varSlots->find(v);
  if (!gs) throw CEmitUnsupported("unregistered inout/alias variable: " + v);
  std::string slot = std::to_string(*gs);
  std::string ref = "ombrix_ref_global_int(" + slot + ")";
  // A narrow one's slot knows its width from the C variable's
  // registration, and the callee fits each store through the parameter to
  // it; every use by name would have to as well, so one the callee reaches
  // by name stays refused.
  const std::string* t = cx.analysis->nativeIntTypes.find(v);
  std::string code = t ? intCellCode(*t, false) : std::string("-1");
  if (code != "-1" && cemitState().refSlotIntGlobals.contains(v))
    throw CEmitUnsupported("inout/alias argument '" + v + "' is a declared " + *t +
                           " held in a C variable that '" + shownName(callee->fnName()) +
                           "' may reach while it runs; interp-only for now, run with --interp");
  if (cemitState().refSlotIntGlobals.contains(v)) return ref;
  requireFittedStores(v, code, call, callee, cx);
  NameSet seen;
  if (!sync || funcMayTouchGlobal(callee, v, *cx.userFuncDefs, seen, /*exitCounts=*/true))
    throw CEmitUnsupported("inout/alias argument '" + v +
                           "' is a declared integer held in a C variable that '" +
                           shownName(callee->fnName()) +
                           "' may reach while it runs; interp-only for now, run with --interp");
  std::string cvar = nativeGlobalVarName(v, *cx.varSlots);
  // One that shows unset keeps its slot as its value throughout, and reads
  // it back without settling it: the unset the callee may leave there stays.
  bool unset = cemitState().unsetIntGlobals.contains(v);
  if (!unset) sync->before += "ombrix_g_set_vh(" + slot + ", ombrix_v_int(" + cvar + ")), ";
  if (code == "-1" && !unset)
    sync->after += cvar + " = ombrix_g_int(" + slot + "); ";
  else
    sync->after += cvar + " = ombrix_int_from_value(ombrix_v_slot(" + slot + "), " + code +
                   ", 0, " + cSrcLocArgs(call) + "); ";
  return ref;
}

bool isIntGlobalArg(const std::string& v, LowerCtx& cx) {
  return !cx.localSlots.contains(v) && cx.analysis->nativeIntGlobals.contains(v) &&
         cx.varSlots->contains(v);
}

// The reference code of a variable bound to a reference parameter.
std::string varRefCode(const std::string& v, LowerCtx& cx) {
  if (heldNatively(v, cx))
    throw CEmitUnsupported("inout/alias argument '" + v + "' is held in a C variable, not a slot");
  if (const int* ls = cx.localSlots.find(v)) return "ombrix_ref_local(" + std::to_string(*ls) + ")";
  if (const int* gs = cx.varSlots->find(v)) return "ombrix_ref_global(" + std::to_string(*gs) + ")";
  throw CEmitUnsupported("unregistered inout/alias variable: " + v);
}

// Integer arithmetic under an operator, bound to a parameter without type
// or mode: the interpreter passes the number it computes, in doubles all
// the way down (no overflow error).
bool isNumberArgArith(const Node* arg, LowerCtx& cx) {
  if (!isDorrikFamily(cemitState().dialect) || hasOperatorImpls(*cx.analysis)) return false;
  if (arg->kind() == nkBinary) {
    BinOp op = arg->binOp();
    if (op == boEq || op == boNe || op == boBitAnd || op == boBitOr) return false;
  } else if (arg->kind() != nkUnary || arg->unOp() == uoNot) {
    return false;
  }
  return isNativeIntExpr(arg, cx.fnName, *cx.analysis, cx.localSlots);
}

std::string numberArgText(const Node* arg, LowerCtx& cx) {
  DoubleArithScope doubles(isNumberArgArith(arg, cx));
  return emitExpr(arg, cx);
}

bool isDeclaredStruct(std::string_view name) {
  return cemitState().structFields.find(name) != nullptr;
}

const FuncInfo* externInfo(std::string_view name, const AnalysisResult& an) {
  const FuncInfo* f = an.functions.find(name);
  return f && f->isExtern ? f : nullptr;
}

}  // namespace

std::string vhCallHandle(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  // The digest of a concatenation (also through functions that only pass
  // their argument on) reads its pieces in turn: the text is never built.
  NodeList parts = sha256HexConcatParts(call, [&](const std::string& f) -> const Node* {
    const NodeRef* d = cx.userFuncDefs->find(f);
    return d ? d->get() : nullptr;
  });
  if (!parts.empty()) {
    // Pieces with effects run left to right, as the interpreter's
    // concatenation runs them.
    std::vector<COperand> ops;
    for (const NodeRef& p : parts) ops.push_back({"int", vHandle(p.get(), cx), p.get()});
    return orderedCall("ombrix_crypto_sha256_hex_cat_vh((int[]){", ops,
                       "}, " + std::to_string(parts.size()) + ")", cx);
  }
  if (call->callIsBuiltin()) return vhBuiltinCallHandle(call, cx);
  if (isDeclaredStruct(name)) return emitStructConstruct(call, cx);
  if (externInfo(name, *cx.analysis)) return emitExternCall(call, cx);
  if (cx.userFuncDefs->contains(name)) {
    if (!isNativeFunc(name)) return vhUserCallHandle(call, cx);
    if (cemitState().nativeOtherFuncs.contains(name))
      return "(" + emitNativeNumCall(call, cx) + ", ombrix_v_uninit())";
    if (isNativeIntFunc(name, *cx.analysis))
      return "ombrix_v_int(" + emitNativeNumCall(call, cx) + ")";
    return "ombrix_v_num(" + emitNativeNumCall(call, cx) + ")";
  }
  return vhCallableVarHandle(call, cx);
}

std::string emitNativeNumCall(const Node* call, LowerCtx& cx) {
  const std::string& name = call->callName();
  if (call->callIsBuiltin() || !cx.userFuncDefs->contains(name))
    return "ombrix_vh_num(" + vHandle(call, cx) + ")";
  CallBinding b = bindUserCall(call, cx);
  const StrList& params = b.fnDef->fnParams();
  const NodeList& args = call->callArgs();
  std::vector<BoundArg> per;
  for (size_t i = 0; i < params.size(); ++i) {
    int64_t k = b.slots[i];
    const Node* arg = k >= 0 ? args[size_t(k)].get() : nullptr;
    if (isArrayParam(name, params[i], *cx.analysis)) {
      per.push_back(arrayArg(call, params[i], arg, k, cx));
    } else if (isIntParam(name, i, *cx.analysis)) {
      if (!arg) {
        per.push_back({"long long", "0LL", nullptr, -1});
        continue;
      }
      if (!isDeclaredIntParam(name, i, *cx.analysis)) {
        per.push_back({"long long", "(" + emitInferredIntArg(arg, cx) + ")", arg, k});
        continue;
      }
      // Bound as the interpreter binds a declared integer: wrapped into
      // the type, never trapping.
      per.push_back({"long long",
                     "(" +
                         emitIntConversion(arg, declaredIntType(b.fnDef, i), omWrap, cx, call,
                                           TypeMode::fail, nullptr) +
                         ")",
                     arg, k});
    } else if (!arg) {
      per.push_back({"double", "0.0", nullptr, -1});
    } else {
      per.push_back({"double", "(" + numberArgText(arg, cx) + ")", arg, k});
    }
  }
  const FuncInfo* fi = cx.analysis->functions.find(name);
  std::string cname = userFuncCName(name, call->srcFile, fi && fi->exported);
  return wrapUserCall(orderedArgCall(cname + "(", per, ")", cx), false);
}

std::vector<BoundArg> boxedUserCallArgs(const Node* call, const CallBinding& b, LowerCtx& cx,
                                        RefSync* sync) {
  const std::string& name = call->callName();
  const Node* f = b.fnDef;
  const StrList& params = f->fnParams();
  const NodeList& args = call->callArgs();
  std::vector<BoundArg> per;
  for (size_t i = 0; i < params.size(); ++i) {
    int64_t k = b.slots[i];
    const Node* arg = k >= 0 ? args[size_t(k)].get() : nullptr;
    if (isArrayParam(name, params[i], *cx.analysis)) {
      per.push_back(arrayArg(call, params[i], arg, k, cx));
      continue;
    }
    ParamMode m = paramModeAt(f, i);
    if (!arg) {
      // A left-out reference parameter is a variable of its own; a by-value
      // Dict, List or Set one the body uses as a collection an empty Dict.
      std::string unset = cemitState().leftOutColls.bindsEmptyDict(f, i, *cx.analysis)
                              ? "ombrix_coll_dict((int*)0, (int*)0, 0)"
                              : "ombrix_v_uninit()";
      per.push_back(
          {"int", bindsCallerVar(m) ? "ombrix_ref_value(" + unset + ")" : unset, nullptr, -1});
      continue;
    }
    if (m == pmInout || m == pmAlias) {
      if (arg->kind() != nkVar)
        throw CEmitUnsupported("inout/alias parameter requires a variable argument");
      const std::string& v = arg->varName();
      std::string ref = isIntGlobalArg(v, cx)           ? intGlobalRefCode(v, call, f, cx, sync)
                        : isNativeIntLocalTarget(v, cx) ? intLocalRefCode(v, call, f, cx, sync)
                                                        : varRefCode(v, cx);
      per.push_back({"int", ref, arg, k});
      continue;
    }
    if (m == pmBorrow) {
      if (namesArray(arg, cx))
        throw CEmitUnsupported("passing array '" + arg->varName() +
                               "' where scalar parameter expected in call to " + shownName(name));
      // A borrowed variable is read where it lives; a value is bound to a
      // temporary of its own.
      if (arg->kind() == nkVar && isIntGlobalArg(arg->varName(), cx) &&
          cemitState().refSlotIntGlobals.contains(arg->varName()))
        per.push_back({"int", intGlobalRefCode(arg->varName(), call, f, cx, sync), arg, k});
      else if (arg->kind() == nkVar &&
               (cx.localSlots.contains(arg->varName()) || cx.varSlots->contains(arg->varName())) &&
               !borrowsHeldValue(arg->varName(), f, cx))
        per.push_back({"int", varRefCode(arg->varName(), cx), arg, k});
      else
        per.push_back({"int", "ombrix_ref_value(" + vHandle(arg, cx) + ")", arg, k});
      continue;
    }
    if (m == pmCopy) {
      per.push_back({"int", "ombrix_bi_intent_copy(" + vHandle(arg, cx) + ")", arg, k});
      continue;
    }
    if (namesArray(arg, cx))
      throw CEmitUnsupported("passing array '" + arg->varName() +
                             "' where scalar parameter expected in call to " + shownName(name));
    const TypeExpr* t = paramTypeOf(f, i);
    // A bool parameter takes the argument's truth, as a condition reads it.
    if (t && t->params.empty() && t->name == "bool" && isIntParam(name, i, *cx.analysis))
      per.push_back({"int", "ombrix_v_int((long long)(" + cbool(arg, cx) + "))", arg, k});
    else if (t && isIntOrBoolType(t) && isLiteralIntArith(arg))
      // A declared integer takes literals' digits exactly, even where their
      // double would round up to 2^63.
      per.push_back({"int", "ombrix_v_int(" + emitIntCtx(arg, cx) + ")", arg, k});
    else
      per.push_back({"int", vHandle(arg, cx), arg, k});
  }
  return per;
}

std::string vhUserCallHandle(const Node* call, LowerCtx& cx) {
  CallBinding b = bindUserCall(call, cx);
  RefSync sync;
  std::vector<BoundArg> per = boxedUserCallArgs(call, b, cx, &sync);
  std::string callee = userFuncCName(call->callName(), call->srcFile, b.fnDef->exported());
  // The designator's sync runs unordered only with arguments free of
  // effects; any other is bound to a temporary before the call.
  if (!sync.before.empty()) callee = "(" + sync.before + callee + ")";
  std::string c = wrapUserCall(orderedArgCall(callee + "(", per, ")", cx), false);
  if (sync.after.empty()) return c;
  return "({ int __awk_rr = " + c + "; " + sync.after + "__awk_rr; })";
}

NameSet collectRefSlotIntGlobals(const Node* program, const AnalysisResult& analysis,
                                 const FuncDefMap& userFuncDefs) {
  NameSet out;
  if (!program || analysis.nativeIntGlobals.empty()) return out;
  walkPreOrder(program, [&](const Node* n) {
    if (n->kind() != nkCall || n->callIsBuiltin()) return true;
    const NodeRef* f = userFuncDefs.find(n->callName());
    if (!f || !*f) return true;
    const Node* callee = f->get();
    const NodeList& args = n->callArgs();
    bool named = !n->callArgNames().empty();
    size_t nparams = callee->fnParams().size();
    for (size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i].get();
      if (!a || a->kind() != nkVar || !analysis.nativeIntGlobals.contains(a->varName()) ||
          out.contains(a->varName()))
        continue;
      // A named argument may bind any parameter: each reference mode counts.
      for (size_t p = named ? 0 : i; p < (named ? nparams : std::min(i + 1, nparams)); ++p) {
        ParamMode m = paramModeAt(callee, p);
        if (m != pmInout && m != pmAlias && m != pmBorrow) continue;
        NameSet seen;
        if (funcMayTouchGlobal(callee, a->varName(), userFuncDefs, seen, m != pmBorrow)) {
          out.insert(a->varName());
          break;
        }
      }
    }
    return true;
  });
  return out;
}

std::string vhCollectionLitHandle(const Node* lit, LowerCtx& cx) {
  auto part = [&](const Node* e) {
    std::string h = coerceElemHandleC(e, cx);
    return h.empty() ? vHandle(e, cx) : h;
  };
  std::vector<COperand> ops;
  if (lit->collKind() == ckDict) {
    const NodeList& keys = lit->collKeys();
    const NodeList& vals = lit->collValues();
    if (keys.size() != vals.size())
      throw CEmitUnsupported("dictionary literal with " + std::to_string(keys.size()) +
                             " keys and " + std::to_string(vals.size()) + " values");
    for (size_t i = 0; i < keys.size(); ++i) {
      ops.push_back({"int", part(keys[i].get()), keys[i].get()});
      ops.push_back({"int", part(vals[i].get()), vals[i].get()});
    }
    std::string decls = bindInCallOrder(ops, cx);
    std::vector<std::string> ks, vs;
    for (size_t i = 0; i < ops.size(); ++i) (i % 2 ? vs : ks).push_back(ops[i].text);
    return withDecls(decls, "ombrix_coll_dict(" + handleArrayText(ks) + ", " + handleArrayText(vs) +
                                ", " + std::to_string(ks.size()) + ")");
  }
  const char* ctor = "ombrix_coll_list(";
  switch (lit->collKind()) {
    case ckSet:
      ctor = "ombrix_coll_set(";
      break;
    case ckQueue:
      ctor = "ombrix_coll_queue(";
      break;
    case ckDeque:
      ctor = "ombrix_coll_deque(";
      break;
    default:
      break;
  }
  for (const NodeRef& e : lit->collElements()) ops.push_back({"int", part(e.get()), e.get()});
  std::string decls = bindInCallOrder(ops, cx);
  std::vector<std::string> hs;
  for (const COperand& op : ops) hs.push_back(op.text);
  return withDecls(
      decls, std::string(ctor) + handleArrayText(hs) + ", " + std::to_string(hs.size()) + ")");
}

}  // namespace ombrix
