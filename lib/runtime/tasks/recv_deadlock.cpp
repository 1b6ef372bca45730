#include "runtime/tasks/recv_deadlock.hpp"

#include <atomic>

namespace ombrix {

namespace {
std::atomic<bool> gRecvDeadlock{false};
std::atomic<bool> gReported{false};
}  // namespace

bool channelRecvDeadlocked() noexcept { return gRecvDeadlock.load(std::memory_order_relaxed); }

void noteChannelRecvDeadlock() noexcept { gRecvDeadlock.store(true, std::memory_order_relaxed); }

bool takeChannelRecvDeadlockReport() noexcept {
  return channelRecvDeadlocked() && !gReported.exchange(true);
}
}  // namespace ombrix
