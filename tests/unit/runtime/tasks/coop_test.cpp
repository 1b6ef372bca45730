// The cooperative scheduler and its channels: FIFO order and closing, routed
// sends to a task's input, deadlock detection, kill and crash exit codes,
// calls to actor tasks, handle parsing, receive readiness and pollers.
#include "runtime/tasks/coop.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/tasks/task_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Each scheduler test runs a main body inside coopRun, collects what it sees in locals captured by
// reference, and checks them once the run has returned. A spawned task is given as a factory that
// receives its input and output channels and returns the function to run. On the task's handle,
// routed sends and closes reach the input, while a plain receive reads the output. Receives that
// can meet a closed channel return a pair whose first member is true when it is closed.
std::string text(const AwkValue& v) { return std::string(toStr(v).view()); }

TEST(CoopChanId, ParsesTheNumberAfterThePrefix) {
  // Only digits after the prefix give an id; a bare prefix, other text after it, or no prefix at
  // all gives -1.
  EXPECT_EQ(coopChanId(newAwkValue("coop:17")), 17);
  EXPECT_EQ(coopChanId(newAwkValue("coop:")), -1);
  EXPECT_EQ(coopChanId(newAwkValue("coop:x")), -1);
  EXPECT_EQ(coopChanId(newAwkValue("abc")), -1);
}

TEST(Coop, ChannelKeepsOrderAndReportsClosedWhenDrained) {
  std::vector<std::string> got;
  bool closedAtEnd = false, staleAfter = true;
  coopRun([&] {
    AwkValue c = coopChannelNew();
    for (const char* v : {"1", "2", "3"}) coopSend(c, newAwkValue(v));
    coopClose(c);
    // Closing does not discard what is queued: the three values still come out in order, and only
    // the receive after them reports the closing.
    for (int i = 0; i < 3; ++i) got.push_back(text(coopRecv(c)));
    closedAtEnd = coopRecvOrClosed(c).first;
    staleAfter = !coopCanSend(c);
  });
  EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(closedAtEnd);
  EXPECT_TRUE(staleAfter);
  EXPECT_FALSE(coopDeadlockDetected());
}

TEST(Coop, TaskEchoesThroughRoutedSend) {
  std::vector<std::string> got;
  coopRun([&] {
    AwkValue h = coopSpawn(
        "echo",
        [](const AwkValue& in, const AwkValue& out) {
          return std::function<void()>([in, out] {
            for (;;) {
              auto [closed, v] = coopRecvOrClosed(in);
              if (closed) return;
              coopSend(out, newAwkValue("got " + text(v)));
            }
          });
        },
        0, false);
    // All 1000 sends are made before the first receive, so the echo must work without its replies
    // being taken in step, and order must hold across both channels.
    for (int i = 0; i < 1000; ++i) coopSendRouted(h, newAwkValue(std::to_string(i)));
    for (int i = 0; i < 1000; ++i) got.push_back(text(coopRecv(h)));
    // Lets the task's loop see its input closed and return instead of waiting on.
    coopCloseRouted(h);
  });
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(got[size_t(i)], "got " + std::to_string(i));
}

TEST(Coop, EveryTaskWaitingIsADeadlock) {
  bool closed = false;
  coopRun([&] {
    AwkValue h = coopSpawn(
        "waiter",
        [](const AwkValue& in, const AwkValue&) {
          return std::function<void()>([in] { coopRecv(in); });
        },
        0, false);
    // The main body waits for the task's output while the task waits for its input, so nobody is
    // left to send. The scheduler breaks the wait by reporting the channel closed, which lets the
    // run return.
    closed = coopRecvOrClosed(h).first;
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(coopDeadlockDetected());
}

// A poller of several channels (a select) that waits while the sender then
// waits on something else: the value it was sent keeps the run going.
TEST(Coop, APollerOfChannelsIsWokenByTheirData) {
  std::string got;
  coopRun([&] {
    AwkValue a = coopChannelNew(), b = coopChannelNew(), quiet = coopChannelNew();
    coopSpawn(
        "sender",
        [b, quiet](const AwkValue&, const AwkValue&) {
          return std::function<void()>([b, quiet] {
            coopSend(b, newAwkValue("v"));
            coopRecv(quiet);  // waits until the run winds down
          });
        },
        0, false);
    // Only b gets data, and the sender then blocks on a channel that is not in this list, so the
    // value waiting in b is the only thing that can wake the poller. A false result from the wait
    // ends the body with got empty, which fails the test.
    std::vector<int64_t> ids = {coopChanId(a), coopChanId(b)};
    while (!coopRecvReady(a) && !coopRecvReady(b))
      if (!coopWaitTurnOn(ids)) return;
    got = text(coopRecv(b));
  });
  EXPECT_EQ(got, "v");
  EXPECT_FALSE(coopDeadlockDetected());
}

TEST(Coop, ReceiveIsReadyWithDataOrOnceClosed) {
  bool empty = true, queued = false, closed = false, stale = false;
  coopRun([&] {
    AwkValue c = coopChannelNew();
    empty = coopRecvReady(c);
    coopSend(c, newAwkValue("x"));
    queued = coopRecvReady(c);
    coopClose(c);
    // Takes the queued value out, so that the readiness seen next can come only from the closing.
    coopRecv(c);
    closed = coopRecvReady(c);
    // An id that no channel has counts as ready too, as a closed channel does.
    stale = coopRecvReady(newAwkValue("coop:987654"));
  });
  EXPECT_FALSE(empty);
  EXPECT_TRUE(queued);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(stale);
}

TEST(Coop, KilledAndCrashedTasksReportTheirCodes) {
  int64_t killed = 0, crashed = 0;
  bool crashedAlive = true;
  std::string report;
  try {
    coopRun([&] {
      AwkValue k = coopSpawn(
          "k",
          [](const AwkValue& in, const AwkValue&) {
            return std::function<void()>([in] { coopRecv(in); });
          },
          0, false);
      AwkValue c = coopSpawn(
          "c",
          [](const AwkValue&, const AwkValue& out) {
            return std::function<void()>([out] {
              coopSend(out, newAwkValue("before"));
              throw std::runtime_error("task failed");
            });
          },
          0, false);
      coopKill(k);
      // A value sent before the throw is still delivered. The receive after it returns once the
      // output is closed, so the exit code is read when the task is over.
      EXPECT_EQ(text(coopRecv(c)), "before");
      coopRecvOrClosed(c);
      killed = coopExitCode(k);
      crashed = coopExitCode(c);
      crashedAlive = coopIsAlive(c);
    });
  } catch (const TaskError& e) {
    report = e.what();
  }
  // The run went on without the failed task and reported it at its end.
  EXPECT_EQ(report, "coop carrier: worker failed: task failed");
  // 143 is 128 plus 15, the usual status for an end by SIGTERM. The codes are set even though
  // coopRun throws, because the main body has finished by then.
  EXPECT_EQ(killed, 143);
  EXPECT_EQ(crashed, 1);
  EXPECT_FALSE(crashedAlive);
}

TEST(Coop, CallsComeBeforeMessagesAndFinishedActorsCloseReplies) {
  std::vector<int> kinds;
  bool lateReplyClosed = false;
  coopRun([&] {
    AwkValue h = coopSpawn(
        "actor",
        [&kinds](const AwkValue& in, const AwkValue& out) {
          return std::function<void()>([&kinds, in, out] {
            int64_t id = coopChanId(out);
            for (;;) {
              // Waiting calls are taken before each receive, which is what puts a call ahead of a
              // message. Kind 2 is noted here and skipped after the receive, so a wake-up for a
              // call is not counted twice; 0 is a message and 1 the closed input, hence 2, 0, 1 at
              // the end.
              for (CoopRpcRequest& r : coopRpcTake(id)) {
                kinds.push_back(2);
                coopRpcReply(r, newAwkValue("pong"));
              }
              auto [kind, v] = coopServeRecv(in, id);
              if (kind != 2) kinds.push_back(kind);
              if (kind == 1) return;
            }
          });
        },
        0, true);
    coopSendRouted(h, newAwkValue("msg"));
    AwkValue reply = coopChannelNew();
    coopRpcEnqueue(h, CoopRpcRequest{"ping", {}, reply});
    EXPECT_EQ(text(coopRecv(reply)), "pong");
    coopCloseRouted(h);
    AwkValue late = coopChannelNew();
    while (coopIsAlive(h)) coopWaitTurn();
    // The actor has finished by now, so the reply channel must be closed; otherwise the caller
    // would wait for an answer nobody can give.
    coopRpcEnqueue(h, CoopRpcRequest{"ping", {}, late});
    lateReplyClosed = coopRecvOrClosed(late).first;
  });
  // The queued call is answered before the message that was sent first.
  EXPECT_EQ(kinds, (std::vector<int>{2, 0, 1}));
  EXPECT_TRUE(lateReplyClosed);
}

}  // namespace
}  // namespace ombrix
