// Tests of numeric and integer evaluation: IEEE float arithmetic, the exact
// int64 routes (literals beyond 2^53, the uint64 bit pattern, negation of
// the smallest int64), saturating conversions, trapped overflow, and array
// updates keyed by a field.
#include "interp/eval/eval_num.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "interp/exec/native_int.hpp"
#include "interp/exec/run_program.hpp"
#include "unit/interp/eval_test_util.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::EvalFixture;

TEST(ApplyBin, Table) {
  struct Case {
    BinOp op;
    double l, r, want;
  };
  const Case cases[] = {
      {boAdd, 1, 2, 3},    {boSub, 1, 2, -1},  {boMul, 3, 4, 12},
      {boDiv, 1, 4, 0.25}, {boMod, -7, 2, -1}, {boPow, 2, 10, 1024},
  };
  for (const Case& c : cases) EXPECT_EQ(applyBin(c.op, c.l, c.r), c.want) << int(c.op);
  EXPECT_EQ(applyBin(boDiv, 1, 0), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(applyBin(boDiv, 0, 0)));
  EXPECT_THROW(applyBin(boLt, 1, 2), ValueError);
}

// The remainder computed by integer division where it can be is fmod's,
// bit for bit: the dividend's sign (on a zero too), fractions, a zero
// divisor, values past 2^53 and 2^63, infinities and NaN.
TEST(ApplyBin, RemainderIsFmodBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double cases[][2] = {
      {7, 3},
      {-7, 3},
      {7, -3},
      {-7, -3},
      {-8, 4},
      {8, -4},
      {-0.0, 5},
      {0, -5},
      {5.5, 2},
      {-5.5, 2},
      {5, 0.75},
      {7, 0},
      {-7, 0},
      {0, 0},
      {9007199254740993.0, 10},
      {1e300, 7},
      {-1e300, 7},
      {4611686018427387904.0, -1},
      {-9223372036854775808.0, -1},
      {-9223372036854775808.0, 3},
      {9223372036854775807.0, 3},
      {7, 9223372036854775807.0},
      {inf, 3},
      {3, inf},
      {-3, -inf},
      {nan, 3},
      {3, nan},
      {1, -1},
      {-1, 1},
      {2147483648.0, 2147483647.0},
  };
  for (const auto& c : cases) {
    const double got = applyBin(boMod, c[0], c[1]);
    const double want = std::fmod(c[0], c[1]);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << c[0] << " % " << c[1];
      continue;
    }
    EXPECT_EQ(got, want) << c[0] << " % " << c[1];
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << c[0] << " % " << c[1];
  }
}

TEST(EvalNum, ArithmeticAndNegation) {
  EvalFixture f("1 + 2 * 3\n2 ^ 3 ^ 2\n-(0)\n- - 5\n+\"3x\"\n18446744073709551615\n7 % -3");
  EXPECT_EQ(f.num(0), 7);
  EXPECT_EQ(f.num(1), 512);
  EXPECT_TRUE(std::signbit(f.num(2)));
  EXPECT_EQ(f.num(3), 5);
  EXPECT_EQ(f.num(4), 3);
  EXPECT_EQ(f.num(5), 18446744073709551615.0);
  EXPECT_EQ(f.num(6), 1);
}

TEST(EvalNum, LongAdditionChain) {
  std::string body = "0";
  for (int i = 0; i < 50000; ++i) body += " + 1";
  EvalFixture f(body);
  EXPECT_EQ(f.num(), 50000);
}

TEST(EvalNum, VariablesAndSqrt) {
  EvalFixture f("x * 2\nsqrt(x)\nsqrt(-1)\ny + 1");
  f.in->globals.put("x", newScalarCell(newAwkValueNum(16), false));
  EXPECT_EQ(f.num(0), 32);
  EXPECT_EQ(f.num(1), 4);
  EXPECT_TRUE(std::isnan(f.num(2)));
  EXPECT_EQ(f.num(3), 1);
}

TEST(EvalInt, ExactRoutes) {
  EvalFixture f(
      "18446744073709551615\n-9223372036854775808\nint(7 / 0)\nint(0 / 0)\n-7 % 2\n7 % 0\n"
      "9007199254740993 + 0\n1 < 2");
  EXPECT_EQ(f.integer(0), -1);
  EXPECT_EQ(f.integer(1), INT64_MIN);
  EXPECT_EQ(f.integer(2), INT64_MAX);
  EXPECT_EQ(f.integer(3), 0);
  EXPECT_EQ(f.integer(4), -1);
  EXPECT_EQ(f.integer(5), 0);
  EXPECT_EQ(f.integer(6), 9007199254740993);
  EXPECT_EQ(f.integer(7), 1);
  EXPECT_EQ(evalInt(*f.in, nullptr), 0);
}

TEST(EvalInt, StringsReadByIntegerThenNumericPrefix) {
  EvalFixture f("s\nt\nu");
  f.in->globals.put("s", newScalarCell(newAwkValue("12abc"), false));
  f.in->globals.put("t", newScalarCell(newAwkValue(" 12 "), false));
  f.in->globals.put("u", newScalarCell(newAwkValue("9007199254740993"), false));
  EXPECT_EQ(f.integer(0), 12);
  EXPECT_EQ(f.integer(1), 12);
  EXPECT_EQ(f.integer(2), 9007199254740993);
}

TEST(EvalInt, NegatingTheSmallestNativeIntTraps) {
  EvalFixture f("-a");
  f.in->nativeIntGlobals.insert("a");
  CellRef c = newScalarCell(newAwkValue(INT64_MIN), false);
  storeNativeInt(*c, INT64_MIN);
  f.in->globals.put("a", c);
  f.expr()->srcFile = "/tmp/dir/prog.drk";
  try {
    f.integer();
    FAIL() << "no overflow";
  } catch (const AwkFatalError& e) {
    EXPECT_STREQ(e.what(), "dorrik: prog.drk:2: integer overflow");
  }
}

// c[$i]++ and s[$1] += v take the field's text as the key straight from the
// record when v cannot change the record; every form keys as the general
// route does ("01", "1" and "1.0" stay apart).
TEST(EvalNum, FieldSubscriptUpdatesKeyByTheFieldText) {
  const char* input = "01 2\n1 3\n1.0 4 z\n01 5\n";
  const char* end = " END { print c[\"01\"], c[\"1\"], c[\"1.0\"], c[\"\"], c[\"z\"], c[5] }";
  struct Case {
    const char* rule;
    const char* want;
  } cases[] = {
      {"{ c[$1]++ }", "2 1 1   \n"},
      {"{ c[$1]-- }", "-2 -1 -1   \n"},
      {"{ c[$1] += $2 }", "7 3 4   \n"},
      {"{ c[$1] -= $2; c[$1] *= 2 }", "-18 -6 -8   \n"},
      {"{ c[$1] += NF }", "4 2 3   \n"},
      {"{ c[$3]++ }", "   3 1 \n"},         // beyond NF: the empty key
      {"{ $2 = 5; c[$2]++ }", "     4\n"},  // an assigned number
      {"{ c[$1] += $0 }", "2 1 1   \n"},    // reading $0: the general route
      {"{ c[$1] += $(NF) }", "7 3 0   \n"},
      {"{ c[$2] += ($2 = \"01\") }", "     1\n"},  // the right side changes the record
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing::printedOver(std::string(c.rule) + end, input), c.want) << c.rule;
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

TEST(EvalInt, IntParametersReadTheirPoolSlot) {
  InterpRef in = testing::interpOf("function f(k) { }\nBEGIN { }");
  Node* fn = in->functions.find("f")->get();
  int64_t row = testing::enterCall(*in, fn);
  reserveIntPoolRow(*in, row, 1);
  in->intCellPool[size_t(row)][0] = 9007199254740993;
  poolSetInt(*in, row, 0, 9007199254740993);
  NodeRef k = newVar("k", 1, 1);
  k->varIsIntParam() = true;
  k->varIntSlot() = 0;
  EXPECT_EQ(evalInt(*in, k.get()), 9007199254740993);
  AwkValue v;
  evalExpr(*in, k.get(), v);
  EXPECT_EQ(toStr(v).view(), "9007199254740993");
  testing::leaveCall(*in);
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

TEST(EvalInt, IntArrayDenseLanesAreExact) {
  testing::EvalFixture f("ia[2]\nia[\"2\"]\nia[7]");
  CellRef c = newIntArrayCell();
  c->intArr->setIntKey(0, 1);
  c->intArr->setIntKey(1, 1);
  c->intArr->setIntKey(2, 1);
  f.in->globals.put("ia", c);
  // Stored through the key path, read back from the dense lane.
  c->intArr->set("2", 4.0);
  EXPECT_EQ(f.integer(0), 4);
  EXPECT_EQ(f.integer(1), 4);
  EXPECT_EQ(f.integer(2), 0);
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// Increments and arithmetic assignments run as statements take the direct
// path; each line gives the same result as the general value paths.
TEST(NumStmtFast, StatementsGiveTheGeneralResults) {
  struct Case {
    const char* body;  // statements, one per line, all run in order
    const char* var;
    const char* want;
  };
  const Case cases[] = {
      {"x += 2", "x", "2"},
      {"n++\nn++\nn--", "n", "1"},
      {"--m", "m", "-1"},
      {"s = \"3x\"\ns += 1", "s", "4"},
      {"t = \"abc\"\nt++", "t", "1"},
      {"y = 5\ny ^= 2\ny %= 7", "y", "4"},
      {"q = 7\nq /= 2\nq *= 4\nq -= 0.5", "q", "13.5"},
      {"a = 1\na += (a = 5)", "a", "10"},  // the right side runs before the read
      {"z = 5\nz += z++", "z", "11"},
      {"u = 0.1\nu += 0.2", "u", "0.3"},
      {"i = 9007199254740992\ni++", "i", "9007199254740992"},
  };
  for (const Case& c : cases) {
    testing::EvalFixture f(c.body);
    f.runAll();
    CellRef* cell = f.in->globals.find(c.var);
    ASSERT_TRUE(cell) << c.body;
    EXPECT_EQ(toStr(cellGetValue(**cell)).view(), c.want) << c.body;
  }
}

TEST(NumStmtFast, NativeFloatGlobalStaysNative) {
  testing::EvalFixture f("g += 1.5\ng++\ng *= 2");
  f.in->nativeFloatGlobals.insert("g");
  f.runAll();
  Cell& c = **f.in->globals.find("g");
  EXPECT_TRUE(c.isNativeFloat);
  EXPECT_EQ(cellGetNum(c), 5.0);
}

TEST(NumStmtFast, NaNResultsKeepTheirSign) {
  testing::EvalFixture f("w = -1\nw ^= 0.5\nv = 0\nv -= w");
  for (size_t k = 0; k < 4; ++k) f.run(k);
  const double w = cellGetNum(**f.in->globals.find("w"));
  const double v = cellGetNum(**f.in->globals.find("v"));
  EXPECT_TRUE(std::isnan(w));
  EXPECT_TRUE(std::isnan(v));
  // Expected signs come from the same operations at run time: a compiler
  // may fold pow(-1, 0.5) to a NaN of either sign.
  volatile double base = -1.0, half = 0.5, zero = 0.0;
  const double nan = std::pow(base, half);
  EXPECT_EQ(std::signbit(w), std::signbit(nan));
  EXPECT_EQ(std::signbit(v), std::signbit(zero - nan));
}

TEST(NumStmtFast, FrozenTargetsAreRefused) {
  const char* bodies[] = {"z += 1", "z++", "z--"};
  for (const char* b : bodies) {
    testing::EvalFixture f(b);
    CellRef c = newScalarCell(newAwkValueNum(3), true);
    f.in->globals.put("z", c);
    EXPECT_THROW(f.run(0), std::exception) << b;
    EXPECT_EQ(cellGetNum(*c), 3.0) << b;
  }
}

TEST(NumStmtFast, ElementUpdatesGiveTheGeneralResults) {
  struct Case {
    const char* body;
    const char* key;  // of array a
    const char* want;
  };
  const Case cases[] = {
      {"a[\"x\"]++\na[\"x\"]++", "x", "2"},
      {"a[1] += 2\na[1] *= 3", "1", "6"},
      {"k = \"01\"\na[k]++\na[1] += 5", "01", "1"},  // text keys stay apart
      {"k = \"01\"\na[k]++\na[1] += 5", "1", "5"},
      {"a[0.5] -= 1", "0.5", "-1"},
      {"CONVFMT = \"%.2g\"\na[0.123]++", "0.12", "1"},
      {"a[\"s\"] = \"3x\"\na[\"s\"] += 1", "s", "4"},
      {"a[-1]--", "-1", "-1"},
      {"a[\"n\"] = 2\na[\"n\"] ^= 10", "n", "1024"},
  };
  for (const Case& c : cases) {
    testing::EvalFixture f(c.body);
    f.runAll();
    CellRef* cell = f.in->globals.find("a");
    ASSERT_TRUE(cell && (*cell)->kind == ckArray) << c.body;
    ASSERT_TRUE((*cell)->arr->contains(std::string_view(c.key))) << c.body;
    EXPECT_EQ(toStr((*(*cell)->arr)[std::string_view(c.key)]).view(), c.want) << c.body;
  }
}

// A subscript whose evaluation deletes the array updates the emptied array.
TEST(NumStmtFast, SubscriptThatDeletesTheArray) {
  InterpRef in = testing::interpOf(
      "function d() { delete arr; return \"k\" }\n"
      "BEGIN { arr[\"z\"] = 1; arr[d()]++; arr[d()] += 2 }");
  runBeginRules(*in);
  Cell& c = **in->globals.find("arr");
  ASSERT_EQ(c.kind, ckArray);
  EXPECT_FALSE(c.arr->contains(std::string_view("z")));
  EXPECT_EQ(toNum((*c.arr)[std::string_view("k")]), 2);
}

TEST(NumStmtFast, ArrayTargetStillRaises) {
  testing::EvalFixture f("arr[1] = 1\narr += 1");
  f.run(0);
  EXPECT_THROW(f.run(1), ValueError);
}

}  // namespace
}  // namespace ombrix
