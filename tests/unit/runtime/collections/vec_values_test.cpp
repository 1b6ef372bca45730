// Vec values: shape validation, lane-value conversion and wrapping, the exact
// text of u64 lanes, lane reads and replacement, the shape assertion and the
// text form through the value hook table.
#include "runtime/collections/vec_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/vec_test_util.hpp"

namespace ombrix {
namespace {

using namespace vectest;
using VecValuesTest = VecFixture;

// Follows a Vec from its shape check through creation, lane access and printing. vecShapeError
// returns an empty string for an accepted shape and a message otherwise, and rtVecSplat raises
// that same message as a fatal error. Most tests build with rtVecSplat, read or replace lanes with
// rtVecLane and rtVecWith, and compare the printed text, which shows type, lane count and lanes
// together. Failures are caught by fatalOf and compared as whole messages, so changing the wording
// of an error breaks these tests. The fixture initialises the modules before each test.
TEST_F(VecValuesTest, ShapeErrors) {
  const std::string types = "Vec element type must be one of i8, i16, i32, i64, u8, u16, u32, u64";
  struct Row {
    const char* name;
    int64_t lanes;
    std::string want;
  } rows[] = {
      {"i8", 64, ""},
      {"u64", 8, ""},
      {"i8", 128, "Vec[i8, 128] is 1024 bits; the widest Vec is 512 bits"},
      {"i64", 16, "Vec[i64, 16] is 1024 bits; the widest Vec is 512 bits"},
      {"i32", 0, "Vec lane count must be a power of two (got 0)"},
      {"i32", 3, "Vec lane count must be a power of two (got 3)"},
      {"i32", -4, "Vec lane count must be a power of two (got -4)"},
      {"f32", 4, types + " (got 'f32')"},
      {"I8", 4, types + " (got 'I8')"},
      {"i8 ", 4, types + " (got 'i8 ')"},
  };
  for (const Row& r : rows) EXPECT_EQ(vecShapeError(r.name, r.lanes), r.want) << r.name;
  EXPECT_EQ(fatalOf([] { rtVecSplat(S("i8"), I(128), I(1)); }),
            "Vec[i8, 128] is 1024 bits; the widest Vec is 512 bits");
}

// The count is converted like other numeric arguments: 4.7 truncates to 4 and the text 8 is
// accepted. A whole number can still be refused, as 1e16 shows, so the conversion also limits the
// size.
TEST_F(VecValuesTest, LaneCountArgument) {
  EXPECT_EQ(textOf(rtVecLanes(rtVecSplat(S("i32"), N(4.7), I(1)))), "4");
  EXPECT_EQ(textOf(rtVecLanes(rtVecSplat(S("i8"), S("8"), I(1)))), "8");
  for (double bad : {1e16, std::nan("")})
    EXPECT_EQ(fatalOf([&] { rtVecSplat(S("i32"), N(bad), I(1)); }),
              "Vec lane count must be an integer");
  AwkValue vec = rtVecSplat(S("i8"), I(2), I(1));
  EXPECT_EQ(fatalOf([&] { rtVecSplat(S("i32"), vec, I(1)); }), "Vec lane count must be an integer");
}

// A lane value is first truncated toward zero, then cut to the low bits of the lane: 2.9 gives 2,
// -2.9 gives -2, and 300 in i8 gives 300 - 256 = 44. Out-of-range values for a narrow lane wrap
// silently and are no error.
TEST_F(VecValuesTest, SplatWrapsAndTruncates) {
  // The u64 rows pass text because a double would round 18446744073709551615 to 2^64. In i64 the
  // same 64 bits read as -1. Blanks around the digits are accepted, and so is an exponent form
  // such as 1e19, which lies above the largest i64.
  struct Row {
    const char* elem;
    AwkValue x;
    const char* want;
  } rows[] = {
      {"i8", I(300), "Vec[i8, 2](44, 44)"},
      {"u8", I(-1), "Vec[u8, 2](255, 255)"},
      {"i32", N(2147483648.0), "Vec[i32, 2](-2147483648, -2147483648)"},
      {"i16", N(2.9), "Vec[i16, 2](2, 2)"},
      {"i16", N(-2.9), "Vec[i16, 2](-2, -2)"},
      {"i16", S("12"), "Vec[i16, 2](12, 12)"},
      {"u64", S("18446744073709551615"), "Vec[u64, 2](18446744073709551615, 18446744073709551615)"},
      {"i64", S("18446744073709551615"), "Vec[i64, 2](-1, -1)"},
      {"u64", S(" 9223372036854775808\n"), "Vec[u64, 2](9223372036854775808, 9223372036854775808)"},
      {"u64", S("1e19"), "Vec[u64, 2](10000000000000000000, 10000000000000000000)"},
      {"i64", S("-9223372036854775808"), "Vec[i64, 2](-9223372036854775808, -9223372036854775808)"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(textOf(rtVecSplat(S(r.elem), I(2), r.x)), r.want) << r.elem << " " << r.want;
}

// Wrapping applies only to numbers that fit 64 bits. Beyond that the call fails: -1e19 lies below
// -2^63, about -9.22e18, and infinity and NaN have no integer value at all.
TEST_F(VecValuesTest, LaneValueFailures) {
  // A Vec and a list are both refused as lane values but with different messages, so the Vec case
  // has to be told apart from other non-scalars.
  AwkValue vec = rtVecSplat(S("i8"), I(2), I(1));
  AwkValue list = awkValueList(nullptr, 0);
  struct Row {
    AwkValue x;
    const char* want;
  } rows[] = {
      {vec, "Vec lane value must be a number, got a Vec"},
      {list, "Vec lane value must be a number, got a non-scalar value"},
      {N(std::numeric_limits<double>::infinity()), "Vec lane value is not finite"},
      {N(std::nan("")), "Vec lane value is not finite"},
      {S("1e300"), "Vec lane value 1e300 is outside the 64-bit range"},
      {N(-1e19), "Vec lane value -10000000000000000000 is outside the 64-bit range"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(fatalOf([&] { rtVecSplat(S("u64"), I(1), r.x); }), r.want) << r.want;
}

// The lane comes back as an ordinary scalar with two forms. The text holds the exact digits, while
// the number is the nearest double, 2^64 here, so code that needs the full u64 value must use the
// text.
TEST_F(VecValuesTest, LaneOfU64KeepsTheExactText) {
  AwkValue v = rtVecSplat(S("u64"), I(1), S("18446744073709551615"));
  AwkValue lane = rtVecLane(v, I(0));
  EXPECT_EQ(lane.flags, flagStrValid | flagNumValid | flagClassified);
  EXPECT_EQ(lane.extKind, vekScalar);
  EXPECT_EQ(std::string(lane.strVal.view()), "18446744073709551615");
  EXPECT_EQ(lane.numVal, 18446744073709551615.0);
  // The index 3.5 truncates to 3, the last of four lanes.
  AwkValue i = rtVecLane(rtVecSplat(S("i8"), I(4), I(-3)), N(3.5));
  EXPECT_EQ(std::string(i.strVal.view()), "-3");
  EXPECT_EQ(i.numVal, -3);
  EXPECT_EQ(rtVecLanes(v).flags, flagStrValid | flagNumValid | flagClassified);
}

// Valid indices run from 0 to the lane count minus 1, and a negative index does not count from the
// end. Messages start with the script-level name, lane or with_lane, so shared checks must be
// given the caller's name.
TEST_F(VecValuesTest, LaneIndexAndVecArgumentFailures) {
  AwkValue v = rtVecSplat(S("i32"), I(4), I(0));
  struct Row {
    std::string got;
    const char* want;
  } rows[] = {
      {fatalOf([&] { rtVecLane(v, I(-1)); }),
       "lane: lane index -1 out of range for Vec[i32, 4] (0..3)"},
      {fatalOf([&] { rtVecLane(v, I(4)); }),
       "lane: lane index 4 out of range for Vec[i32, 4] (0..3)"},
      {fatalOf([&] { rtVecWith(v, I(9), I(1)); }),
       "with_lane: lane index 9 out of range for Vec[i32, 4] (0..3)"},
      {fatalOf([&] { rtVecLane(v, v); }), "lane lane index must be an integer"},
      {fatalOf([&] { rtVecLane(I(5), I(0)); }), "lane expects a Vec, got the scalar 5"},
      {fatalOf([&] { rtVecLanes(S("x")); }), "lanes expects a Vec, got the scalar x"},
      {fatalOf([&] { rtVecWith(awkValueList(nullptr, 0), I(0), I(1)); }),
       "with_lane expects a Vec, got the scalar []"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
}

// Replacing a lane allocates a new box, so other holders of the old Vec see no change. The
// differing extRef proves the copy, and the old text still shows 7 in lane 0.
TEST_F(VecValuesTest, WithMakesANewVec) {
  AwkValue v = rtVecSplat(S("i16"), I(2), I(7));
  AwkValue w = rtVecWith(v, I(0), I(-1));
  EXPECT_NE(w.extRef, v.extRef);
  EXPECT_EQ(textOf(v), "Vec[i16, 2](7, 7)");
  EXPECT_EQ(textOf(w), "Vec[i16, 2](-1, 7)");
  // Unlike a lane result, a Vec does not carry flagStrValid, so its text has to be produced on
  // request instead of being read from strVal.
  EXPECT_EQ(w.flags, flagIsStr | flagClassified);
  EXPECT_EQ(w.extKind, vekVec);
}

// On a match the value passes through with the same box, not a copy. Signedness is part of the
// shape, so u32 does not satisfy i32 at equal width.
TEST_F(VecValuesTest, ExpectChecksTheShape) {
  AwkValue v = rtVecSplat(S("i32"), I(4), I(1));
  AwkValue u = rtVecSplat(S("u32"), I(4), I(1));
  EXPECT_EQ(rtVecExpect(S("i32"), I(4), v).extRef, v.extRef);
  EXPECT_EQ(fatalOf([&] { rtVecExpect(S("i32"), I(4), u); }),
            "expected a Vec[i32, 4], got a Vec[u32, 4]");
  // The expected type name is not validated here: f32 is no element type, yet the result is a
  // plain mismatch message that quotes it.
  EXPECT_EQ(fatalOf([&] { rtVecExpect(S("f32"), I(4), v); }),
            "expected a Vec[f32, 4], got a Vec[i32, 4]");
  EXPECT_EQ(fatalOf([&] { rtVecExpect(S("i32"), I(4), I(3)); }),
            "expected a Vec[i32, 4], got the scalar 3");
}

TEST_F(VecValuesTest, TextForm) {
  AwkValue v = rtVecWith(rtVecSplat(S("i16"), I(2), I(7)), I(0), I(-1));
  EXPECT_EQ(textOf(v), "Vec[i16, 2](-1, 7)");
  EXPECT_EQ(textOf(rtVecWith(rtVecSplat(S("u8"), I(2), I(0)), I(0), I(255))), "Vec[u8, 2](255, 0)");
  DrVec* box = vecBoxOf(v);
  // ASSERT ends the test on a null box; EXPECT would go on and dereference it below.
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(vecTypeName(box), "Vec[i16, 2]");
  // Two i16 lanes fill bytes 0 to 3 of the 64-byte storage. The remaining bytes must be zero.
  for (int i = 4; i < 64; ++i) EXPECT_EQ(box->data[i], 0);
  // The index follows the order of types in the error message, counted from 0: i8, i16, i32, i64,
  // u8, u16 puts u16 at 5. An unknown name gives -1.
  EXPECT_EQ(findVecElem("u16"), 5);
  EXPECT_EQ(findVecElem("u128"), -1);
}

}  // namespace
}  // namespace ombrix
