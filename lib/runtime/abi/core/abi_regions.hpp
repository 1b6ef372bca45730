// Regions of compiled programs as the call frames see them: a returning
// call releases the regions it (or a callee) left open, and resets the
// slots they own, before its locals go.
#pragma once

#include <cstdint>

#include "runtime/abi/core/abi_state.hpp"

namespace ombrix {

// Releases mark m and every mark above it, the slots they own first.
void ombrixRegionRelease(AbiState& s, int64_t m);
// Releases the marks at the top of the stack owned by the frame at depth d.
void ombrixRegionLeaveFrame(AbiState& s, int64_t d);

}  // namespace ombrix
