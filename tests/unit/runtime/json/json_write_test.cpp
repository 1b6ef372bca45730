// The general JSON writer: bare numbers by text, escapes, collections and
// structs, the precision of computed numbers and the learned buffer size.
#include "runtime/json/json_write.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "unit/runtime/json/json_test_util.hpp"

namespace ombrix {
namespace {

using namespace jsontest;

// Takes the writer's result back to std::string, so the tests compare bytes and a zero byte in the
// output would not cut the comparison short.
std::string js(const AwkValue& v) { return text(awkJsonStringify(v)); }

// A string goes out bare only when its whole text is a JSON number: "42" and "-0" qualify, while
// "042" (leading zero) and "1." (no digit after the point) are quoted.
TEST(JsonWrite, ScalarsByTheirText) {
  struct Case {
    AwkValue v;
    const char* want;
  } cases[] = {
      {S("42"), "42"},
      {S("042"), "\"042\""},
      {S("1."), "\"1.\""},
      {S("-0"), "-0"},
      {S(""), "\"\""},
      {N(0.5), "0.5"},
      {N(2.0), "2"},
      {N(1.0 / 3), "0.3333333333333333"},
      {N(1e-7), "1e-07"},
      {F("3.0"), "3.0"},
      {N(3.14159265), "3.14159265"},
      {N(0.1 + 0.2), "0.30000000000000004"},
  };
  for (const Case& c : cases) EXPECT_EQ(js(c.v), c.want) << c.want;
  // JSON has no number form for infinity or NaN, so their text is written as a quoted string.
  EXPECT_EQ(js(N(std::numeric_limits<double>::infinity())), "\"+inf\"");
  EXPECT_EQ(js(N(std::nan(""))), "\"+nan\"");
}

TEST(JsonWrite, EscapesControlBytesOnly) {
  // The explicit length matters most for the zero byte further down, where a plain C string would
  // end before its first character.
  EXPECT_EQ(js(S(std::string_view("\x01", 1))), "\"\\u0001\"");
  EXPECT_EQ(js(S("\x1f")), "\"\\u001f\"");
  EXPECT_EQ(js(S("a\tb\n\"\\")), "\"a\\tb\\n\\\"\\\\\"");
  // Bytes from 0x7f up pass through unchanged, even 0xff, which is never valid UTF-8.
  EXPECT_EQ(js(S("/\x7f\xc3\xa9\xff")), "\"/\x7f\xc3\xa9\xff\"");
  EXPECT_EQ(js(S(std::string_view("\0", 1))), "\"\\u0000\"");
}

TEST(JsonWrite, CollectionsAndStructs) {
  EXPECT_EQ(js(L({S("42"), S("042"), N(0.5), N(2), Point(N(1), N(2))})),
            "[42,\"042\",0.5,2,{\"x\":1,\"y\":2}]");
  EXPECT_EQ(js(L({Point(N(1), N(2)), D({S("k")}, {L({N(1), N(2)})})})),
            "[{\"x\":1,\"y\":2},{\"k\":[1,2]}]");
  EXPECT_EQ(js(L({})), "[]");
  EXPECT_EQ(js(D({}, {})), "{}");
  std::vector<AwkValue> xs = {N(1), N(2), N(3)};
  AwkValue dq = newAwkValue(newDequeCollection(xs.data(), xs.size()).get());
  EXPECT_EQ(js(dq), "[1,2,3]");
  // Keys keep insertion order: b was given first and stays first.
  EXPECT_EQ(js(D({S("b"), S("a")}, {N(1), N(2)})), "{\"b\":1,\"a\":2}");
  EXPECT_EQ(js(newStructValue("E", nullptr, 0, nullptr, 0)), "{}");
}

TEST(JsonWrite, NumberTest) {
  for (const char* yes : {"0", "-0", "12", "1.5", "1e5", "1E+5", "-2.5e-3"})
    EXPECT_TRUE(isJsonNumber(yes)) << yes;
  for (const char* no : {"", "+1", "01", ".", "1.", ".5", "1e", "- 1", "0x1", "inf"})
    EXPECT_FALSE(isJsonNumber(no)) << no;
}

// Pins where plain digits give way to an exponent: 9007199254740992 and 0.0001 stay plain, 1e16
// and 0.00001 do not. Exponents have at least two digits, as in 1e-05.
TEST(JsonWrite, ShortestLayout) {
  struct Case {
    double x;
    const char* want;
  } cases[] = {
      {0.1, "0.1"},
      {100.5, "100.5"},
      {-2.5, "-2.5"},
      {-0.0, "-0"},
      {1e16, "1e+16"},
      {1.5e17, "1.5e+17"},
      {0.001, "0.001"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {5e-324, "5e-324"},
      {1e100, "1e+100"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    // The number is appended, so each row needs a fresh string.
    std::string out;
    appendShortestNum(out, c.x);
    EXPECT_EQ(out, c.want);
  }
}

TEST(JsonWrite, LearnsTheNextBufferSize) {
  std::string big(998, 'a');
  awkJsonStringify(S(big));  // 1,000 bytes with the quotation marks
  // 1125 is the 1,000 bytes just written plus an eighth of them (125).
  EXPECT_EQ(jsonOutHint, 1125);
}

}  // namespace
}  // namespace ombrix
