// The frame and value-table mechanism behind the C ABI: what a pop or a
// reset leaves in the thread's tables, and what a comparison leaves in the
// values it compares.
#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/collections/coll_fast_list.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

class AbiFrames : public ::testing::Test {
 protected:
  void SetUp() override { ombrix_rt_init(); }
  void TearDown() override { abiTakePendingFailure(); }
  AbiState& s = abi();
};

TEST_F(AbiFrames, DeepNestingKeepsOneRecordPerDepth) {
  for (int i = 0; i < 1000; i++) ombrix_call_push(3);
  EXPECT_EQ(s.ombrixFrameDepth, 1000);
  for (int i = 0; i < 1000; i++) ombrix_call_pop();
  EXPECT_EQ(s.ombrixFrameDepth, 0);
  ASSERT_EQ(s.ombrixFrames.size(), 1000u);
  for (const CallFrame& f : s.ombrixFrames) EXPECT_TRUE(f.locals.empty());
  EXPECT_FALSE(s.failed);
}

TEST_F(AbiFrames, TailCallChainKeepsOneFrameAndBoundedValues) {
  ombrix_call_push(2);
  size_t floor = s.ombrixVals.size();
  int hs[1] = {ombrix_v_num(0)};
  for (int i = 0; i < 10000; i++) {
    ombrix_arg_set(0, hs[0]);
    ombrix_v_str("a text longer than fifteen bytes, made by every call");
    ombrix_alloc_temp_arr();
    hs[0] = ombrix_v_num(ombrix_l_num(0) + 1);
    ombrix_call_tail(2, 1, hs);
  }
  EXPECT_EQ(s.ombrixFrameDepth, 1);
  EXPECT_LE(s.ombrixVals.size(), floor + 1);
  EXPECT_EQ(ombrix_vh_num(hs[0]), 10000.0);
  ombrix_call_pop();
  EXPECT_FALSE(s.failed);
}

// A tail call passing arrays on keeps the temporaries it names (a caller's
// stays the caller's) and gives back every other one of the frame.
TEST_F(AbiFrames, TailCallKeepsTheTemporaryArraysItPassesOn) {
  ombrix_call_push(0);
  int given = ombrix_alloc_temp_arr();
  ombrix_call_push(1);
  size_t base = s.ombrixTempArrays.size();
  int prev = given;
  for (int i = 0; i < 1000; i++) {
    int fresh = ombrix_alloc_temp_arr();
    ombrix_alloc_temp_arr();  // made by the turn, not passed on
    int hs[1] = {ombrix_v_num(i)};
    const int keep[2] = {prev, fresh};
    ombrix_call_tail_keep(1, 1, hs, 2, keep);
    ASSERT_NE(s.ombrixArrays[size_t(prev)], nullptr) << i;
    ASSERT_NE(s.ombrixArrays[size_t(fresh)], nullptr) << i;
    EXPECT_EQ(ombrix_vh_num(hs[0]), double(i));
    prev = fresh;
  }
  EXPECT_LE(s.ombrixTempArrays.size(), base + 2);
  ombrix_call_pop();
  EXPECT_NE(s.ombrixArrays[size_t(given)], nullptr);
  ombrix_call_pop();
  EXPECT_FALSE(s.failed);
}

// A declared integer global bound by reference: what a store through the
// parameter leaves reads as the integer the variable holds (exact digits,
// else the number truncated), also through a parameter it is passed on to.
TEST_F(AbiFrames, AnIntegerGlobalBoundByReferenceReadsAsItsInteger) {
  ombrix_g_init(1);
  ombrix_g_set_vh(0, ombrix_v_int(5));
  ombrix_call_push(1);
  ombrix_arg_set_ref(0, ombrix_ref_global_int(0));
  ombrix_l_set_num(0, 2.7);
  EXPECT_EQ(ombrix_l_num(0), 2.0);
  abiLocal(s, 0) = newAwkValue(std::string_view("abc"));
  EXPECT_EQ(ombrix_l_num(0), 0.0);
  abiLocal(s, 0) = newAwkValue(std::string_view("9223372036854775807"));
  EXPECT_EQ(ombrix_g_int(0), INT64_MAX);
  ombrix_call_push(1);
  ombrix_arg_set_ref(0, ombrix_ref_local(0));
  ombrix_l_set_num(0, -3.9);
  EXPECT_EQ(ombrix_l_num(0), -3.0);
  ombrix_call_pop();
  ombrix_call_pop();
  EXPECT_EQ(ombrix_g_int(0), -3);
  EXPECT_TRUE(isPureNumber(s.ombrixGlobals[0]));
  EXPECT_FALSE(s.failed) << s.failMsg;
}

// A tail call keeps each reference slot it names as it is: bound to the
// caller's variable, or holding the temporary a value was bound to.
TEST_F(AbiFrames, TailCallKeepsReferenceBindings) {
  ombrix_g_init(1);
  ombrix_g_set_num(0, 1);
  ombrix_call_push(3);
  ombrix_call_push(3);
  ombrix_arg_set_ref(0, ombrix_ref_global(0));
  ombrix_arg_set_ref(1, ombrix_ref_value(ombrix_v_str("t")));
  size_t floor = s.ombrixVals.size();
  const int refs[2] = {0, 1};
  int hs[1] = {ombrix_v_num(0)};
  for (int i = 0; i < 1000; i++) {
    ombrix_arg_set(2, hs[0]);
    ombrix_l_set_num(0, ombrix_l_num(0) + 1);
    hs[0] = ombrix_v_num(ombrix_l_num(2) + 1);
    ombrix_call_tail_refs(3, 1, hs, 0, nullptr, 2, refs);
  }
  EXPECT_EQ(s.ombrixFrameDepth, 2);
  EXPECT_LE(s.ombrixVals.size(), floor + 1);
  EXPECT_EQ(toNum(s.ombrixGlobals[0]), 1001.0);
  EXPECT_EQ(toStr(abiLocal(s, 1)).view(), "t");
  ombrix_call_pop();
  ombrix_call_pop();
  EXPECT_FALSE(s.failed) << s.failMsg;
}

TEST_F(AbiFrames, ResetAtDepthZeroEmptiesValuesAndArena) {
  ombrix_v_str("a text longer than fifteen bytes");
  ombrix_vh_str(ombrix_v_num(0.25));
  EXPECT_GT(s.ombrixArena.liveBytes(), 0u);
  ombrix_v_reset();
  ASSERT_EQ(s.ombrixVals.size(), 1u);
  EXPECT_EQ(s.ombrixArena.liveBytes(), 0u);
  // Entry 0 is still the empty value.
  EXPECT_EQ(s.ombrixVals[0].flags, flagStrValid | flagNumValid | flagIsStr);
}

// A reset with nothing made since the last one does nothing; after each of
// these it still gives everything back.
TEST_F(AbiFrames, ResetAfterEachKindOfGrowthGivesItBack) {
  ombrix_v_reset();
  ombrix_v_reset();  // nothing made: the short way
  ASSERT_EQ(s.ombrixVals.size(), 1u);
  // Arena text alone, with no handle.
  ombrix_num_to_str(0.5);
  EXPECT_GT(s.ombrixArena.liveBytes(), 0u);
  ombrix_v_reset();
  EXPECT_EQ(s.ombrixArena.liveBytes(), 0u);
  // A handle alone.
  ombrix_v_num(1);
  ombrix_v_reset();
  EXPECT_EQ(s.ombrixVals.size(), 1u);
  // A callee's reset cuts to its own floor; the caller's reset after the
  // pop cuts what the caller made before the call.
  ombrix_v_num(2);
  ombrix_call_push(0);
  ombrix_v_reset();
  EXPECT_EQ(s.ombrixVals.size(), 2u);
  ombrix_call_pop();
  ombrix_v_reset();
  EXPECT_EQ(s.ombrixVals.size(), 1u);
  // Inside a region the reset rewinds the region's memory as well.
  ombrix_call_push(0);
  int mark = ombrix_region_enter();
  ombrix_v_reset();
  ombrix_region_leave(mark);
  ombrix_call_pop();
  ombrix_v_reset();
  EXPECT_EQ(s.ombrixVals.size(), 1u);
  EXPECT_FALSE(s.failed);
}

// A field read as a value: the record's text, or the assigned value once
// the field was stored.
TEST_F(AbiFrames, FieldValuesFollowStores) {
  abiInstallRecord(s, Str("10 abc 3.5"));
  EXPECT_STREQ(ombrix_vh_str(ombrix_v_field(2)), "abc");
  EXPECT_EQ(ombrix_vh_num(ombrix_v_field(3)), 3.5);
  ombrix_setfield_str(2, "x");
  EXPECT_STREQ(ombrix_vh_str(ombrix_v_field(2)), "x");
  EXPECT_STREQ(ombrix_vh_str(ombrix_v_field(0)), "10 x 3.5");
  EXPECT_STREQ(ombrix_vh_str(ombrix_v_field(7)), "");
  ombrix_v_reset();
}

TEST_F(AbiFrames, PopCutsBackToThePush) {
  ombrix_call_push(1);
  int before = ombrix_v_str("kept");
  ombrix_call_push(2);
  ombrix_v_str("dropped");
  ombrix_l_str(0);
  ombrix_call_pop();
  EXPECT_EQ(s.ombrixVals.size(), size_t(before) + 1);
  EXPECT_STREQ(ombrix_vh_str(before), "kept");
  ombrix_call_pop();
}

TEST_F(AbiFrames, HandleZeroIsNeverMovedOut) {
  ombrix_call_push(1);
  ombrix_arg_set(0, 0);
  ombrix_ret_set(0);
  EXPECT_EQ(s.ombrixVals[0].flags, flagStrValid | flagNumValid | flagIsStr);
  ombrix_call_pop();
  EXPECT_FALSE(s.failed);
}

TEST_F(AbiFrames, ComparisonLeavesValuesAsTheyWere) {
  int a = ombrix_val_push(newAwkValueFromField("10"));
  int b = ombrix_val_push(newAwkValueFromField("9"));
  EXPECT_EQ(ombrix_v_cmp(a, b, 2), 1);  // two fields compare as numbers
  EXPECT_EQ(s.ombrixVals[size_t(a)].flags, flagStrValid | flagIsStr | flagFromFieldSrc);
  EXPECT_EQ(s.ombrixVals[size_t(b)].flags, flagStrValid | flagIsStr | flagFromFieldSrc);
}

TEST_F(AbiFrames, RegionOwnedEntriesGoWithTheirMark) {
  ombrix_call_push(4);
  int m = ombrix_region_enter();
  ombrix_region_own_l(m, 0, 2);
  ombrix_region_own_g(m, 7);
  ASSERT_EQ(s.ombrixRegionOwned.size(), 2u);
  EXPECT_EQ(s.ombrixRegionOwned[0].frameDepth, 1);
  EXPECT_TRUE(s.ombrixRegionOwned[0].isLocal);
  EXPECT_EQ(s.ombrixRegionOwned[1].last, 8);
  ombrix_call_pop();
  EXPECT_TRUE(s.ombrixRegionOwned.empty());
  EXPECT_FALSE(s.failed);
}

TEST_F(AbiFrames, TemporaryArraysOfAPoppedFrameAreReused) {
  ombrix_call_push(0);
  int a = ombrix_alloc_temp_int_arr(0);
  int b = ombrix_alloc_temp_num_arr();
  ombrix_call_pop();
  EXPECT_EQ(s.ombrixIntArrays.at(a), nullptr);
  EXPECT_EQ(s.ombrixNumArrays[size_t(b)], nullptr);
  size_t tables = s.ombrixArrays.size();
  ombrix_call_push(0);
  int c = ombrix_alloc_temp_arr();
  int d = ombrix_alloc_temp_arr();
  EXPECT_TRUE((c == a && d == b) || (c == b && d == a));
  EXPECT_EQ(s.ombrixArrays.size(), tables);
  EXPECT_NE(s.ombrixArrays[size_t(c)], nullptr);
  EXPECT_EQ(s.ombrixIntArrays.at(c), nullptr);
  ombrix_call_pop();
}

// A collection crosses a call shared, never deep-copied: through an alias
// the callee's additions reach the caller without a write-back; by value a
// value collection is copied only when the callee writes to it.
TEST_F(AbiFrames, CollectionsCrossCallsSharedOrCopiedOnWrite) {
  ombrix_g_init(2);
  AwkValue one = newAwkValueNum(1);
  ombrix_g_set_vh(0, ombrix_val_push(newAwkValue(newListCollection(&one, 1).get())));
  ombrix_g_set_vh(1, ombrix_val_push(newAwkValue(newValueListCollection(&one, 1).get())));
  ombrix_call_push(1);
  ombrix_call_push(1);
  ombrix_arg_set_alias(0, ombrix_ref_global(0));
  awkEnqueue(abiLocal(s, 0), newAwkValueNum(2));
  ombrix_call_pop();
  EXPECT_EQ(awkListLen(s.ombrixGlobals[0]), 2);

  ombrix_call_push(1);
  ombrix_arg_set(0, ombrix_v_slot(1));
  abiLocal(s, 0) = awkValuePush(abiLocal(s, 0), newAwkValueNum(2));
  EXPECT_EQ(awkListLen(abiLocal(s, 0)), 2);
  ombrix_call_pop();
  EXPECT_EQ(awkListLen(s.ombrixGlobals[1]), 1);
  ombrix_call_pop();
  EXPECT_FALSE(s.failed) << s.failMsg;
}

// A field assigned to a slot keeps its input text unclassified, so it still
// compares as a number; an assigned field wins over the split one.
TEST_F(AbiFrames, FieldsAssignedToSlots) {
  splitRecord(s.gOmbrixRF, Str("a  7"), " ", false, false);
  ombrix_g_init(1);
  ombrix_call_push(2);
  ombrix_g_set_field(0, 2);
  EXPECT_EQ(s.ombrixGlobals[0].flags, flagStrValid | flagIsStr | flagFromFieldSrc);
  EXPECT_STREQ(ombrix_g_str(0), "7");
  EXPECT_EQ(ombrix_v_cmp(ombrix_v_slot(0), ombrix_v_num(10), 0), 1);
  ombrix_l_set_field(1, 5);
  EXPECT_STREQ(ombrix_l_str(1), "");
  EXPECT_EQ(ombrix_v_cmp(ombrix_v_local(1), ombrix_v_num(0), 4), 0);
  EXPECT_STREQ(ombrix_vh_str(ombrix_v_field(0)), "a  7");
  setField(s.gOmbrixRF, 2, newAwkValueNum(42));
  ombrix_l_set_field(0, 2);
  EXPECT_STREQ(ombrix_l_str(0), "42");
  EXPECT_STREQ(ombrix_vh_str(ombrix_v_field(2)), "42");
  EXPECT_FALSE(s.failed) << s.failMsg;
  EXPECT_EQ(ombrix_v_field(-1), 0);
  EXPECT_EQ(s.failMsg, "ombrix: trying to access out of range field -1");
}

}  // namespace
}  // namespace ombrix
