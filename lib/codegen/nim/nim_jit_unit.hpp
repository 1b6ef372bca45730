// JIT units through the Nim generator: the numeric code a unit may hold
// (its library carries its own copy of the runtime and never starts it, so
// it may call only entries that need no run state), and the reads of the
// record's fields and NF from the slots the JIT fills.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/tree/node.hpp"

namespace ombrix {

struct CodegenCtx;

// Raises CodegenError naming the first construct of the unit's program that
// is more than arithmetic over its variables, constant fields and NF.
void checkJitUnitProgram(const Node* program, const CodegenCtx& ctx);

// The variable and element reads whose value a unit stores as it is: the
// value of a plain assignment (through conditionals and chained plain
// assignments) and a subscript. Such a copy would carry text (a strnum's,
// the empty text of an unset value) that the unit's float64 lacks, so
// those sources must hold plain numbers.
std::vector<const Node*> jitBareCopies(const Node* root);

// The array buffers of a Nim loop unit: `arr_ptrs` holds the N float64
// buffers, then the N kind buffers (one byte per slot: 0 absent, 1
// uninitialised, 2 number); `arr_lens` holds the N capacities, then per
// array kJitArrMetaWords words from N + kJitArrMetaWords * k on.
inline constexpr int kJitArrMetaWords = 4;
// The dense length in and out.
inline constexpr int kJitArrMetaLen = 0;
// The array's growth count in (the interpreter's growth limit reads it).
inline constexpr int kJitArrMetaGrowths = 1;
// Its present dense slots in and out (out also when it needed room).
inline constexpr int kJitArrMetaLive = 2;
// Out: the lengthenings of a finished run, or the capacity a run that
// returned kJitUnitNeedsRoom needed.
inline constexpr int kJitArrMetaOut = 3;
// Entry results beyond 0 (done) and 1 (give up): an array needed more
// capacity; the caller may grow the buffers and run the unit again.
inline constexpr int kJitUnitNeedsRoom = 2;
// `vals` of a Nim unit has 2 × n slots: the n values, then one flag per
// value: in, 1.0 when the value is a pure number (no text: neither unset
// nor a strnum); out, 1.0 when the unit stored into it.

// In a unit with field slots: the float64 read of NF or of `$k` with a
// slot; nothing otherwise.
std::optional<std::string> jitNFRead(const CodegenCtx& ctx);
std::optional<std::string> jitFieldRead(const CodegenCtx& ctx, const Node* field);

}  // namespace ombrix
