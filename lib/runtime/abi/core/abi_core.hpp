// What the C ABI's entries share beyond the state record: the value table,
// global and local slots, the closing of outputs, and the hooks through
// which the special variables and the array tables follow a (re)start.
#pragma once

#include <climits>

#include "runtime/abi/core/abi_state.hpp"

namespace ombrix {

[[noreturn]] void abiRangeFailure(const char* what, long long index);

// Appends to the value table; the new handle (a range failure past 2^31-1).
// Inline, with the value made in place by the caller where it can be: every
// field or constant an expression reads comes through here.
inline AwkValue& abiPushSlot(AbiState& s) {
  if (__builtin_expect(s.ombrixVals.size() >= size_t(INT_MAX), 0))
    abiRangeFailure("value handle", (long long)s.ombrixVals.size());
  tAbiResetDue = true;
  return s.ombrixVals.emplace_back();
}
inline int abiPushValue(AbiState& s, AwkValue v) {
  abiPushSlot(s) = std::move(v);
  return int(s.ombrixVals.size() - 1);
}
// The value of a handle (an index failure outside the table).
inline AwkValue& abiValueAt(AbiState& s, int h) {
  if (__builtin_expect(h < 0 || size_t(h) >= s.ombrixVals.size(), 0))
    abiRangeFailure("value handle", h);
  return s.ombrixVals[size_t(h)];
}
// A global slot, a local slot of the current frame (failures outside them).
AwkValue& abiGlobal(AbiState& s, int slot);
AwkValue& abiLocal(AbiState& s, int slot);
// The variable a bound reference parameter names.
AwkValue& abiRefTargetValue(AbiState& s, RefTarget t);
// Brings what an untyped store left in an integer variable to the integer
// it holds (the value a read of it gives); returns that integer.
int64_t abiSettleInt(AwkValue& v);
// Whether v is still the uninitialised value (a read may have classified it).
bool abiIsUninit(const AwkValue& v);
// A text given to a narrow declared integer (width code `type`) from
// outside, as the interpreter's variable reads it: its decimal digits (a
// '+' allowed; past int64 the unsigned bits), else its number truncated;
// out of the width's range it traps naming file and line.
int64_t abiNarrowIntOfText(const AwkValue& v, int type, const char* file, int line);
CallFrame& abiCurrentFrame(AbiState& s);

// Flushes standard output and closes every redirection of the program, all
// of them, rethrowing the first failure; on a worker thread only flushes.
void abiCloseAllOutputs(AbiState& s);

// FS, CONVFMT, OFMT ... were set: the caches that follow them are renewed.
void abiSpecialsChanged(AbiState& s);
// Stores v into text special k (the state's order: FS OFS ORS RS SUBSEP
// OFMT CONVFMT FILENAME): the text is v's through the CONVFMT in force, and
// a number or an input text is kept to read back as it is.
void abiStoreTextSpecial(AbiState& s, int k, const AwkValue& v);
// Text special k no longer holds a value of its own (its text was set).
inline void abiDropTextHeld(AbiState& s, int k) { s.gOmbrixTextHeldMask &= uint8_t(~(1u << k)); }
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
