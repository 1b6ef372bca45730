// The JIT's entry: `installJit` fills the VM's tier-2 slots of an
// interpreted main run with the record-action, loop and function hooks,
// and registers the exit procedure that stops compilers and removes the
// work directory. Everything a unit cannot do stays on tier 1, silently.
#pragma once

#include "frontend/tree/node.hpp"

namespace ombrix {

struct Interp;
struct VmHookState;

void installJit(Interp& in, VmHookState& state, const NodeRef& program);

// The depth a function unit may reach on the calling thread's stack.
int jitDepthBudget() noexcept;

}  // namespace ombrix
