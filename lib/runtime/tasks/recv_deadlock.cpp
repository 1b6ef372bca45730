#include "runtime/tasks/recv_deadlock.hpp"

#include <atomic>

namespace ombrix {

namespace {
std::atomic<bool> gRecvDeadlock{false};
}  // namespace

bool channelRecvDeadlocked() noexcept { return gRecvDeadlock.load(std::memory_order_relaxed); }

void noteChannelRecvDeadlock() noexcept { gRecvDeadlock.store(true, std::memory_order_relaxed); }

}  // namespace ombrix
