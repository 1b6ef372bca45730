// Stack overflow on the thread that runs a program: recursion that never
// ends (or is far too deep) stops with a message and status 2 instead of a
// bare crash.
#pragma once

#include <cstdint>

namespace ombrix {

// Guards the calling thread's stack: a fault at its end writes
// "ombrix: function calls nested too deeply (stack overflow)" on standard
// error and ends the process with status 2. Any other fault keeps the
// default action. Call once, on the thread whose stack is to be guarded.
void installStackOverflowGuard() noexcept;

// The same for a worker thread, with an alternate signal stack of its own;
// unguardWorkerStack, called by the thread before it ends, releases it.
void guardWorkerStack() noexcept;
void unguardWorkerStack() noexcept;

// A thread that switches to another stack (a coroutine's, whose guard page
// lies just below `low`) names it here; returns the one guarded before.
uintptr_t swapGuardedStackLow(uintptr_t low) noexcept;

// The low end of the stack the calling thread has switched to for good (the
// large program stack), or 0: installStackOverflowGuard guards that one, not
// the thread's own. Returns the one noted before.
uintptr_t noteSwitchedStack(uintptr_t low) noexcept;

// The guarded stack's low end plus a margin (0 while no stack is guarded).
// Calls test it and, near the end, stop the run from a plain call context,
// where the buffered output can still be written; the fault handler stays
// behind it for frames that skip the test, and alone on worker and
// coroutine stacks.
extern thread_local constinit uintptr_t tStackRoomLow;

// Writes what standard output and this thread's files and commands hold,
// then ends as the fault handler does: the depth message, status 2. No
// unwinding: a quarter of a million frames would take seconds.
[[noreturn, gnu::cold, gnu::noinline]] void exitStackOverflow() noexcept;

// A procedure, safe in a signal handler, that the fault and depth endings
// (and the closed-output ending) run before the process goes: the JIT's
// removal of its work directory. One owner of SIGSEGV, this guard.
// The low end of the stack the calling thread runs on now (a coroutine's
// when it switched to one); 0 when no stack is guarded on this thread.
uintptr_t guardedStackLow() noexcept;

using FatalCleanupFn = void (*)() noexcept;
void setFatalCleanup(FatalCleanupFn fn) noexcept;
// A second procedure of the same kind, run after that one: the removal of
// the channel files this process made.
void setChannelCleanup(FatalCleanupFn fn) noexcept;
void runFatalCleanup() noexcept;

[[gnu::always_inline]] inline bool stackNearEnd() noexcept {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < tStackRoomLow;
}

}  // namespace ombrix
