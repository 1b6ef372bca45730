// The value table and the global and local slots: the indices emitted C
// holds, checked on every use.
#include <climits>
#include <stdexcept>
#include <string>

#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"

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

AwkValue& abiLocal(AbiState& s, int slot) {
  CallFrame& f = abiCurrentFrame(s);
  if (slot < 0 || size_t(slot) >= f.locals.size()) abiRangeFailure("local slot", slot);
  return f.locals[size_t(slot)];
}

}  // namespace ombrix
