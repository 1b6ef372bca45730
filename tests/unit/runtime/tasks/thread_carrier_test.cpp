// The thread carrier: rendezvous hand-offs, truthful delivery, stale handles
// refused by generation, failures raised on receive, the slot limit, and the
// shutdown count of undelivered results.
#include "runtime/tasks/thread_carrier.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

// How a hatcher is done with a function worker: it takes the result, closes
// the handle, or both. Each way frees the slot, so a loop far longer than
// the slot table never runs out.
TEST(ThreadCarrier, SlotsComeBackHoweverTheHatcherIsDone) {
  // The count of undelivered results is the process's, from earlier tests.
  const int64_t before = threadShutdown();
  struct Way {
    const char* name;
    bool recv, close;
  };
  for (Way w : {Way{"recv and Close", true, true}, Way{"recv only", true, false},
                Way{"Close only", false, true}}) {
    SCOPED_TRACE(w.name);
    for (int i = 0; i < 2000; ++i) {
      std::string h;
      ASSERT_NO_THROW(h = start(resultWorker)) << "hatch " << i;
      if (w.recv) {
        ASSERT_EQ(threadRecvRouted(h), "result");
      }
      if (w.close) threadCloseRouted(h);
    }
    EXPECT_EQ(threadShutdown(), before);
  }
}

// The limit counts live workers: with 256 waiting, the next start fails;
// once one is closed its slot is the next one handed out.
TEST(ThreadCarrier, TheLimitCountsLiveWorkersOnly) {
  // The count of undelivered results is the process's, from earlier tests.
  const int64_t before = threadShutdown();
  std::vector<std::string> live;
  for (int i = 0; i < kMaxThreadWorkers; ++i) {
    std::string h;
    ASSERT_NO_THROW(h = start(echoWorker)) << "worker " << i;
    live.push_back(h);
  }
  EXPECT_THROW(start(echoWorker), TaskError);
  int freed = threadSlotOf(live[7]);
  threadCloseRouted(live[7]);
  std::string again = start(echoWorker);
  EXPECT_EQ(threadSlotOf(again), freed);
  EXPECT_EQ(threadSlotOf(live[7]), -1);  // the old handle is stale now
  EXPECT_THROW(start(echoWorker), TaskError);
  live[7] = again;
  for (const std::string& h : live) threadCloseRouted(h);
  EXPECT_EQ(threadShutdown(), before);
}

// Taking the result is enough: once the worker has finished, the next start
// gets its slot, and a later Close of the old handle touches nothing.
TEST(ThreadCarrier, ATakenResultFreesTheSlotOnceTheWorkerEnds) {
  // The count of undelivered results is the process's, from earlier tests.
  const int64_t before = threadShutdown();
  std::vector<std::string> taken;
  for (int i = 0; i < kMaxThreadWorkers; ++i) {
    taken.push_back(start(resultWorker));
    ASSERT_EQ(threadRecvRouted(taken.back()), "result");
  }
  for (const std::string& h : taken)
    while (threadIsAlive(h)) std::this_thread::yield();
  std::string next;
  ASSERT_NO_THROW(next = start(echoWorker));
  for (const std::string& h : taken) threadCloseRouted(h);
  EXPECT_TRUE(threadIsAlive(next));
  threadCloseRouted(next);
  EXPECT_EQ(threadShutdown(), before);
}

// A worker that failed is done with once its hatcher has received the
// failure.
TEST(ThreadCarrier, AReceivedFailureFreesTheSlot) {
  // The count of undelivered results is the process's, from earlier tests.
  const int64_t before = threadShutdown();
  for (int i = 0; i < 600; ++i) {
    std::string h = start(failingWorker);
    ASSERT_THROW(threadRecvRouted(h), TaskError) << "hatch " << i;
  }
  EXPECT_EQ(threadShutdown(), before);
}

// A start that fails frees its slot at once: the starter got the error.
TEST(ThreadCarrier, FailedStartsUseUpNoSlot) {
  // The count of undelivered results is the process's, from earlier tests.
  const int64_t before = threadShutdown();
  ::setenv("OMBRIX_THREAD_CARRIER_TEST_FAIL_SPAWN", "1", 1);
  for (int i = 0; i < 300; ++i) {
    int slot = threadAllocSlot();
    threadMarkIsFn(slot, true);
    std::string h = threadHandleForSlot(slot);
    ASSERT_THROW(threadStartWorker(slot, resultWorker), TaskError) << "start " << i;
    EXPECT_FALSE(threadIsAlive(h));
    EXPECT_EQ(threadExitCode(h), -1);
  }
  ::unsetenv("OMBRIX_THREAD_CARRIER_TEST_FAIL_SPAWN");
  std::string h = start(resultWorker);
  EXPECT_EQ(threadRecvRouted(h), "result");
  threadCloseRouted(h);
  EXPECT_EQ(threadShutdown(), before);
}

// A worker hatching workers of its own: its Close leaves the join to the
// next start, which collects every finished worker it is done with.
std::atomic<int> gNestedFailures{0};
void hatchingWorker(int slot) {
  for (int i = 0; i < 1000; ++i) {
    try {
      std::string h = start(resultWorker);
      if (i % 2 == 0 && threadRecvRouted(h) != "result") ++gNestedFailures;
      threadCloseRouted(h);
    } catch (const TaskError&) {
      ++gNestedFailures;
    }
  }
  threadWorkerEmit(slot, "done");
  threadFinish(slot, 0, false, "");
}

TEST(ThreadCarrier, AWorkerHatchingForEverNeverRunsOut) {
  // The count of undelivered results is the process's, from earlier tests.
  const int64_t before = threadShutdown();
  std::string h = start(hatchingWorker);
  EXPECT_EQ(threadRecvRouted(h), "done");
  threadCloseRouted(h);
  EXPECT_EQ(gNestedFailures.load(), 0);
  EXPECT_EQ(threadShutdown(), before);
}

}  // namespace
}  // namespace ombrix
