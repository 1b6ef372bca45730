// OS utilities: exit status wrapping with flushed output, signal resolution,
// sleeping, environment changes and the monotonic clock.
#include "runtime/system/os_utils.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "runtime/system/signals.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Calls the OS built-ins and checks their effect on the real process: its exit status, signals,
// environment, timers and clock. Whatever ends the process runs in a child, and the parent reads
// the child's status or output. Signal tests install the handler first, let the signal arrive and
// then look at the pending mark or the way the child died.
double num(const AwkValue& v) { return toNum(v); }

TEST(OsUtilsTest, ExitWrapsToLowEightBits) {
  // The fraction is dropped first, then the low eight bits are kept: 3.9 gives 3, 256 gives 0 and
  // -1 gives 255.
  struct Case {
    double code;
    int want;
  } cases[] = {{3.9, 3}, {256, 0}, {-1, 255}, {0, 0}};
  for (const Case& c : cases)
    EXPECT_EXIT(dkNativeOsExit(newAwkValueNum(c.code)), ::testing::ExitedWithCode(c.want), "")
        << c.code;
}

TEST(OsUtilsTest, ExitWritesBufferedStandardOutputFirst) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 1);
    writeStdout("buffered line\n");
    ombrixExitProcess(4);
  }
  // With the parent's write end open, the read below would wait forever if the child wrote
  // nothing.
  close(fds[1]);
  char buf[64] = {};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  int st;
  waitpid(child, &st, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "buffered line\n");
  EXPECT_EQ(WEXITSTATUS(st), 4);
}

TEST(OsUtilsTest, ResolveSignalFromNamesAndNumbers) {
  EXPECT_EQ(resolveSignal(newAwkValue("TERM")), SIGTERM);
  EXPECT_EQ(resolveSignal(newAwkValue("SIGTERM")), SIGTERM);
  EXPECT_EQ(resolveSignal(newAwkValue(" 15 ")), 15);
  EXPECT_EQ(resolveSignal(newAwkValue(int64_t(15))), 15);
  // A negative number passes through unchanged, while an unknown name gives -1.
  EXPECT_EQ(resolveSignal(newAwkValue("-3")), -3);
  EXPECT_EQ(resolveSignal(newAwkValue("usr1")), SIGUSR1);
  EXPECT_EQ(resolveSignal(newAwkValue("nosuch")), -1);
  EXPECT_EQ(resolveSignal(newAwkValueNum(9.7)), 9);
}

TEST(OsUtilsTest, KillWithUnknownSignalSendsNothing) {
  EXPECT_EQ(num(dkNativeOsKill(newAwkValue(int64_t(getpid())), newAwkValue("bogus"))), -1);
  // Signal 0 delivers nothing; it only asks whether the process can be signalled.
  EXPECT_EQ(num(dkNativeOsKill(newAwkValue(int64_t(getpid())), newAwkValue(int64_t(0)))), 0);
}

TEST(OsUtilsTest, RaiseInsideItsOwnRuleTakesTheDefaultAction) {
  // gActiveSignal says that the rule for this signal is running. Raising it again must then kill
  // the process, although a handler is installed; reaching _exit(0) would fail the test.
  EXPECT_EXIT(
      {
        installSignal(SIGUSR1, true);
        gActiveSignal = SIGUSR1;
        dkNativeOsRaise(newAwkValue("USR1"));
        _exit(0);
      },
      ::testing::KilledBySignal(SIGUSR1), "");
}

TEST(OsUtilsTest, SleepRejectsNegativeAndSleepsShortTimes) {
  EXPECT_EQ(num(dkNativeTimeSleep(newAwkValueNum(-1))), -1);
  EXPECT_EQ(num(dkNativeOsSleep(newAwkValueNum(0.01))), 0);
}

TEST(OsUtilsTest, CaughtSignalCutsSleepShort) {
  installSignal(SIGALRM, true);
  ::alarm(1);
  // The alarm comes after one second, so the ten-second sleep ends early and reports -1.
  EXPECT_EQ(sleepSeconds(10), -1);
  // Takes the mark, so that no later test finds it pending.
  EXPECT_EQ(checkPendingSignal(), SIGALRM);
  resetSignalDefault(SIGALRM);
}

TEST(OsUtilsTest, EnvironmentChangesAndDirectory) {
  // These calls return 1 for success and 0 for failure, unlike the 0 and -1 of kill and sleep.
  EXPECT_EQ(num(dkNativeOsSetenv(newAwkValue("OMBRIX_TEST_X"), newAwkValue("v"))), 1);
  EXPECT_STREQ(std::getenv("OMBRIX_TEST_X"), "v");
  EXPECT_EQ(num(dkNativeOsUnsetenv(newAwkValue("OMBRIX_TEST_X"))), 1);
  EXPECT_EQ(num(dkNativeOsUnsetenv(newAwkValue("OMBRIX_TEST_NEVER_SET"))), 1);
  EXPECT_EQ(num(dkNativeOsSetenv(newAwkValue("A=B"), newAwkValue("v"))), 0);
  EXPECT_EQ(num(dkNativeOsChdir(newAwkValue("/nonexistent/dir"))), 0);
  EXPECT_FALSE(toStr(dkNativeOsGetcwd()).view().empty());
  EXPECT_EQ(num(dkNativeOsGetpid()), double(getpid()));
  EXPECT_FALSE(toStr(dkNativeOsHostname()).view().empty());
}

TEST(OsUtilsTest, AlarmReturnsThePreviousRemainder) {
  dkNativeOsAlarm(newAwkValue(int64_t(100)));
  // Nearly all of the 100 seconds are left; the limit of 90 allows for a slow machine.
  double left = num(dkNativeOsAlarm(newAwkValue(int64_t(-5))));  // cancels
  EXPECT_GT(left, 90);
  EXPECT_EQ(num(dkNativeOsAlarm(newAwkValue(int64_t(0)))), 0);
  // One more than the largest 32-bit signed integer.
  EXPECT_THROW(dkNativeOsAlarm(newAwkValueNum(2147483648.0)), std::range_error);
}

TEST(OsUtilsTest, MonotonicNeverDecreases) {
  double a = num(dkNativeTimeMonotonic());
  double b = num(dkNativeTimeMonotonic());
  EXPECT_GT(a, 0);
  // Two readings in a row may be equal, so only a step back is an error.
  EXPECT_GE(b, a);
}

}  // namespace
}  // namespace ombrix
