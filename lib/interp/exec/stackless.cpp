// The stackless runner for linear recursion. The descent binds each level's
// self-call arguments into the next pool row and runs the statements before
// the final `return`; the ascent evaluates the final expression of every
// pending level, innermost first, with the self call standing for the value
// of the level below. Levels live on a vector, never on the C++ stack.
#include "interp/exec/stackless.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontend/registry/shown_names.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_func.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/signals_interp.hpp"
#include "interp/exec/typed_calls.hpp"
#include "interp/exec/user_calls.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/value/runtime_error.hpp"

namespace ombrix {

namespace {

// Hatch workers share the tree: the first analysis of a function is made
// under this lock and published with a release fence before the flag.
std::mutex gAnalysisLock;

bool isSelfCall(const Node* n, const Node* fn) {
  if (n->kind() != nkCall || n->callIsBuiltin()) return false;
  const Node* target = n->callTarget().load();
  return target == fn || n->callName() == fn->fnName();
}

// The cached outcome for fn, analysing it on first use; nil when not
// eligible.
Node* cachedSelfCall(Node* fn) {
  if (fn->fnStacklessAnalyzed().load()) {
    std::atomic_thread_fence(std::memory_order_acquire);
    return fn->fnStacklessEligible().load() ? fn->fnStacklessSelfCall().get() : nullptr;
  }
  std::lock_guard<std::mutex> lock(gAnalysisLock);
  if (!fn->fnStacklessAnalyzed().load()) {
    Node* self = nullptr;
    bool eligible = analyzeLinearRecursion(fn, self);
    fn->fnStacklessSelfCall() = eligible ? NodeRef(self) : NodeRef();
    fn->fnStacklessEligible() = eligible;
    std::atomic_thread_fence(std::memory_order_release);
    fn->fnStacklessAnalyzed() = true;
  }
  return fn->fnStacklessEligible().load() ? fn->fnStacklessSelfCall().get() : nullptr;
}

void valueOfReturn(ExecFlow& flow, AwkValue& out) {
  switch (flow.kind) {
    case ckReturn:
      out = std::move(flow.retVal);
      break;
    case ckReturnNum:
      setNumValue(out, flow.retNum);
      break;
    case ckReturnInt:
      setIntValue(out, flow.retInt);
      break;
    default:
      out = uninitScalarValue();
      break;
  }
}

// Owns the levels of one run: on any exit that did not pop them (an error)
// it unwinds every remaining level, then the capability scope.
struct LevelStack {
  Interp& in;
  std::vector<StacklessLevel> levels;
  bool capPushed = false;

  void popTop() {
    StacklessLevel lv = levels.back();
    levels.pop_back();
    if (!in.frames.empty()) in.frames.pop_back();
    if (lv.hasLetScope && !in.letScopes.empty()) in.letScopes.pop_back();
    releasePoolRow(in);
  }
  ~LevelStack() {
    while (!levels.empty()) popTop();
    if (capPushed) capabilityScopePop();
  }
};

// Saves and restores the self-call substitution around one evaluation of R,
// so that a stackless run nested inside R leaves the outer one intact.
struct SubstitutionScope {
  Interp& in;
  Node* node;
  AwkValue value;
  int64_t depth;
  bool active;
  SubstitutionScope(Interp& i, Node* s, AwkValue&& v)
      : in(i),
        node(i.stacklessCallNode),
        value(std::move(i.stacklessCallValue)),
        depth(i.stacklessCallDepth),
        active(i.stacklessCallActive) {
    in.stacklessCallNode = s;
    in.stacklessCallValue = std::move(v);
    in.stacklessCallDepth = int64_t(in.frames.size());
    in.stacklessCallActive = true;
  }
  ~SubstitutionScope() {
    in.stacklessCallNode = node;
    in.stacklessCallValue = std::move(value);
    in.stacklessCallDepth = depth;
    in.stacklessCallActive = active;
  }
};

// The deepest descent: its levels live on the heap, about 300 bytes each
// (row, cells, frame, level), so a recursion that never reaches its base
// case stops at about the memory the program stack gives the other routes.
constexpr size_t kMaxStacklessLevels = size_t(1) << 21;

[[noreturn]] void unsupportedFlow(const Node* fn) {
  throw ValueError("unsupported control flow in stackless recursive function '" +
                   shownName(fn->fnName()) + "' at line " + std::to_string(fn->line));
}

// A statement before the final `return` staged a tail call (a base case
// `return g(x)`): the level's value is that call's, run in the level's row
// by the ordinary trampoline, which pushes the target's own Frame.
void finishTailCall(Interp& in, const StacklessLevel& lv, AwkValue& acc) {
  bool discards = false;
  Node* target = rebindPendingTailCall(in, lv.row, discards);
  Frame frame{target, false, false, lv.row};
  runFunctionBodyTreeWalk(in, target, frame, acc);
  if (discards) acc = uninitScalarValue();
}

// The ancestors of the self call up to expr, innermost first, each with its
// child on the way down, found in one walk so that a long operator chain
// costs linear time.
using SelfCallPath = std::vector<std::pair<Node*, Node*>>;

SelfCallPath pathToSelfCall(Node* expr, Node* self) {
  std::unordered_map<const Node*, Node*> parent;
  walkPreOrder(expr, [&](Node* n) {
    forEachChild(n, [&](Node* c) {
      if (c) parent.emplace(c, n);
    });
    return n != self;
  });
  SelfCallPath path;
  for (Node* on = self; on != expr;) {
    auto it = parent.find(on);
    if (it == parent.end()) break;
    path.emplace_back(it->second, on);
    on = it->second;
  }
  return path;
}

// Whether every evaluation of the final expression evaluates its self call:
// the runner descends unconditionally, so a call under a branch, the right
// side of `&&`/`||`, or a lambda, hatch or try would be run where the
// ordinary route never reaches it.
bool selfCallUnconditional(const SelfCallPath& path) {
  for (const auto& [n, on] : path) {
    switch (n->kind()) {
      case nkTernary:
        if (on != n->ternCond().get()) return false;
        break;
      case nkBinary:
        if ((n->binOp() == boAnd || n->binOp() == boOr) && on == n->binR().get()) return false;
        break;
      case nkLambda:
      case nkHatch:
      case nkTry:
      case nkRange:
      case nkComptime:
      case nkQuote:
      case nkMacroInvoke:
      case nkUnquote:
        return false;
      default:
        break;
    }
  }
  return true;
}

// Whether something with an effect runs before the self call: the runner
// evaluates the call's arguments on the way down and the rest of the final
// return on the way up, so an effect to the call's left would run after every
// deeper level's instead of before it, as the ordinary route runs it. Parts
// after the call run innermost first on both routes.
bool effectBeforeSelfCall(const SelfCallPath& path) {
  for (const auto& step : path) {
    // Named, not bound: a lambda may not capture a structured binding
    // before clang 16.
    Node* n = step.first;
    Node* on = step.second;
    const NodeKind k = n->kind();
    // Operands and arguments run left to right; elsewhere every other part
    // must be free of effects.
    const bool ordered = k == nkBinary || k == nkConcat || k == nkCall || k == nkIndex ||
                         k == nkUnary || k == nkField;
    bool before = true, effect = false;
    forEachChild(n, [&](Node* c) {
      if (!c || effect) return;
      if (c == on) {
        before = false;
        return;
      }
      if ((before || !ordered) && !isPureExprWithout(c, true, "")) effect = true;
    });
    if (effect) return true;
  }
  return false;
}

}  // namespace

int64_t countSelfCalls(Node* node, const Node* fn, Node*& last) {
  int64_t count = 0;
  last = nullptr;
  walkPreOrder(node, [&](Node* n) {
    if (isSelfCall(n, fn)) {
      ++count;
      last = n;
    }
    return true;
  });
  return count;
}

bool containsReturn(Node* stmt) {
  bool found = false;
  // A lambda's `return` leaves the lambda, not the function.
  walkPreOrder(stmt, [&](Node* n) {
    if (n->kind() == nkReturn) found = true;
    return !found && n->kind() != nkLambda;
  });
  return found;
}

bool analyzeLinearRecursion(Node* fn, Node*& selfCall) {
  selfCall = nullptr;
  if (!fn || fn->kind() != nkFunctionDef || fn->fnIsMacro()) return false;
  // A declared return type narrows or converts each level's result on the
  // ordinary route; the ascent would skip that, so such functions stay there.
  if (fn->fnRetType()) return false;
  Node* body = fn->fnBody().get();
  if (!body || body->kind() != nkBlock || body->blkArena()) return false;
  const NodeList& stmts = body->blkStmts();
  if (stmts.empty()) return false;
  Node* last = stmts.back().get();
  if (!last || last->kind() != nkReturn || !last->retVal()) return false;
  Node* self = nullptr;
  if (countSelfCalls(last->retVal().get(), fn, self) != 1) return false;
  const SelfCallPath path = pathToSelfCall(last->retVal().get(), self);
  if (!selfCallUnconditional(path) || effectBeforeSelfCall(path)) return false;
  bool earlierReturn = false;
  for (size_t i = 0; i + 1 < stmts.size(); ++i) {
    Node* s = stmts[i].get();
    Node* ignored = nullptr;
    if (countSelfCalls(s, fn, ignored) != 0) return false;
    earlierReturn = earlierReturn || containsReturn(s);
  }
  if (!earlierReturn) return false;
  selfCall = self;
  return true;
}

bool runStacklessLinearRecursion(Interp& in, Node* call, Node* fn, AwkValue& out) {
  // Levels run here write no call lines: with tracing on, every level is an
  // ordinary call. Checked once per outermost call, never per level.
  if (!fn || fn->kind() != nkFunctionDef || in.traceEnabled) return false;
  Node* self = cachedSelfCall(fn);
  if (!self) return false;
  // Runs nest on the program stack when a level's tail call or final
  // expression calls back into fn: stop with the depth error, and with the
  // output so far, as the body route does.
  if (stackNearEnd()) exitStackOverflow();
  Node* body = fn->fnBody().get();
  const NodeList& stmts = body->blkStmts();
  size_t k = stmts.size() - 1;
  Node* finalExpr = stmts.back()->retVal().get();
  bool hasLet = body->blkHasLet();

  AwkValue acc = uninitScalarValue();
  // Unset caller variables shared with parameters get back their unset
  // state when the run ends, as after an ordinary call.
  SharedUnsetScope shared;
  int64_t row = acquirePoolRow(in);
  try {
    bindCallArgsInto(in, call, fn, row);
  } catch (...) {
    in.callDepth = row;
    throw;
  }
  LevelStack stack{in, {}, false};
  // Bound in the caller's scope, run in the function's own, as the body
  // route does.
  if (fn->fnCapabilityScoped()) {
    capabilityScopePush(fn->fnCapabilities());
    stack.capPushed = true;
  }
  // A final `return` of the bare self call leaves each level the value of
  // the next: the level's row is rebound in place, as a tail call's is, so
  // such a loop runs in constant space with no depth limit.
  bool selfTail = finalExpr == self;
  bool newLevel = true;
  ExecFlow flow;
  for (;;) {
    // The row is counted as a level at once, so the unwind gives it back.
    if (newLevel) {
      in.frames.push_back(Frame{fn, false, false, row});
      stack.levels.push_back(StacklessLevel{row, false});
    }
    if (hasLet) {
      in.letScopes.emplace_back();
      in.letScopes.back().reserve(32);
      stack.levels.back().hasLetScope = true;
    }
    bool returned = false;
    for (size_t i = 0; i < k && !returned; ++i) {
      if (signalDeliveryDue(in)) deliverPendingSignals(in);
      execStmt(in, stmts[i].get(), flow);
      switch (flow.kind) {
        case ckNone:
          break;
        case ckReturn:
        case ckReturnNum:
        case ckReturnInt:
          valueOfReturn(flow, acc);
          returned = true;
          break;
        case ckTailCall: {
          // Run with the level's Frame off the stack: the body runner
          // pushes the target's own.
          StacklessLevel lv = stack.levels.back();
          in.frames.pop_back();
          try {
            finishTailCall(in, lv, acc);
          } catch (...) {
            in.frames.pushUncounted(Frame{fn, false, false, lv.row});
            throw;
          }
          in.frames.pushUncounted(Frame{fn, false, false, lv.row});
          returned = true;
          break;
        }
        case ckBreak:
        case ckContinue:
          unsupportedFlow(fn);
        case ckNext:
        case ckNextfile:
        case ckExit:
          throwRecordStatus(flow.kind);
      }
    }
    if (returned) break;
    if (signalDeliveryDue(in)) deliverPendingSignals(in);
    if (selfTail) {
      // Staged in the level's own scope before anything is rebound.
      std::vector<StagedArg> staged = stageTailArgs(in, self, fn);
      if (stack.levels.back().hasLetScope) {
        in.letScopes.pop_back();
        stack.levels.back().hasLetScope = false;
      }
      rebindStagedArgsInto(in, self, fn, row, int64_t(staged.size()), staged);
      // Each pass is a call for the push budget (a runaway loop stops).
      in.frames.pop_back();
      try {
        in.frames.push_back(Frame{fn, false, false, row});
      } catch (...) {
        in.frames.pushUncounted(Frame{fn, false, false, row});
        throw;
      }
      newLevel = false;
      continue;
    }
    if (stack.levels.size() >= kMaxStacklessLevels) raiseCallsTooDeep();
    int64_t next = acquirePoolRow(in);
    try {
      bindCallArgsInto(in, self, fn, next);
    } catch (...) {
      releasePoolRow(in);
      throw;
    }
    row = next;
  }
  // Ascent: leave the level that returned, then fold every pending one.
  stack.popTop();
  while (!stack.levels.empty()) {
    {
      SubstitutionScope sub(in, self, std::move(acc));
      evalExpr(in, finalExpr, acc);
    }
    stack.popTop();
  }
  out = std::move(acc);
  return true;
}

void raiseCallsTooDeep() { throw ValueError("function calls nested too deeply (stack overflow)"); }

}  // namespace ombrix
