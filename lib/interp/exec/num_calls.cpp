// Numeric functions run over native doubles. A function qualifies when every
// path of its body reaches a `return` of an expression built from numbers,
// its own parameters, arithmetic, comparisons, `&&`, `||`, `!`, `?:` and
// calls of qualifying functions, through blocks, `if`, loops, `break`,
// `continue` and assignments or increments of its parameters: such a body
// has no effect outside its frame and every value it computes is a number,
// so with number arguments it yields exactly what the body route yields.
// A call may leave out only parameters (AWK's locals) that the body assigns
// on every path before any read, so no unset value is ever seen. The
// decision is made once per function and interpreter (intFacts stamps).
#include "interp/exec/num_calls.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"
#include "interp/eval/arith_ops.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_num.hpp"
#include "interp/eval/int_facts.hpp"
#include "interp/eval/var_fast.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/exec/stackless.hpp"
#include "interp/exec/typed_calls.hpp"
#include "runtime/system/stack_guard.hpp"

namespace ombrix {

namespace {

using intfacts::kNumRoute;
using intfacts::kNumRouteKnown;

// Parameters live in a fixed array on the C++ stack.
constexpr size_t kMaxNumParams = 8;

bool hasNamedArg(const Node* call) {
  for (const std::string& nm : call->callArgNames())
    if (!nm.empty()) return true;
  return false;
}

// ---- the decision ------------------------------------------------------------------------

// One decision walk. Functions being decided are `active`; a call of one of
// them is assumed numeric, and a function found numeric under such an
// assumption waits in `provisional` until the outermost one is decided.
struct Decider {
  Interp& in;
  std::vector<Node*> active;
  std::vector<Node*> provisional;
  size_t lowestAssumed = SIZE_MAX;  // index in `active`
};

void storeNumFact(Interp& in, Node* n, bool yes) {
  intfacts::addFacts(n, in.bindStamp, kNumRouteKnown | kNumRoute,
                     kNumRouteKnown | (yes ? kNumRoute : 0));
}

bool numFnOk(Decider& d, Node* fn);

// A user call that no other route claims (no struct constructor, method
// form, declared integer target or named argument) of a function taking at
// least its arguments.
Node* plainCallTarget(Interp& in, Node* call) {
  if (call->callIsBuiltin() || call->callFromMethodSugar() || call->callIsIntTarget() ||
      call->callName().empty() || hasNamedArg(call))
    return nullptr;
  Node* fn = callTargetOf(in, call);
  if (!fn || fn->kind() != nkFunctionDef || fn->fnParams().size() < call->callArgs().size())
    return nullptr;
  if (!in.structDefs.empty() && in.structDefs.contains(call->callName())) return nullptr;
  return fn;
}

// The parameter a variable names, -1 for any other variable.
int paramIndexOf(const Node* fn, const Node* v) {
  if (!v || v->kind() != nkVar || v->varIsBuiltinScalar() || v->varIsFuncRef() ||
      !v->varNsScope().empty())
    return -1;
  const StrList& params = fn->fnParams();
  auto at = std::find(params.begin(), params.end(), v->varName());
  return at == params.end() ? -1 : int(at - params.begin());
}

// A parameter read or assigned through its slot.
bool numVarOk(Node* fn, Node* v) {
  const int i = paramIndexOf(fn, v);
  if (i < 0) return false;
  const int64_t slot = int64_t(i) + 1;
  // The same slot the variable lookups cache for a parameter.
  const int64_t cached = v->varSlot().load();
  if (cached == 0) v->varSlot() = slot;
  return cached == 0 || cached == slot;
}

// ---- parameters read before they are assigned ---------------------------------------------

// The parameters (bit i for the i-th) that the body may read before it
// assigns them. Only the kinds the shape check accepts matter.
struct LocalFlow {
  const Node* fn;
  uint32_t readUnset = 0;
};

void flowExpr(LocalFlow& f, const Node* e, uint32_t set) {
  if (!e) return;
  switch (e->kind()) {
    case nkVar: {
      const int i = paramIndexOf(f.fn, e);
      if (i >= 32)
        f.readUnset = ~uint32_t(0);
      else if (i >= 0 && !(set >> i & 1))
        f.readUnset |= uint32_t(1) << i;
      return;
    }
    case nkBinary:
      flowExpr(f, e->binL().get(), set);
      flowExpr(f, e->binR().get(), set);
      return;
    case nkUnary:
      flowExpr(f, e->unOperand().get(), set);
      return;
    case nkTernary:
      flowExpr(f, e->ternCond().get(), set);
      flowExpr(f, e->ternThen().get(), set);
      flowExpr(f, e->ternElse().get(), set);
      return;
    case nkCall:
      for (const NodeRef& a : e->callArgs()) flowExpr(f, a.get(), set);
      return;
    default:
      return;
  }
}

void flowEffect(LocalFlow& f, const Node* e, uint32_t& set) {
  const Node* target = nullptr;
  if (e->kind() == nkAssign) {
    flowExpr(f, e->asgnValue().get(), set);
    target = e->asgnTarget().get();
    // A compound assignment reads its target first.
    if (e->asgnOp() != aoAssign) flowExpr(f, target, set);
  } else if (e->kind() >= nkPreIncr && e->kind() <= nkPostDecr) {
    target = e->incrTarget().get();
    flowExpr(f, target, set);
  }
  const int i = paramIndexOf(f.fn, target);
  if (i >= 0 && i < 32) set |= uint32_t(1) << i;
}

// `set` holds the parameters assigned on every path so far; false when the
// statement always returns.
bool flowStmt(LocalFlow& f, const Node* s, uint32_t& set) {
  if (!s) return true;
  switch (s->kind()) {
    case nkReturn:
      flowExpr(f, s->retVal().get(), set);
      return false;
    case nkBlock:
      for (const NodeRef& st : s->blkStmts())
        if (!flowStmt(f, st.get(), set)) return false;
      return true;
    case nkIf: {
      flowExpr(f, s->ifCond().get(), set);
      uint32_t a = set, b = set;
      const bool t = flowStmt(f, s->ifThen().get(), a);
      const bool e = !s->ifElse() || flowStmt(f, s->ifElse().get(), b);
      if (!t && !e) return false;
      set = !t ? b : !e ? a : (a & b);
      return true;
    }
    case nkExprStmt:
      if (s->esExpr()) flowEffect(f, s->esExpr().get(), set);
      return true;
    // A loop body may not run (nor finish, for `break` and `continue`): what
    // it assigns counts for nothing after it.
    case nkWhile: {
      flowExpr(f, s->whCond().get(), set);
      uint32_t a = set;
      flowStmt(f, s->whBody().get(), a);
      return true;
    }
    case nkDoWhile: {
      uint32_t a = set;
      flowStmt(f, s->dwBody().get(), a);
      flowExpr(f, s->dwCond().get(), set);
      return true;
    }
    case nkForC: {
      if (s->fcInit()) flowEffect(f, s->fcInit().get(), set);
      flowExpr(f, s->fcCond().get(), set);
      uint32_t a = set, b = set;
      flowStmt(f, s->fcBody().get(), a);
      if (s->fcPost()) flowEffect(f, s->fcPost().get(), b);
      return true;
    }
    default:
      return true;
  }
}

// How many arguments a call of fn must pass for the route.
size_t argsNeeded(const Node* fn) {
  LocalFlow f{fn};
  uint32_t set = 0;
  flowStmt(f, fn->fnBody().get(), set);
  return size_t(std::bit_width(f.readUnset));
}

// ---- the shape ---------------------------------------------------------------------------

bool numExprOk(Decider& d, Node* fn, Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      // A literal past 2^53 keeps its digits on the body route.
      return !isHugeIntLiteral(e);
    case nkVar:
      return numVarOk(fn, e);
    case nkBinary:
      // Arithmetic the integer rules type (dorrik's literals) is exact
      // and raises the overflow error on the body route, not in doubles.
      if (isIntTypedArith(d.in, e)) return false;
      return e->binOp() <= boOr && numExprOk(d, fn, e->binL().get()) &&
             numExprOk(d, fn, e->binR().get());
    case nkUnary:
      return numExprOk(d, fn, e->unOperand().get());
    case nkTernary:
      return numExprOk(d, fn, e->ternCond().get()) && numExprOk(d, fn, e->ternThen().get()) &&
             numExprOk(d, fn, e->ternElse().get());
    case nkCall: {
      Node* target = plainCallTarget(d.in, e);
      if (!target) return false;
      for (const NodeRef& a : e->callArgs())
        if (!numExprOk(d, fn, a.get())) return false;
      return numFnOk(d, target) && e->callArgs().size() >= argsNeeded(target);
    }
    default:
      return false;
  }
}

// An assignment or increment of a parameter, as a statement.
bool numEffectOk(Decider& d, Node* fn, Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkAssign:
      return !e->asgnDeclType() && !e->asgnFinalDecl() && !e->asgnIsIntTarget() &&
             e->asgnOp() <= aoPow && numVarOk(fn, e->asgnTarget().get()) &&
             numExprOk(d, fn, e->asgnValue().get());
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
      return !e->incrIsIntTarget() && numVarOk(fn, e->incrTarget().get());
    default:
      return false;
  }
}

// -1: not numeric; 0: numeric, may end without returning; 1: numeric,
// returns on every path. `loops` counts the loops around the statement.
int numStmtShape(Decider& d, Node* fn, Node* s, int loops) {
  if (!s) return -1;
  switch (s->kind()) {
    case nkReturn:
      return numExprOk(d, fn, s->retVal().get()) ? 1 : -1;
    case nkBlock: {
      if (s->blkHasLet() || s->blkArena()) return -1;
      for (const NodeRef& st : s->blkStmts()) {
        const int r = numStmtShape(d, fn, st.get(), loops);
        // What follows a statement that always returns never runs.
        if (r != 0) return r;
      }
      return 0;
    }
    case nkIf: {
      if (!numExprOk(d, fn, s->ifCond().get())) return -1;
      const int t = numStmtShape(d, fn, s->ifThen().get(), loops);
      if (t < 0) return -1;
      Node* e = s->ifElse().get();
      const int f = e ? numStmtShape(d, fn, e, loops) : 0;
      if (f < 0) return -1;
      return t == 1 && f == 1 ? 1 : 0;
    }
    case nkExprStmt:
      return numEffectOk(d, fn, s->esExpr().get()) ? 0 : -1;
    case nkWhile:
      return numExprOk(d, fn, s->whCond().get()) &&
                     numStmtShape(d, fn, s->whBody().get(), loops + 1) >= 0
                 ? 0
                 : -1;
    case nkDoWhile:
      return numExprOk(d, fn, s->dwCond().get()) &&
                     numStmtShape(d, fn, s->dwBody().get(), loops + 1) >= 0
                 ? 0
                 : -1;
    case nkForC: {
      if (s->fcHasLet()) return -1;
      Node* init = s->fcInit().get();
      Node* cond = s->fcCond().get();
      Node* post = s->fcPost().get();
      // The header's first and last parts are expressions.
      const bool ok = (!init || numEffectOk(d, fn, init)) && (!cond || numExprOk(d, fn, cond)) &&
                      (!post || numEffectOk(d, fn, post)) &&
                      numStmtShape(d, fn, s->fcBody().get(), loops + 1) >= 0;
      return ok ? 0 : -1;
    }
    case nkBreak:
    case nkContinue:
      return loops > 0 ? 0 : -1;
    default:
      return -1;
  }
}

// What a function's definition must be, whatever its body: no declared
// types, modes, intents, capability scope or integer parameters, at most
// kMaxNumParams parameters, none used as an array, and no struct named
// like it.
bool numFnHeaderOk(Interp& in, Node* fn) {
  if (fn->fnIsMacro() || fn->fnRetType() || fn->fnCapabilityScoped() ||
      !fn->fnLocalIntents().empty() || fn->fnHasIntParams())
    return false;
  const StrList& params = fn->fnParams();
  if (params.size() > kMaxNumParams) return false;
  for (const ParamMode m : fn->fnParamModes())
    if (m != pmDefault) return false;
  for (const TypeExprRef& t : fn->fnParamTypes())
    if (t) return false;
  if (!in.arrayParams.empty())
    for (const std::string& p : params)
      if (in.arrayParams.contains(fnVarKey(fn->fnName(), p))) return false;
  if (!in.structDefs.empty() && in.structDefs.contains(fn->fnName())) return false;
  Node* body = fn->fnBody().get();
  return body && body->kind() == nkBlock;
}

bool numFnOk(Decider& d, Node* fn) {
  const uint64_t w = intfacts::factsOf(fn, d.in.bindStamp);
  if (w & kNumRouteKnown) return (w & kNumRoute) != 0;
  auto at = std::find(d.active.begin(), d.active.end(), fn);
  if (at != d.active.end()) {
    d.lowestAssumed = std::min(d.lowestAssumed, size_t(at - d.active.begin()));
    return true;
  }
  // A linearly recursive function keeps the stackless runner, which needs
  // no C++ stack however deep it goes.
  Node* self = nullptr;
  if (!numFnHeaderOk(d.in, fn) || analyzeLinearRecursion(fn, self)) {
    storeNumFact(d.in, fn, false);
    return false;
  }
  const size_t index = d.active.size();
  const size_t outerAssumed = d.lowestAssumed;
  d.lowestAssumed = SIZE_MAX;
  d.active.push_back(fn);
  const bool ok = numStmtShape(d, fn, fn->fnBody().get(), 0) == 1;
  d.active.pop_back();
  const size_t assumed = d.lowestAssumed;
  d.lowestAssumed = std::min(outerAssumed, assumed);
  // A "no" never rests on an assumption (assumptions are all "yes"); a
  // "yes" does until the functions it assumed are decided.
  if (!ok || assumed >= index)
    storeNumFact(d.in, fn, ok);
  else
    d.provisional.push_back(fn);
  if (index == 0) {
    for (Node* p : d.provisional)
      if (ok) storeNumFact(d.in, p, true);
    d.provisional.clear();
  }
  return ok;
}

// An argument evaluated in the caller: a number literal, a variable (read
// by value: it must hold a number when the call runs), or arithmetic over
// literals and variables, which evalNum computes without any effect.
bool quietNumExpr(const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkNumber:
      return true;
    case nkVar:
      return !e->varIsBuiltinScalar() && !e->varIsFuncRef();
    case nkBinary:
      return e->binOp() <= boOr && quietNumExpr(e->binL().get()) && quietNumExpr(e->binR().get());
    case nkUnary:
      return quietNumExpr(e->unOperand().get());
    case nkTernary:
      return quietNumExpr(e->ternCond().get()) && quietNumExpr(e->ternThen().get()) &&
             quietNumExpr(e->ternElse().get());
    default:
      return false;
  }
}

bool entryArgOk(const Node* a) {
  if (!a) return false;
  switch (a->kind()) {
    case nkNumber:
      return true;
    case nkVar:
      return !a->varIsBuiltinScalar() && !a->varIsFuncRef();
    case nkUnary:
      return quietNumExpr(a);
    case nkBinary:
      // == and != are left to the value route, as everywhere a number is
      // taken to stand for an argument's value.
      return a->binOp() != boEq && a->binOp() != boNe && a->binOp() <= boOr && quietNumExpr(a);
    default:
      return false;
  }
}

[[gnu::noinline]] uint64_t decideNumCall(Interp& in, Node* call) {
  bool ok = false;
  if (Node* fn = plainCallTarget(in, call)) {
    ok = true;
    for (const NodeRef& a : call->callArgs())
      if (!entryArgOk(a.get())) ok = false;
    if (ok) {
      Decider d{in, {}, {}};
      ok = numFnOk(d, fn) && call->callArgs().size() >= argsNeeded(fn);
    }
  }
  storeNumFact(in, call, ok);
  return ok ? kNumRoute : 0;
}

// ---- evaluation --------------------------------------------------------------------------

// The decision read every node it accepted through the checked accessors,
// so the evaluator, which meets only those nodes and switches on their
// kinds, reads payloads directly.
template <class L>
[[gnu::always_inline]] inline const L& at(const Node* n) noexcept {
  return *static_cast<const L*>(n->rawPayload());
}

double numExpr(const Node* e, const double* p);
double numCall(const Node* call, const double* p);

// Parameters and literals, the commonest operands, read without a call.
[[gnu::always_inline]] inline double numOperand(const Node* e, const double* p) {
  switch (e->kind()) {
    case nkVar:
      return p[at<VarFields>(e).varSlot.load() - 1];
    case nkNumber:
      return at<NumberFields>(e).numVal;
    case nkCall:
      return numCall(e, p);
    default:
      return numExpr(e, p);
  }
}

bool numTruth(const Node* e, const double* p) {
  for (;;) {
    if (e->kind() == nkBinary) {
      const BinaryFields& b = at<BinaryFields>(e);
      if (b.binOp >= boLt && b.binOp <= boNe)
        return compareFloat(b.binOp, numOperand(b.binL.get(), p), numOperand(b.binR.get(), p));
      if (b.binOp == boAnd) {
        if (!numTruth(b.binL.get(), p)) return false;
        e = b.binR.get();
        continue;
      }
      if (b.binOp == boOr) {
        if (numTruth(b.binL.get(), p)) return true;
        e = b.binR.get();
        continue;
      }
    } else if (e->kind() == nkUnary && at<UnaryFields>(e).unOp == uoNot) {
      return !numTruth(at<UnaryFields>(e).unOperand.get(), p);
    }
    // NaN is true, as the truth of a number value has it.
    return numOperand(e, p) != 0.0;
  }
}

double numBody(const Node* fn, double* p);

// A call that is not in tail position: its arguments in this level, its
// body in a level of its own.
[[gnu::noinline]] double numCall(const Node* call, const double* p) {
  if (stackNearEnd()) exitStackOverflow();
  double q[kMaxNumParams];
  const CallFields& c = at<CallFields>(call);
  const size_t n = c.callArgs.size();
  for (size_t i = 0; i < n; ++i) q[i] = numOperand(c.callArgs[i].get(), p);
  return numBody(c.callTarget.load(), q);
}

double numExpr(const Node* e, const double* p) {
  for (;;) {
    switch (e->kind()) {
      case nkBinary: {
        const BinaryFields& b = at<BinaryFields>(e);
        if (b.binOp <= boPow)
          return arithOf(b.binOp, numOperand(b.binL.get(), p), numOperand(b.binR.get(), p));
        return numTruth(e, p) ? 1.0 : 0.0;
      }
      case nkTernary: {
        const TernaryFields& t = at<TernaryFields>(e);
        e = numTruth(t.ternCond.get(), p) ? t.ternThen.get() : t.ternElse.get();
        continue;
      }
      case nkUnary: {
        const UnaryFields& u = at<UnaryFields>(e);
        if (u.unOp == uoNeg) return -numOperand(u.unOperand.get(), p);
        if (u.unOp == uoPos) {
          e = u.unOperand.get();
          continue;
        }
        return numTruth(u.unOperand.get(), p) ? 0.0 : 1.0;
      }
      default:
        return numOperand(e, p);
    }
  }
}

static_assert(aoAdd - 1 == boAdd && aoSub - 1 == boSub && aoMul - 1 == boMul &&
              aoDiv - 1 == boDiv && aoMod - 1 == boMod && aoPow - 1 == boPow);

inline double& paramOf(const Node* v, double* p) { return p[at<VarFields>(v).varSlot.load() - 1]; }

// An assignment or increment of a parameter.
void numEffect(const Node* e, double* p) {
  if (e->kind() == nkAssign) {
    const AssignFields& a = at<AssignFields>(e);
    const double v = numOperand(a.asgnValue.get(), p);
    double& t = paramOf(a.asgnTarget.get(), p);
    t = a.asgnOp == aoAssign ? v : arithOf(BinOp(a.asgnOp - 1), t, v);
    return;
  }
  double& t = paramOf(at<IncrFields>(e).incrTarget.get(), p);
  t += e->kind() == nkPreIncr || e->kind() == nkPostIncr ? 1.0 : -1.0;
}

// What a statement leaves with: nil to go on, kBreakFlow or kContinueFlow,
// or else the expression of the `return` it reached.
const Node* const kBreakFlow = reinterpret_cast<const Node*>(uintptr_t(1));
const Node* const kContinueFlow = reinterpret_cast<const Node*>(uintptr_t(2));

const Node* numExec(const Node* s, double* p);

// A loop body's exit: false to go on with the loop.
inline bool leavesLoop(const Node* r, const Node*& out) {
  if (!r || r == kContinueFlow) return false;
  out = r == kBreakFlow ? nullptr : r;
  return true;
}

// Loops and jumps, kept out of numExec, which the bodies without them run.
[[gnu::noinline]] const Node* numLoop(const Node* s, double* p) {
  const Node* out = nullptr;
  switch (s->kind()) {
    case nkWhile: {
      const WhileFields& w = at<WhileFields>(s);
      while (numTruth(w.whCond.get(), p))
        if (leavesLoop(numExec(w.whBody.get(), p), out)) break;
      return out;
    }
    case nkDoWhile: {
      const DoWhileFields& w = at<DoWhileFields>(s);
      do {
        if (leavesLoop(numExec(w.dwBody.get(), p), out)) break;
      } while (numTruth(w.dwCond.get(), p));
      return out;
    }
    case nkForC: {
      const ForCFields& l = at<ForCFields>(s);
      if (l.fcInit) numEffect(l.fcInit.get(), p);
      while (!l.fcCond || numTruth(l.fcCond.get(), p)) {
        if (leavesLoop(numExec(l.fcBody.get(), p), out)) break;
        if (l.fcPost) numEffect(l.fcPost.get(), p);
      }
      return out;
    }
    case nkBreak:
      return kBreakFlow;
    default:
      return kContinueFlow;
  }
}

const Node* numExec(const Node* s, double* p) {
  for (;;) {
    switch (s->kind()) {
      case nkReturn:
        return at<ReturnFields>(s).retVal.get();
      case nkBlock:
        for (const NodeRef& st : at<BlockFields>(s).blkStmts)
          if (const Node* r = numExec(st.get(), p)) return r;
        return nullptr;
      case nkIf: {
        const IfFields& f = at<IfFields>(s);
        s = numTruth(f.ifCond.get(), p) ? f.ifThen.get() : f.ifElse.get();
        if (!s) return nullptr;
        continue;
      }
      case nkExprStmt:
        numEffect(at<ExprStmtFields>(s).esExpr.get(), p);
        return nullptr;
      default:
        return numLoop(s, p);
    }
  }
}

// Runs fn with the parameters p (its own array, which tail calls reuse):
// a returned call in tail position rebinds p and loops instead of nesting.
double numBody(const Node* fn, double* p) {
  for (;;) {
    const Node* body = at<FunctionDefFields>(fn).fnBody.get();
    const NodeList& stmts = at<BlockFields>(body).blkStmts;
    // Every path of the body returns.
    const Node* e = stmts.size() == 1 && stmts[0]->kind() == nkReturn
                        ? at<ReturnFields>(stmts[0].get()).retVal.get()
                        : numExec(body, p);
    for (;;) {
      if (e->kind() == nkTernary) {
        const TernaryFields& t = at<TernaryFields>(e);
        e = numTruth(t.ternCond.get(), p) ? t.ternThen.get() : t.ternElse.get();
        continue;
      }
      if (e->kind() == nkUnary && at<UnaryFields>(e).unOp == uoPos) {
        e = at<UnaryFields>(e).unOperand.get();
        continue;
      }
      break;
    }
    if (e->kind() != nkCall) return numExpr(e, p);
    // Every argument is computed from the old parameters before any is
    // replaced.
    const CallFields& c = at<CallFields>(e);
    double q[kMaxNumParams];
    const size_t n = c.callArgs.size();
    for (size_t i = 0; i < n; ++i) q[i] = numOperand(c.callArgs[i].get(), p);
    std::copy(q, q + n, p);
    fn = c.callTarget.load();
  }
}

// Nothing in the interpreter may observe the difference from the body
// route: no tracing, no function hook that still takes the function (it
// runs every body it takes), no signal rule
// (delivered between statements), no operator implementation, no compile
// time, no execution limit (its loops and calls count nothing), and no
// declared native integer (whose comparisons are exact past 2^53).
inline bool numRouteOpen(const Interp& in, const Node* fn) noexcept {
  return !in.traceEnabled && !in.funcHookTakes(fn) && !in.comptimeMode && !in.hasOperatorImpls &&
         !in.hasSignalHandlers && !in.executionLimited &&
         (in.inferredIntsOnly || (in.nativeIntLets.empty() && in.nativeIntGlobals.empty()));
}

// The number a variable argument passes: false unless its cell holds a
// plain (or native float) number, whose value is that number alone.
inline bool varArgNum(Interp& in, Node* a, double& x) {
  const Cell* c = resolveVarCellFast(in, a);
  if (!c || c->kind != ckScalar || c->scalarBox || c->isNativeInt || c->isNativeStr ||
      !wordIsDouble(c->word))
    return false;
  x = std::bit_cast<double>(c->word);
  return true;
}

}  // namespace

bool tryNumCall(Interp& in, Node* call, double& out) {
  uint64_t w = intfacts::factsOf(call, in.bindStamp);
  if (!(w & kNumRouteKnown)) [[unlikely]]
    w = decideNumCall(in, call);
  if (!(w & kNumRoute) || !numRouteOpen(in, call->callTarget().load())) return false;
  const NodeList& args = call->callArgs();
  double p[kMaxNumParams];
  // Variables first: the other arguments have no effect, so reading them
  // all before any is computed is reading them in order.
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i]->kind() == nkVar && !varArgNum(in, args[i].get(), p[i])) return false;
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i]->kind() != nkVar) p[i] = evalNum(in, args[i].get());
  out = numBody(call->callTarget().load(), p);
  return true;
}

}  // namespace ombrix
