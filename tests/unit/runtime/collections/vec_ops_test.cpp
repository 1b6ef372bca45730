// Vec operators: wrapping arithmetic, division with its zero check, shifts,
// broadcasting of scalar operands, masks of the signed kind, selection, the
// reductions and every message about codes and operands.
#include "runtime/collections/vec_ops.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/vec_test_util.hpp"

namespace ombrix {
namespace {

using namespace vectest;
using VecOpsTest = VecFixture;

// A Vec of the given lanes, built through splat and with_lane.
AwkValue vec(const char* elem, std::initializer_list<AwkValue> lanes) {
  // The list length becomes the lane count, so a test must pass a power of two of lanes that fit
  // in 512 bits; the zeros are placeholders that the loop replaces.
  AwkValue v = rtVecSplat(S(elem), I(int64_t(lanes.size())), I(0));
  int64_t i = 0;
  // rtVecWith leaves its argument alone and returns a new Vec, so each result has to be assigned
  // back before the next lane is set.
  for (const AwkValue& x : lanes) v = rtVecWith(v, I(i++), x);
  return v;
}

// Operator codes are plain integers, and each row pins one rule. Results wrap in the lane type: in
// i8, 100 + 100 = 200 becomes 200 - 256 = -56. Division truncates toward zero, so -7 / 2 is -3
// with remainder -1. A shift count is reduced by the lane width: 9 on u8 shifts by 1. Right shift
// keeps the sign for i8 (-128 to -64) but fills with zero for u8 (128 to 64).
TEST_F(VecOpsTest, BinaryOperators) {
  AwkValue v7 = vec("i32", {I(7), I(-7), I(7), I(-7)});
  // The lowest i32 divided by -1 has no i32 result and is undefined for plain C++ integers; the
  // rows below require the wrapped quotient -2147483648 and remainder 0.
  AwkValue imin = vec("i32", {I(-2147483648LL)});
  struct Row {
    AwkValue got;
    const char* want;
  } rows[] = {
      {rtVecBin(I(0), rtVecSplat(S("i8"), I(4), I(100)), rtVecSplat(S("i8"), I(4), I(100))),
       "Vec[i8, 4](-56, -56, -56, -56)"},
      {rtVecBin(I(2), rtVecSplat(S("u8"), I(2), I(16)), I(16)), "Vec[u8, 2](0, 0)"},
      {rtVecBin(I(3), v7, I(2)), "Vec[i32, 4](3, -3, 3, -3)"},
      {rtVecBin(I(4), v7, I(2)), "Vec[i32, 4](1, -1, 1, -1)"},
      {rtVecBin(I(3), imin, I(-1)), "Vec[i32, 1](-2147483648)"},
      {rtVecBin(I(4), imin, I(-1)), "Vec[i32, 1](0)"},
      {rtVecBin(I(8), vec("u8", {I(1)}), I(9)), "Vec[u8, 1](2)"},
      {rtVecBin(I(9), vec("i8", {I(-128)}), I(1)), "Vec[i8, 1](-64)"},
      {rtVecBin(I(9), vec("u8", {I(128)}), I(1)), "Vec[u8, 1](64)"},
      {rtVecBin(I(0), I(5), vec("i16", {I(1), I(2)})), "Vec[i16, 2](6, 7)"},
      {rtVecBin(I(0), vec("i16", {I(1), I(2)}), S("5")), "Vec[i16, 2](6, 7)"},
      {rtVecBin(I(1), I(0), vec("u16", {I(1), I(0)})), "Vec[u16, 2](65535, 0)"},
      {rtVecBin(I(7), v7, v7), "Vec[i32, 4](0, 0, 0, 0)"},
      {rtVecBin(I(3), vec("i32", {I(0), I(6)}), I(3)), "Vec[i32, 2](0, 2)"},
  };
  // The calls have already run while the array was initialised; this loop only compares texts,
  // which carry the element type and lane count as well as the lanes.
  for (const Row& r : rows) EXPECT_EQ(textOf(r.got), r.want);
}

// Checks run in a fixed order: the operator code first, then the presence of a Vec, then matching
// shapes, and zero divisors last. Code -1 with two scalars therefore reports the code, not the
// lack of a Vec. An empty string from fatalOf means that the call raised no error.
TEST_F(VecOpsTest, BinaryFailuresInTheirOrder) {
  AwkValue v4 = rtVecSplat(S("i32"), I(4), I(1));
  AwkValue v8 = rtVecSplat(S("i32"), I(8), I(1));
  // One zero among four lanes is enough to fail the whole division. The same Vec also serves as
  // the four-lane side of the shape mismatch, where its zero must not be reported.
  AwkValue w = vec("i32", {I(1), I(0), I(3), I(4)});
  struct Row {
    std::string got;
    const char* want;
  } rows[] = {
      {fatalOf([&] { rtVecBin(I(3), v4, w); }), "Vec division by zero"},
      {fatalOf([&] { rtVecBin(I(4), v4, I(0)); }), "Vec division by zero"},
      {fatalOf([&] { rtVecBin(I(0), I(5), I(6)); }), "Vec '+' needs at least one Vec operand"},
      {fatalOf([&] { rtVecBin(I(0), v4, v8); }),
       "Vec '+': mismatched operands Vec[i32, 4] and Vec[i32, 8]"},
      {fatalOf([&] { rtVecBin(I(3), v8, w); }),  // shape before division
       "Vec '/': mismatched operands Vec[i32, 8] and Vec[i32, 4]"},
      {fatalOf([&] { rtVecBin(I(10), v4, v4); }), "unknown Vec operator 10"},
      {fatalOf([&] { rtVecBin(I(-1), I(1), I(2)); }), "unknown Vec operator -1"},
      {fatalOf([&] { rtVecBin(S("x"), v4, v4); }), ""},  // text reads as 0: "+"
      {fatalOf([&] { rtVecBin(v4, v4, v4); }), "Vec operator must be an integer"},
      {fatalOf([&] { rtVecBin(I(0), v4, awkValueList(nullptr, 0)); }),
       "Vec lane value must be a number, got a non-scalar value"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
  EXPECT_EQ(fatalOf([&] { rtVecBin(I(3), w, v4); }), "");  // zeros in the dividend are fine
}

// A comparison yields lanes as wide as its operands but signed: u8 gives i8 and u64 gives i64.
// True is -1, which has every bit set, and false is 0.
TEST_F(VecOpsTest, ComparisonsGiveSignedMasks) {
  // These two comparisons use the same bits with different signedness. As u8, 200 is not below
  // 100; as i8 those bits are -56, which is, so the first lane changes from 0 to -1.
  AwkValue m = rtVecCmp(I(2), vec("u8", {I(200), I(1)}), I(100));
  EXPECT_EQ(textOf(m), "Vec[i8, 2](0, -1)");
  EXPECT_EQ(textOf(rtVecCmp(I(2), vec("i8", {I(-56), I(1)}), I(100))), "Vec[i8, 2](-1, -1)");
  // The scalar stays on the left when it is broadcast: lane 0 compares 3 with 3, lane 1 compares 3
  // with 4. Swapping the operands would make both lanes true.
  EXPECT_EQ(textOf(rtVecCmp(I(5), I(3), vec("u64", {I(3), I(4)}))), "Vec[i64, 2](-1, 0)");
  // Both operands are scalars here too, yet the unknown code is what gets reported, so the code is
  // checked first.
  EXPECT_EQ(fatalOf([] { rtVecCmp(I(6), I(1), I(2)); }), "unknown Vec comparison 6");
  EXPECT_EQ(fatalOf([] { rtVecCmp(I(3), I(1), I(2)); }), "Vec '<=' needs at least one Vec operand");
}

// Negation wraps in the lane type, so 1 in u8 becomes 255, and the complement of 0 in i16 is -1. A
// scalar is refused rather than broadcast, because no other operand supplies a shape.
TEST_F(VecOpsTest, UnaryOperators) {
  EXPECT_EQ(textOf(rtVecUn(I(0), vec("u8", {I(1)}))), "Vec[u8, 1](255)");
  EXPECT_EQ(textOf(rtVecUn(I(1), vec("i16", {I(0)}))), "Vec[i16, 1](-1)");
  EXPECT_EQ(fatalOf([] { rtVecUn(I(0), I(5)); }), "Vec unary '-' expects a Vec, got the scalar 5");
  EXPECT_EQ(fatalOf([] { rtVecUn(I(1), I(5)); }), "compl expects a Vec, got the scalar 5");
  EXPECT_EQ(fatalOf([] { rtVecUn(I(2), I(5)); }), "unknown Vec unary operator 2");
}

// A mask lane counts as true when it is not zero, so 1, -1 and 9 all pick the first choice; masks
// need not come from a comparison.
TEST_F(VecOpsTest, Selection) {
  AwkValue mask = vec("i32", {I(1), I(0), I(-1), I(0)});
  AwkValue a = rtVecSplat(S("u32"), I(4), I(10));
  EXPECT_EQ(textOf(rtVecSelect(mask, a, I(20))), "Vec[u32, 4](10, 20, 10, 20)");
  // The mask type may differ in signedness from the operands. Lane 0 has mask 0 and takes 2 from
  // the second choice; lane 1 has mask 9 and takes the broadcast scalar 1.
  EXPECT_EQ(textOf(rtVecSelect(vec("u16", {I(0), I(9)}), I(1), vec("i16", {I(2), I(2)}))),
            "Vec[i16, 2](2, 1)");
  // Both shapes are 128 bits wide, 8 x 16 and 4 x 32, so equal total width does not make a mask
  // fit.
  EXPECT_EQ(fatalOf([&] { rtVecSelect(rtVecSplat(S("i16"), I(8), I(1)), a, a); }),
            "select: mask Vec[i16, 8] does not match operands Vec[u32, 4]");
  EXPECT_EQ(fatalOf([&] { rtVecSelect(I(1), a, a); }),
            "select mask expects a Vec, got the scalar 1");
  // The mask does not lend its shape to the choices: two scalars fail even when the mask is a Vec.
  EXPECT_EQ(fatalOf([&] { rtVecSelect(mask, I(1), I(2)); }),
            "select needs at least one Vec operand");
}

// A reduction stays in the lane type: the i8 sum 100 + 100 wraps to -56, and u8 lanes compare as
// unsigned, so 255 is the largest and 1 the smallest. Code 3 gives 0 when the lanes are all zero,
// and code 4 gives 1 when none is.
TEST_F(VecOpsTest, Reductions) {
  struct Row {
    int64_t op;
    AwkValue v;
    const char* want;
  } rows[] = {
      {0, vec("i8", {I(100), I(100)}), "-56"},
      {1, vec("u8", {I(255), I(1)}), "1"},
      {2, vec("u8", {I(255), I(1)}), "255"},
      {3, rtVecSplat(S("i32"), I(4), I(0)), "0"},
      {4, vec("i32", {I(5), I(-1)}), "1"},
      {2, rtVecSplat(S("u64"), I(1), S("18446744073709551615")), "18446744073709551615"},
  };
  for (const Row& r : rows) {
    AwkValue got = rtVecReduce(I(r.op), r.v);
    EXPECT_EQ(std::string(got.strVal.view()), r.want) << r.op;
    // A reduction returns a scalar whose text and number are both ready, with no conversion left
    // to do.
    EXPECT_EQ(got.flags, flagStrValid | flagNumValid | flagClassified);
  }
  // A double cannot hold 18446744073709551615 and rounds it to 2^64, as the literal on the other
  // side does. Only the text checked above keeps the exact digits.
  EXPECT_EQ(rtVecReduce(I(2), rtVecSplat(S("u64"), I(1), S("18446744073709551615"))).numVal,
            18446744073709551615.0);
  EXPECT_EQ(fatalOf([] { rtVecReduce(I(5), I(1)); }), "unknown Vec reduction 5");
  EXPECT_EQ(fatalOf([] { rtVecReduce(I(0), I(1)); }), "reduce expects a Vec, got the scalar 1");
}

}  // namespace
}  // namespace ombrix
