// What the C ABI's entries share beyond the state record: the value table,
// global and local slots, the closing of outputs, and the hooks through
// which the special variables and the array tables follow a (re)start.
#pragma once

#include "runtime/abi/abi_state.hpp"

namespace ombrix {

// Appends to the value table; the new handle (a range failure past 2^31-1).
int abiPushValue(AbiState& s, AwkValue v);
// The value of a handle (an index failure outside the table).
AwkValue& abiValueAt(AbiState& s, int h);
// A global slot, a local slot of the current frame (failures outside them).
AwkValue& abiGlobal(AbiState& s, int slot);
AwkValue& abiLocal(AbiState& s, int slot);
CallFrame& abiCurrentFrame(AbiState& s);

// Flushes standard output and closes every redirection of the program, all
// of them, rethrowing the first failure; on a worker thread only flushes.
void abiCloseAllOutputs(AbiState& s);

// FS, CONVFMT, OFMT ... were set: the caches that follow them are renewed.
void abiSpecialsChanged(AbiState& s);
// Per-thread settings a worker takes over from the process at its start.
void abiThreadInitHook(AbiState& s);

// The array tables: emptied, or one more handle holding an empty general
// array; the new handle.
void abiArraysClear(AbiState& s);
int abiArrayAdd(AbiState& s);

// The native entries of the value table, for C++ code holding AwkValues.
int ombrix_val_push(const AwkValue& v) noexcept;
AwkValue ombrix_val_get(int h) noexcept;

}  // namespace ombrix
