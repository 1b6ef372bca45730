// Lambdas lifted to C functions of their own ("ombrix_lambda_" + number)
// over a runtime call frame: parameters first, then the captured values,
// copied when the closure is made. Invocations of callable values go
// through the runtime, which binds named arguments by the parameter names.
#include <string>
#include <vector>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/calls/c_calls.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr_internal.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "codegen/c/stmt/c_stmt.hpp"
#include "frontend/parse/arg_binding.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/lambda_callers.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

constexpr std::string_view kNeverCaptured[] = {
    "NR", "NF",     "FNR",  "RSTART",   "RLENGTH", "FS",   "OFS",  "ORS",
    "RS", "SUBSEP", "ARGC", "FILENAME", "CONVFMT", "OFMT", "ARGV", "ENVIRON"};

bool neverCaptured(std::string_view n) {
  for (std::string_view s : kNeverCaptured)
    if (s == n) return true;
  return false;
}

struct CaptureWalk {
  const LowerCtx& cx;
  NameSet seen;
  std::vector<std::string> captures;

  bool isArrayParamHere(const std::string& n) const {
    return !cx.fnName.empty() && isArrayParam(cx.fnName, n, *cx.analysis);
  }
  // A local of the code making the closure shadows a global array of the
  // same name.
  bool isArrayName(const std::string& n) const {
    return isArrayParamHere(n) || (cx.arrSlots->contains(n) && !cx.localSlots.contains(n));
  }
  bool isFunctionName(const std::string& n) const {
    return cx.userFuncDefs->contains(n) || cx.analysis->functions.find(n) != nullptr;
  }
  void take(const std::string& n, const NameSet& bound) {
    if (bound.contains(n) || seen.contains(n) || neverCaptured(n)) return;
    // Named whole (length(a), f(a)), an array parameter is no value to copy.
    if (isArrayParamHere(n))
      throw CEmitUnsupported("lambda over the array parameter '" + n +
                             "': interp-only for now; run with --interp");
    if (isArrayName(n)) return;
    // A static is a hidden global that outlives each call: never a copy.
    if (n.rfind("__ombrix_static_", 0) == 0) return;
    seen.insert(n);
    captures.push_back(n);
  }
  // A name used as an array (subscript, `in`, for-in, delete) is captured
  // only where the enclosing code binds it; otherwise it is the program's
  // global array, reached directly.
  void takeArrayUse(const std::string& n, const StrList& nsScope, const NameSet& bound) {
    if (!nsScope.empty() || !cx.localSlots.contains(n) || bound.contains(n)) return;
    // An AWK array is shared, never a copy: the lifted frame has no slot
    // that could hold it.
    if (isArrayParamHere(n))
      throw CEmitUnsupported("lambda over the array parameter '" + n +
                             "': interp-only for now; run with --interp");
    take(n, bound);
  }
};

// The names a lambda body reads that are bound outside it, in first-read
// order; a nested lambda's own parameters and lets are bound inside it.
void collectCaptures(const Node* n, CaptureWalk& w, const NameSet& bound) {
  if (!n) return;
  switch (n->kind()) {
    case nkVar:
      w.take(n->varName(), bound);
      return;
    case nkCall:
      if (!n->callIsBuiltin() && !n->callFromMethodSugar() &&
          !cemitState().structFields.find(n->callName()) && !w.isFunctionName(n->callName()))
        w.take(n->callName(), bound);
      break;
    case nkLambda: {
      for (const NodeRef& d : n->lamDefaults()) collectCaptures(d.get(), w, bound);
      NameSet inner = bound;
      for (const std::string& p : n->lamParams()) inner.insert(p);
      for (const std::string& l : collectLetNames(n->lamBody().get())) inner.insert(l);
      collectCaptures(n->lamBody().get(), w, inner);
      return;
    }
    default:
      if (ArrayUse u = arrayUseOf(n); u.name) w.takeArrayUse(*u.name, *u.nsScope, bound);
      break;
  }
  forEachChild(n, [&](const Node* c) { collectCaptures(c, w, bound); });
}

// A default is lowered where the lambda is invoked, in the lifted
// function, so it may name no local of the code that made the lambda, nor
// one that code calling the lambda may bind.
void refuseLocalDefaults(const Node* lam, const LowerCtx& cx) {
  for (const NodeRef& d : lam->lamDefaults()) {
    if (!d) continue;
    if (const std::string* name = defaultReadOf(d.get(), cemitState().lambdaCallerBound))
      throw CEmitUnsupported("lambda default reads '" + *name +
                             "', which code calling function values binds: interp-only for now; "
                             "run with --interp");
    walkPreOrder(d.get(), [&](const Node* n) {
      if (n->kind() == nkVar && cx.localSlots.contains(n->varName()))
        throw CEmitUnsupported("lambda default reads enclosing local '" + n->varName() +
                               "': interp-only for now; run with --interp");
      return true;
    });
  }
}

// A global held in a C variable and a name of the lifted frame would meet
// in the lowering of its body.
void refuseNativeGlobalNames(const Node* lam, const std::vector<std::string>& caps,
                             const LowerCtx& cx) {
  const AnalysisResult& an = *cx.analysis;
  auto check = [&](const std::string& n) {
    if (an.nativeIntGlobals.contains(n) || isNativeNumGlobal(n, an, *cx.varSlots))
      throw CEmitUnsupported("lambda over the natively held global '" + n +
                             "': interp-only for now; run with --interp");
  };
  for (const std::string& p : lam->lamParams()) check(p);
  for (const std::string& c : caps) check(c);
  for (const std::string& l : collectLetNames(lam->lamBody().get())) check(l);
}

// The lowering of a subscript, `in`, for-in or delete finds a global
// array before a slot of the lifted frame.
void refuseGlobalArrayShadows(const Node* lam, const std::vector<std::string>& caps,
                              const LowerCtx& cx) {
  NameSet frame;
  for (const std::string& p : lam->lamParams()) frame.insert(p);
  for (const std::string& c : caps) frame.insert(c);
  for (const std::string& l : collectLetNames(lam->lamBody().get())) frame.insert(l);
  walkPreOrder(lam->lamBody().get(), [&](const Node* n) {
    const std::string* arr = nullptr;
    switch (n->kind()) {
      case nkIndex:
        if (n->idxNsScope().empty()) arr = &n->idxArr();
        break;
      case nkIn:
        if (n->inNsScope().empty()) arr = &n->inArr();
        break;
      case nkDelete:
        if (n->delNsScope().empty()) arr = &n->delArr();
        break;
      case nkForIn:
        arr = &n->fiArr();
        break;
      default:
        break;
    }
    if (arr && frame.contains(*arr) && cx.arrSlots->contains(*arr))
      throw CEmitUnsupported("lambda name '" + *arr +
                             "' used as an array shadows the global array of that name: "
                             "interp-only for now; run with --interp");
    return true;
  });
}

const TypeExpr* lamParamType(const Node* lam, size_t i) {
  const TypeList& ts = lam->lamParamTypes();
  return i < ts.size() ? ts[i].get() : nullptr;
}

}  // namespace

std::vector<std::string> findLambdaCaptures(const Node* lam, const LowerCtx& cx) {
  NameSet bound;
  for (const std::string& p : lam->lamParams()) bound.insert(p);
  for (const std::string& l : collectLetNames(lam->lamBody().get())) bound.insert(l);
  CaptureWalk w{cx, {}, {}};
  collectCaptures(lam->lamBody().get(), w, bound);
  return std::move(w.captures);
}

std::string vhLambdaHandle(const Node* lam, LowerCtx& cx) {
  refuseLocalDefaults(lam, cx);
  CEmitState& st = cemitState();
  std::string name = "ombrix_lambda_" + std::to_string(++st.lambdaCounter);
  std::vector<std::string> caps = findLambdaCaptures(lam, cx);
  const StrList& params = lam->lamParams();
  size_t n = params.size();
  SlotMap paramSlots;
  // A name given twice is its first parameter, as in the interpreter.
  for (size_t i = 0; i < n; ++i)
    if (!paramSlots.contains(params[i])) paramSlots.put(params[i], int(i));
  SlotMap slots = paramSlots;
  for (size_t j = 0; j < caps.size(); ++j) slots.put(caps[j], int(n + j));
  int nextLocal = int(n + caps.size());
  CLines body;
  std::string frozenFlags;
  refuseNativeGlobalNames(lam, caps, cx);
  refuseGlobalArrayShadows(lam, caps, cx);
  {
    // The frozen flags of this frame's names are the lifted function's own:
    // the enclosing body's are out of its scope, and its own go with it.
    StateRestore flags(st.frozenLetFlags, NameSet{});
    std::vector<std::string> frameNames(params.begin(), params.end());
    frameNames.insert(frameNames.end(), caps.begin(), caps.end());
    frozenFlags = lambdaFrozenFlags(frameNames, slots);
    // Parameters and captures live in the lifted frame's slots, whatever
    // a let of the same name elsewhere is.
    NameSet boxed;
    for (const std::string& p : params) boxed.insert(p);
    for (const std::string& c : caps) boxed.insert(c);
    StateRestore fb(st.forcedBoxed, std::move(boxed));
    StateRestore ps(st.lambdaParamSlots, std::move(paramSlots));
    // The lifted body is a body of its own: nothing of the enclosing one's
    // per-body facts holds in it.
    StateRestore structs(st.structLocals, OrderedTable<std::string>{});
    StateRestore rd(st.bodyRawReads, NameSet{});
    StateRestore wr(st.bodyRawWrites, NameSet{});
    StateRestore nonNeg(st.nonNegVars, OrderedTable<int>{});
    StateRestore consts(st.knownConsts, OrderedTable<int64_t>{});
    StateRestore tail(st.tailCallFn, std::string());
    StateRestore tco(st.tcoActive, false);
    StateRestore group(st.tailGroup, std::vector<std::string>{});
    int temps = 0;
    LowerCtx lc;
    lc.lines = &body;
    lc.indent = "  ";
    lc.bodyCtx = bcRecord;
    lc.inLambda = true;
    lc.tempCounter = &temps;
    lc.varSlots = cx.varSlots;
    lc.arrSlots = cx.arrSlots;
    lc.nextLocalSlot = &nextLocal;
    lc.localSlots = slots;
    lc.userFuncDefs = cx.userFuncDefs;
    lc.analysis = cx.analysis;
    emitActionStmts(lam->lamBody().get(), lc);
  }
  std::string proto = "int " + name + "(int* _args, int _nargs, int* _caps, int _ncaps)";
  st.closureProtos.push_back(proto + ";");
  std::string d = proto + " {\n" + kStackCheck;
  // Defaults name no enclosing local (refused above): they lower as at
  // top level, before the frame of the lifted function exists. A left-out
  // argument without one is the empty text, as the interpreter binds it.
  LowerCtx dc = cx;
  dc.localSlots = SlotMap{};
  dc.fnName.clear();
  dc.regexHoists = nullptr;
  const NodeList& defaults = lam->lamDefaults();
  for (size_t i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    std::string def = i < defaults.size() && defaults[i] ? vHandle(defaults[i].get(), dc)
                                                         : std::string("ombrix_v_str(\"\")");
    d += "  int _a" + k + " = (" + k + " < _nargs && _args[" + k +
         "] != OMBRIX_ARG_ABSENT) ? _args[" + k + "] : " + def + ";\n";
  }
  d += "  (void)_ncaps;\n";
  d += "  ombrix_call_push(" + std::to_string(nextLocal) + ");\n";
  for (size_t i = 0; i < n; ++i) {
    std::string k = std::to_string(i);
    const TypeExpr* t = lamParamType(lam, i);
    std::string h = t && isNumericType(t) ? std::string(coerceHelperName(t->name)) : "";
    if (!h.empty())
      d += "  ombrix_arg_set(" + k + ", ombrix_v_num(" + h + "(ombrix_vh_num(_a" + k + "))));\n";
    else
      d += "  ombrix_arg_set(" + k + ", _a" + k + ");\n";
  }
  for (size_t j = 0; j < caps.size(); ++j)
    d += "  ombrix_arg_set_capture(" + std::to_string(n + j) + ", _caps[" + std::to_string(j) +
         "]);\n";
  d += frozenFlags;
  for (const std::string& l : body) d += l + "\n";
  d += "  ombrix_ret_set(ombrix_v_uninit());\n_awk_epi: OMBRIX_MAYBE_UNUSED;\n  "
       "ombrix_call_pop();\n";
  d += "  return ombrix_v_ret();\n}\n";
  st.lambdaProcDefs.push_back(std::move(d));

  std::vector<COperand> ops;
  std::vector<NodeRef> capNodes;
  for (const std::string& c : caps) {
    capNodes.push_back(newVar(c, lam->line, lam->col));
    ops.push_back({"int", vHandle(capNodes.back().get(), cx), capNodes.back().get()});
  }
  std::vector<std::string> hs;
  for (const COperand& op : ops) hs.push_back(op.text);
  return "ombrix_make_closure((void*)" + name + ", " + handleArrayText(hs) + ", " +
         std::to_string(caps.size()) + ", " + nameArrayText(params) + ", " + std::to_string(n) +
         ")";
}

std::string vhInvokeHandle(const Node* inv, LowerCtx& cx) {
  // The callee is checked before any argument runs, as the interpreter does.
  const Node* callee = inv->invCallee().get();
  std::string fn = freshTemp("__ombrix_fn");
  std::string decls = "int " + fn + " = ombrix_check_callable(" + vHandle(callee, cx) + ", " +
                      cStrLit("ombrix: attempt to invoke a non-callable value (line " +
                              std::to_string(inv->line) + ")") +
                      "); ";
  std::vector<COperand> ops;
  for (const NodeRef& a : inv->invArgs()) ops.push_back({"int", vHandle(a.get(), cx), a.get()});
  decls += bindInCallOrder(ops, cx);
  std::vector<std::string> hs;
  for (const COperand& op : ops) hs.push_back(op.text);
  std::string m = std::to_string(hs.size());
  const StrList& names = inv->invArgNames();
  if (names.empty())
    return withDecls(decls, "ombrix_invoke(" + fn + ", " + handleArrayText(hs) + ", " + m + ")");
  return withDecls(decls, "ombrix_invoke_named(" + fn + ", " + handleArrayText(hs) + ", " + m +
                              ", " + nameArrayText(names) + ", " + std::to_string(names.size()) +
                              ")");
}

}  // namespace ombrix
