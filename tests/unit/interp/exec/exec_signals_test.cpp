// Signal rules: the handler table built from the program, unknown names
// reported and skipped, recorded signals delivered to their own rule or the
// catch-all rule at a safe point, and SIGNAL/SIGINFO published first.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "interp/exec/signals_interp.hpp"
#include "runtime/system/signals.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::capturedOutput;

InterpRef signalInterp(std::string_view src) {
  initSignalsModule();
  InterpRef in = testing::interpOf(src, {}, dlDorrik);
  testing::captureOutput(*in);
  return in;
}

TEST(ExecSignals, HandlerTableFromRules) {
  InterpRef in = signalInterp(":SIGUSR1: { print \"u1\" }\nBEGIN { }");
  installSignalHandlers(*in);
  EXPECT_TRUE(in->hasSignalHandlers);
  EXPECT_EQ(in->signalHandlers.count(SIGUSR1), 1u);
  InterpRef none = signalInterp("BEGIN { }");
  installSignalHandlers(*none);
  EXPECT_FALSE(none->hasSignalHandlers);
  // SIGKILL cannot be caught: reported on standard error, the rule skipped.
  InterpRef kill = signalInterp(":SIGKILL: { print \"no\" }\nBEGIN { }");
  installSignalHandlers(*kill);
  EXPECT_FALSE(kill->hasSignalHandlers);
}

TEST(ExecSignals, DeliveredToItsRuleWithSignalSet) {
  InterpRef in = signalInterp(
      ":SIGUSR1: { print \"got\", SIGNAL }\n:SIGNAL: { print \"any\", SIGNAL }\nBEGIN { }");
  installSignalHandlers(*in);
  ::raise(SIGUSR1);
  EXPECT_TRUE(signalDeliveryDue(*in));
  deliverPendingSignals(*in);
  EXPECT_EQ(capturedOutput(), "got SIGUSR1\n");
  EXPECT_FALSE(in->inSignalHandler);
  capturedOutput().clear();
  ::raise(SIGUSR2);
  deliverPendingSignals(*in);
  EXPECT_EQ(capturedOutput(), "any SIGUSR2\n");
}

TEST(ExecSignals, ExitInAHandlerLeavesAsTheSignal) {
  InterpRef in = signalInterp(":SIGUSR1: { exit 6 }\nBEGIN { }");
  installSignalHandlers(*in);
  ::raise(SIGUSR1);
  EXPECT_THROW(deliverPendingSignals(*in), InterpSignal);
  EXPECT_EQ(in->exitCode, 6);
  EXPECT_FALSE(in->inSignalHandler);
}

}  // namespace
}  // namespace ombrix
