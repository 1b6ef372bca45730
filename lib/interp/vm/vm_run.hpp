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
bool chunkSlotsStillValid(const VmChunk& chunk, Cell* const* slots);

// Fills the chunk's literal values from the tree walker's evaluation.
void prepareChunkConsts(Interp& in, VmChunk& chunk);

// Runs the chunk from its first instruction. `flow` receives how it left:
// ckNone at its end, ckNext, ckNextfile, ckExit, or a return's flow.
FlowKind runChunkCell(Interp& in, const VmChunk& chunk, Cell* const* slots, ExecFlow& flow);

// Whether any parameter of the function has a declared type.
bool hasTypedParams(const Node* fn);

// A call of a function chunk's own function: binds the call's arguments
// with the interpreter's binder and runs the chunk again in the new frame.
void callSelf(Interp& in, const VmChunk& chunk, Node* call, AwkValue& out);

// How many chunk runs are active on this thread (nested calls and loops).
int64_t chunkRunDepth() noexcept;

}  // namespace ombrix
