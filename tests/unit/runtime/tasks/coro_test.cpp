// Fixed-stack coroutines: stack-size settings, round-robin order with a
// finished coroutine's predecessor served next, errors reported and dropped
// (programming errors end the process),
// capability scopes and exception state kept per coroutine.
#include "runtime/tasks/coro.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "runtime/system/capability.hpp"

namespace ombrix {
namespace {

// Checks how the stack size is chosen, then spawns coroutines and drives them with coroRunAll,
// which returns once they have finished or failed. Bodies hand over control with coroSuspend and
// record what they see in captured locals, so the order of turns and the state kept across a
// switch can be checked afterwards.
TEST(CoroStackSize, SettingsOverrideRequests) {
  struct Case {
    const char* dorrik;
    const char* ombrix;
    int64_t requested;
    int64_t want;
  };
  // The first setting wins over the request, blanks around it allowed: " 16 " with 3 requested
  // gives 16 MiB. "abc" is passed over for the second setting's 2, "0" for the requested 5, and
  // with nothing set or requested the size is 8 MiB.
  const Case cases[] = {
      {" 16 ", nullptr, 3, 16 << 20}, {"abc", "2", 0, 2 << 20},   {nullptr, nullptr, 0, 8 << 20},
      {nullptr, nullptr, 3, 3 << 20}, {"0", nullptr, 5, 5 << 20},
  };
  for (const Case& c : cases) {
    c.dorrik ? setenv("DORRIK_COOP_STACK_MB", c.dorrik, 1) : unsetenv("DORRIK_COOP_STACK_MB");
    c.ombrix ? setenv("OMBRIX_COOP_STACK_MB", c.ombrix, 1) : unsetenv("OMBRIX_COOP_STACK_MB");
    EXPECT_EQ(coopResolveStackSize(c.requested), c.want);
  }
  unsetenv("DORRIK_COOP_STACK_MB");
  unsetenv("OMBRIX_COOP_STACK_MB");
}

TEST(Coro, RoundRobinAndFinishedPredecessorServedNext) {
  std::string order;
  auto body = [&order](char name, int steps) {
    return [&order, name, steps] {
      // A body suspends after its last letter too, so it needs one turn more than it has steps.
      for (int i = 0; i < steps; ++i) {
        order.push_back(name);
        coroSuspend(0);
      }
    };
  };
  coroSpawn(body('A', 3), 65536);
  coroSpawn(body('B', 1), 65536);
  coroSpawn(body('C', 3), 65536);
  coroRunAll();
  // B finishes on its second turn; its predecessor A is served again at
  // once, then C.
  EXPECT_EQ(order, "ABCAACC");
}

TEST(Coro, HandleClearedWhenFinished) {
  CoroutineHandleRef h = coroSpawn([] { coroSuspend(0); }, 4096);
  EXPECT_NE(h->coro, nullptr);
  coroRunAll();
  // The handle outlives the coroutine, so the cleared pointer is how its holder learns of the end.
  EXPECT_EQ(h->coro, nullptr);
}

TEST(Coro, ErrorIsReportedAndOthersRun) {
  bool otherRan = false;
  testing::internal::CaptureStdout();
  coroSpawn([] { throw std::runtime_error("boom"); }, 65536);
  coroSpawn([&] { otherRan = true; }, 65536);
  coroRunAll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unhandled exception in coroutine.\n");
  EXPECT_TRUE(otherRan);
}

// An index, range or overflow error escaping a body ends the process.
TEST(CoroDeathTest, ProgrammingErrorsEndTheProcess) {
  // This style runs the test binary anew for the child instead of only forking. The message is
  // matched on stderr, whereas an ordinary error is reported on stdout.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::pair<const char*, void (*)()> cases[] = {
      {"index", [] { throw std::out_of_range("ombrix: index error: slot 9"); }},
      {"range", [] { throw std::range_error("ombrix: time-out out of range"); }},
      {"overflow", [] { throw std::overflow_error("ombrix: string length overflow"); }},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(
        {
          coroSpawn(body, 65536);
          coroRunAll();
        },
        testing::ExitedWithCode(1), "Unhandled exception in coroutine: ombrix: ");
  }
}

TEST(Coro, CapabilityScopesAndCaughtExceptionsStayWithTheirCoroutine) {
  // Starts from no scopes, so that nothing left by an earlier test changes the sets compared here.
  capabilityScopesRestore({});
  CapabilitySet seenByB = 0, seenByAAfter = 0;
  std::string caughtAfterSwitch;
  coroSpawn(
      [&] {
        capabilityScopePush(capNet);
        try {
          throw std::runtime_error("mine");
        } catch (const std::exception&) {
          // Switches away inside the handler, so the other coroutine runs while "mine" is still
          // being handled. The C++ runtime keeps the current exception per thread, so the bare
          // throw finds it again only if that state is switched along with the stack.
          coroSuspend(0);
          try {
            throw;
          } catch (const std::exception& e) {
            caughtAfterSwitch = e.what();
          }
        }
        // The pushed scope must still hold after the other coroutine ran, and that one must not
        // have seen it.
        seenByAAfter = capabilityEffective();
        capabilityScopePop();
      },
      1 << 20);
  coroSpawn([&] { seenByB = capabilityEffective(); }, 1 << 20);
  CapabilitySet outside = capabilityEffective();
  coroRunAll();
  EXPECT_EQ(seenByB, outside);
  EXPECT_NE(seenByAAfter, outside);
  EXPECT_EQ(caughtAfterSwitch, "mine");
  EXPECT_EQ(capabilityEffective(), outside);
}

}  // namespace
}  // namespace ombrix
