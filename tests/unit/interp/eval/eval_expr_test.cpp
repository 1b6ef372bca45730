// Tests of the value evaluator: literals (exact big integers), concatenation
// under CONVFMT, fields by odd indexes, conditionals, coercions, the errors
// for kinds that are no expressions, and valueToStrFmt.
#include "interp/eval/eval_expr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/text/fields.hpp"
#include "unit/interp/eval_test_util.hpp"

namespace ombrix {
namespace {

using testing::EvalFixture;

struct StrCase {
  const char* expr;
  const char* want;
};

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so as an integer literal it prints
// from its own digits. With ".0" it goes through a double and comes out as 9007199254740992. The
// nested conditional groups to the right, so two false tests lead to "c".
TEST(EvalExpr, LiteralsAndConcatenation) {
  const StrCase cases[] = {
      {"9007199254740993", "9007199254740993"},
      {"9007199254740993.0", "9007199254740992"},
      {"9007199254740995", "9007199254740995"},
      {"9223372036854775807", "9223372036854775808"},
      {"\"ab\" \"cd\"", "abcd"},
      {"\"x\" 1.5", "x1.5"},
      {"1 2 3", "123"},
      {"(1 < 2) ? \"yes\" : \"no\"", "yes"},
      {"0 ? \"a\" : 0 ? \"b\" : \"c\"", "c"},
  };
  for (const StrCase& c : cases) {
    EvalFixture f(c.expr);
    EXPECT_EQ(f.str(), c.want) << c.expr;
  }
}

// The value carries both forms: the digits as text and the nearest double, 2^53. flagIsStr is
// absent, so having text does not make it a string.
TEST(EvalExpr, BigIntegerLiteralKeepsItsDigitsAndNumber) {
  EvalFixture f("9007199254740993");
  AwkValue v = f.value();
  EXPECT_EQ(v.flags, flagStrValid | flagNumValid | flagClassified);
  EXPECT_EQ(v.numVal, 9007199254740992.0);
}

// A literal that a double holds exactly gets no text form, unlike the big one above.
TEST(EvalExpr, SmallLiteralIsAPlainNumber) {
  EvalFixture f("42");
  AwkValue v = f.value();
  EXPECT_EQ(v.flags, flagNumValid | flagClassified);
  EXPECT_EQ(v.numVal, 42);
}

// CONVFMT applies to values with a fraction, so 0.1 becomes "0.10", while the integer 3 stays "3"
// and not "3.00".
TEST(EvalExpr, ConcatenationUsesConvfmtExceptForIntegers) {
  EvalFixture f("0.1 \"\"\n3 \"\"\n\"[\" 2.5 \"]\"");
  f.in->awkCONVFMT = Str("%.2f");
  EXPECT_EQ(f.str(0), "0.10");
  EXPECT_EQ(f.str(1), "3");
  EXPECT_EQ(f.str(2), "[2.50]");
}

// 20000 joins onto the first "a" give 20001 characters. An evaluator that made one nested call per
// join would go 20000 levels deep here.
TEST(EvalExpr, LongConcatenationChainNeedsNoDeepStack) {
  std::string body = "\"a\"";
  for (int i = 0; i < 20000; ++i) body += " \"b\"";
  EvalFixture f(body);
  std::string s = f.str();
  EXPECT_EQ(s.size(), 20001u);
  EXPECT_EQ(s.substr(0, 3), "abb");
}

// The index is converted to a number and truncated before the range test: "abc" counts as 0 and
// -0.5 truncates to 0, so both read the whole record, while -1 stays negative and raises.
TEST(EvalExpr, FieldsByOddIndexes) {
  // A negative index, and 1e300 (the smallest int64), is out of range.
  EvalFixture f("$(-1)\n$1e300\n$\"abc\"\n$2\n$(-0.5)");
  splitRecord(f.in->rf, Str("one two"), " ", false, false);
  EXPECT_THROW(f.str(0), AwkFieldError);
  EXPECT_THROW(f.str(1), AwkFieldError);
  EXPECT_EQ(f.str(2), "one two");
  EXPECT_EQ(f.str(3), "two");
  EXPECT_EQ(f.str(4), "one two");
}

// A regex standing alone as a value is tested against $0 and gives a plain number, 1 or 0, not the
// matched text.
TEST(EvalExpr, BareRegexMatchesTheRecord) {
  EvalFixture f("/wo/\n/^z/");
  splitRecord(f.in->rf, Str("hello world"), " ", false, false);
  AwkValue v = f.value(0);
  EXPECT_EQ(v.flags, flagNumValid | flagClassified);
  EXPECT_EQ(v.numVal, 1);
  EXPECT_EQ(f.value(1).numVal, 0);
}

// Dividing by zero raises nothing; the result is an infinity or NaN, and an infinity always prints
// with its sign, also when positive.
TEST(EvalExpr, DivisionByZeroFollowsIeee) {
  EvalFixture f("1/0\n-1/0\n0/0");
  EXPECT_EQ(f.num(0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(f.num(1), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(f.num(2)));
  EXPECT_EQ(valueToStrFmt(newAwkValueNum(f.num(0)), "%.6g").view(), "+inf");
  EXPECT_EQ(valueToStrFmt(newAwkValueNum(f.num(1)), "%.6g").view(), "-inf");
}

// Reading the name is enough to create its global as a scalar cell, and the lookup below relies on
// that.
TEST(EvalExpr, UnsetVariableReadsAsUninitialisedScalar) {
  EvalFixture f("never");
  AwkValue v = f.value();
  EXPECT_EQ(v.strVal.view(), "");
  EXPECT_EQ(toNum(v), 0);
  Cell* c = f.in->globals.find("never")->get();
  EXPECT_EQ(c->kind, ckScalar);
}

// All 900 conditions are 0, so evaluation has to walk the entire else chain to reach "end".
TEST(EvalExpr, DeepElseChainOfConditionals) {
  std::string body;
  for (int i = 0; i < 900; ++i) body += "0 ? " + std::to_string(i) + " : ";
  body += "\"end\"";
  EvalFixture f(body);
  EXPECT_EQ(f.str(), "end");
}

TEST(EvalExpr, CoercionToNumericTypes) {
  struct Case {
    const char* type;
    TypeMode mode;
    double want;
  };
  // The u8 row takes its expected value from ombrixCoerceNumeric, so it checks that the evaluator
  // agrees with that function, not what the number is. The other two drop the fraction of 300.7.
  const Case cases[] = {
      {"u8", TypeMode::coerce, ombrixCoerceNumeric("u8", 300.7)},
      {"int", TypeMode::strict, 300},
      {"i64", TypeMode::warn, 300},
  };
  EvalFixture f("300.7");
  for (const Case& c : cases) {
    NodeRef co = newNode(nkCoerce);
    co->coerceExpr() = NodeRef(f.expr());
    co->coerceTargetType() = c.type;
    co->coerceMode() = c.mode;
    EXPECT_EQ(evalNum(*f.in, co.get()), c.want) << c.type;
  }
  NodeRef fail = newNode(nkCoerce);
  fail->coerceExpr() = NodeRef(f.expr());
  fail->coerceTargetType() = "i8";
  // In this mode a value that does not fit the target type ends in AwkFatalError: 300.7 is neither
  // whole nor within i8's upper bound of 127.
  fail->coerceMode() = TypeMode::fail;
  EXPECT_THROW(evalNum(*f.in, fail.get()), AwkFatalError);
}

// The struct is registered for both reads, so the mode alone decides: first P is an ordinary unset
// variable, then a value whose text is the type's name.
TEST(EvalExpr, TypeNamesOnlyInCompileTimeMode) {
  EvalFixture f("P");
  f.in->structDefs.put("P", StrList{"x"});
  EXPECT_EQ(f.value().extKind, vekScalar);
  f.in->comptimeMode = true;
  AwkValue v = f.value();
  EXPECT_EQ(v.extKind, 7);
  EXPECT_EQ(v.flags, flagStrValid | flagIsStr | flagClassified);
  EXPECT_EQ(v.strVal.view(), "P");
}

// A statement node is built by hand and passed to the evaluator. The error must name both the node
// kind and the line set here, and the text is compared in full.
TEST(EvalErrors, NonExpressionKindsAreRefused) {
  EvalFixture f("x = 1");
  NodeRef stmt = newNode(nkBreak);
  stmt->line = 7;
  AwkValue v;
  try {
    evalExpr(*f.in, stmt.get(), v);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "evalExpr: unexpected node kind nkBreak at line 7");
  }
}

// The format is used for 0.5 only. The integer 3 prints without decimals, input text keeps its
// leading zeros, and 1e30, whole but too large for int64, prints with 30 significant digits in
// place of "%.2f".
TEST(ValueToStrFmt, Forms) {
  EXPECT_EQ(valueToStrFmt(newAwkValueNum(3), "%.2f").view(), "3");
  EXPECT_EQ(valueToStrFmt(newAwkValueNum(0.5), "%.2f").view(), "0.50");
  EXPECT_EQ(valueToStrFmt(newAwkValueFromField("007"), "%.2f").view(), "007");
  EXPECT_EQ(valueToStrFmt(newAwkValueNum(1e30), "%.2f").view(),
            "1.00000000000000001988462483866e+30");
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// Once the substitution is active, evaluating that exact node gives the stored value in place of
// making the call. The value is the string "42", so the numeric contexts also have to convert it.
// Reading does not use it up: the same node is evaluated several times.
TEST(Stackless, SubstitutedCallValueInEveryContext) {
  testing::EvalFixture f("f(1)\n+f(1)\n-f(1)");
  Node* call = f.expr(0);
  f.in->stacklessCallActive = true;
  f.in->stacklessCallNode = call;
  f.in->stacklessCallValue = newAwkValue("42");
  // The depth is set to the current number of frames, which ties the substitution to the frame the
  // test evaluates in.
  f.in->stacklessCallDepth = int64_t(f.in->frames.size());
  AwkValue v;
  evalExpr(*f.in, call, v);
  EXPECT_EQ(v.strVal.view(), "42");
  EXPECT_EQ(evalNum(*f.in, call), 42);
  EXPECT_EQ(evalInt(*f.in, call), 42);
  EXPECT_TRUE(evalCond(*f.in, call));
  // Unary plus is skipped on the way to the substituted node.
  NodeRef plus = newNode(nkUnary);
  plus->unOp() = uoPos;
  plus->unOperand() = NodeRef(call);
  EXPECT_EQ(evalNum(*f.in, plus.get()), 42);
  NodeRef minus = newNode(nkUnary);
  minus->unOp() = uoNeg;
  minus->unOperand() = NodeRef(call);
  EXPECT_EQ(evalNum(*f.in, minus.get()), -42);
  f.in->stacklessCallActive = false;
}

}  // namespace
}  // namespace ombrix
