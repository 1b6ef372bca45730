/*
 * Keeps process-wide flags from which the end of a run learns whether a deadlock report is due and
 * which text it carries.
 */
#include "runtime/tasks/recv_deadlock.hpp"

#include <atomic>
#include <cstdio>

namespace ombrix {

namespace {
// These flags only go from false to true and guard no other data, so relaxed loads and stores
// suffice.
std::atomic<bool> gRecvDeadlock{false};
std::atomic<bool> gReported{false};
std::atomic<bool> gCoopRan{false};
}  // namespace

void noteCoopRun() noexcept { gCoopRan.store(true, std::memory_order_relaxed); }

const char* recvDeadlockReport() noexcept {
  return recvDeadlockReportFor(gCoopRan.load(std::memory_order_relaxed));
}

void writeRecvDeadlockReport() noexcept {
  std::fprintf(stderr, "%s\n", recvDeadlockReport());
  std::fflush(stderr);
}

bool channelRecvDeadlocked() noexcept { return gRecvDeadlock.load(std::memory_order_relaxed); }

void noteChannelRecvDeadlock() noexcept { gRecvDeadlock.store(true, std::memory_order_relaxed); }

bool takeChannelRecvDeadlockReport() noexcept {
  // The finding is tested first, so asking early does not use up the one report; the exchange lets
  // a single thread win.
  return channelRecvDeadlocked() && !gReported.exchange(true);
}
}  // namespace ombrix
