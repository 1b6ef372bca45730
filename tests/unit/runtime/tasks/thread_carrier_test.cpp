// The thread carrier: rendezvous hand-offs, truthful delivery, stale handles
// refused by generation, failures raised on receive, the slot limit, and the
// shutdown count of undelivered results.
#include "runtime/tasks/thread_carrier.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "runtime/tasks/task_error.hpp"

namespace ombrix {
namespace {

void echoWorker(int slot) {
  for (;;) {
    auto [closed, text] = threadWorkerRecvInput(slot);
    if (closed) break;
    threadWorkerEmit(slot, "echo " + text);
  }
  threadFinish(slot, 0, false, "");
}

void failingWorker(int slot) { threadFinish(slot, 1, true, "thread carrier: worker failed: x"); }

void resultWorker(int slot) {
  threadWorkerEmit(slot, "result");
  threadFinish(slot, 0, false, "");
}

std::string start(ThreadEntry entry) {
  int slot = threadAllocSlot();
  threadMarkIsFn(slot, false);
  std::string h = threadHandleForSlot(slot);
  threadStartWorker(slot, entry);
  return h;
}

TEST(ThreadCarrier, HandlesParse) {
  EXPECT_FALSE(isThreadHandle("thread:"));
  EXPECT_TRUE(isThreadHandle("thread:x"));
  EXPECT_EQ(threadSlotOf("thread:x"), -1);
  EXPECT_EQ(threadSlotOf("coop:3"), -1);
}

TEST(ThreadCarrier, TenThousandMessagesArriveInOrder) {
  std::string h = start(echoWorker);
  for (int i = 0; i < 10000; ++i) {
    threadSendRouted(h, std::to_string(i));
    ASSERT_EQ(threadRecvRouted(h), "echo " + std::to_string(i));
  }
  threadCloseRouted(h);
  EXPECT_EQ(threadShutdown(), 0);
  EXPECT_FALSE(threadIsAlive(h));
}

TEST(ThreadCarrier, FailureTextIsRaisedOnReceiveAndSend) {
  std::string h = start(failingWorker);
  EXPECT_THROW(
      {
        try {
          threadRecvRouted(h);
        } catch (const TaskError& e) {
          EXPECT_STREQ(e.what(), "thread carrier: worker failed: x");
          throw;
        }
      },
      TaskError);
  EXPECT_THROW(threadSendRouted(h, "m"), TaskError);
  EXPECT_EQ(threadExitCode(h), 1);
  threadCloseRouted(h);
}

TEST(ThreadCarrier, StaleHandleDoesNotReachTheSlotsNextWorker) {
  std::string first = start(resultWorker);
  EXPECT_EQ(threadRecvRouted(first), "result");
  EXPECT_EQ(threadRecvRouted(first), "");
  threadCloseRouted(first);
  threadShutdown();
  std::string second = start(echoWorker);
  EXPECT_NE(first, second);
  EXPECT_EQ(threadSlotOf(first), -1);
  EXPECT_FALSE(threadTrySendRouted(first, "m"));
  EXPECT_TRUE(threadIsAlive(second));
  threadCloseRouted(second);
  threadShutdown();
}

TEST(ThreadCarrier, UndeliveredResultsAreCountedAtShutdown) {
  start(resultWorker);
  start(resultWorker);
  // Give both a moment to offer their result.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(threadShutdown(), 2);
}

TEST(ThreadCarrier, TheSlotLimitIsReported) {
  std::vector<std::string> hs;
  bool raised = false;
  try {
    for (int i = 0; i < 300; ++i) hs.push_back(start(echoWorker));
  } catch (const TaskError& e) {
    raised = true;
    EXPECT_STREQ(e.what(), "thread carrier: exceeded MaxThreadWorkers (256)");
  }
  EXPECT_TRUE(raised);
  for (const std::string& h : hs) threadCloseRouted(h);
  threadShutdown();
}

}  // namespace
}  // namespace ombrix
