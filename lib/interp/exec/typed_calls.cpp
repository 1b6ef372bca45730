// Calls in numeric and integer contexts without boxed values: leaf functions
// run as their one returned expression in a fresh pool row, and the typed
// routes carry a body's result back as a native number (wantNum / wantInt).
#include "interp/exec/typed_calls.hpp"

#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "frontend/parse/arg_binding.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/eval/eval_func.hpp"
#include "interp/eval/static_tests.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/exec/signals_interp.hpp"
#include "interp/exec/stackless.hpp"
#include "interp/exec/user_calls.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The leaf fact has three states: 0 means not yet decided, and both values here are final once
// stored.
constexpr int8_t kLeafYes = 1;
constexpr int8_t kLeafNo = -1;  // the byte 0xFF

// Positional arguments may stand in the name list as empty strings, so a list that is not empty
// does not by itself mean a named call.
bool hasNamedArg(const Node* call) {
  for (const std::string& nm : call->callArgNames())
    if (!nm.empty()) return true;
  return false;
}

// A return type with type parameters of its own does not count, whatever its name.
bool isIntRet(const Node* fn) {
  const TypeExpr* rt = fn->fnRetType().get();
  return rt && rt->params.empty() && intOrBoolTypeName(rt->name);
}

bool isPlainVarArg(const Node* a) {
  return a && a->kind() == nkVar && !a->varIsBuiltinScalar() && !a->varIsFuncRef();
}

// The flag list may be shorter than the parameter list; an index past its end is no integer
// parameter.
bool isIntParam(const Node* fn, size_t c) {
  const BoolList& ip = fn->fnIntParams();
  return fn->fnHasIntParams() && c < ip.size() && ip[c];
}

// c must be a valid parameter index, since the last test reads fnParams()[c] unchecked. A
// parameter that is undeclared, or declared with an integer, bool or other non-numeric type, is a
// float one only when nativeFloatBindings lists it.
bool isFloatParam(const Interp& in, const Node* fn, size_t c) {
  const TypeList& types = fn->fnParamTypes();
  const TypeExpr* t = c < types.size() ? types[c].get() : nullptr;
  // This has to come before the numeric test: a double cannot hold every u64 past 2^53, so such an
  // argument binds as a value instead.
  if (t && isU64TypeName(t->name)) return false;
  if (t && !(t->params.empty() && intOrBoolTypeName(t->name)) && isNumericType(t)) return true;
  return !in.nativeFloatBindings.empty() &&
         in.nativeFloatBindings.contains(fnVarKey(fn->fnName(), fn->fnParams()[c]));
}

// A variable or a ?: is left out because it may yield text, as when a leaf only returns its
// parameter. A call counts because the calls isLeafExpr admits are numeric builtins.
bool numericLeafKind(const Node* e) {
  NodeKind k = e->kind();
  return k == nkNumber || k == nkBinary || k == nkUnary || k == nkCall;
}

// The resolved target of a call that may take a leaf route; decides the
// leaf test on first use.
Node* leafTarget(Interp& in, Node* call) {
  // The leaf route writes no enter or exit lines, so a traced run must take a route that does.
  if (in.traceEnabled) return nullptr;
  Node* fn = call->callTarget().load();
  if (!fn || fn->kind() != nkFunctionDef) return nullptr;
  int8_t state = fn->fnLeafFast().loadAcquire();
  if (state == kLeafNo) return nullptr;
  // The fast binder reads one argument per parameter by position and has no step for left-out
  // ones, so the counts must agree and no name may be given.
  if (hasNamedArg(call) || call->callArgs().size() != fn->fnParams().size()) return nullptr;
  if (state == 0 && decideLeafFunction(in, fn) != kLeafYes) return nullptr;
  return fn;
}

// Pops the leaf call's Frame and row on every exit.
struct LeafScope {
  // Build this only after bindFastCallArgs has returned a row: after -1 there is no Frame to pop
  // and no row to release.
  Interp& in;
  ~LeafScope() {
    in.frames.pop_back();
    releasePoolRow(in);
  }
};

// The exit trace line, written after the row is given back.
struct TraceExit {
  Node* fn;
  ~TraceExit() { traceFunctionExit(fn); }
};

// Follows a staged tail call in the same row and frame; true when the
// chain included a call statement, whose value is discarded.
bool followTailCall(Interp& in, Node*& fn, Frame& frame) {
  bool discards = false;
  Node* target = rebindPendingTailCall(in, frame.poolRow, discards);
  // fn is the caller's own variable, so its loop goes on with the new body, while frame.fn keeps
  // the Frame naming the function that now runs.
  fn = target;
  frame.fn = target;
  return discards;
}

// Reached when break or continue leaves a whole function body. The line reported is the
// function's, not that of the statement.
[[noreturn]] void escapedLoopControl(FlowKind k, const Node* fn) {
  throw ValueError(std::string(k == ckBreak ? "break" : "continue") +
                   " used outside a loop (line " + std::to_string(fn->line) + ")");
}

double valueNum(const AwkValue& v) {
  if (v.extKind != vekRegex && (v.flags & flagNumValid)) return v.numVal;
  return toNum(v);
}

// Text is read before the number so that digits past 2^53 survive: "9007199254740993" comes back
// whole, where its double would give 9007199254740992. The text must be an integer to its last
// character; "12abc" or "1.5" falls through to the number, truncated and saturated.
int64_t intOfReturnedValue(const AwkValue& v) {
  if ((v.flags & flagStrValid) && !v.strVal.empty()) {
    std::string_view s = v.strVal.view();
    int64_t n = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), n, 10);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return n;
    // Text too large for int64 but within uint64 keeps its bits: "18446744073709551615" becomes
    // -1.
    uint64_t u = 0;
    auto ru = std::from_chars(s.data(), s.data() + s.size(), u, 10);
    if (ru.ec == std::errc() && ru.ptr == s.data() + s.size()) return int64_t(u);
  }
  return truncSatI64(valueNum(v));
}

// The body route shared by the typed calls: row, binding, Frame, runner.
template <class Result, class Runner>
Result typedBodyRoute(Interp& in, Node* call, Node* fn, bool wantNum, Runner run) {
  if (in.traceEnabled) {
    traceFunctionEnter(fn);
    // Locals are destroyed in reverse order, so standing before BoundCall makes the exit line come
    // last, also when the binding or the body throws.
    TraceExit exit{fn};
    BoundCall bound(in, call, fn);
    Frame frame{fn, wantNum, !wantNum, bound.row()};
    return run(frame);
  }
  BoundCall bound(in, call, fn);
  Frame frame{fn, wantNum, !wantNum, bound.row()};
  return run(frame);
}

// A sole-return body in numeric context: what execFunctionBody, execBlock
// and execStmtReturn would do for it (Frame on top, signals delivered
// before the statement, the expression in numeric context), without them.
[[gnu::always_inline]] inline double runSoleReturnNum(Interp& in, const Frame& frame, Node* rv) {
  FramePush top(in, frame);
  if (signalDeliveryDue(in)) deliverPendingSignals(in);
  return evalReturnNum(in, frame.fn, rv);
}

double runBodyNum(Interp& in, Node* fn, Frame& frame) {
  if (Node* rv = soleReturnExpr(fn)) return runSoleReturnNum(in, frame, rv);
  return runFunctionBodyTreeWalkNum(in, fn, frame);
}

}  // namespace

// Stores 1 or -1, never 0, so soleReturnExpr asks only once; callPlainNumFunction may later raise
// 1 to kSoleReturnNoStackless. A return marked as a tail call is refused because it needs the loop
// of runBodyTreeWalk, which reuses the row.
int8_t decideSoleReturn(Node* fn) {
  int8_t s = -1;
  Node* body = fn->fnBody().get();
  if (!fn->fnCapabilityScoped() && body && body->kind() == nkBlock && !body->blkHasLet() &&
      !body->blkArena() && body->blkStmts().size() == 1) {
    const Node* ret = body->blkStmts()[0].get();
    if (ret && ret->kind() == nkReturn && ret->retVal() && !ret->isTailCall) s = 1;
  }
  fn->fnSoleReturn() = s;
  return s;
}

bool argHoldsExactInt(Interp& in, Node* a) {
  switch (a->kind()) {
    case nkNumber:
      // The limit itself counts: a literal 9007199254740993 is already rounded to 9007199254740992
      // in numVal, so equality may hide lost digits.
      return std::fabs(a->numVal()) >= 9007199254740992.0;
    case nkUnary:
      return a->unOp() != uoNot && isIntExpr(in, a);
    case nkBinary:
      // This relies on the order of the BinOp enum: the range test takes in every operator up to
      // boMod, and division is then removed.
      return a->binOp() <= boMod && a->binOp() != boDiv && !intTypeOfExpr(in, a).empty();
    default:
      return false;
  }
}

// While the target is unresolved and callIsIntTarget is unset the answer is false, so the same
// call may answer true later, once callTargetOf has stored its target.
bool callReturnsInt(const Node* call) {
  if (!call || call->kind() != nkCall) return false;
  const CallFields& f = call->fields<CallFields>("callReturnsInt");
  if (f.callIsBuiltin) return false;
  if (f.callIsIntTarget) return true;
  const Node* fn = f.callTarget.load();
  return fn && fn->kind() == nkFunctionDef && fn->fnRetType() && isIntRet(fn);
}

// The lookup uses the plain name only. A qualified call, whose name is empty, gives null unless
// already resolved; the callers then turn to callUserFunction, which knows namespaces and reports
// undefined functions.
Node* callTargetOf(Interp& in, Node* call) {
  if (Node* fn = call->callTarget().load()) return fn;
  const std::string& name = call->callName();
  NodeRef* f = name.empty() ? nullptr : in.functions.find(name);
  if (!f) return nullptr;
  call->callTarget() = f->get();
  return f->get();
}

// Admits only trees made of numbers, the function's own parameters, operators and a few math
// builtins. A global variable or a user call anywhere inside refuses the whole, so evaluating a
// leaf enters no other user function.
bool isLeafExpr(const Node* e, const StrList& params) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return true;
    case nkVar: {
      if (e->varIsBuiltinScalar() || e->varIsFuncRef()) return false;
      for (const std::string& p : params)
        if (p == e->varName()) return true;
      return false;
    }
    case nkBinary:
      return e->binOp() != boBitAnd && e->binOp() != boBitOr &&
             isLeafExpr(e->binL().get(), params) && isLeafExpr(e->binR().get(), params);
    case nkUnary:
      return isLeafExpr(e->unOperand().get(), params);
    case nkTernary:
      return isLeafExpr(e->ternCond().get(), params) && isLeafExpr(e->ternThen().get(), params) &&
             isLeafExpr(e->ternElse().get(), params);
    case nkCall: {
      if (!e->callIsBuiltin() || hasNamedArg(e)) return false;
      static const std::string_view kLeafBuiltins[] = {"int", "sin",  "cos",  "exp",
                                                       "log", "sqrt", "atan2"};
      bool known = false;
      for (std::string_view b : kLeafBuiltins)
        if (e->callName() == b) known = true;
      if (!known) return false;
      for (const NodeRef& a : e->callArgs())
        if (!isLeafExpr(a.get(), params)) return false;
      return true;
    }
    default:
      return false;
  }
}

namespace {

// The returned expression is one the value path gives as an integer (a
// literal past 2^53, arithmetic the integer rules type, a sign in front of
// such or of a ?: between such arms): its exact digits and its overflow
// error are the body's, which the float evaluation of a leaf would lose.
bool returnsIntValue(Interp& in, Node* e) {
  switch (e->kind()) {
    case nkNumber:
      return isHugeIntLiteral(e);
    case nkBinary:
      return isIntTypedArith(in, e);
    case nkUnary:
      return e->unOp() != uoNot && signKeepsInt(in, e);
    default:
      return false;
  }
}

}  // namespace

// Everything the leaf route leaves out must be refused here: it converts no result to a return
// type, binds no modes or declared types, and sets up no scope or arena around the expression.
bool detectLeafFunction(Interp& in, Node* fn) {
  if (!fn || fn->kind() != nkFunctionDef || fn->fnIsMacro() || fn->fnRetType() ||
      fn->fnCapabilityScoped() || !fn->fnLocalIntents().empty())
    return false;
  // With operator implementations, an operator in the expression need not be plain arithmetic on
  // numbers.
  if (in.hasOperatorImpls) return false;
  const StrList& params = fn->fnParams();
  if (params.size() > 8) return false;
  const auto& modes = fn->fnParamModes();
  const TypeList& types = fn->fnParamTypes();
  for (size_t i = 0; i < params.size(); ++i) {
    if (i < modes.size() && modes[i] != pmDefault) return false;
    if (i < types.size() && types[i]) return false;
    if (!in.arrayParams.empty() && in.arrayParams.contains(fnVarKey(fn->fnName(), params[i])))
      return false;
  }
  // A call by a struct's name is a constructor, so a function sharing that name must not be run as
  // a leaf.
  if (in.comptimeMode || (!in.structDefs.empty() && in.structDefs.contains(fn->fnName())))
    return false;
  Node* body = fn->fnBody().get();
  if (!body || body->kind() != nkBlock || body->blkHasLet() || body->blkStmts().size() != 1)
    return false;
  Node* ret = body->blkStmts()[0].get();
  if (!ret || ret->kind() != nkReturn || !ret->retVal() || ret->isTailCall) return false;
  if (!isLeafExpr(ret->retVal().get(), params) || returnsIntValue(in, ret->retVal().get()))
    return false;
  fn->fnLeafExpr() = ret->retVal();
  return true;
}

int8_t decideLeafFunction(Interp& in, Node* fn) {
  static std::mutex lock;
  std::lock_guard<std::mutex> held(lock);
  // Read again under the lock: another thread may have decided while this one waited, and a second
  // detection would rewrite fnLeafExpr while others read it.
  int8_t state = fn->fnLeafFast().load();
  if (state == 0) {
    state = detectLeafFunction(in, fn) ? kLeafYes : kLeafNo;
    fn->fnLeafFast().storeRelease(state);
  }
  return state;
}

int64_t bindFastCallArgs(Interp& in, Node* call, Node* fn, bool wantNum, bool wantInt) {
  const NodeList& args = call->callArgs();
  size_t n = fn->fnParams().size();
  // The whole list is checked before a row is taken or an argument evaluated. After -1 the caller
  // binds again by another route, and no argument's side effects happen twice.
  for (const NodeRef& a : args) {
    if (!a || a->kind() == nkRegex) return -1;
    if (isPlainVarArg(a.get()) && !(in.comptimeMode && isTypeName(in, a->varName()))) {
      Cell* c = resolveVarCell(in, a.get());
      // An unset or array variable has to share the caller's cell with the parameter, which the
      // general binder does; only scalars are copied here.
      if (!c || c->kind != ckScalar) return -1;
    }
  }
  int64_t row = acquirePoolRow(in);
  try {
    sizePoolRow(in, row, int64_t(n));
    if (fn->fnHasIntParams()) reserveIntPoolRow(in, row, int64_t(n));
    for (size_t i = 0; i < n; ++i) {
      Node* a = args[i].get();
      if (isIntParam(fn, i)) {
        int64_t v = evalIntTyped(in, a, "i64", 1);
        // An integer parameter lives in two places, the integer lane and its cell, and both must
        // get the same value.
        in.intCellPool[size_t(row)][i] = v;
        poolSetInt(in, row, int64_t(i), v);
      } else if (isFloatParam(in, fn, i)) {
        const TypeList& types = fn->fnParamTypes();
        const TypeExpr* t = i < types.size() ? types[i].get() : nullptr;
        double x = evalNum(in, a);
        if (t) x = ombrixCoerceNumeric(t->name, x);
        poolSetTypedFloat(in, row, int64_t(i), x, t);
      } else if (isPlainVarArg(a) && !(in.comptimeMode && isTypeName(in, a->varName()))) {
        // Looked up anew rather than kept from the first pass, because earlier arguments have been
        // evaluated since and may have run user code.
        Cell* c = resolveVarCell(in, a);
        poolSetScalar(in, row, int64_t(i), c ? cellGetValue(*c) : uninitScalarValue());
      } else if (isNumberValuedArg(in, a)) {
        AwkValue v;
        setNumValue(v, evalNum(in, a));
        poolSetScalar(in, row, int64_t(i), v);
      } else {
        AwkValue v;
        evalExpr(in, a, v);
        poolSetScalar(in, row, int64_t(i), v);
      }
    }
    // Pushed last so that the arguments are evaluated in the caller's frame; pushed earlier, the
    // names in them would be looked up in the callee.
    in.frames.push_back(Frame{fn, wantNum, wantInt, row});
  } catch (...) {
    // No LeafScope exists yet and no Frame was pushed, so only the depth is put back, which gives
    // up this row and any deeper one.
    in.callDepth = row;
    throw;
  }
  return row;
}

// On false, out is untouched and no argument has been evaluated, so the caller can go on to its
// next route.
bool callLeafValue(Interp& in, Node* call, AwkValue& out) {
  if (callReturnsInt(call)) return false;
  Node* fn = leafTarget(in, call);
  if (!fn || bindFastCallArgs(in, call, fn, false, false) < 0) return false;
  LeafScope scope{in};
  Node* e = fn->fnLeafExpr().get();
  if (numericLeafKind(e)) {
    setNumValue(out, evalNum(in, e));
  } else {
    evalExpr(in, e, out);
    // Done while the LeafScope still holds the row in which the returned parameter lives.
    shareReturnedCollection(in, e, out);
  }
  return true;
}

// The routes are tried in order: leaf, unresolved target, hook, struct constructor, stackless
// runner, body. Each earlier one either finishes the call or leaves its arguments unevaluated for
// the next.
int64_t callIntFunction(Interp& in, Node* call) {
  if (callReturnsInt(call)) {
    if (Node* fn = leafTarget(in, call)) {
      if (bindFastCallArgs(in, call, fn, false, true) >= 0) {
        LeafScope scope{in};
        return evalInt(in, fn->fnLeafExpr().get());
      }
    }
  }
  Node* fn = callTargetOf(in, call);
  if (!fn) return truncSatI64(valueNum(callUserFunction(in, call)));
  const bool isStruct = !in.structDefs.empty() && in.structDefs.contains(call->callName());
  // callReturnsInt is asked again because callTargetOf may just have resolved the target, which
  // can turn the earlier false into true.
  if (!callReturnsInt(call) && in.funcHookTakes(fn) && !isStruct)
    return intOfReturnedValue(callUserFunctionWanting(in, call, CallerWant{false, true}));
  if (!callReturnsInt(call) && isStruct) return truncSatI64(valueNum(callUserFunction(in, call)));
  if (stacklessMayRun(fn))
    if (AwkValue sv; runStacklessLinearRecursion(in, call, fn, sv))
      return truncSatI64(valueNum(sv));
  return typedBodyRoute<int64_t>(in, call, fn, false, [&](Frame& frame) -> int64_t {
    if (in.funcIntNativeHook.installed()) {
      double x = 0;
      // When the hook declines, the tree walk takes over in the row and Frame already bound, so
      // the arguments are not evaluated again.
      if (in.funcIntNativeHook(in, fn, x, frame)) return truncSatI64(x);
    }
    return runFunctionBodyTreeWalkInt(in, fn, frame);
  });
}

namespace {

// Runs fn's body until it returns, following tail calls, for a caller that
// wants a T; `result` converts the returning flow (ckReturn, ckReturnNum or
// ckReturnInt). A body that ends without returning gives 0.
template <class T, class Result>
T runBodyTreeWalk(Interp& in, Node* fn, Frame& frame, Result&& result) {
  constexpr bool kWantsNum = std::is_same_v<T, double>;
  ExecFlow flow;
  bool discarded = false;
  for (;;) {
    execFunctionBody(in, fn, frame, flow);
    // Once a tail call made as a statement is in the chain, a later return value belongs to
    // nobody: if f ends with the statement g(x) and g returns 5, f still gives 0. The range test
    // needs the three return kinds to be adjacent in the enum.
    if (discarded && flow.kind >= ckReturn && flow.kind <= ckReturnInt) flow.kind = ckNone;
    switch (flow.kind) {
      case ckNone:
        return T(0);
      case ckBreak:
      case ckContinue:
        escapedLoopControl(flow.kind, fn);
      case ckReturn:
      case ckReturnNum:
      case ckReturnInt:
        return result(flow);
      case ckNext:
      case ckNextfile:
      case ckExit:
        throwRecordStatus(flow.kind);
      case ckTailCall:
        // followTailCall must stand first: with discarded on the left, a true value would skip the
        // call and the pending target would never be bound.
        discarded = followTailCall(in, fn, frame) || discarded;
        frame.wantNum = kWantsNum;
        frame.wantInt = !kWantsNum;
        continue;
    }
  }
}

}  // namespace

int64_t runFunctionBodyTreeWalkInt(Interp& in, Node* fn, Frame& frame) {
  // The lambda keeps the function first called, while the runner moves its own fn along the tail
  // calls. The result is therefore narrowed by the return type and overflow mode of the function
  // the caller named, not of the last target.
  return runBodyTreeWalk<int64_t>(in, fn, frame, [fn](const ExecFlow& flow) -> int64_t {
    switch (flow.kind) {
      case ckReturn:
        return intOfReturnedValue(flow.retVal);
      case ckReturnNum:
        return truncSatI64(flow.retNum);
      default: {
        if (!isIntRet(fn)) return flow.retInt;
        Node* body = fn->fnBody().get();
        return narrowIntResult(flow.retInt, fn->fnRetType()->name,
                               body && body->overflowMode == omWrap ? 1 : 0, body);
      }
    }
  });
}

double callPlainNumFunction(Interp& in, Node* call, Node* fn) {
  // kSoleReturnNoStackless spares the stackless test; both facts depend on
  // the function's text alone.
  if (fn->fnSoleReturn().load() != kSoleReturnNoStackless) {
    // The fact rises to kSoleReturnNoStackless only when this test says no. If it says yes but the
    // runner declines, nothing is recorded and the next call asks again.
    if (stacklessMayRun(fn)) {
      if (AwkValue sv; runStacklessLinearRecursion(in, call, fn, sv)) return valueNum(sv);
    } else if (soleReturnExpr(fn)) {
      fn->fnSoleReturn() = kSoleReturnNoStackless;
    }
  }
  if (!in.traceEnabled) {
    if (Node* rv = soleReturnExpr(fn)) {
      // typedBodyRoute and runSoleReturnNum in one frame: the hottest
      // shape of a recursive numeric function.
      BoundCall bound(in, call, fn);
      // The Frame is a temporary that lasts to the end of this statement, so it outlives the
      // FramePush made inside; bound keeps the row until the result is computed.
      return runSoleReturnNum(in, Frame{fn, true, false, bound.row()}, rv);
    }
  }
  return typedBodyRoute<double>(in, call, fn, true,
                                [&](Frame& frame) { return runBodyNum(in, fn, frame); });
}

double callNumFunction(Interp& in, Node* call) {
  if (Node* fn = call->callTarget().load(); fn && isPlainBodyCall(in, call, fn))
    return callPlainNumFunction(in, call, fn);
  if (!callReturnsInt(call)) {
    if (Node* fn = leafTarget(in, call)) {
      // When a hook takes the function, the Frame asks for no number, and a leaf that may yield
      // text is evaluated as a value and converted afterwards.
      bool wantNum = !in.funcHookTakes(fn);
      if (bindFastCallArgs(in, call, fn, wantNum, false) >= 0) {
        LeafScope scope{in};
        Node* e = fn->fnLeafExpr().get();
        if (wantNum || numericLeafKind(e)) return evalNum(in, e);
        AwkValue v;
        evalExpr(in, e, v);
        return valueNum(v);
      }
    }
  }
  const bool isStruct = !in.structDefs.empty() && in.structDefs.contains(call->callName());
  if (Node* t = call->callTarget().load(); t && in.funcHookTakes(t) && !isStruct)
    return valueNum(callUserFunctionWanting(in, call, CallerWant{true, false}));
  // A hooked function that is no struct has already returned above. What remains here is a
  // struct's name, or a target still unresolved while a hook is installed; both need the value
  // route.
  if (Node* t = call->callTarget().load();
      (t ? in.funcHookTakes(t) : in.funcHook.installed()) || isStruct)
    return valueNum(callUserFunction(in, call));
  Node* fn = callTargetOf(in, call);
  if (!fn) return valueNum(callUserFunction(in, call));
  if (stacklessMayRun(fn))
    if (AwkValue sv; runStacklessLinearRecursion(in, call, fn, sv)) return valueNum(sv);
  return typedBodyRoute<double>(in, call, fn, true,
                                [&](Frame& frame) { return runBodyNum(in, fn, frame); });
}

double runFunctionBodyTreeWalkNum(Interp& in, Node* fn, Frame& frame) {
  return runBodyTreeWalk<double>(in, fn, frame, [](const ExecFlow& flow) -> double {
    switch (flow.kind) {
      case ckReturn:
        return valueNum(flow.retVal);
      case ckReturnNum:
        return flow.retNum;
      default:
        // Only ckReturnInt gets here, since the runner passes on no kinds but the three returns.
        // An integer past 2^53 is rounded: 9007199254740993 gives 9007199254740992.
        return double(flow.retInt);
    }
  });
}

}  // namespace ombrix
