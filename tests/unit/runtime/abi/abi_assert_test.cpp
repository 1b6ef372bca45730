// Assertion messages built from run-time values, the freezing of boxed
// values through handles, and libraries tested by alias: what each prints
// and how the run ends.
#include <gtest/gtest.h>

#include <string>

#include "abi_child.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"

namespace ombrix {
namespace {

using testing::runChild;

// Each test runs inside one pushed frame, and TearDown requires that no failure is still pending.
// A test that provokes a pending failure must therefore take it itself before it returns.
class AbiAssert : public ::testing::Test {
 protected:
  void SetUp() override {
    ombrix_rt_init();
    ombrix_call_push(4);
  }
  void TearDown() override {
    EXPECT_EQ(abiTakePendingFailure(), "");
    ombrix_call_pop();
  }
};

TEST_F(AbiAssert, MessagesNameTheirCheckAndCarryThePrefixOnce) {
  struct Row {
    AwkValue v;
    const char* line;
  };
  // The prefix is always added, even to a text that already starts with it, so "ombrix: boom" ends
  // up with two. "assertion failed: " is left out only when the text opens with one of the four
  // check phrases. "assertion faile", one letter short, still gets it, and the number 3 is printed
  // as text.
  const Row rows[] = {
      {newAwkValue("x > 0"), "ombrix: assertion failed: x > 0\n"},
      {newAwkValue("precondition failed: n > 0"), "ombrix: precondition failed: n > 0\n"},
      {newAwkValue("postcondition failed"), "ombrix: postcondition failed\n"},
      {newAwkValue("invariant failed here"), "ombrix: invariant failed here\n"},
      {newAwkValue("assertion failed"), "ombrix: assertion failed\n"},
      {newAwkValue("assertion faile"), "ombrix: assertion failed: assertion faile\n"},
      {newAwkValue("ombrix: boom"), "ombrix: assertion failed: ombrix: boom\n"},
      {newAwkValue("ombrix"), "ombrix: assertion failed: ombrix\n"},
      {newAwkValue(""), "ombrix: assertion failed: \n"},
      {newAwkValueNum(3), "ombrix: assertion failed: 3\n"},
  };
  for (const Row& r : rows) {
    auto run = runChild([&] {
      // Printed before the failure to show that earlier output still reaches stdout when the
      // assertion ends the process.
      ombrix_print_str("kept");
      ombrix_bi_assert_fail(ombrix_val_push(r.v));
    });
    EXPECT_EQ(run.err, r.line);
    EXPECT_EQ(run.out, "kept\n");
    EXPECT_EQ(run.status, 2);
  }
}

TEST_F(AbiAssert, FreezingAListThroughAHandleFreezesEveryHolder) {
  AwkValue items[] = {newAwkValueNum(1), newAwkValueNum(2)};
  AwkValue list = newAwkValue(newListCollection(items, 2).get());
  int h = ombrix_val_push(list);
  ombrix_freeze_target(h);
  EXPECT_EQ(abiTakePendingFailure(), "");
  // list and the handle's value share one collection, so the freeze made through h is seen here.
  // awkEnqueue is called directly, so its error arrives as a C++ exception and leaves nothing
  // pending for TearDown.
  EXPECT_THROW(awkEnqueue(list, newAwkValueNum(3)), ValueError);
}

TEST_F(AbiAssert, FreezeValueTakesAnyValueAndAFreezeTargetScalarEndsTheRun) {
  ombrix_freeze_value(ombrix_val_push(newAwkValueNum(5)));
  EXPECT_EQ(abiTakePendingFailure(), "");
  // No value was pushed under 777. The bad handle leaves a pending failure instead of ending the
  // process, so no child is needed here.
  ombrix_freeze_value(777);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: value handle 777 out of range");
  auto run = runChild([] { ombrix_freeze_target(ombrix_val_push(newAwkValueNum(5))); });
  EXPECT_EQ(run.err,
            "ombrix: scalar freeze is unsupported in compiled backends (use 'final' or run under "
            "--interp)\n");
  EXPECT_EQ(run.status, 2);
}

TEST_F(AbiAssert, LibraryOutcomesAreCachedByAlias) {
  auto v = [](const char* t) { return ombrix_val_push(newAwkValue(t)); };
  // Neither candidate loads, so 0 is kept for this alias.
  EXPECT_EQ(ombrix_lib_have(v("abi-test-missing"), v("(libnosuch.so.9 | libnosuch.so)")), 0.0);
  // The alias's outcome stands: the loadable candidate is not tried.
  EXPECT_EQ(ombrix_lib_have(v("abi-test-missing"), v("libm.so.6")), 0.0);
  // A new alias is tested afresh: the first candidate fails and the second loads, giving 1.
  EXPECT_EQ(ombrix_lib_have(v("abi-test-m"), v("libnosuch.so|libm.so.6")), 1.0);
  // The alias already has the outcome 1, yet the bad handle still gives 0 and a pending failure.
  EXPECT_EQ(ombrix_lib_have(v("abi-test-m"), 5555), 0.0);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: value handle 5555 out of range");
}

}  // namespace
}  // namespace ombrix
