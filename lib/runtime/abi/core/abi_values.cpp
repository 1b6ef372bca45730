// The value table and the global and local slots: the indices emitted C
// holds, checked on every use.
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

AwkValue& abiGlobal(AbiState& s, int slot) {
  if (slot < 0 || size_t(slot) >= s.ombrixGlobals.size()) abiRangeFailure("global slot", slot);
  return s.ombrixGlobals[size_t(slot)];
}

CallFrame& abiCurrentFrame(AbiState& s) {
  if (s.ombrixFrameDepth <= 0) throw std::out_of_range("no call frame is active");
  if (size_t(s.ombrixFrameDepth) > s.ombrixFrames.size())
    throw std::out_of_range("call frame " + std::to_string(s.ombrixFrameDepth) + " out of range");
  return s.ombrixFrames[size_t(s.ombrixFrameDepth) - 1];
}

AwkValue& abiRefTargetValue(AbiState& s, RefTarget t) {
  if (t.depth < 0) return abiGlobal(s, t.slot);
  if (t.depth == 0 || size_t(t.depth) > s.ombrixFrames.size())
    abiRangeFailure("call frame", t.depth);
  std::vector<AwkValue>& locals = s.ombrixFrames[size_t(t.depth) - 1].locals;
  if (t.slot < 0 || size_t(t.slot) >= locals.size()) abiRangeFailure("caller local slot", t.slot);
  return locals[size_t(t.slot)];
}

int64_t abiSettleInt(AwkValue& v) {
  int64_t n = nativeIntOf(v);
  if (!intFitsDouble(n))
    v = newAwkValue(n);
  else if (!isPureNumber(v) || v.numVal != double(n) || std::signbit(v.numVal))
    v = newAwkValueNum(double(n));
  return n;
}

bool abiIsUninit(const AwkValue& v) { return isUnsetValue(v); }

namespace {

// A slot of a frame that binds reference parameters: the caller's variable
// when the slot is one of them. An integer variable is settled on each
// access, so a read through the slot sees the integer the last store made;
// a global not yet stored stays unset until one is.
[[gnu::noinline]] AwkValue& boundLocal(AbiState& s, CallFrame& f, int slot) {
  if (const RefTarget* t = f.boundRef(slot)) {
    AwkValue& v = abiRefTargetValue(s, *t);
    if (t->intCell && !abiIsUninit(v)) abiSettleInt(v);
    return v;
  }
  return f.locals[size_t(slot)];
}

}  // namespace

AwkValue& abiLocal(AbiState& s, int slot) {
  CallFrame& f = abiCurrentFrame(s);
  if (slot < 0 || size_t(slot) >= f.locals.size()) abiRangeFailure("local slot", slot);
  if (__builtin_expect(!f.refs.empty(), 0)) return boundLocal(s, f, slot);
  return f.locals[size_t(slot)];
}

}  // namespace ombrix
