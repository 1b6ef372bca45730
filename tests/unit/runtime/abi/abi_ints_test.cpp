// Native integers from values, texts and fields: the exact decimal readings
// the interpreter's typed stores make (past 2^53, unsigned up to 2^64 - 1),
// the number path for every other text, and the direct path for short
// all-digit fields.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "abi_child.hpp"
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"

namespace ombrix {
namespace {

using testing::runChild;

enum { UNTYPED = -1, I64 = 0, I8 = 1, U8 = 2, I16 = 3, U32 = 6, SAT64 = 7 };

class AbiInts : public ::testing::Test {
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

TEST_F(AbiInts, ValuesReadAsExactIntegersElseAsNumbers) {
  struct Row {
    AwkValue v;
    int type, mode;
    long long want;
  };
  const Row rows[] = {
      {newAwkValue("9007199254740993"), I64, 0, 9007199254740993LL},  // 2^53 + 1, exact
      // Digits only, as the interpreter reads a stored text: an underscore
      // ends the number.
      {newAwkValue("1_000"), I64, 0, 1},
      {newAwkValue("1__0_0"), I64, 0, 1},
      {newAwkValue("+7"), I64, 0, 7},
      {newAwkValue("+-7"), I64, 0, 0},  // one sign only: its number, 0
      {newAwkValue("-9223372036854775808"), I64, 0, LLONG_MIN},
      {newAwkValue("9223372036854775808"), I64, 0, LLONG_MIN},  // unsigned reading
      {newAwkValue("18446744073709551615"), I64, 0, -1},
      {newAwkValue("18446744073709551616"), I64, 1, LLONG_MIN},  // too big: number path
      {newAwkValue("-5"), U8, 1, 251},
      {newAwkValue("12abc"), I64, 0, 12},
      {newAwkValue("1e3"), I64, 0, 1000},
      {newAwkValue(" 12 "), I64, 0, 12},
      {newAwkValue("_1"), I64, 0, 0},
      {newAwkValue("-_1"), I64, 0, 0},
      {newAwkValue(""), I64, 0, 0},
      {newAwkValueNum(3.7), I64, 0, 3},
      {newAwkValueNum(-1e30), I8, 1, 0},  // saturated, then the low 8 bits
      {newAwkValueNum(NAN), U8, 0, 0},
  };
  for (const Row& r : rows) {
    int h = ombrix_val_push(r.v);
    EXPECT_EQ(ombrix_int_from_value(h, r.type, r.mode, "f.drk", 1), r.want) << r.v.strVal.view();
  }
  EXPECT_EQ(ombrix_int_from_value(99999, I64, 0, "f.drk", 1), 0);
  EXPECT_EQ(ombrix_int_from_value(-1, I64, 0, "f.drk", 1), 0);
}

// A text stored into a bool let or a declared integer: plain digits only
// (no underscores), those past int64 as their bits, else the number
// truncated and saturated.
// A lent integer that was never stored keeps no value: only the unset
// value counts (the runtime's empty one too, and one a read classified),
// not an empty text, an empty field or a zero.
TEST_F(AbiInts, OnlyTheUnsetValueIsUninitialised) {
  AwkValue classified = newAwkValueUninit();
  classified.flags |= flagClassified;
  AwkValue runtimeEmpty;
  runtimeEmpty.flags = flagStrValid | flagNumValid | flagIsStr;
  struct Row {
    AwkValue v;
    int want;
  } rows[] = {
      {newAwkValueUninit(), 1},
      {classified, 1},
      {runtimeEmpty, 1},
      {newAwkValue(""), 0},
      {newAwkValueFromField(""), 0},
      {newAwkValueNum(0), 0},
      {newAwkValue("0"), 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ombrix_nv_is_uninit(&r.v), r.want) << int(r.v.flags);
}

TEST_F(AbiInts, TextsStoredIntoIntegersTakeTheirPlainDigits) {
  struct Row {
    AwkValue v;
    long long want;
  };
  const Row rows[] = {
      {newAwkValue("9007199254740993"), 9007199254740993LL},
      {newAwkValue("+7"), 7},
      // A signed text reads as its number, as in the interpreter.
      {newAwkValue("+9223372036854775808"), LLONG_MAX},
      {newAwkValue("+18446744073709551615"), LLONG_MAX},
      {newAwkValue("-9223372036854775808"), LLONG_MIN},
      {newAwkValue("9223372036854775808"), LLONG_MIN},
      {newAwkValue("18446744073709551615"), -1},
      {newAwkValue("18446744073709551616"), LLONG_MAX},
      {newAwkValue("-9223372036854775809"), LLONG_MIN},
      {newAwkValue("1_000"), 1},
      {newAwkValue("12.7"), 12},
      {newAwkValue("1e30"), LLONG_MAX},
      {newAwkValue("abc"), 0},
      {newAwkValue(""), 0},
      {newAwkValueNum(-7.9), -7},
      {newAwkValueNum(1e300), LLONG_MAX},
      {newAwkValueNum(NAN), 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ombrix_nv_int_of_text(&r.v), r.want) << r.v.strVal.view();
}

// A for-in key, a getline record or a sub result stored into a declared
// integer: the untyped rule of a full-width let or global, the declared
// width of a narrow one, the i64 and bool rules of parameters.
TEST_F(AbiInts, TextsStoredByTypeCode) {
  struct Row {
    const char* text;
    int type, mode;
    long long want;
  };
  const Row rows[] = {
      {"1e400", UNTYPED, 0, LLONG_MAX},
      {"-1e400", UNTYPED, 0, LLONG_MIN},
      {"18446744073709551615", UNTYPED, 0, -1},
      {"+9223372036854775808", UNTYPED, 0, LLONG_MAX},
      {"1e400", SAT64, 0, LLONG_MAX},
      {"+9223372036854775808", SAT64, 0, LLONG_MIN},
      {"9007199254740993", I64, 0, 9007199254740993LL},
      {" 12 ", I64, 0, 12},
      {"12abc", I8, 0, 12},
      {"", I8, 0, 0},
      {"127", I8, 0, 127},
      {"-128", I8, 0, -128},
      {"200", I8, 1, -56},
      {"4294967295", U32, 0, 4294967295LL},
      {"-1", U8, 1, 255},
      {"1e400", I64, 1, LLONG_MIN},
  };
  for (const Row& r : rows) {
    ombrix_nstr_t t{r.text, long(std::strlen(r.text))};
    EXPECT_EQ(ombrix_int_from_text(t, r.type, r.mode, "f.drk", 1), r.want)
        << r.text << " " << r.type;
  }
}

TEST_F(AbiInts, TextsPastTheirTypeTrap) {
  struct Row {
    const char* text;
    int type;
  };
  const Row rows[] = {{"128", I8},         {"-129", I8},   {"-1", U8},     {"256", U8},
                      {"4294967296", U32}, {"1e400", I64}, {"-1e400", I64}};
  for (const Row& r : rows) {
    auto c = runChild([&] {
      ombrix_print_str("kept");
      ombrix_int_from_text({r.text, long(std::strlen(r.text))}, r.type, 0, "k.drk", 3);
    });
    EXPECT_EQ(c.out, "kept\n") << r.text;
    EXPECT_EQ(c.err, "dorrik: k.drk:3: integer overflow\n") << r.text;
    EXPECT_EQ(c.status, 2) << r.text;
  }
}

TEST_F(AbiInts, AnUnsignedReadingPastTheTypeTraps) {
  auto r = runChild([] {
    ombrix_print_str("kept");
    int h = ombrix_val_push(newAwkValue("18446744073709551615"));
    ombrix_int_from_value(h, U32, 0, "big.drk", 9);
  });
  EXPECT_EQ(r.out, "kept\n");
  EXPECT_EQ(r.err, "dorrik: big.drk:9: integer overflow\n");
  EXPECT_EQ(r.status, 2);
}

TEST_F(AbiInts, FieldsReadDirectlyOrThroughTheirValues) {
  AbiState& s = abi();
  splitRecord(s.gOmbrixRF, Str("007 +5 1.5 -12 1234567890123456789 x 999999999999999999 -"), " ",
              false, false);
  struct Row {
    int field;
    long long want;
    bool direct;
  };
  const Row rows[] = {
      {1, 7, true},
      {2, 5, true},
      {3, 1, false},
      {4, -12, true},
      {5, 1234567890123456789LL, false},  // 19 digits: the value path, still exact
      {6, 0, false},
      {7, 999999999999999999LL, true},
      {8, 0, false},   // a sign alone
      {20, 0, false},  // past NF
  };
  for (const Row& r : rows) {
    size_t before = s.ombrixVals.size();
    EXPECT_EQ(ombrix_int_from_field(r.field, I64, 0, "f.drk", 1), r.want) << r.field;
    EXPECT_EQ(s.ombrixVals.size() - before, r.direct ? 0u : 1u) << r.field;
  }
  setField(s.gOmbrixRF, 1, newAwkValue("42"));
  EXPECT_EQ(ombrix_int_from_field(1, I64, 0, "f.drk", 1), 42);
  EXPECT_EQ(ombrix_int_from_field(2, U8, 1, "f.drk", 1), 5);
}

TEST_F(AbiInts, AFieldOutOfRangeIsPending) {
  EXPECT_EQ(ombrix_int_from_field(-1, I64, 0, "f.drk", 1), 0);
  EXPECT_EQ(abiTakePendingFailure(), "ombrix: trying to access out of range field -1");
}

}  // namespace
}  // namespace ombrix
