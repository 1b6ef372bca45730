// The guard works on an alternate signal stack (the overflowed one has no
// room left) and decides by the fault address whether the fault is the
// overflow: only a fault next to the guarded stack's low end counts.
#include "runtime/system/stack_guard.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "runtime/text/io_output.hpp"

namespace ombrix {

namespace {

// A frame larger than this could skip past the guard page; such a fault
// still ends as a plain crash.
constexpr uintptr_t kNearEnd = uintptr_t(1) << 20;
constexpr size_t kAltStackBytes = size_t(64) << 10;
// Room left for unwinding and reporting once a call finds the stack near its
// end; every guarded stack is at least 1 MiB.
constexpr uintptr_t kRoomMargin = uintptr_t(256) << 10;

alignas(16) char gAltStack[kAltStackBytes];
// The low end of the stack the calling thread runs on now: its own, or the
// coroutine's it switched to. Written before any fault can need it.
thread_local uintptr_t tStackLow = 0;
thread_local char* tOwnAltStack = nullptr;
// A stack the thread switched to for its whole work (noteSwitchedStack).
thread_local uintptr_t tSwitchedLow = 0;

// The program's own stack (the thread's, or the large one it switched to):
// only there does a call raise the depth error itself. Workers and
// coroutines keep the fault handler's ending, which their carriers expect.
thread_local uintptr_t tProgramLow = 0;

void setGuardedLow(uintptr_t low) noexcept {
  tStackLow = low;
  tStackRoomLow = low != 0 && low == tProgramLow ? low + kRoomMargin : 0;
}

constexpr char kMessage[] = "ombrix: function calls nested too deeply (stack overflow)\n";

std::atomic<FatalCleanupFn> gFatalCleanup{nullptr};
std::atomic<FatalCleanupFn> gChannelCleanup{nullptr};

void onSegv(int sig, siginfo_t* info, void*) {
  runFatalCleanup();
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  const uintptr_t low = tStackLow;
  if (low != 0 && at < low + kNearEnd && at + kNearEnd > low) {
    ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
    (void)ignored;
    // The system call itself, not _exit: a sanitizer would first inspect the
    // stack a no-return call leaves, and this one is not the thread's own.
    ::syscall(SYS_exit_group, 2);
  }
  // Not the overflow: the faulting instruction runs again under the
  // default action.
  ::signal(sig, SIG_DFL);
}

uintptr_t ownStackLow() noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
  pthread_attr_destroy(&attr);
  return known ? reinterpret_cast<uintptr_t>(low) : 0;
}

bool useAltStack(char* at, size_t bytes) noexcept {
  stack_t alt{};
  alt.ss_sp = at;
  alt.ss_size = bytes;
  return ::sigaltstack(&alt, nullptr) == 0;
}

void installHandler() noexcept {
  // Value-initialised: an empty mask (every supported libc's empty set is
  // all zero bits), without a sigemptyset call to bind at start.
  struct sigaction sa {};
  sa.sa_sigaction = onSegv;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigaction(SIGSEGV, &sa, nullptr);
}

}  // namespace

thread_local constinit uintptr_t tStackRoomLow = 0;

uintptr_t guardedStackLow() noexcept { return tStackLow; }

void setFatalCleanup(FatalCleanupFn fn) noexcept { gFatalCleanup.store(fn); }

void setChannelCleanup(FatalCleanupFn fn) noexcept { gChannelCleanup.store(fn); }

void runFatalCleanup() noexcept {
  if (FatalCleanupFn fn = gFatalCleanup.load()) fn();
  if (FatalCleanupFn fn = gChannelCleanup.load()) fn();
}

void exitStackOverflow() noexcept {
  noteRunEnding();
  try {
    flushAllOutFiles();
    flushStdout();
  } catch (...) {
  }
  if (stdoutClosedByReader()) exitOnClosedStdout();
  runFatalCleanup();
  ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  ::syscall(SYS_exit_group, 2);
  __builtin_unreachable();
}

void installStackOverflowGuard() noexcept {
  const uintptr_t low = tSwitchedLow != 0 ? tSwitchedLow : ownStackLow();
  if (low == 0 || !useAltStack(gAltStack, sizeof gAltStack)) return;
  tProgramLow = low;
  setGuardedLow(low);
  installHandler();
}

void guardWorkerStack() noexcept {
  const uintptr_t low = ownStackLow();
  if (low == 0) return;
  char* alt = new (std::nothrow) char[kAltStackBytes];
  if (!alt || !useAltStack(alt, kAltStackBytes)) {
    delete[] alt;
    return;
  }
  tOwnAltStack = alt;
  setGuardedLow(low);
  installHandler();
}

void unguardWorkerStack() noexcept {
  if (!tOwnAltStack) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  setGuardedLow(0);
  delete[] tOwnAltStack;
  tOwnAltStack = nullptr;
}

uintptr_t noteSwitchedStack(uintptr_t low) noexcept {
  const uintptr_t was = tSwitchedLow;
  tSwitchedLow = low;
  return was;
}

uintptr_t swapGuardedStackLow(uintptr_t low) noexcept {
  const uintptr_t was = tStackLow;
  setGuardedLow(low);
  return was;
}

}  // namespace ombrix
