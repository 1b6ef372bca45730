// The wide integer literals the C and Nim back ends box by their digits, and
// whether the structs that declare a field make it an integer.
#include "codegen/common/wide_literals.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "unit/frontend/expr_test_util.hpp"

namespace ombrix {
namespace {

using namespace exprtest;

// Checks three helpers at the edges where a double or an int64 stops holding an integer exactly:
// the sorting of literals by width, the int64 a dictionary key becomes, and the agreement of
// struct fields on being integers. The first parses expression text into nodes; the other two call
// the helpers on plain values and maps.
TEST(WideLiterals, Kinds) {
  struct Case {
    const char* src;
    WideLiteralKind kind;
    const char* digits;
  };
  // 9007199254740991 is 2^53 - 1 and stays wlNone. Unsigned text is wlInt64 up to 2^63 - 1, then
  // wlU64 up to 2^64 - 1, and wlNone beyond. -2^63 has a kind of its own. The digits keep a minus
  // but drop a plus, and an exponent form is not wide.
  const Case cases[] = {
      {"9007199254740991", wlNone, ""},
      {"9007199254740993", wlInt64, "9007199254740993"},
      {"-9007199254740993", wlInt64, "-9007199254740993"},
      {"+9007199254740993", wlInt64, "9007199254740993"},
      {"9223372036854775807", wlInt64, "9223372036854775807"},
      {"9223372036854775808", wlU64, "9223372036854775808"},
      {"18446744073709551615", wlU64, "18446744073709551615"},
      {"-9223372036854775808", wlInt64Min, "-9223372036854775808"},
      {"-9223372036854775809", wlNone, ""},
      {"18446744073709551616", wlNone, ""},
      {"1e17", wlNone, ""},
      {"x", wlNone, ""},
  };
  for (const Case& c : cases) {
    NodeRef e = exprNode(c.src, K);
    WideLiteral w = wideIntLiteral(e.get());
    EXPECT_EQ(w.kind, c.kind) << c.src;
    if (c.kind != wlNone) EXPECT_EQ(w.digits, c.digits) << c.src;
  }
  EXPECT_EQ(wideIntLiteral(nullptr).kind, wlNone);
}

TEST(WideLiterals, IntDictKey) {
  // Keys round as doubles do, ties to even: 2^53 + 1 lies halfway between 2^53 and 2^53 + 2 and
  // becomes 2^53. INT64_MAX - 1 rounds up to 2^63, which no int64 holds, so INT64_MAX is expected.
  EXPECT_EQ(intDictKeyOf(0), 0);
  EXPECT_EQ(intDictKeyOf(-5), -5);
  EXPECT_EQ(intDictKeyOf(9007199254740992LL), 9007199254740992LL);
  EXPECT_EQ(intDictKeyOf(9007199254740993LL), 9007199254740992LL);
  EXPECT_EQ(intDictKeyOf(-9007199254740995LL), -9007199254740996LL);
  EXPECT_EQ(intDictKeyOf(INT64_MAX), INT64_MAX);
  EXPECT_EQ(intDictKeyOf(INT64_MAX - 1), INT64_MAX);
  EXPECT_EQ(intDictKeyOf(INT64_MIN), INT64_MIN);
  EXPECT_EQ(intDictKeyOf(INT64_MIN + 1), INT64_MIN);
}

TEST(WideLiterals, FieldIntness) {
  const std::map<std::string, std::vector<std::string>> structs = {
      {"A", {"n", "s", "m"}}, {"B", {"m", "n"}}, {"C", {"k"}}};
  const std::map<std::string, std::vector<std::string>> types = {
      {"A", {"int", "str", "int"}}, {"B", {"f64", "i64"}}, {"C", {"u8"}}};
  // The index is the field's place in its struct, so both maps must list fields in the same order.
  // For m it reads int at A's 2 and f64 at B's 0; that disagreement gives -1.
  auto isIntAt = [&](const std::string& s, size_t i) {
    const std::string& t = types.at(s)[i];
    return t == "int" || t == "i64" || t == "u8";
  };
  EXPECT_EQ(structFieldIntness(structs, "n", isIntAt), 1);
  EXPECT_EQ(structFieldIntness(structs, "s", isIntAt), 0);
  EXPECT_EQ(structFieldIntness(structs, "m", isIntAt), -1);
  EXPECT_EQ(structFieldIntness(structs, "k", isIntAt), 1);
  EXPECT_EQ(structFieldIntness(structs, "absent", isIntAt), 0);
}

}  // namespace
}  // namespace ombrix
