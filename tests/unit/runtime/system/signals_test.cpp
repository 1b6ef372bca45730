// Signal names and numbers, pending marks taken lowest first, inherited
// ignores kept unless forced, and sender records.
#include "runtime/system/signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrix {
namespace {

// Checks the name tables and then the handling of real signals, raised by the process itself or
// caused by a child's exit. installSignal puts a handler in place, an arriving signal leaves a
// mark and a sender record, checkPendingSignal takes one mark per call, and getSiginfo reads the
// record. Dispositions belong to the whole process, so tests either set the default back at their
// end or run in a child.
TEST(SignalsTest, NamesConvertToNumbers) {
  // Blanks around the text and letter case do not matter for names, yet "SIG0" gives 0 and "sig0"
  // gives -1. A number must fill the whole text and fit the range, so "12x", "-2" and 99999999999
  // give -1.
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {
      {" sigterm ", SIGTERM},
      {"TERM", SIGTERM},
      {"SIGINT", SIGINT},
      {"int", SIGINT},
      {" Sigint\t", SIGINT},
      {"2", 2},
      {"hup", SIGHUP},
      {"kill", SIGKILL},
      {"SIGSTOP", SIGSTOP},
      {"SIGPOLL", SIGIO},
      {"12x", -1},
      {"", -1},
      {"SIG0", 0},
      {"0", 0},
      {"sig0", -1},
      {"-2", -1},
      {"usr1", SIGUSR1},
      {"NOSUCH", -1},
      {"99999999999", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(signalNumByName(c.text), c.want) << c.text;
}

TEST(SignalsTest, NumbersConvertToNames) {
  EXPECT_EQ(signalNameByNum(SIGINT), "SIGINT");
  // The two directions are not inverse: "kill" converts to 9, but 9 comes back as "SIG9" and not
  // as "SIGKILL".
  EXPECT_EQ(signalNameByNum(SIGKILL), "SIG9");
  EXPECT_EQ(signalNameByNum(SIGSTOP), "SIG" + std::to_string(SIGSTOP));
  EXPECT_FALSE(isCatchableSignal(SIGKILL));
  EXPECT_TRUE(isCatchableSignal(SIGTERM));
}

TEST(SignalsTest, CatchAllSetLeavesJobControlAndChildSignalsOut) {
  std::vector<int32_t> all = catchAllSignals();
  EXPECT_EQ(all.size(), 15u);
  EXPECT_EQ(all.front(), SIGHUP);
  for (int32_t n : {SIGURG, SIGTSTP, SIGCONT, SIGCHLD, SIGIO, SIGWINCH})
    EXPECT_EQ(std::count(all.begin(), all.end(), n), 0) << n;
}

TEST(SignalsTest, PendingSignalsAreTakenLowestFirst) {
  installSignal(SIGTERM, true);
  installSignal(SIGINT, true);
  // raise returns only after the handler has run, so both marks are set before the first check.
  // SIGTERM came first, but SIGINT has the lower number.
  raise(SIGTERM);
  raise(SIGINT);
  EXPECT_EQ(checkPendingSignal(), SIGINT);
  EXPECT_EQ(checkPendingSignal(), SIGTERM);
  // Each mark is taken once; -1 says that none is left.
  EXPECT_EQ(checkPendingSignal(), -1);
  resetSignalDefault(SIGTERM);
  resetSignalDefault(SIGINT);
}

TEST(SignalsTest, SenderRecordOfRaiseAndOfAChild) {
  installSignal(SIGUSR1, true);
  raise(SIGUSR1);
  EXPECT_EQ(checkPendingSignal(), SIGUSR1);
  SigRecord r = getSiginfo(SIGUSR1);
  EXPECT_EQ(r.pid, getpid());
  EXPECT_EQ(r.status, 0);

  // Installed before the fork, so that even a child that exits at once is noticed.
  installSignal(SIGCHLD, true);
  pid_t child = fork();
  if (child == 0) _exit(7);
  int st;
  waitpid(child, &st, 0);
  EXPECT_EQ(checkPendingSignal(), SIGCHLD);
  SigRecord c = getSiginfo(SIGCHLD);
  EXPECT_EQ(c.pid, child);
  // For SIGCHLD the record's status is the child's exit code.
  EXPECT_EQ(c.status, 7);
  resetSignalDefault(SIGCHLD);
  resetSignalDefault(SIGUSR1);
  // A signal without a record gives zeros.
  EXPECT_EQ(getSiginfo(64).pid, 0);
  EXPECT_EQ(getSiginfo(64).code, 0);
}

TEST(SignalsTest, InheritedIgnoreIsKeptUnlessForced) {
  // The order matters: the ignore must be in place when it is captured, and captured before
  // installSignal runs unforced. Only signalForce may then replace it. The child exits with 0 if
  // all four observations hold.
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_IGN);
        captureInheritedIgnored();
        installSignal(SIGINT, false);
        bool stillIgnored = currentSignalIgnored(SIGINT);
        bool recorded = signalIgnored("INT");
        bool forced = signalForce("INT");
        bool nowCaught = !currentSignalIgnored(SIGINT);
        _exit(stillIgnored && recorded && forced && nowCaught ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // SIGKILL cannot be caught, so forcing it fails just as an unknown name does.
  EXPECT_FALSE(signalForce("KILL"));
  EXPECT_FALSE(signalForce("nonsense"));
}

// Ignoring a signal records, from the same call, what it had inherited: an
// ignore as ignored, a default or a handler as not; a later change leaves
// the record alone.
TEST(SignalsTest, IgnoringRecordsTheInheritedDisposition) {
  // The second call for SIGUSR2 finds the ignore that the first call set; recording again would
  // wrongly report it as inherited.
  EXPECT_EXIT(
      {
        signal(SIGUSR1, SIG_IGN);
        signal(SIGUSR2, SIG_DFL);
        ignoreSignalNotingInherited(SIGUSR1);
        ignoreSignalNotingInherited(SIGUSR2);
        bool bothIgnored = currentSignalIgnored(SIGUSR1) && currentSignalIgnored(SIGUSR2);
        bool records = signalIgnored("USR1") && !signalIgnored("USR2");
        ignoreSignalNotingInherited(SIGUSR2);
        bool kept = !signalIgnored("USR2");
        struct sigaction now {};
        sigaction(SIGUSR2, nullptr, &now);
        bool restarts = (now.sa_flags & SA_RESTART) != 0;
        _exit(bothIgnored && records && kept && restarts ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ombrix
