// The stack limit: raised to 512 MiB when the hard limit allows, unchanged
// otherwise; and the large-stack runner holds deep recursion. Each case runs
// in a child so the test process's own limits stay as they were.
#include "runtime/system/stack_limit.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/system/signals.hpp"

namespace ombrix {
namespace {

constexpr rlim_t kMiB = rlim_t(1) << 20;

int softAfterRaise(rlim_t soft, rlim_t hard) {
  struct rlimit rl {
    soft, hard
  };
  if (setrlimit(RLIMIT_STACK, &rl) != 0) return 99;
  raiseStackLimit();
  getrlimit(RLIMIT_STACK, &rl);
  return rl.rlim_cur == RLIM_INFINITY ? 98 : int(rl.rlim_cur / kMiB);
}

TEST(StackLimitTest, RaisesSoftLimitUnderAnUnlimitedHardLimit) {
  struct rlimit cur;
  getrlimit(RLIMIT_STACK, &cur);
  if (cur.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "hard limit cannot be restored here";
  EXPECT_EXIT(_exit(softAfterRaise(8 * kMiB, RLIM_INFINITY)), ::testing::ExitedWithCode(512 % 256),
              "");
}

TEST(StackLimitTest, LowHardLimitChangesNothing) {
  EXPECT_EXIT(_exit(softAfterRaise(8 * kMiB, 256 * kMiB)), ::testing::ExitedWithCode(8), "");
}

// The volatile pad is read back after the call, so every level keeps its own
// frame: the compiler cannot fold the recursion into a loop.
int depth(int n) {
  volatile char pad[512];
  pad[0] = char(n);
  if (n == 0) return 0;
  int r = depth(n - 1);
  return r + 1 + (pad[0] - char(n));
}

int deepJob(void* arg) { return depth(*static_cast<int*>(arg)) == *static_cast<int*>(arg) ? 7 : 0; }

TEST(StackLimitTest, LargeStackRunnerHoldsDeepRecursion) {
  int n = 100000;  // some 60 MiB of frames: far beyond a default 8 MiB main stack
  EXPECT_EQ(runOnLargeStack(deepJob, &n, size_t(1) << 30), 7);
}

// The job runs with the caller's signal mask, can run a job of its own,
// and throws and catches on its stack.
int nestedJob(void* arg) {
  int n = 1000;
  int inner = runOnLargeStack(deepJob, &n, size_t(64) << 20);
  int caught = 0;
  try {
    throw std::runtime_error("on the large stack");
  } catch (const std::runtime_error& e) {
    caught = std::string(e.what()) == "on the large stack";
  }
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  *static_cast<int*>(arg) = sigismember(&now, SIGUSR1);
  return inner == 7 && caught ? 9 : 0;
}

TEST(StackLimitTest, JobsNestKeepTheMaskAndCatchTheirExceptions) {
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &before);
  int blockedInside = -1;
  EXPECT_EQ(runOnLargeStack(nestedJob, &blockedInside, size_t(1) << 30), 9);
  EXPECT_EQ(blockedInside, 1);
  sigset_t after;
  pthread_sigmask(SIG_SETMASK, &before, &after);
  EXPECT_EQ(sigismember(&after, SIGUSR1), 1);
}

int sleepJob(void*) {
  installSignal(SIGALRM, true);
  ::alarm(1);
  int r = sleepSeconds(30);
  resetSignalDefault(SIGALRM);
  return r == -1 && checkPendingSignal() == SIGALRM ? 5 : 0;
}

// A process-directed signal must interrupt the working thread, not land on
// the thread that only waits for it.
TEST(StackLimitTest, SignalsReachTheLargeStackThread) {
  EXPECT_EQ(runOnLargeStack(sleepJob, nullptr, size_t(64) << 20), 5);
}

TEST(PlatformTest, HostNamesAndExecutable) {
  EXPECT_STREQ(hostOsName(), "linux");
  EXPECT_FALSE(executablePath().empty());
  EXPECT_EQ(executablePath().front(), '/');
}

TEST(PlatformTest, TempDirectoryTakesTheFirstSetVariable) {
  EXPECT_EXIT(
      {
        unsetenv("TMPDIR");
        unsetenv("TEMP");
        unsetenv("TMP");
        unsetenv("TEMPDIR");
        bool none = tempDirectory() == "/tmp";
        setenv("TMP", "/x/tmp", 1);
        setenv("TEMPDIR", "/y", 1);
        bool tmp = tempDirectory() == "/x/tmp";
        setenv("TEMP", "", 1);
        bool empty = tempDirectory() == "/tmp";
        _exit(none && tmp && empty ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ombrix
