// Promotion of rule actions, loops and functions. Counts live in a
// per-interpreter table keyed by node identity, with a direct-mapped memo in
// front of it, so a construct pays one pointer compare per offer. A hot
// construct is offered to the tier-2 closures, when a JIT installed them,
// before the VM runs it.
#include "interp/vm/vm_hooks.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/registry/env_lookup.hpp"
#include "frontend/tree/ast_queries.hpp"
#include "interp/eval/eval_func.hpp"
#include "interp/exec/eval_ops.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/interp.hpp"
#include "interp/exec/vm_services.hpp"
#include "interp/vm/vm_compile.hpp"
#include "interp/vm/vm_run.hpp"
#include "runtime/text/io_output.hpp"

namespace ombrix {

namespace {

struct TierEntry {
  NodeRef node;  // keeps the address from being reused while counted
  int64_t count = 0;
  bool attempted = false;
  bool compiled = false;
  // Loops: offers to let pass before asking vmRunAllowed again, and the
  // wait the next refusal sets (it doubles up to kMaxLoopWait). What it
  // refuses for (a let scope, tracing, a caller's typed parameters) usually
  // holds for the whole run of the loop, so the test is not repeated at
  // every iteration; when the reason goes away the loop is promoted within
  // one wait.
  int32_t waitOffers = 0;
  int32_t nextWait = 0;
  // Actions: the binding is cached and no tier-2 closure is to be offered,
  // so a run takes the short path.
  bool fastRun = false;
  // Functions: counting, attempted, or attempted with a tier-2 closure to
  // offer first; one test per call in the settled state.
  uint8_t funcPhase = 0;
  // The tier-2 closures will never take this construct.
  bool tier2Settled = false;
  VmChunkRef chunk;
  // Actions, and loops at top level: globals keep their cells, so the
  // binding is made once and checked before each run.
  SlotCache cache;
};

constexpr uint8_t kFuncCounting = 0, kFuncSettled = 1, kFuncOffer = 2;

struct VmState : VmHookState {
  std::unordered_map<const Node*, TierEntry> entries;
  // A direct-mapped memo in front of the table (its entries never move):
  // several hot constructs in turn each hit their own line.
  static constexpr size_t kMemo = 16;
  const Node* memoNode[kMemo] = {};
  TierEntry* memoEntry[kMemo] = {};
  bool debug = false;
  // The interpreter the hooks are installed in (a JIT's set-up stores its
  // closures while it runs).
  Interp* in = nullptr;
  std::vector<std::vector<Cell*>> slotRows;
  // The flow of a promoted action's run, so the record loop builds none per
  // record (a run resets it on entry); a run nested in it (a signal rule's
  // action, say) takes its own.
  ExecFlow actionFlow;
  bool actionFlowBusy = false;

  VmState() : VmHookState([](RtObject* o) { delete static_cast<VmState*>(o); }) {
    tier2Hook.state = this;
    tier2LoopHook.state = this;
    tier2FuncHook.state = this;
  }

  uint8_t settledFuncPhase() const { return tier2FuncHook.fn ? kFuncOffer : kFuncSettled; }

  // A tier-2 closure was stored or cleared: the short paths chosen before
  // are chosen again, and functions left to the tree walker come back
  // through the hook, which offers them to the closure.
  void tier2Changed() {
    for (auto& [node, e] : entries) {
      e.fastRun = false;
      e.tier2Settled = false;
      if (e.funcPhase != kFuncCounting) e.funcPhase = settledFuncPhase();
    }
    if (in) in->plainFunctions.fill(nullptr);
  }

  TierEntry& entryOf(Node* n) {
    const size_t k = (reinterpret_cast<uintptr_t>(n) >> 4) & (kMemo - 1);
    if (memoNode[k] == n) return *memoEntry[k];
    TierEntry& e = entries[n];
    if (!e.node) e.node = NodeRef(n);
    memoNode[k] = n;
    memoEntry[k] = &e;
    return e;
  }
};

void debugLine(const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void loopDebug(const VmState& vs, const Node* loop, const char* suffix) {
  if (vs.debug) debugLine("[VM DEBUG] loop at line " + std::to_string(loop->line) + suffix);
}

bool runLoopEntry(VmState& vs, Interp& in, TierEntry& e, Node* loop) {
  ExecFlow flow;
  VmChunkRef chunk = e.chunk;
  // A loop holding a return stays with the VM, which carries the return.
  if (vs.tier2LoopHook.fn && !chunk->loopReturns && !e.tier2Settled) [[unlikely]] {
    if (!bindChunkForRun(in, *chunk, &e.cache)) return false;
    return vs.tier2LoopHook(in, *chunk, loop);
  }
  if (!runChunkToValue(in, *chunk, nullptr, &e.cache, nullptr, flow)) return false;
  if (flow.kind != ckNone) {
    in.loopReturnFlow = std::move(flow);
    in.loopReturnPending = true;
  }
  return true;
}

constexpr int32_t kFirstLoopWait = 16;
constexpr int32_t kMaxLoopWait = 4096;

bool promoteLoop(RtObject* env, Interp& in, Node* loop, int64_t n) {
  VmState& vs = *static_cast<VmState*>(env);
  TierEntry& e = vs.entryOf(loop);
  // A declined loop pays the lookup only; one refused lately, a decrement.
  if (e.attempted && !e.compiled) return false;
  if (e.waitOffers > 0) {
    --e.waitOffers;
    return false;
  }
  if (!e.compiled) {
    e.count += n;
    const bool eager = vs.eagerLoopHook.fn && vs.eagerLoopHook(loop);
    if (!eager && e.count < kPromoteThreshold) return false;
    // Lets in the head keep a let scope open for the whole loop, which the
    // VM never runs under: decline for good rather than wait on a scope
    // that lasts as long as the loop.
    if (loop->kind() == nkForC && loop->fcHasLet()) {
      e.attempted = true;
      loopDebug(vs, loop, " not promoted: bytecode compile declined");
      return false;
    }
  }
  if (!vmRunAllowed(in)) {
    e.nextWait = e.nextWait == 0 ? kFirstLoopWait : std::min(e.nextWait * 2, kMaxLoopWait);
    e.waitOffers = e.nextWait;
    return false;
  }
  e.nextWait = 0;
  if (e.compiled) return runLoopEntry(vs, in, e, loop);
  e.attempted = true;
  VmChunkRef chunk = compileLoopChunk(in, loop);
  if (!chunk) {
    loopDebug(vs, loop, " not promoted: bytecode compile declined");
    return false;
  }
  if (chunk->loopReturns && in.frames.empty()) {
    loopDebug(vs, loop, " not promoted: returns outside a function");
    return false;
  }
  prepareChunkConsts(in, *chunk);
  if (vs.debug)
    debugLine("[VM DEBUG] loop at line " + std::to_string(loop->line) +
              " promoted (returns=" + (chunk->loopReturns ? "true" : "false") + ")");
  e.chunk = std::move(chunk);
  e.compiled = true;
  return runLoopEntry(vs, in, e, loop);
}

FlowKind treeWalkAction(Interp& in, Node* action) {
  ExecFlow flow;
  execBlock(in, action, flow);
  switch (flow.kind) {
    case ckBreak:
      throw ValueError("break used outside a loop");
    case ckContinue:
      throw ValueError("continue used outside a loop");
    case ckReturn:
    case ckReturnNum:
    case ckReturnInt:
    case ckTailCall:
      throw ValueError("return used outside a function");
    default:
      return flow.kind;
  }
}

// A rule other than BEGIN, END, signal and hatch rules.
bool runsPerRecord(const Node& rule) {
  const Node* pat = rule.rulePattern().get();
  return !pat || (pat->kind() != nkPatBegin && pat->kind() != nkPatEnd &&
                  pat->kind() != nkPatSignal && pat->kind() != nkPatHatch);
}

// Whether every action the record loop runs stays on the tree walker for
// good.
bool allRecordActionsDeclined(VmState& vs, Interp& in) {
  if (!in.program) return false;
  auto declined = [&](const Node* action) {
    auto f = vs.entries.find(action);
    return f != vs.entries.end() && f->second.attempted && !f->second.compiled;
  };
  // The record loop's own rule list, when it is this program's, leaves out
  // the `{ print }` actions it runs without the hook.
  if (in.mainRulesProgram.get() == in.program.get() &&
      in.mainRulesItems == in.program->items().size()) {
    for (const Interp::MainRule& r : in.mainRules)
      if (r.action && !declined(r.action)) return false;
    return true;
  }
  for (const NodeRef& it : in.program->items()) {
    if (it->kind() != nkRule || !it->ruleAction() || !runsPerRecord(*it)) continue;
    if (!declined(it->ruleAction().get())) return false;
  }
  return true;
}

// Whether the record loop runs the action.
bool isRecordAction(const Interp& in, const Node* action) {
  if (!in.program) return false;
  for (const NodeRef& it : in.program->items())
    if (it->kind() == nkRule && it->ruleAction().get() == action) return runsPerRecord(*it);
  return false;
}

// An action that stays on the tree walker for good: the record loop is told
// so and runs it without the hook from now on. Once all of them are, the
// hook leaves the record loop altogether, which then costs what it costs
// without the VM.
FlowKind declineAction(VmState& vs, Interp& in, Node* action) {
  in.plainActions[Interp::plainActionSlot(action)] = action;
  if (allRecordActionsDeclined(vs, in)) {
    Ref<RtObject> keep = in.actionHook.env;  // this call runs on the state
    in.actionHook.clear();
    return treeWalkAction(in, action);
  }
  return treeWalkAction(in, action);
}

FlowKind promoteAction(RtObject* env, Interp& in, Node* action) {
  VmState& vs = *static_cast<VmState*>(env);
  if (!action) return treeWalkAction(in, action);
  TierEntry& e = vs.entryOf(action);
  if (e.attempted && !e.compiled) return declineAction(vs, in, action);
  // A compiled action passed vmRunAllowed's fixed facts (settings, native and
  // typed bindings, operator implementations); per run only the state that
  // changes while the program runs is tested, and the cached binding is
  // checked: another rule may have made a slot's name an array, a scalar or
  // a collection.
  if (e.fastRun && in.frames.empty() && in.letScopes.empty() && !in.comptimeMode &&
      !in.stacklessCallActive) {
    if (!chunkSlotsStillValid(*e.chunk, e.cache.cells.data())) return treeWalkAction(in, action);
    if (!vs.actionFlowBusy) [[likely]] {
      // Left set when the run raises: later runs then take their own flow.
      vs.actionFlowBusy = true;
      const FlowKind k = runChunkCell(in, *e.chunk, e.cache.cells.data(), vs.actionFlow);
      vs.actionFlowBusy = false;
      return k;
    }
    ExecFlow flow;
    return runChunkCell(in, *e.chunk, e.cache.cells.data(), flow);
  }
  if (!vmRunAllowed(in) || !in.frames.empty()) return treeWalkAction(in, action);
  if (!e.compiled) {
    if (e.attempted ||
        (++e.count < kPromoteThreshold && !(vs.eagerActions && isRecordAction(in, action))))
      return treeWalkAction(in, action);
    e.attempted = true;
    VmChunkRef chunk = compileActionChunk(in, action);
    if (!chunk) return declineAction(vs, in, action);
    prepareChunkConsts(in, *chunk);
    e.chunk = std::move(chunk);
    e.compiled = true;
  }
  if (vs.tier2Hook.fn && !e.tier2Settled) {
    if (!bindChunkForRun(in, *e.chunk, &e.cache)) return treeWalkAction(in, action);
    VmChunkRef chunk = e.chunk;
    if (vs.tier2Hook(in, *chunk, action)) return ckNone;
  }
  ExecFlow flow;
  if (!runChunkToValue(in, *e.chunk, nullptr, &e.cache, nullptr, flow))
    return treeWalkAction(in, action);
  e.fastRun = e.cache.built && (!vs.tier2Hook.fn || e.tier2Settled);
  return flow.kind;
}

bool functionChunkAllowed(Interp& in, Node* fn) {
  return vmRunAllowed(in) && onlyIntTypedParams(fn) && !fn->fnCapabilityScoped() &&
         !fn->fnRetType() && chunkRunDepth() < kMaxChunkDepth;
}

// Notes fn as plain while a call the closure gave up for depth runs: the
// calls nested in it skip the hook and take the callers' own routes, which
// reach the depth the function reaches without the closure.
struct PlainNestedScope {
  Interp* in = nullptr;
  const Node* fn = nullptr;
  void engage(Interp& i, const Node* f) {
    const Node*& note = i.plainFunctions[Interp::plainFunctionSlot(f)];
    if (note == f) return;
    note = f;
    in = &i;
    fn = f;
  }
  ~PlainNestedScope() {
    if (!in) return;
    const Node*& note = in->plainFunctions[Interp::plainFunctionSlot(fn)];
    if (note == fn) note = nullptr;
  }
};

// Offers the call to the tier-2 function closure; true when it ran it.
bool offerTier2Func(VmState& vs, Interp& in, Node* fn, AwkValue& out, Frame& frame,
                    PlainNestedScope& plain) {
  Tier2Value v;
  vs.tier2FuncHook(in, fn, v, frame);
  if (!v.present) {
    if (v.plainNested) plain.engage(in, fn);
    return false;
  }
  out = std::move(v.value);
  return true;
}

bool jitDebugOn() { return !envWithFallback("DORRIK_JIT_DEBUG", "OMBRIX_JIT_DEBUG", "").empty(); }

void promoteFunction(RtObject* env, Interp& in, Node* fn, AwkValue& out, Frame& frame) {
  VmState& vs = *static_cast<VmState*>(env);
  TierEntry& e = vs.entryOf(fn);
  PlainNestedScope plain;
  if (e.funcPhase != kFuncSettled) [[unlikely]] {
    if (e.funcPhase == kFuncOffer) {
      if (offerTier2Func(vs, in, fn, out, frame, plain)) return;
    } else if (++e.count >= kPromoteThreshold) {
      e.attempted = true;
      e.funcPhase = vs.settledFuncPhase();
      // Both settings are read now, once per function, as it becomes hot.
      if (jitDebugOn()) debugLine("[JIT DEBUG] function hot: " + shownFunctionName(*fn));
      if (vs.tier2FuncHook.fn && offerTier2Func(vs, in, fn, out, frame, plain)) return;
      if (envWithFallback("DORRIK_FUNC_VM", "OMBRIX_FUNC_VM", "") == "1" &&
          functionChunkAllowed(in, fn)) {
        if (VmChunkRef chunk = compileFunctionChunk(in, fn)) {
          prepareChunkConsts(in, *chunk);
          e.chunk = std::move(chunk);
          e.compiled = true;
        }
      }
    }
  }
  if (!e.compiled || !functionChunkAllowed(in, fn)) {
    // Settled with neither a chunk nor a closure: the callers are told, and
    // take their own routes to the tree walker from the next call on.
    if (!e.compiled && e.funcPhase == kFuncSettled)
      in.plainFunctions[Interp::plainFunctionSlot(fn)] = fn;
    runFunctionBodyTreeWalk(in, fn, frame, out);
    return;
  }
  VmChunkRef chunk = e.chunk;  // the entry table may grow during the run
  ExecFlow flow;
  {
    FramePush top(in, frame);
    size_t d = size_t(chunkRunDepth());
    if (vs.slotRows.size() <= d) vs.slotRows.resize(d + 1);
    std::vector<Cell*>& slots = vs.slotRows[d];
    if (bindChunkSlots(in, *chunk, slots)) {
      runChunkCell(in, *chunk, slots.data(), flow);
      if (flow.kind == ckReturn) {
        out = std::move(flow.retVal);
        return;
      }
      if (flow.kind == ckReturnNum) {
        setNumValue(out, flow.retNum);
        return;
      }
      if (flow.kind == ckReturnInt) {
        setIntValue(out, flow.retInt);
        return;
      }
      if (flow.kind == ckNext || flow.kind == ckNextfile || flow.kind == ckExit)
        throwRecordStatus(flow.kind);
      out = uninitScalarValue();
      return;
    }
  }
  // A parameter's cell the chunk cannot hold: the tree walker runs this call.
  runFunctionBodyTreeWalk(in, fn, frame, out);
}

// The native-int route: counted with the function hook's calls in the same
// entries, offered only to the tier-2 closure. False: the interpreter runs
// the call natively itself.
bool promoteIntFunction(RtObject* env, Interp& in, Node* fn, double& out, Frame& frame) {
  VmState& vs = *static_cast<VmState*>(env);
  if (!vs.tier2FuncHook.fn) return false;
  TierEntry& e = vs.entryOf(fn);
  if (!e.attempted) {
    if (++e.count < kPromoteThreshold) return false;
    e.attempted = true;
    e.funcPhase = kFuncOffer;
    if (jitDebugOn())
      debugLine("[JIT DEBUG] function hot (native-int route): " + shownFunctionName(*fn));
  }
  if (e.tier2Settled) return false;
  Tier2Value v;
  vs.tier2FuncHook(in, fn, v, frame);
  if (!v.present) return false;
  out = (v.value.flags & flagNumValid) ? v.value.numVal : toNum(AwkValue(v.value));
  return true;
}

}  // namespace

void settleTier2(VmHookState& state, const Node* construct) {
  VmState& vs = static_cast<VmState&>(state);
  auto it = vs.entries.find(construct);
  if (it == vs.entries.end()) return;
  TierEntry& e = it->second;
  e.tier2Settled = true;
  if (e.funcPhase == kFuncOffer) e.funcPhase = kFuncSettled;
}

void setHookClosure(Tier2ActionHook& field, decltype(Tier2ActionHook::fn) fn, Ref<RtObject> env) {
  installHook(field, fn, std::move(env));
  if (field.state) static_cast<VmState*>(field.state)->tier2Changed();
}
void setFuncHookClosure(Tier2FuncHook& field, decltype(Tier2FuncHook::fn) fn, Ref<RtObject> env) {
  installHook(field, fn, std::move(env));
  if (field.state) static_cast<VmState*>(field.state)->tier2Changed();
}

void installNativeIntRoute(Interp& in, FuncHookState& state) {
  setFuncIntNativeHook(in, promoteIntFunction, Ref<RtObject>(&state));
}

Ref<VmHookState> installVmHooks(Interp& in, bool withFunctions) {
  Ref<VmState> vs(new VmState());
  vs->debug = !envWithFallback("DORRIK_JIT_DEBUG", "OMBRIX_JIT_DEBUG", "").empty();
  vs->in = &in;
  in.loopHook.fn = promoteLoop;
  in.loopHook.env = vs;
  in.actionHook.fn = promoteAction;
  in.actionHook.env = vs;
  if (withFunctions) {
    in.funcHook.fn = promoteFunction;
    in.funcHook.env = vs;
  }
  return vs;
}

}  // namespace ombrix
