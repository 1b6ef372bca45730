// Fixed-stack coroutines: a body runs on a stack of its own (mapped with a
// guard page below it) and is switched to and from one thread's scheduler
// loop. The switch is behind coroSwitch so the mechanism can be replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ombrix {

struct Coroutine;

// Cleared when the coroutine has finished and its memory is gone.
struct CoroutineHandle {
  Coroutine* coro = nullptr;
};
using CoroutineHandleRef = std::shared_ptr<CoroutineHandle>;

// Bytes for a requested size in MiB: DORRIK_COOP_STACK_MB, then
// OMBRIX_COOP_STACK_MB (a decimal >= 1) override; else the request when >= 1,
// else 8 MiB.
int64_t coopResolveStackSize(int64_t requestedMiB);
// The process-wide default, coopResolveStackSize(0), fixed at first use.
int64_t coroDefaultStackSize();

// Maps a coroutine for body and appends it to the thread's list; it first
// runs when coroRunAll reaches it. The body must not let an exception out:
// one that does is reported ("Unhandled exception in coroutine.") and dropped.
CoroutineHandleRef coroSpawn(std::function<void()> body, int64_t stackBytes);
// Serves the thread's coroutines in creation order until none is left.
void coroRunAll();
// From inside a coroutine: back to the scheduler loop, not to be resumed for
// `seconds`.
void coroSuspend(double seconds);
// True while the calling code runs on a coroutine of this thread.
bool coroInside() noexcept;
// Wall-clock nanoseconds.
int64_t coroTicks() noexcept;

}  // namespace ombrix
