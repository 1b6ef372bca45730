// The dense part of an AWK array through the JIT's flat buffers: holes,
// classification on load, refusals, and write-back of changed slots only.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Checks the round trip between an AwkArray and the flat double buffers that JIT code works on.
// Values go in with set, come out through loadDenseForJit, copyDenseNumbers or packDenseForJit,
// and return through storeJitDense or storeJitDenseAll. An absent slot travels as the exact bit
// pattern JitHoleBits, so the tests compare bits to find one. Each test builds its own array, so
// their order does not matter.
bool hole(double x) { return std::bit_cast<uint64_t>(x) == JitHoleBits; }
const double kHole = std::bit_cast<double>(JitHoleBits);

TEST(AwkArrayJit, LoadMarksHolesAndClassifiesText) {
  Ref<AwkArray> a = newAwkArray();
  a->set(0.0, newAwkValueNum(1.5));
  a->set(2.0, newAwkValueFromField("12"));
  (void)(*a)[3.0];  // read: an uninitialised element
  EXPECT_TRUE(a->denseEligibleForJit());
  std::vector<double> buf;
  ASSERT_TRUE(a->loadDenseForJit(buf, 6));
  ASSERT_EQ(buf.size(), 6u);
  EXPECT_EQ(buf[0], 1.5);
  EXPECT_TRUE(hole(buf[1]));
  EXPECT_EQ(buf[2], 12);
  // Slot 3 is 0 and not a hole because the plain read of element 3 above created it; slot 1 was
  // never touched.
  EXPECT_EQ(buf[3], 0);
  EXPECT_TRUE(hole(buf[4]) && hole(buf[5]));
  // Text with no numeric reading in a dense slot makes the load fail as a whole, even though the
  // other slots would convert.
  a->set(1.0, newAwkValueFromField("abc"));
  EXPECT_FALSE(a->loadDenseForJit(buf, 0));
}

TEST(AwkArrayJit, TextKeysAndHolesRefuseTheWholeArrayUnits) {
  Ref<AwkArray> a = newAwkArray();
  a->set(0.0, newAwkValueNum(1));
  a->set(2.0, newAwkValueNum(2));
  EXPECT_FALSE(a->isDensePacked());
  a->set(1.0, newAwkValueNum(3));
  EXPECT_TRUE(a->isDensePacked());
  std::vector<double> nums;
  a->copyDenseNumbers(nums);
  EXPECT_EQ(nums, (std::vector<double>{1, 3, 2}));
  a->set("k", newAwkValueNum(4));
  EXPECT_FALSE(a->isDensePacked());
  EXPECT_FALSE(a->denseEligibleForJit());
}

TEST(AwkArrayJit, StoreWritesChangedSlotsOnly) {
  Ref<AwkArray> a = newAwkArray();
  a->set(0.0, newAwkValueFromField("10"));
  a->set(1.0, newAwkValueNum(5));
  // Slot 0 equals the number its text "10" already has, so it must be left alone; slot 1 goes from
  // 5 to 6, and slot 3 is new.
  std::vector<double> buf = {10, 6, kHole, 7, kHole, kHole};
  a->storeJitDense(int64_t(buf.size()), buf.data());
  EXPECT_EQ(a->packedLen(), 4);  // trailing holes do not extend it
  EXPECT_EQ(std::string(toStr((*a)[0.0]).view()), "10");
  EXPECT_TRUE((*a)[0.0].flags & flagFromFieldSrc);  // unchanged: text kept
  EXPECT_EQ(toNum((*a)[1.0]), 6);
  EXPECT_FALSE(a->contains(2.0));
  EXPECT_EQ(toNum((*a)[3.0]), 7);
  std::vector<double> all = {1, 2};
  a->storeJitDenseAll(2, all.data());
  EXPECT_EQ(toNum((*a)[0.0]), 1);
}

TEST(AwkArrayJit, PackRefusesNonIntegralNegativeZeroLargeAndText) {
  struct Row {
    AwkValue v;
    bool ok;
  };
  const Row rows[] = {{newAwkValueNum(3), true},     {newAwkValueNum(0.5), false},
                      {newAwkValueNum(-0.0), false}, {newAwkValueNum(9007199254740992.0), false},
                      {newAwkValue("x"), false},     {newAwkValueUninit(), true}};
  for (const Row& r : rows) {
    Ref<AwkArray> a = newAwkArray();
    a->set(1.0, r.v);
    std::vector<double> vals;
    std::vector<uint8_t> kinds;
    int64_t len = 0, present = 0, arrPresent = 0;
    EXPECT_EQ(a->packDenseForJit(vals, kinds, len, present, arrPresent), r.ok);
    if (r.ok) {
      EXPECT_EQ(len, 2);
      EXPECT_EQ(present, 1);
      EXPECT_EQ(kinds[0], 0);
      // The & binds tighter than ?:, so the kind is 1 when flagStrValid is set and 2 otherwise.
      // Slot 0, never set, has kind 0.
      EXPECT_EQ(kinds[1], r.v.flags & flagStrValid ? 1 : 2);
    }
  }
}

}  // namespace
}  // namespace ombrix
