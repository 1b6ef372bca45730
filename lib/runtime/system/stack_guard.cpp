// The guard works on an alternate signal stack (the overflowed one has no
// room left) and decides by the fault address whether the fault is the
// overflow: only a fault next to the guarded stack's low end counts.
#include "runtime/system/stack_guard.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace ombrix {

namespace {

// A frame larger than this could skip past the guard page; such a fault
// still ends as a plain crash.
constexpr uintptr_t kNearEnd = uintptr_t(1) << 20;
constexpr size_t kAltStackBytes = size_t(64) << 10;

alignas(16) char gAltStack[kAltStackBytes];
uintptr_t gStackLow = 0;

void onSegv(int sig, siginfo_t* info, void*) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  if (gStackLow != 0 && at < gStackLow + kNearEnd && at + kNearEnd > gStackLow) {
    static const char kMessage[] = "ombrix: function calls nested too deeply (stack overflow)\n";
    ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
    (void)ignored;
    ::_exit(2);
  }
  // Not the overflow: the faulting instruction runs again under the
  // default action.
  ::signal(sig, SIG_DFL);
}

}  // namespace

void installStackOverflowGuard() noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
  pthread_attr_destroy(&attr);
  if (!known) return;
  stack_t alt{};
  alt.ss_sp = gAltStack;
  alt.ss_size = sizeof gAltStack;
  if (::sigaltstack(&alt, nullptr) != 0) return;
  gStackLow = reinterpret_cast<uintptr_t>(low);
  struct sigaction sa {};
  sa.sa_sigaction = onSegv;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGSEGV, &sa, nullptr);
}

}  // namespace ombrix
