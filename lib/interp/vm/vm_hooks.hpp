// The VM's entry into an interpreter: the hook closures that count rule
// actions, loop iterations and function calls per syntax node, promote a
// construct to a chunk once it is hot, and run the chunk on the
// interpreter's cells; and the tier-2 closure fields a JIT fills to take a
// hot construct over before the VM runs it.
#pragma once

#include "interp/exec/interp.hpp"

namespace ombrix {

struct VmChunk;

// What a tier-2 function closure hands back: present when it ran the call,
// with the call's result. `plainNested`, with no value: the closure gave
// the call up for depth, and the call runs with the calls nested in it on
// the callers' own routes, whose frames are the smallest the program stack
// takes, until it returns.
struct Tier2Value {
  AwkValue value;
  bool present = false;
  bool plainNested = false;
};

struct VmHookState;

// A tier-2 closure field. The setters tell its state when a closure is
// stored, so the hooks' per-run paths need not test the field.
template <class Sig>
struct Tier2Slot : HookSlot<Sig> {
  VmHookState* state = nullptr;
};

// True: the JIT ran the action (or the loop, to its end). One type for both.
using Tier2ActionHook = Tier2Slot<bool(Interp&, VmChunk& chunk, Node* construct)>;
using Tier2LoopHook = Tier2ActionHook;
// True: promote the loop now, whatever its count.
using EagerLoopHook = HookSlot<bool(Node* loop)>;
using Tier2FuncHook = Tier2Slot<void(Interp&, Node* fn, Tier2Value& out, Frame& frame)>;

// The state of the installed hooks. One record serves the action, loop and
// function hooks: their counts share one table keyed by node identity (an
// action, a loop and a function are different nodes), so the three states
// a JIT's set-up is handed are this one record. The installed closures hold
// it; so does whoever keeps the reference installVmHooks returns.
struct VmHookState : RtObject {
  Tier2ActionHook tier2Hook;
  Tier2LoopHook tier2LoopHook;
  EagerLoopHook eagerLoopHook;
  Tier2FuncHook tier2FuncHook;
  // The record loop's actions are promoted at their first run, not their
  // count's end: a tier-2 closure that decides at its first offer sees even
  // a short input's actions.
  bool eagerActions = false;

 protected:
  explicit VmHookState(void (*destroy)(RtObject*)) : RtObject(RtTag::rtOther, destroy) {}
};
using ActionHookState = VmHookState;
using LoopHookState = VmHookState;
using FuncHookState = VmHookState;

// Installs the action and loop hooks, and with `withFunctions` the function
// hook; reads the tiers' debug setting once.
Ref<VmHookState> installVmHooks(Interp& in, bool withFunctions);
// Installs the native-int route over the same state: calls the interpreter
// runs natively on integers are counted with the function hook's and, once
// hot, offered to the tier-2 function closure (never to the VM).
void installNativeIntRoute(Interp& in, FuncHookState& state);

// Store a tier-2 closure, releasing the environment stored before
// (setHookClosure serves `tier2Hook` and `tier2LoopHook`, one type).
void setHookClosure(Tier2ActionHook& field, decltype(Tier2ActionHook::fn) fn, Ref<RtObject> env);
void setFuncHookClosure(Tier2FuncHook& field, decltype(Tier2FuncHook::fn) fn, Ref<RtObject> env);

// The tier-2 closures are done with a construct (an action, a loop or a
// function they will never take): the VM stops offering it and takes its
// own short paths from the next run on.
void settleTier2(VmHookState& state, const Node* construct);

// The number of runs or iterations after which a construct is promoted.
inline constexpr long kPromoteThreshold = 50;
// Nested chunk runs beyond this depth go to the tree walker, whose
// stackless runner takes deep linear recursion.
inline constexpr long kMaxChunkDepth = 200;

}  // namespace ombrix
