// The chunk runner: binds a chunk's variable slots to the interpreter's
// cells and executes its instructions against them, handing whole nodes to
// the tree walker where the chunk holds them. next, nextfile, exit and
// loop returns come back as the flow's kind, never as a throw.
#pragma once

#include <cstdint>
#include <vector>

#include "interp/exec/interp.hpp"
#include "interp/vm/vm_chunk.hpp"

namespace ombrix {

// Whether the interpreter's state lets chunks run at all: no operator
// implementations, no native or typed bindings in scope, no let scope, no
// tracing, no compile-time evaluation.
bool vmRunAllowed(const Interp& in);

// Resolves every variable slot of the chunk to its cell. False when a slot
// names a cell the chunk cannot hold (an array, a collection, a native
// binding): the tree walker runs the construct this time.
bool bindChunkSlots(Interp& in, const VmChunk& chunk, std::vector<Cell*>& slots);

// Whether cells bound earlier still hold what the chunk's slots may hold:
// an action's cached binding is checked before every run.
// Inline: a promoted action pays it on every record.
inline bool chunkSlotsStillValid(const VmChunk& chunk, Cell* const* slots) {
  size_t nv = chunk.varNodes.size(), na = chunk.arrNodes.size();
  // One kind per variable slot (the compiler adds both together).
  const uint8_t* kinds = chunk.varNative.data();
  for (size_t i = 0; i < nv; ++i) {
    const Cell& c = *slots[i];
    if (c.kind != ckScalar && c.kind != ckUnset) [[unlikely]]
      return false;
    // What bindChunkSlots binds: a native integer (or a typed cell) only in
    // an integer slot, a native float (or a cell that was one) only in a
    // float slot; a float slot's test costs a plain slot's and one more.
    if ((c.isNativeInt | c.isNativeStr) || !c.nativeType.empty()) [[unlikely]] {
      if (kinds[i] != kSlotNativeInt || (c.isNativeStr | c.nativeFloatSet | c.isNativeFloat))
        return false;
    } else if ((c.isNativeFloat | c.nativeFloatSet) && kinds[i] != kSlotNativeFloat) [[unlikely]] {
      return false;
    }
  }
  for (size_t i = 0; i < na; ++i) {
    const Cell& c = *slots[nv + i];
    // Unset or an AWK array in one test; an integer array after it.
    if (c.kind != ckArray && c.kind != ckUnset) [[unlikely]] {
      if (c.kind != ckIntArray) return false;
    }
  }
  return true;
}

// Fills the chunk's literal values from the tree walker's evaluation.
void prepareChunkConsts(Interp& in, VmChunk& chunk);

// The run limit the JIT passes when it runs a loop in slices: once `limit`
// backward jumps were taken (an inner loop's count too), the run stops at
// the next jump back to instruction 0 (0 or less: no limit); `stopped` is
// set when the run ended there, with its stacks empty, the loop unfinished.
struct SliceBudget {
  int64_t limit = 0;
  bool stopped = false;
};

// Runs the chunk from its first instruction. `flow` receives how it left:
// ckNone at its end or a budget stop, ckNext, ckNextfile, ckExit, or a
// return's flow.
FlowKind runChunkCell(Interp& in, const VmChunk& chunk, Cell* const* slots, ExecFlow& flow,
                      SliceBudget* budget = nullptr);

// A chunk's cell binding kept across runs: made once while no function
// frame and no let scope is open (then every slot is a global, which lives
// as long as the interpreter), and checked again before each run.
struct SlotCache {
  bool built = false;
  std::vector<Cell*> cells;
};

// The one way to run a chunk and take its result as a value: binds its
// slots (through the cache when one is given), runs it, and leaves in `out`
// a function chunk's returned value, or the empty value after a halt, a
// bare return, a loop return or a budget stop; `flow` says how the run left
// (a loop return's or a record status's flow for the caller to hand on).
// False when a slot names a cell the chunk cannot hold: nothing ran, and
// the tree walker runs the construct. out may be nil when no value is wanted.
bool runChunkToValueSlow(Interp& in, const VmChunk& chunk, SliceBudget* budget, SlotCache* cache,
                         AwkValue* out, ExecFlow& flow);
inline bool runChunkToValue(Interp& in, const VmChunk& chunk, SliceBudget* budget, SlotCache* cache,
                            AwkValue* out, ExecFlow& flow) {
  // The steady state of a promoted action or top-level loop: a cached
  // binding, no budget, no value wanted.
  if (!budget && !out && cache && cache->built && in.frames.empty() && in.letScopes.empty()) {
    if (!chunkSlotsStillValid(chunk, cache->cells.data())) return false;
    runChunkCell(in, chunk, cache->cells.data(), flow);
    return true;
  }
  return runChunkToValueSlow(in, chunk, budget, cache, out, flow);
}

// The binding checks of a run without the run: false when a slot names a
// cell the chunk cannot hold. A construct offered to a tier-2 closure
// passes them first, as it would before the VM ran it.
bool bindChunkForRun(Interp& in, const VmChunk& chunk, SlotCache* cache);

// Whether any parameter of the function has a declared type.
bool hasTypedParams(const Node* fn);
// Every typed parameter of fn is an integer parameter the chunk reads from
// the call's integer pool row.
bool onlyIntTypedParams(const Node* fn);

// A call of a function chunk's own function: binds the call's arguments
// with the interpreter's binder and runs the chunk again in the new frame.
void callSelf(Interp& in, const VmChunk& chunk, Node* call, AwkValue& out);

// A self call whose arguments the chunk evaluated: `vals` and `nums` hold
// them in order (opCallSelf's aux tells which stack each is on); they are
// bound by value into a new pool row. The result is left in `flow` as
// ckReturn (retVal) or ckReturnNum (retNum).
void callSelfCompiled(Interp& in, const VmChunk& chunk, const VmInstr& call, const AwkValue* vals,
                      const double* nums, ExecFlow& flow);

// A call of a built-in, straight to the built-in dispatch.
void callBuiltinNode(Interp& in, Node* call, AwkValue& out);

// A call of another user function: a numeric leaf function over plain
// number arguments is computed from its expression; other arguments bind by
// value, as the tree walker binds them; any other call is the tree walker's.
void callOther(Interp& in, Node* call, AwkValue& out);

// How many chunk runs are active on this thread (nested calls and loops).
int64_t chunkRunDepth() noexcept;

}  // namespace ombrix
