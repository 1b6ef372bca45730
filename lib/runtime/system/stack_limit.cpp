// raiseStackLimit over getrlimit/setrlimit. On Linux this does not grow the
// running main thread; the main program also runs its work on a thread with
// a large stack (platform.hpp).
#include "runtime/system/stack_limit.hpp"

#include <sys/resource.h>

namespace ombrix {

void raiseStackLimit() noexcept {
  constexpr rlim_t kWant = rlim_t(512) << 20;
  constexpr rlim_t kFallback = rlim_t(64) << 20;
  struct rlimit rl;
  if (getrlimit(RLIMIT_STACK, &rl) != 0) return;
  bool hardOk = rl.rlim_max == RLIM_INFINITY || rl.rlim_max >= kWant;
  bool softLow = rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < kWant;
  if (!hardOk || !softLow) return;
  rl.rlim_cur = kWant;
  if (setrlimit(RLIMIT_STACK, &rl) == 0) return;
  rl.rlim_cur = kFallback;
  (void)setrlimit(RLIMIT_STACK, &rl);
}

}  // namespace ombrix
