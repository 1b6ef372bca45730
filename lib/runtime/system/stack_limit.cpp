// raiseStackLimit over prlimit (getrlimit/setrlimit elsewhere). On Linux
// this does not grow the running main thread; the main program also runs
// its work on a stack of its own (platform.hpp).
#include "runtime/system/stack_limit.hpp"

#include <sys/resource.h>

namespace ombrix {

namespace {

// Linux reads and sets the limit through one call (prlimit), so a start binds
// one libc function for both, not two.
#if defined(__linux__)
bool readStackLimit(struct rlimit& rl) noexcept {
  return prlimit(0, RLIMIT_STACK, nullptr, &rl) == 0;
}
bool setStackLimit(const struct rlimit& rl) noexcept {
  return prlimit(0, RLIMIT_STACK, &rl, nullptr) == 0;
}
#else
bool readStackLimit(struct rlimit& rl) noexcept { return getrlimit(RLIMIT_STACK, &rl) == 0; }
bool setStackLimit(const struct rlimit& rl) noexcept { return setrlimit(RLIMIT_STACK, &rl) == 0; }
#endif

}  // namespace

void raiseStackLimit() noexcept {
  constexpr rlim_t kWant = rlim_t(512) << 20;
  constexpr rlim_t kFallback = rlim_t(64) << 20;
  struct rlimit rl;
  if (!readStackLimit(rl)) return;
  bool hardOk = rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= kWant;
  bool softLow = rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < kWant;
  if (!hardOk || !softLow) return;
  rl.rlim_cur = kWant;
  if (setStackLimit(rl)) return;
  rl.rlim_cur = kFallback;
  (void)setStackLimit(rl);
}

}  // namespace ombrix
