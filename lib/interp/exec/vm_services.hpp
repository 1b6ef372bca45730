// What the interpreter offers the bytecode VM and the JIT: installing their
// hook closures, frames they push themselves, cell queries, the loop-return
// hand-back, special variables, leaf-function values and an estimate of the
// input left. The hooks' own work belongs to the tiers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "interp/exec/interp.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

// Installs a closure: the new environment is counted before the old one is
// released, so re-installing the same environment is safe.
template <class Slot>
void installHook(Slot& slot, decltype(Slot::fn) fn, Ref<RtObject> env) {
  Ref<RtObject> old = std::move(slot.env);
  slot.env = std::move(env);
  slot.fn = fn;
}
void setActionHook(Interp& in, decltype(ActionHook::fn) fn, Ref<RtObject> env);
void setMainLoopHook(Interp& in, decltype(MainLoopHook::fn) fn, Ref<RtObject> env);
void setLoopHook(Interp& in, decltype(LoopHook::fn) fn, Ref<RtObject> env);
void setFuncHook(Interp& in, decltype(FuncHook::fn) fn, Ref<RtObject> env);
void setFuncIntNativeHook(Interp& in, decltype(FuncIntNativeHook::fn) fn, Ref<RtObject> env);

Frame initFrame(Node* fn, bool wantNum, bool wantInt, int64_t poolRow) noexcept;
void pushFrame(Interp& in, const Frame& f);
void popFrame(Interp& in) noexcept;
// A parameter of the top frame's function; false without a frame.
bool isCurrentParam(Interp& in, std::string_view name);
// The parameter of that name (the first one) is a declared integer.
bool isIntParamOf(Node* fn, std::string_view name);

// cellPool[row][col], or an empty reference outside the pool.
CellRef poolCellRef(Interp& in, int64_t row, int64_t col);
// The variable's cell by name, made a scalar.
CellRef lookupScalarCell(Interp& in, std::string_view name);
// The five chunk-runner pools hold an entry for every depth up to `depth`.
void ensureRunChunkPools(Interp& in, size_t depth);
// Hands the flow of a loop the tier ran (a return, next, exit) back to the
// statement executor.
void setLoopReturnFlow(Interp& in, ExecFlow&& flow);

int64_t getNF(Interp& in);
Str getORS(const Interp& in);
Str getOFS(const Interp& in);
Str getOFMT(const Interp& in);
Str getSUBSEP(const Interp& in);
// Whether native-int narrowing can matter for the code about to run.
bool nativeIntsInScope(const Interp& in) noexcept;

// The cell holds a number (a native number, a number word, or a boxed
// scalar whose strnum decision is numeric).
bool cellIsNumeric(const Cell* c);
// A number that is an integer exactly representable in a double (not -0).
bool cellExactInt(const Cell* c, double& x);

// Field n read as a number, as toNum of the field's value gives it: the
// text of a split, unassigned field of the record is parsed where it lies,
// without making a value; every other field ($0, an assigned or overridden
// one, one past the split, a number out of range) is read as a value first.
// Inline: a numeric store of a field pays it on every record.
double fieldNumSlow(Interp& in, int64_t n);
inline double fieldNum(Interp& in, int64_t n) {
  RecordFields& rf = in.rf;
  if (n >= 1 && n <= kMaxFieldNumber && in.fieldOverride.empty()) [[likely]] {
    ensureFieldSplit(rf, n);
    if (n <= rf.splitCount && !(size_t(n) < rf.cacheGen.size() && rf.cacheGen[size_t(n)] == rf.gen))
        [[likely]] {
      const FieldBounds& b = rf.bounds[size_t(n) - 1];
      return awkParseFloatBytes(rf.record.data() + b.start, b.end - b.start);
    }
  }
  return fieldNumSlow(in, n);
}
// The field number a `$x` names: NaN and values outside int64 name none
// (the smallest int64), as for field reads.
inline int64_t fieldNumberOf(double x) noexcept {
  constexpr double kTwo63 = 9223372036854775808.0;
  return (x > -kTwo63 && x < kTwo63) ? int64_t(x) : INT64_MIN;
}

// The assignment `node` (its target a native integer cell, `c`) by a value
// already computed, `v`: its right side is a read that no integer rule
// types (a field, NF, a plain variable, length), converted and stored as the
// tree walker's native store does (text parsed as an integer first, numbers
// truncated, "integer overflow" out of range; the frozen binding and the
// target's declared width); the stored integer is returned.
int64_t storeNativeIntOfValue(Interp& in, Node* node, Cell& c, const AwkValue& v);

// The value of a numeric leaf function (its return expression) at up to
// eight arguments, all in doubles.
double evalLeafNum(Node* fn, const double (&args)[8]);
// Records left in the main input, from the mean record length so far; -1
// when there is no estimate.
double estimateRemainingRecords(Interp& in);

}  // namespace ombrix
