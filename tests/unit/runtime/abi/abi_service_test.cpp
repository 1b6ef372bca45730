// The shape every service entry shares: handles checked left to right
// before the procedure runs, absent optional handles given their default,
// results as new handles, numbers or a fixed zero, and a failure (a bad
// handle or a raising procedure) left pending with nothing appended.
#include "runtime/abi/services/abi_service.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/abi/ombrix_rt.h"

namespace ombrix {
namespace {

int gCalls = 0;

AwkValue joinTexts(const AwkValue& a, const AwkValue& b) {
  ++gCalls;
  AwkValue x = a, y = b;
  return newAwkValue(std::string(toStr(x).view()) + "|" + std::string(toStr(y).view()));
}
AwkValue textOnly(const AwkValue&) {
  ++gCalls;
  return newAwkValue("12abc");
}
AwkValue raises(const AwkValue&) {
  ++gCalls;
  throw std::runtime_error("procedure failed");
}

size_t tableLength() { return abi().ombrixVals.size(); }

class AbiService : public ::testing::Test {
 protected:
  void SetUp() override {
    ombrix_rt_init();
    ombrix_call_push(2);
    gCalls = 0;
  }
  void TearDown() override {
    abiTakePendingFailure();
    ombrix_call_pop();
  }
};

TEST_F(AbiService, NewHandleIsTheLastEntryAndOptionalsTakeTheirDefault) {
  int a = ombrix_v_str("a");
  int h = abiServiceHandle<joinTexts>(a, AbiOptHandle{-5, 7});
  EXPECT_EQ(size_t(h) + 1, tableLength());
  EXPECT_STREQ(ombrix_vh_str(h), "a|7");
  h = abiServiceHandle<joinTexts>(a, AbiOptHandle{OMBRIX_ARG_ABSENT, 4096});
  EXPECT_STREQ(ombrix_vh_str(h), "a|4096");
  h = abiServiceHandle<joinTexts>(a, AbiOptHandle{a, 0});
  EXPECT_STREQ(ombrix_vh_str(h), "a|a");
  EXPECT_EQ(abiTakePendingFailure(), "");
}

TEST_F(AbiService, NumberOfATextResultIsItsLeadingNumber) {
  int a = ombrix_v_str("x");
  EXPECT_EQ(abiServiceNumber<textOnly>(a), 12.0);
  EXPECT_EQ(abiServiceZero<textOnly>(a), 0.0);
  EXPECT_EQ(gCalls, 2);
}

TEST_F(AbiService, BadHandlesStopBeforeTheProcedure) {
  struct Row {
    const char* what;
    int first, second;  // -100: the table's length at the call
    const char* message;
  };
  const Row rows[] = {
      {"equal to the length", -100, 1, "ombrix: value handle 2 out of range"},
      {"negative where required", -1, 1, "ombrix: value handle -1 out of range"},
      {"the first bad one is named", 50, -100, "ombrix: value handle 50 out of range"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    ombrix_v_str("a");
    size_t before = tableLength();
    int len = int(before);
    int first = r.first == -100 ? len : r.first;
    int second = r.second == -100 ? len : r.second;
    EXPECT_EQ(abiServiceHandle<joinTexts>(first, second), 0);
    EXPECT_EQ(tableLength(), before);
    EXPECT_EQ(gCalls, 0);
    EXPECT_EQ(abiTakePendingFailure(), r.message);
  }
}

TEST_F(AbiService, AGivenOptionalHandleIsChecked) {
  int a = ombrix_v_str("a");
  EXPECT_EQ(abiServiceNumber<joinTexts>(a, AbiOptHandle{a + 1, 0}), 0.0);
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: value handle 2 out of range");
}

TEST_F(AbiService, ARaisingProcedureLeavesItsFailurePendingAndAppendsNothing) {
  int a = ombrix_v_str("a");
  size_t before = tableLength();
  EXPECT_EQ(abiServiceHandle<raises>(a), 0);
  EXPECT_EQ(tableLength(), before);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: procedure failed");
  EXPECT_EQ(abiServiceNumber<raises>(a), 0.0);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: procedure failed");
  // While a failure is pending an entry does nothing at all.
  abiRecordFailureText("ombrix: earlier");
  EXPECT_EQ(abiServiceNumber<textOnly>(a), 0.0);
  EXPECT_EQ(gCalls, 2);
}

}  // namespace
}  // namespace ombrix
