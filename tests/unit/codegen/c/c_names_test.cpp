// Exact C literals and the names emitted C gives slots and native variables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {
namespace {

// Text and value are given separately because they can disagree: the digits 9007199254740993 have
// the double 9007199254740992.
NodeRef num(const std::string& text, double v) {
  NodeRef n = newNode(nkNumber);
  n->numText() = text;
  n->numVal() = v;
  return n;
}

// Builds the sign as a unary node around the literal, so a negative number here is a tree of two
// nodes.
NodeRef neg(NodeRef operand) {
  NodeRef n = newNode(nkUnary);
  n->unOp() = uoNeg;
  n->unOperand() = operand;
  return n;
}

// Copies the bits unchanged, which lets a test choose a NaN's payload.
double fromBits(uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

// Integers up to 2^53 are written in decimal, with .0 so that C reads a double and not an int.
// Other finite values take hex floats, which lose no bits: 2^53 + 2 is 0x1.0000000000001p+53, and
// 1.5 is 0x1.8p+0 because hex .8 is one half. Comparing text also tells -0.0 from 0.0.
TEST(CDoubleLit, ExactForms) {
  struct Case {
    double x;
    const char* want;
  } cases[] = {
      {3, "3.0"},
      {-42, "-42.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {9007199254740994.0, "0x1.0000000000001p+53"},
      {0.5, "0x1.0p-1"},
      {-0.5, "-0x1.0p-1"},
      {1.5, "0x1.8p+0"},
      {2.5, "0x1.4p+1"},
      {0.1, "0x1.999999999999ap-4"},
      {1e300, "0x1.7e43c8800759cp+996"},
      {1e20, "0x1.5af1d78b58c4p+66"},
      {std::ldexp(1.0, 60), "0x1.0p+60"},
      {std::numeric_limits<double>::denorm_min(), "0x0.0000000000001p-1022"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::infinity(), "(1.0/0.0)"},
      {-std::numeric_limits<double>::infinity(), "(-1.0/0.0)"},
  };
  for (const Case& c : cases) EXPECT_EQ(cDoubleLit(c.x), c.want) << c.want;
}

TEST(CDoubleLit, NanKeepsItsBits) {
  // NaN keeps its sign and payload: compilers fold (0.0/0.0) to different signs.
  EXPECT_EQ(cDoubleLit(std::numeric_limits<double>::quiet_NaN()),
            "((union { unsigned long long u; double d; }){ 0x7ff8000000000000ULL }).d");
  EXPECT_EQ(cDoubleLit(-std::numeric_limits<double>::quiet_NaN()),
            "((union { unsigned long long u; double d; }){ 0xfff8000000000000ULL }).d");
  // The quiet bit is clear in this pattern, so the expected text shows that a NaN is not replaced
  // by the default one.
  EXPECT_EQ(cDoubleLit(fromBits(0x7ff0000000000123ull)),
            "((union { unsigned long long u; double d; }){ 0x7ff0000000000123ULL }).d");
}

TEST(CStrLit, Escapes) {
  struct Case {
    std::string in;
    const char* want;
  } cases[] = {
      {"", "\"\""},
      {"a\tb", "\"a\\tb\""},
      {"a\n\r\"\\", "\"a\\n\\r\\\"\\\\\""},
      {"?", "\"?\""},
      {"??", "\"\\?\\?\""},
      {"a\tb??c", "\"a\\tb\\?\\?c\""},
      {"x?\?\?=", "\"x\\?\\?\\?=\""},
      {std::string("\x01") + "A", "\"\\x01\"\"A\""},
      {std::string("\x01") + "g", "\"\\x01g\""},
      {std::string("\0", 1), "\"\\x00\""},
      {"\x7f", "\"\\x7f\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},
  };
  for (const Case& c : cases) EXPECT_EQ(cStrLit(c.in), c.want) << c.want;
}

// The source text decides, not the value: 1e3 and 0x10 are whole numbers but get no literal, and
// 0.0 is no zero literal. An empty string means there is none, which is also the answer for a null
// node.
TEST(CIntLiteral, IntegerLiteralsOnly) {
  EXPECT_EQ(cIntLiteral(num("5", 5).get()), "5LL");
  EXPECT_EQ(cIntLiteral(neg(num("5", 5)).get()), "-5LL");
  EXPECT_EQ(cIntLiteral(num("0", 0).get()), "0LL");
  EXPECT_EQ(cIntLiteral(num("1.5", 1.5).get()), "");
  EXPECT_EQ(cIntLiteral(num("1e3", 1000).get()), "");
  EXPECT_EQ(cIntLiteral(num("0x10", 16).get()), "");
  EXPECT_EQ(cIntLiteral(nullptr), "");
  EXPECT_TRUE(isZeroLiteral(num("0", 0).get()));
  EXPECT_FALSE(isZeroLiteral(num("0.0", 0).get()));
}

TEST(CIntLiteral, NoLiteralPastTheLongLongRange) {
  EXPECT_EQ(cIntLiteral(num("9223372036854775807", 9223372036854775807.0).get()),
            "9223372036854775807LL");
  // 2^63 has no long long; its negation is the minimum, which has no
  // literal of its own either.
  EXPECT_EQ(cIntLiteral(num("9223372036854775808", 9223372036854775808.0).get()), "");
  // C has no negative literals: the minus would apply to 9223372036854775808, which does not fit a
  // long long, so the minimum is spelled as a subtraction.
  EXPECT_EQ(cIntLiteral(neg(num("9223372036854775808", 9223372036854775808.0)).get()),
            "(-9223372036854775807LL - 1)");
  EXPECT_EQ(cIntLiteral(num("18446744073709551615", 18446744073709551615.0).get()), "");
  EXPECT_EQ(cIntLiteral(num("99999999999999999999", 1e20).get()), "");
}

TEST(CNames, SlotsAndNativeVariables) {
  SlotMap vars, locals;
  vars.put("x", 4);
  locals.put("n", 3);
  locals.put("p", 2);
  EXPECT_EQ(sanitizeCName("a.b-c"), "a_b_c");
  // Replacement goes byte by byte, so one two-byte UTF-8 character becomes two underscores.
  EXPECT_EQ(sanitizeCName("\xc3\xa9"), "__");
  EXPECT_EQ(sanitizeCName(""), "");
  EXPECT_EQ(vhSlotExpr("n", vars, locals), "ombrix_v_local(3)");
  EXPECT_EQ(vhSlotExpr("x", vars, locals), "ombrix_v_slot(4)");
  EXPECT_EQ(nativeLocalCName("n", locals), "awk_ld_3_n");
  EXPECT_EQ(nativeGlobalCName("x", vars), "awk_gd_4_x");
  EXPECT_EQ(scalarFieldCName("p", "x", locals), "awk_ls_2_p_x");
  // q is not in the locals, and the name is then built with slot 0 instead of being refused.
  EXPECT_EQ(scalarFieldCName("q", "x", locals), "awk_ls_0_q_x");
}

}  // namespace
// The value of a literal the interpreter keeps as an integer: from 2^53 up
// to where its double reaches 2^63, or any such literal under a sign.
TEST(StrSlice, BothEndsIncluded) {
  // Both positions count from 0. A last position past the end is cut to the string's length; a
  // first position past the end or after the last gives an empty string.
  struct Case {
    const char* s;
    size_t first, last;
    const char* want;
  } cases[] = {
      {"abcdef", 1, 3, "bcd"}, {"abcdef", 0, 0, "a"}, {"abcdef", 0, 5, "abcdef"},
      {"abcdef", 4, 3, ""},    {"abcdef", 6, 9, ""},  {"abcdef", 3, 99, "def"},
      {"", 0, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(strSlice(c.s, c.first, c.last), c.want) << c.s << " " << c.first << " " << c.last;
}

// Just below 2^63 doubles lie 1024 apart, so 9223372036854775295 is the last integer that rounds
// down; the next one is a tie that goes up to 2^63 and gets no literal. Under a sign, digits up to
// 9223372036854775808 still get one, since the minimum fits a long long.
TEST(CIntLiteral, ExactValueLiterals) {
  struct Row {
    NodeRef n;
    const char* want;
  };
  const double two63 = 9223372036854775808.0;
  const Row rows[] = {
      {num("9007199254740993", 9007199254740992.0), "9007199254740993LL"},
      {num("9223372036854775295", 9223372036854774784.0), "9223372036854775295LL"},
      {num("9223372036854775296", two63), ""},
      {num("9223372036854775807", two63), ""},
      {neg(num("9223372036854775807", two63)), "-9223372036854775807LL"},
      {neg(num("9223372036854775808", two63)), "(-9223372036854775807LL - 1)"},
      {num("12345", 12345), ""},  // a small one is its double
      {num("1e17", 1e17), ""},
  };
  for (const Row& r : rows) EXPECT_EQ(exactValueLiteral(r.n.get()), r.want) << r.want;
}

}  // namespace ombrix
