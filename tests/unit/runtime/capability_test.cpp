// Capability scopes: the innermost grant decides, nesting never widens a
// grant, denial ends the process with status 2, coroutine take/restore.
#include "runtime/capability.hpp"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Capability scopes form a stack whose effective grant is the intersection of the masks pushed,
// with all bits set when the stack is empty. The stack outlives a test, so it is emptied on both
// sides of each one. Denials end the process and are therefore checked in death tests, whose child
// process keeps its own pushes away from the parent.
struct ScopeReset : ::testing::Test {
  void SetUp() override { capabilityScopesRestore({}); }
  void TearDown() override { capabilityScopesRestore({}); }
};

using CapabilityTest = ScopeReset;

TEST_F(CapabilityTest, NoScopeGrantsEverything) {
  // Returning at all is the check here, since a denial would end the test process.
  capabilityRequire(capNet, "net");
  capabilityRequire(capFs, "fs");
  EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
}

TEST_F(CapabilityTest, EmptyGrantDeniesWithStatus2) {
  EXPECT_EXIT(
      {
        capabilityScopePush(0);
        capabilityRequire(capFs, "fs");
      },
      ::testing::ExitedWithCode(2), "^ombrix: capability denied: fs \\(no granted capability\\)\n$");
}

TEST_F(CapabilityTest, DenialNamesTheWordTheServicePassed) {
  EXPECT_EXIT(
      {
        capabilityScopePush(capNet);
        capabilityRequire(capFs, "fs.write");
      },
      ::testing::ExitedWithCode(2), "capability denied: fs.write \\(no granted");
}

TEST_F(CapabilityTest, NestedScopeIsIntersectionWithCaller) {
  capabilityScopePush(capNet);
  capabilityScopePush(capFs | capNet);  // asks for more than the caller holds
  EXPECT_EQ(capabilityEffective(), CapabilitySet(capNet));
  EXPECT_EXIT(capabilityRequire(capFs, "fs"), ::testing::ExitedWithCode(2), "denied: fs");
  capabilityScopePop();
  capabilityRequire(capNet, "net");
}

TEST_F(CapabilityTest, InnerNarrowerScopeDeniesUntilItEnds) {
  capabilityScopePush(capNet);
  capabilityScopePush(capFs);
  // capNet & capFs is 0, so the inner scope loses even the net grant of its caller.
  EXPECT_EQ(capabilityEffective(), CapabilitySet(0));
  EXPECT_EXIT(capabilityRequire(capNet, "net"), ::testing::ExitedWithCode(2), "denied: net");
  capabilityScopePop();
  capabilityRequire(capNet, "net");  // granted again after the inner scope
}

TEST_F(CapabilityTest, PopOnEmptyStackIsHarmless) {
  capabilityScopePop();
  capabilityScopePop();
  EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
}

TEST_F(CapabilityTest, TakeAndRestoreSeparateCoroutines) {
  capabilityScopePush(capFs);
  CapabilityScopes a = capabilityScopesTake();
  // Taking the scopes also empties the current stack, so the push of capNet below is not narrowed
  // by capFs.
  EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
  capabilityScopePush(capNet);
  CapabilityScopes b = capabilityScopesTake();
  capabilityScopesRestore(std::move(a));
  EXPECT_EQ(capabilityEffective(), CapabilitySet(capFs));
  // Restoring replaces the current scopes and does not nest in them; intersected with capFs the
  // result would be 0.
  capabilityScopesRestore(std::move(b));
  EXPECT_EQ(capabilityEffective(), CapabilitySet(capNet));
}

TEST_F(CapabilityTest, CAbiPushPopBracketsAScope) {
  ombrix_cap_push(capIo);
  EXPECT_EQ(capabilityEffective(), CapabilitySet(capIo));
  ombrix_cap_pop();
  EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
}

}  // namespace
}  // namespace ombrix
