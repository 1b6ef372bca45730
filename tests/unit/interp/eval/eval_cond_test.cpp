// Tests of conditions and comparisons: the AWK comparison rules for
// numbers, strings, input text and unset values, NaN on every path,
// short-circuit logic, regex matches, element truth and membership.
#include "interp/eval/eval_cond.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "unit/interp/eval_test_util.hpp"

namespace ombrix {
namespace {

using testing::EvalFixture;

struct CondCase {
  const char* expr;
  bool want;
};

TEST(EvalCond, ComparisonRules) {
  const CondCase cases[] = {
      {"never < 5", true},         {"never == 0", true},
      {"never == \"\"", true},     {"never < \"a\"", true},
      {"\"10\" == 10", true},      {"\"10.0\" == 10", false},
      {"\"abc\" < \"abd\"", true}, {"\"ab\" < \"abc\"", true},
      {"\"\\377\" > \"a\"", true}, {"2 < 10", true},
      {"\"2\" < \"10\"", false},   {"1 <= 1", true},
      {"1 >= 2", false},           {"1 != 1", false},
      {"(1 + 1) == 2", true},
  };
  for (const CondCase& c : cases) {
    EvalFixture f(c.expr);
    EXPECT_EQ(f.cond(), c.want) << c.expr;
  }
}

TEST(EvalCond, InputTextComparesAsNumberWhenItLooksLikeOne) {
  EvalFixture f("$1 == 10\n$2 == 10\n$2 < 5\n$1 == $3");
  splitRecord(f.in->rf, Str("10.0 abc 1e1"), " ", false, false);
  EXPECT_TRUE(f.cond(0));
  EXPECT_FALSE(f.cond(1));
  EXPECT_FALSE(f.cond(2));  // "abc" < "5" as strings
  EXPECT_TRUE(f.cond(3));
}

TEST(EvalCond, NanOnEveryPath) {
  EvalFixture f("n = log(-1)\nn < 1\nn > 1\nn == n\nn <= 1\nn >= 1\nn != n");
  f.in->globals.put("n", newScalarCell(newAwkValueNum(std::nan("")), false));
  const bool want[] = {false, false, false, true, true, true};
  for (size_t k = 1; k <= 6; ++k) EXPECT_EQ(f.cond(k), want[k - 1]) << k;
  AwkValue nan = newAwkValueNum(std::nan(""));
  AwkValue one = newAwkValueNum(1);
  EXPECT_FALSE(awkLess(nan, one));
  EXPECT_FALSE(awkLess(one, nan));
  EXPECT_FALSE(interpEqualValues(nan, nan));
}

TEST(EvalCond, ShortCircuit) {
  EvalFixture f("0 && (x = 1)\n1 || (y = 1)\n1 && 2\n0 || \"\"");
  EXPECT_FALSE(f.cond(0));
  EXPECT_TRUE(f.cond(1));
  EXPECT_EQ(f.in->globals.find("x"), nullptr);
  EXPECT_EQ(f.in->globals.find("y"), nullptr);
  EXPECT_TRUE(f.cond(2));
  EXPECT_FALSE(f.cond(3));
}

TEST(EvalCond, RegexMatches) {
  EvalFixture f("\"aaa\" ~ /^a+$/\n\"abc\" !~ /b/\ns ~ re\ns !~ re");
  f.in->globals.put("s", newScalarCell(newAwkValue("xaay"), false));
  f.in->globals.put("re", newScalarCell(newAwkValue("a+"), false));
  EXPECT_TRUE(f.cond(0));
  EXPECT_FALSE(f.cond(1));
  EXPECT_TRUE(f.cond(2));
  EXPECT_FALSE(f.cond(3));
}

TEST(EvalCond, MembershipNeverCreatesButElementTruthDoes) {
  EvalFixture f("(\"k\" in arr)\narr[\"k\"]\n(\"k\" in arr)\n(1 in arr)\narr[1]\n((1, 2) in arr)");
  EXPECT_FALSE(f.cond(0));
  Cell* c = f.in->globals.find("arr")->get();
  ASSERT_EQ(c->kind, ckArray);
  EXPECT_EQ(c->arr->len(), 0);
  EXPECT_FALSE(f.cond(1));
  EXPECT_EQ(c->arr->len(), 1);
  EXPECT_TRUE(f.cond(2));
  EXPECT_FALSE(f.cond(3));
  EXPECT_FALSE(f.cond(4));
  EXPECT_TRUE(f.cond(3));
  c->arr->set(Str("1\x1c"
                  "2"),
              newAwkValueNum(5));
  EXPECT_TRUE(f.cond(5));
}

TEST(EvalCond, ScalarUsedAsArrayRaises) {
  EvalFixture f("v[1]");
  f.in->globals.put("v", newScalarCell(newAwkValueNum(3), false));
  EXPECT_THROW(f.cond(), ValueError);
}

TEST(EvalStr, StringContext) {
  EvalFixture f("\"a\" 1 \"b\"\nx\n0.25\nnone");
  f.in->globals.put("x", newScalarCell(newAwkValueNum(12), false));
  EXPECT_EQ(evalStr(*f.in, f.expr(0)).view(), "a1b");
  EXPECT_EQ(evalStr(*f.in, f.expr(1)).view(), "12");
  f.in->awkCONVFMT = Str("%.1f");
  EXPECT_EQ(evalStr(*f.in, f.expr(2)).view(), "0.2");
  EXPECT_EQ(evalStr(*f.in, f.expr(3)).view(), "");
  EXPECT_EQ(evalStr(*f.in, nullptr).view(), "");
}

TEST(AwkLess, ClassifiesCopiesOnly) {
  AwkValue field = newAwkValueFromField("abc");
  field.numVal = 0;
  field.flags |= flagNumValid;  // a number cached by an earlier numeric use
  AwkValue zero = newAwkValueNum(0);
  EXPECT_FALSE(interpEqualValues(field, zero));
  EXPECT_TRUE(awkLess(zero, field));  // "0" < "abc"
  EXPECT_EQ(field.flags & flagClassified, 0);
  AwkValue uninit = uninitScalarValue();
  EXPECT_TRUE(interpEqualValues(uninit, zero));
  EXPECT_TRUE(awkLess(uninit, newAwkValue("a")));
}

// NF on the right of a plain left operand (the field loop's test) reads the
// current record's count, also after the record grows.
TEST(EvalCond, NFOnTheRightFollowsTheRecord) {
  testing::EvalFixture f("i = 3\ni <= NF\ni < NF\n1e300 > NF\n$5 = \"e\"\ni = 5\ni <= NF\n-1 < NF");
  splitRecord(f.in->rf, Str("a b c"), " ", false, false);
  f.run(0);
  EXPECT_TRUE(f.cond(1));
  EXPECT_FALSE(f.cond(2));
  EXPECT_TRUE(f.cond(3));  // beyond 2^53: the general route
  f.run(4);
  f.run(5);
  EXPECT_TRUE(f.cond(6));
  EXPECT_TRUE(f.cond(7));
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

TEST(EvalCond, IntArrayMembershipCountsEveryDenseSlot) {
  testing::EvalFixture f("(3 in ia)\n(\"x\" in ia)\n(12 in ia)");
  CellRef c = newIntArrayCell();
  c->intArr->setIntKey(9, 5);  // dense part of ten slots
  f.in->globals.put("ia", c);
  EXPECT_TRUE(f.cond(0));
  EXPECT_FALSE(f.cond(1));
  EXPECT_FALSE(f.cond(2));
  EXPECT_EQ(c->intArr->len(), 10);
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// Comparisons whose operands are plain variables, literals or NF take the
// numeric route; its answers are those of the value comparison.
TEST(EvalCond, PlainVariablesAndNFCompareAsTheirValues) {
  testing::EvalFixture f(
      "n = 3\ns = \"10\"\nt = \"abc\"\nn > NF\nNF < n\nNF == 0\nn < s\nt > n\nn <= 3\nu < 1");
  for (size_t k = 0; k < 3; ++k) f.run(k);
  EXPECT_TRUE(f.cond(3));
  EXPECT_TRUE(f.cond(4));
  EXPECT_TRUE(f.cond(5));
  EXPECT_FALSE(f.cond(6));  // 3 < "10": a string constant compares as text
  EXPECT_TRUE(f.cond(7));   // "abc" > 3 as text
  EXPECT_TRUE(f.cond(8));
  EXPECT_TRUE(f.cond(9));  // unset is 0
}

}  // namespace
}  // namespace ombrix
