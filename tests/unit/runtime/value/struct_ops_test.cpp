// Struct field operators: the operator table, old or new value as result,
// conversion to the slot kind, the frozen and final checks before the
// operator is looked at, and position hints.
#include "runtime/value/struct_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// The tests build a small struct, apply an operator to one field through structFieldOp or
// structFieldOpOrdinal, and check the returned value apart from the stored field, since the two
// can differ. Field types and final marks are registered under a type name before the struct is
// built. Tests use separate type names, so that one test's declarations do not reach another
// test's structs.
class StructOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { initStructModule(); }
};

std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }

// A struct of type `type` with fields a (holding `a`) and b (absent).
AwkValue pair(const char* type, const AwkValue& a) {
  // Two names but one value are passed, which leaves b without a value. The name array dies when
  // this function returns, so the struct must not depend on it afterwards.
  std::vector<Str> names{Str("a"), Str("b")};
  return newStructValue(type, names.data(), 2, &a, 1);
}

std::string fieldText(const AwkValue& s, const char* f) { return textOf(getStructFieldV(s, f)); }

// An empty result means that nothing was thrown. An exception of another type is not caught here
// and fails the test.
template <class F>
std::string valueErrorOf(F&& f) {
  try {
    f();
  } catch (const ValueError& e) {
    return e.what();
  }
  return "";
}

TEST_F(StructOpsTest, OperatorTable) {
  // The stored and returned texts differ only for the post forms: post++ on 5 stores 6 and returns
  // 5. The remainder takes the sign of the left operand, so -7 by 3 gives -1 and 7 by -3 gives 1.
  // The increment rows pass a right-hand value of 0 and still step by 1, so the step does not come
  // from it.
  struct Case {
    const char* op;
    double cur, rhs;
    const char* stored;
    const char* result;
  } cases[] = {
      {"=", 5, 2, "2", "2"},         {"+=", 5, 2, "7", "7"},     {"-=", 5, 2, "3", "3"},
      {"*=", 5, 2, "10", "10"},      {"/=", 5, 2, "2.5", "2.5"}, {"%=", -7, 3, "-1", "-1"},
      {"%=", 7, -3, "1", "1"},       {"pre++", 5, 0, "6", "6"},  {"pre--", 5, 0, "4", "4"},
      {"post++", 5, 0, "6", "5"},    {"post--", 5, 0, "4", "5"}, {"/=", 1, 0, "+inf", "+inf"},
      {"/=", -1, 0, "-inf", "-inf"},
  };
  for (const Case& c : cases) {
    AwkValue s = pair("Ops", newAwkValueNum(c.cur));
    AwkValue r = structFieldOp(s, "a", c.op, newAwkValueNum(c.rhs));
    EXPECT_EQ(fieldText(s, "a"), c.stored) << c.op << " " << c.cur << " " << c.rhs;
    EXPECT_EQ(textOf(r), c.result) << c.op;
  }
  AwkValue z = pair("Ops", newAwkValueNum(0));
  structFieldOp(z, "a", "/=", newAwkValueNum(0));
  // 0/0 is tested as a number with isnan, so this test fixes no spelling for NaN.
  EXPECT_TRUE(std::isnan(toNum(getStructFieldV(z, "a"))));
}

TEST_F(StructOpsTest, ArithmeticResultsAreNumbers) {
  AwkValue s = pair("Num", newAwkValue(1));
  AwkValue r = structFieldOp(s, "a", "+=", newAwkValue("2"));
  // The result is a plain number with no valid text, although the right-hand value came in as the
  // string "2".
  EXPECT_EQ(r.flags, flagNumValid | flagClassified);
  EXPECT_EQ(r.numVal, 3);
}

TEST_F(StructOpsTest, PostIncrementOfAbsentAndStringFields) {
  AwkValue s = pair("Post", newAwkValue("7"));
  // The old value of an absent field is handed back as the empty value, not as 0, while the
  // increment itself counts it as 0 and stores 1. The string field below returns its old "7" with
  // the flags it came with, but its slot then holds the number 8.
  AwkValue r = structFieldOp(s, "b", "post++", newAwkValueUninit());
  EXPECT_EQ(r.flags, 0);  // the empty value
  EXPECT_EQ(fieldText(s, "b"), "1");
  AwkValue old = structFieldOp(s, "a", "post++", newAwkValueUninit());
  EXPECT_EQ(old.flags, newAwkValue("7").flags);
  EXPECT_EQ(textOf(old), "7");
  AwkValue now = getStructFieldV(s, "a");
  EXPECT_EQ(now.flags, flagNumValid | flagClassified);
  EXPECT_EQ(now.numVal, 8);
}

TEST_F(StructOpsTest, StoresConvertToTheSlotKind) {
  registerStructFieldTypes("Typed", {Str("int"), Str("str")});
  std::vector<Str> names{Str("n"), Str("s")};
  std::vector<AwkValue> vals{newAwkValue(1), newAwkValue("2")};
  AwkValue s = newStructValue("Typed", names.data(), 2, vals.data(), 2);
  AwkValue r = structFieldOp(s, "n", "=", newAwkValueNum(3.7));
  EXPECT_EQ(textOf(r), "3.7");  // the unconverted right-hand value
  EXPECT_EQ(fieldText(s, "n"), "3");
  structFieldOp(s, "n", "=", newAwkValue("12abc"));
  EXPECT_EQ(fieldText(s, "n"), "12");
  // The sum is computed as a number, 2 + 3, and only then turned into text, because the slot was
  // declared "str".
  structFieldOp(s, "s", "+=", newAwkValue(3));
  AwkValue str = getStructFieldV(s, "s");
  EXPECT_EQ(str.flags & flagIsStr, flagIsStr);
  EXPECT_EQ(textOf(str), "5");
  AwkValue inner = pair("Inner", newAwkValue(1));
  AwkValue holder = pair("Holder", newAwkValue(0));
  structFieldOp(holder, "a", "=", inner);
  // Storing a struct keeps a reference to the same box rather than a copy, so both values point at
  // one object.
  EXPECT_EQ(getStructFieldV(holder, "a").extRef, inner.extRef);
  EXPECT_FALSE(structOfValue(holder)->stringValid);
}

TEST_F(StructOpsTest, IntSlotsComputeInIntegers) {
  // Operands are written as text because a double cannot hold them all. 9007199254740993 is 2^53 +
  // 1: by way of a double it would become ...992, and subtracting 2 would give ...990 instead of
  // ...991. With 0.5 on the right the sum leaves integer arithmetic, rounds up to 2^63 and
  // saturates at the i64 maximum.
  struct Case {
    const char* type;
    const char* cur;
    const char* op;
    const char* rhs;
    const char* stored;
  } cases[] = {
      {"i64", "9223372036854775806", "post++", "", "9223372036854775807"},
      {"i64", "9223372036854775807", "+=", "1", "9223372036854775807"},  // saturates
      {"i64", "-9223372036854775807", "pre--", "", "-9223372036854775808"},
      {"i64", "9007199254740993", "-=", "2", "9007199254740991"},
      {"i64", "4611686018427387904", "*=", "-2", "-9223372036854775808"},
      {"i64", "9223372036854775806", "%=", "1000", "806"},
      {"i64", "9223372036854775806", "+=", "0.5", "9223372036854775807"},  // no integer
      {"u64", "18446744073709551614", "pre++", "", "18446744073709551615"},
      {"u64", "18446744073709551615", "+=", "-5", "18446744073709551610"},
      {"u64", "9223372036854775808", "*=", "2", "18446744073709551615"},  // saturates
      {"u64", "18446744073709551615", "%=", "10", "5"},
      {"u64", "3", "-=", "5", "18446744073709551614"},  // a negative keeps its bits
  };
  for (const Case& c : cases) {
    // The same type name is registered again for each row, so the latest declaration must replace
    // the earlier one before the struct is built.
    registerStructFieldTypes("IntOps", {Str(c.type)});
    std::vector<Str> names{Str("n")};
    AwkValue cur = newAwkValue(c.cur);
    AwkValue s = newStructValue("IntOps", names.data(), 1, &cur, 1);
    structFieldOp(s, "n", c.op, *c.rhs ? newAwkValue(c.rhs) : newAwkValueUninit());
    EXPECT_EQ(fieldText(s, "n"), c.stored) << c.type << " " << c.cur << " " << c.op << " " << c.rhs;
  }
}

TEST_F(StructOpsTest, NoOperationCases) {
  AwkValue s = pair("NoOp", newAwkValue(4));
  // An operator that is not recognised returns the empty value and leaves the field at 4, without
  // raising. A bare "++" belongs here too, since only the pre and post spellings are operators.
  for (const char* op : {"^=", "**=", "", "++"}) {
    EXPECT_EQ(structFieldOp(s, "a", op, newAwkValue(2)).flags, 0) << op;
    EXPECT_EQ(fieldText(s, "a"), "4") << op;
  }
  EXPECT_EQ(structFieldOp(s, "zz", "=", newAwkValue(2)).flags, 0);
  EXPECT_EQ(structFieldOp(newAwkValue(3), "a", "=", newAwkValue(2)).flags, 0);
  EXPECT_EQ(structFieldOpOrdinal(newAwkValue(3), "a", 0, "=", newAwkValue(2)).flags, 0);
}

TEST_F(StructOpsTest, FrozenAndFinalFieldsRefuseEveryOperator) {
  registerStructFinalField("FinOp", "a");
  AwkValue f = pair("FinOp", newAwkValue(1));
  // "^=" does nothing on an ordinary field, yet here it raises like the others.
  for (const char* op : {"=", "+=", "post++", "^="})
    EXPECT_EQ(valueErrorOf([&] { structFieldOp(f, "a", op, newAwkValue(2)); }),
              "ombrix: cannot reassign 'final' field 'a' of struct 'FinOp'")
        << op;
  EXPECT_EQ(fieldText(f, "a"), "1");
  // Field a of this type is not final, so the refusal comes from the frozen state alone. The
  // operator finds the field before it tests that state, unlike setStructField, which raises on a
  // frozen struct even for an absent name.
  AwkValue z = pair("FrozenOp", newAwkValue(1));
  freezeValueDeep(z);
  for (const char* op : {"=", "pre--", "^="})
    EXPECT_EQ(valueErrorOf([&] { structFieldOpOrdinal(z, "a", 0, op, newAwkValue(2)); }),
              "ombrix: cannot modify a frozen struct 'FrozenOp' (value is immutable)")
        << op;
  // A field the frozen struct does not have is no error.
  EXPECT_EQ(structFieldOp(z, "nope", "=", newAwkValue(2)).flags, 0);
  EXPECT_EQ(fieldText(z, "a"), "1");
}

TEST_F(StructOpsTest, HintsNameTheSlotOrFallBack) {
  // Field a sits at position 0 and b at 1. Each call adds 1 to the result of the one before, so a
  // hint that wrote to the wrong slot would also upset the later sums.
  AwkValue s = pair("Hinted", newAwkValue(10));
  EXPECT_EQ(textOf(structFieldOpOrdinal(s, "a", 0, "+=", newAwkValue(1))), "11");
  // A stale hint (another field there) behaves like the plain form.
  EXPECT_EQ(textOf(structFieldOpOrdinal(s, "a", 1, "+=", newAwkValue(1))), "12");
  EXPECT_EQ(textOf(structFieldOpOrdinal(s, "a", -3, "+=", newAwkValue(1))), "13");
  EXPECT_EQ(textOf(structFieldOpOrdinal(s, "a", 99, "+=", newAwkValue(1))), "14");
  EXPECT_EQ(fieldText(s, "a"), "14");
}

}  // namespace
}  // namespace ombrix
