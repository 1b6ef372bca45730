// Native 64-bit integer evaluation: checked arithmetic and its overflow
// message, narrowing to declared widths, float and text conversions, typed
// literal evaluation, and native lets (frozen ones refuse reassignment).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "frontend/tree/node_ctors.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_cond.hpp"
#include "interp/eval/eval_num.hpp"
#include "interp/exec/assign.hpp"
#include "interp/exec/exec_stmt.hpp"
#include "interp/exec/let_scopes.hpp"
#include "interp/exec/native_int.hpp"
#include "runtime/value/runtime_error.hpp"
#include "unit/interp/eval_test_util.hpp"

namespace ombrix {
namespace {

// Exercises the native 64-bit integer path from its smallest parts upwards: checked operators,
// narrowing and conversions first, then typed evaluation of literal nodes, then native lets and
// globals held as raw integers or floats in their cells. There is no declaration pass in the later
// tests, so they fill the interpreter's sets of native names by hand before any statement touches
// a cell. Overflow is expected to surface as AwkFatalError with the source name and line, and to
// leave the stored number as it was. overflowMessageOf turns such an error into text that can be
// compared.
std::string overflowMessageOf(void (*f)()) {
  try {
    f();
  } catch (const AwkFatalError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ExecNativeInt, CheckedArithmetic) {
  EXPECT_EQ(checkedAdd(40, 2, "source", 1), 42);
  // Landing exactly on INT64_MIN is no overflow; only going past an end is.
  EXPECT_EQ(checkedSub(INT64_MIN + 1, 1, "source", 1), INT64_MIN);
  EXPECT_EQ(checkedMul(0, INT64_MIN, "source", 1), 0);
  EXPECT_EQ(overflowMessageOf([] { checkedAdd(INT64_MAX, 1, "source", 12); }),
            "dorrik: source:12: integer overflow");
  // Negating INT64_MIN gives 2^63, one more than INT64_MAX. Subtracting it from 0 and multiplying
  // it by -1 both reach that case.
  EXPECT_EQ(overflowMessageOf([] { checkedSub(0, INT64_MIN, "a.drk", 3); }),
            "dorrik: a.drk:3: integer overflow");
  EXPECT_EQ(overflowMessageOf([] { checkedMul(-1, INT64_MIN, "source", 4); }),
            "dorrik: source:4: integer overflow");
}

TEST(ExecNativeInt, Narrowing) {
  struct Row {
    int64_t v;
    const char* type;
    bool wrap;
    int64_t want;  // INT64_MIN + 7: the overflow error
  };
  // A value none of the rows expects as a real result, so an error can be compared in the same way
  // as a number.
  constexpr int64_t kErr = INT64_MIN + 7;
  // Wrapping keeps the low bits of the width: 200 as i8 is 200 - 256 = -56, 300 as byte is 300 -
  // 256 = 44, and 40000 as i16 is 40000 - 65536 = -25536. The 64-bit types have nothing to narrow,
  // so -5 passes as u64 with its bits unchanged, and an empty type name sets no limit.
  const Row rows[] = {
      {127, "i8", false, 127},       {128, "i8", false, kErr},
      {128, "i8", true, -128},       {200, "i8", true, -56},
      {-1, "u8", false, kErr},       {-1, "u8", true, 255},
      {300, "byte", true, 44},       {255, "byte", false, 255},
      {40000, "i16", true, -25536},  {65535, "u16", false, 65535},
      {-1, "u32", true, 4294967295}, {1LL << 40, "i64", false, 1LL << 40},
      {-5, "u64", false, -5},        {7, "", false, 7},
  };
  for (const Row& r : rows) {
    int64_t got;
    try {
      got = fitIntTypeChecked(r.v, r.type, r.wrap, "source", 1);
    } catch (const AwkFatalError&) {
      got = kErr;
    }
    EXPECT_EQ(got, r.want) << r.v << " " << r.type << " wrap " << r.wrap;
  }
}

TEST(ExecNativeInt, FloatConversions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(floatToIntTyped("i64", false, "source", 1, nan), 0);
  // Out of range floats go three ways: u64 saturates at INT64_MAX, i64 with wrapping gives
  // INT64_MIN, and i64 without wrapping throws. NaN becomes 0 without an error.
  EXPECT_EQ(floatToIntTyped("u64", false, "source", 1, 1e300), INT64_MAX);
  EXPECT_EQ(floatToIntTyped("i64", true, "source", 1, 1e300), INT64_MIN);
  EXPECT_THROW(floatToIntTyped("i64", false, "source", 1, 1e300), AwkFatalError);
  // Conversion cuts towards zero, so -2.9 gives -2 and not -3.
  EXPECT_EQ(floatToIntTyped("i32", false, "source", 1, -2.9), -2);
  EXPECT_EQ(saturateToInt(-1e300), INT64_MIN);
  EXPECT_EQ(saturateToInt(nan), 0);
  // The remainder takes the sign of the left operand. The last two rows are ones where the C++
  // operator itself is undefined, a zero divisor and INT64_MIN by -1; both give 0 here.
  EXPECT_EQ(intRemainder(7, -2), 1);
  EXPECT_EQ(intRemainder(-7, 2), -1);
  EXPECT_EQ(intRemainder(5, 0), 0);
  EXPECT_EQ(intRemainder(INT64_MIN, -1), 0);
}

TEST(ExecNativeInt, ValueToInt) {
  // Text is read by its leading number: blanks before it and letters after it are ignored, an
  // exponent counts, and text with no number gives 0.
  const std::pair<const char*, int64_t> rows[] = {
      {"12", 12}, {"12abc", 12}, {" 12", 12}, {"1e3", 1000}, {"-9223372036854775808", INT64_MIN},
      {"abc", 0}, {"", 0},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(valueToInt(newAwkValue(text)), want) << text;
  EXPECT_EQ(valueToInt(newAwkValueNum(3.9)), 3);
}

TEST(ExecNativeInt, TypedLiterals) {
  InterpRef in = testing::interpOf("BEGIN { }");
  // Each literal carries both its double and its source text, since a double alone cannot
  // represent every 64-bit integer.
  auto lit = [](const char* text) { return newNumber(std::strtod(text, nullptr), text, 3, 1); };
  // 9223372036854775808 is 2^63 and does not fit i64 by itself, but its negation is exactly
  // INT64_MIN. The sign therefore has to be taken together with the literal, or a valid constant
  // would be refused.
  NodeRef minLit = newUnary(uoNeg, lit("9223372036854775808"), 3, 1);
  EXPECT_EQ(evalIntTyped(*in, minLit.get(), "i64", 0), INT64_MIN);
  NodeRef big = lit("9223372036854775808");
  EXPECT_THROW(evalIntTyped(*in, big.get(), "i64", 0), AwkFatalError);
  // With the last argument set to 1 the same literal wraps to INT64_MIN instead of throwing.
  EXPECT_EQ(evalIntTyped(*in, big.get(), "i64", 1), INT64_MIN);
  // The text is 2^64 - 1, whose 64 bits are all ones, so it is held as -1. Narrowing it to u8
  // still fails, because it is far above 255.
  NodeRef maxU = newString("18446744073709551615", 3, 1);
  EXPECT_EQ(evalIntTyped(*in, maxU.get(), "i64", 0), -1);
  EXPECT_THROW(evalIntTyped(*in, maxU.get(), "u8", 0), AwkFatalError);
  NodeRef huge = lit("1e300");
  EXPECT_THROW(evalIntTyped(*in, huge.get(), "i64", 0), AwkFatalError);
  EXPECT_EQ(evalIntTyped(*in, huge.get(), "u64", 0), INT64_MAX);
}

TEST(ExecNativeInt, IntegerLiteralsAddInt64InDorrik) {
  // Within 2^53 the integer is a number (its text is the same); beyond,
  // the value keeps the exact text the double would round.
  testing::EvalFixture dorrik("2 + 3", dlDorrik);
  AwkValue v = dorrik.value();
  EXPECT_EQ(v.flags, flagNumValid | flagClassified);
  EXPECT_EQ(toStr(v).view(), "5");
  // 9007199254740992 is 2^53. Adding 1 gives an integer a double cannot hold, so the value carries
  // its exact text as well as its number, and both flags are set.
  testing::EvalFixture wide("9007199254740992 + 1", dlDorrik);
  AwkValue w = wide.value();
  EXPECT_EQ(w.flags, flagStrValid | flagNumValid | flagClassified);
  EXPECT_EQ(toStr(w).view(), "9007199254740993");
  testing::EvalFixture kelso("2 + 3", dlCommon2024);
  AwkValue k = kelso.value();
  EXPECT_FALSE(k.flags & flagStrValid);
  EXPECT_EQ(k.numVal, 5);
}

TEST(ExecNativeInt, TypesAndLiteralsDecidedOnceGiveTheSameAnswers) {
  // Each expression is asked three times: the first decides its facts, the
  // others read them; every answer is the first one.
  struct Case {
    const char* expr;
    Dialect dialect;
    const char* type;
    int64_t value;
  };
  // An empty type means the expression is not a native integer; its integer reading is then cut
  // from the float, as 2.5 + 1 = 3.5 gives 3. In the integer rows, int(7 / 2) * 3 is 3 * 3 = 9,
  // and 2^62 + (2^62 - 1) lands exactly on INT64_MAX.
  const Case cases[] = {
      {"2 + 3", dlDorrik, "i64", 5},
      {"2 + 3", dlCommon2024, "", 5},
      {"int(7 / 2) * 3", dlDorrik, "i64", 9},
      {"9007199254740993 - 1", dlDorrik, "i64", 9007199254740992},
      {"4611686018427387904 + 4611686018427387903", dlDorrik, "i64", INT64_MAX},
      {"7 % 3", dlDorrik, "i64", 1},
      {"2.5 + 1", dlDorrik, "", 3},
  };
  for (const Case& c : cases) {
    testing::EvalFixture f(c.expr, c.dialect);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(intTypeOfExpr(*f.in, f.expr()), c.type) << c.expr << " " << k;
      EXPECT_EQ(f.integer(), c.value) << c.expr << " " << k;
    }
    // The facts are non-zero even for a row with an empty type, so "not an integer" is remembered
    // too and need not be worked out again.
    EXPECT_NE(f.expr()->intFacts.load(), 0u) << c.expr;
  }
  // The overflow error stays on every evaluation of a remembered node.
  testing::EvalFixture o("4611686018427387904 + 4611686018427387904", dlDorrik);
  // The sum is 2^62 + 2^62 = 2^63, one past INT64_MAX. A first evaluation that threw must not make
  // the second one return a value.
  for (int k = 0; k < 2; ++k) EXPECT_THROW(o.integer(), AwkFatalError) << k;
}

// A native-int let declared frozen refuses assignment before its value runs,
// like a boxed frozen binding.
TEST(ExecNativeInt, FrozenNativeLetRefusesAssignment) {
  InterpRef in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  // The name has to be registered before the let runs, because that is what makes its cell native.
  in->nativeIntLets.insert("x");
  NodeRef let =
      newDeclaration(nkLet, "x", testing::num(1), 1, 1, newTypeExpr("i64", {}, 1, 1), false, true);
  // The right side calls a function that does not exist. Had it been evaluated before the frozen
  // check, the error would name the missing function and not x.
  NodeRef calls = newCall("nosuch", {}, false, 2, 1);
  NodeRef assign = newAssign(aoAssign, newVar("x", 2, 1), calls);
  // Opens the scope that execStmtLet writes into and that letScopes.back() reads below; it has to
  // stay alive until the end of the test.
  LetScopeGuard scope(*in, true);
  ExecFlow flow;
  execStmtLet(*in, let.get(), flow);
  Cell* c = in->letScopes.back().find("x")->get();
  EXPECT_TRUE(c->isNativeInt);
  EXPECT_EQ(c->nativeInt, 1);
  EXPECT_TRUE(c->frozen);
  AwkValue out;
  try {
    evalAssign(*in, assign.get(), false, out);
    ADD_FAILURE() << "frozen let was reassigned";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ombrix: cannot reassign frozen scalar 'x' (slot is immutable)");
  }
  EXPECT_EQ(c->nativeInt, 1);
}

TEST(ExecNativeInt, NativeLetArithmeticTrapsAndWraps) {
  InterpRef in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  in->nativeIntLets.insert("y");
  in->nativeIntTypes.put("y", "u8");
  LetScopeGuard scope(*in, true);
  NodeRef let = newDeclaration(nkLet, "y", testing::num(200), 1, 1, newTypeExpr("u8", {}, 1, 1));
  ExecFlow flow;
  execStmtLet(*in, let.get(), flow);
  NodeRef add = newAssign(aoAdd, newVar("y", 2, 1), testing::num(100));
  AwkValue out;
  // 200 + 100 = 300 exceeds the u8 maximum of 255, so the update throws, and the check after it
  // shows that 200 was not overwritten.
  EXPECT_THROW(evalAssign(*in, add.get(), true, out), AwkFatalError);
  Cell* c = in->letScopes.back().find("y")->get();
  EXPECT_EQ(c->nativeInt, 200);
  // The same node is switched to wrapping: 300 - 256 = 44 is stored, and the expression's own
  // result is the narrowed 44 as well, not 300.
  add->overflowMode = omWrap;
  evalAssign(*in, add.get(), true, out);
  EXPECT_EQ(c->nativeInt, 44);
  EXPECT_EQ(toStr(out).view(), "44");
}

// Globals taken as inferred native integers and floats (the program declares
// no integer): the tree walker's native statements store what the boxed run
// computes, comparisons read the native numbers, and a sum that leaves
// int64 still stops with the general update's overflow error.
TEST(ExecNativeInt, InferredNativeStatementsAndComparisons) {
  InterpRef in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  // Every name goes into two sets: the one that gives its cell a native form, and the one that
  // marks that form as inferred and not declared.
  for (const char* n : {"n", "i"}) {
    in->nativeIntGlobals.insert(n);
    in->inferredNativeGlobals.insert(n);
  }
  in->nativeFloatGlobals.insert("f");
  in->inferredNativeGlobals.insert("f");
  in->inferredIntsOnly = true;
  auto var = [](const char* n) { return newVar(n, 1, 1); };
  const NodeRef stmts[] = {
      newAssign(aoAssign, var("i"), testing::num(7)),
      newAssign(aoAssign, var("n"), newBinary(boMul, var("i"), testing::num(3))),    // 21
      newAssign(aoAdd, var("n"), newBinary(boSub, var("i"), testing::num(10))),      // 18
      newAssign(aoSub, var("n"), testing::num(2)),                                   // 16
      newPostIncr(var("i")),                                                         // 8
      newAssign(aoAssign, var("f"), newBinary(boMul, var("i"), testing::num(0.5))),  // 4
      newAssign(aoAdd, var("f"), newBinary(boDiv, var("n"), testing::num(64))),      // 4.25
      newPreDecr(var("i"), 1, 1),                                                    // 7
  };
  // The statements build on each other's results, so the first one the fast path declines ends the
  // test instead of producing a run of misleading mismatches.
  for (const NodeRef& s : stmts) ASSERT_TRUE(execNumStmtFast(*in, s.get()));
  Cell* n = globalCell(*in, "n");
  Cell* i = globalCell(*in, "i");
  Cell* f = globalCell(*in, "f");
  ASSERT_TRUE(n->isNativeInt && i->isNativeInt && f->isNativeFloat);
  EXPECT_EQ(n->nativeInt, 16);
  EXPECT_EQ(i->nativeInt, 7);
  EXPECT_EQ(f->nativeFloat, 4.25);
  EXPECT_EQ(cellGetNum(*f), 4.25);  // the word holds the float too
  struct Cmp {
    NodeRef e;
    bool want;
  };
  // At this point i is 7, n is 16 and f is 4.25. The last two rows compare a native float with a
  // literal and with a native integer, so mixed operands are covered.
  const Cmp cmps[] = {
      {newBinary(boLt, var("i"), testing::num(8)), true},
      {newBinary(boGt, var("n"), var("i")), true},
      {newBinary(boEq, var("f"), testing::num(4.25)), true},
      {newBinary(boGe, var("f"), var("n")), false},
  };
  for (const Cmp& c : cmps) EXPECT_EQ(evalComparison(*in, c.e.get()), c.want);
  // Adding i, which is 7, to INT64_MAX - 1 leaves the range. The right side is a sum and not a
  // bare variable, and the old number must survive the error.
  n->nativeInt = INT64_MAX - 1;
  NodeRef over = newAssign(aoAdd, var("n"), newBinary(boAdd, var("i"), testing::num(0)));
  EXPECT_THROW(execNumStmtFast(*in, over.get()), AwkFatalError);
  EXPECT_EQ(n->nativeInt, INT64_MAX - 1);
}

// The statements the native store takes in place (a small integer literal,
// another native integer or a plain variable holding a number, with =, +=,
// -= and *=) leave what the general typed update leaves, which the same run
// takes once it also declares integers (inferredIntsOnly false): the same
// integer, or the same error, for every operator, right side and start,
// int64's ends among them.
TEST(ExecNativeInt, InPlaceStoresLeaveWhatTheGeneralUpdateLeaves) {
  auto var = [](const char* n) { return newVar(n, 1, 1); };
  // The right side and b's first value are kept as functions, so every run builds new nodes and
  // cannot inherit facts remembered by an earlier run.
  struct Rhs {
    const char* label;
    NodeRef (*node)();
    NodeRef (*bValue)();  // what b holds first; nullptr: b unset
  };
  // The 2^53+1 row pairs a double already rounded to 2^53 with the exact digits, so a store that
  // used the double would be one too small.
  const Rhs rhss[] = {
      {"3", [] { return testing::num(3); }, nullptr},
      {"1.5", [] { return testing::num(1.5); }, nullptr},
      {"2^53+1", [] { return newNumber(9007199254740992.0, "9007199254740993", 1, 1); }, nullptr},
      {"i", [] { return newVar("i", 1, 1); }, nullptr},
      {"b=-2.75", [] { return newVar("b", 1, 1); }, [] { return testing::num(-2.75); }},
      {"b=1e30", [] { return newVar("b", 1, 1); }, [] { return testing::num(1e30); }},
      {"b=\"12\"", [] { return newVar("b", 1, 1); }, [] { return newString("12", 1, 1); }},
      {"b unset", [] { return newVar("b", 1, 1); }, nullptr},
  };
  const AssignOp ops[] = {aoAssign, aoAdd, aoSub, aoMul, aoDiv, aoMod};
  const int64_t starts[] = {5, -40, INT64_MAX - 1, INT64_MIN + 2};
  // Performs one update in a new interpreter and returns the outcome as text, the stored integer
  // or the error message, so that a result and a failure can be compared in the same way.
  auto runOne = [&](bool inferredOnly, const Rhs& rhs, AssignOp op, int64_t start) {
    InterpRef in = testing::interpOf("BEGIN { }", {}, dlDorrik);
    for (const char* n : {"n", "i"}) {
      in->nativeIntGlobals.insert(n);
      in->inferredNativeGlobals.insert(n);
    }
    in->inferredIntsOnly = inferredOnly;
    // Both names first receive 7 through a real statement, which makes their cells native; only
    // then can n's starting number be written straight into the cell below.
    for (const char* n : {"n", "i"}) {
      NodeRef init = newAssign(aoAssign, var(n), testing::num(7));
      EXPECT_TRUE(execNumStmtFast(*in, init.get()));
    }
    if (rhs.bValue) {
      // b is in neither native set, so it is given its value through the general assignment.
      NodeRef setB = newAssign(aoAssign, var("b"), rhs.bValue());
      AwkValue out;
      evalAssign(*in, setB.get(), false, out);
    }
    // Written directly, because the starts near int64's ends are chosen to make the following
    // update overflow or just fit.
    globalCell(*in, "n")->nativeInt = start;
    NodeRef stmt = newAssign(op, var("n"), rhs.node());
    try {
      EXPECT_TRUE(execNumStmtFast(*in, stmt.get()));
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
    const Cell* n = globalCell(*in, "n");
    return std::to_string(n->nativeInt) + (n->isNativeInt ? "" : " (not native)");
  };
  for (const Rhs& rhs : rhss)
    for (AssignOp op : ops)
      for (int64_t start : starts)
        EXPECT_EQ(runOne(true, rhs, op, start), runOne(false, rhs, op, start))
            << rhs.label << " op " << int(op) << " from " << start;
  // A few answers spelled out.
  EXPECT_EQ(runOne(true, rhss[0], aoAdd, 5), "8");
  // Here i is still 7, so -40 * 7 = -280. Next, 5 - (-2.75) = 7.75 is cut to 7, showing that the
  // fraction is dropped after the subtraction: cutting -2.75 to -2 first would also give 7, but
  // never more.
  EXPECT_EQ(runOne(true, rhss[3], aoMul, -40), "-280");
  EXPECT_EQ(runOne(true, rhss[4], aoSub, 5), "7");
  EXPECT_EQ(runOne(true, rhss[2], aoAssign, 5), "9007199254740993");
  EXPECT_EQ(runOne(true, rhss[6], aoAdd, 5), "17");
  EXPECT_EQ(runOne(true, rhss[0], aoAdd, INT64_MAX - 1),
            "error: dorrik: source:1: integer overflow");
  EXPECT_EQ(runOne(true, rhss[5], aoAssign, 5), "error: dorrik: source:1: integer overflow");
}

}  // namespace
}  // namespace ombrix
