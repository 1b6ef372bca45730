// The lenient JSON reader: what each irregular text becomes, the Unicode
// escapes and their errors (catchable, never the end of the process), the
// nesting limit and the reports of dropped text.
#include "runtime/json/json_read.hpp"

#include <gtest/gtest.h>

#include "runtime/json/json_write.hpp"
#include "runtime/value/runtime_error.hpp"
#include "unit/runtime/json/json_test_util.hpp"

namespace ombrix {
namespace {

using namespace jsontest;

// The value read back through the general writer, for comparison.
std::string rt(std::string_view json) { return text(awkJsonStringify(awkJsonParseText(json))); }

TEST(JsonRead, LenientForms) {
  struct Case {
    const char* in;
    // The expected text has passed through the writer too, so an empty result shows as a pair of
    // quotes and 1.50 as 1.5. After an error the part read so far is kept: "[1 2]" gives [1], and
    // a stray comma in an inner object also drops the 2 that follows it in the outer list.
    const char* want;
  } cases[] = {
      {"", "\"\""},
      {"  \n", "\"\""},
      {"null", "\"\""},
      {"[1,2]", "[1,2]"},
      {"[1,2", "[1,2]"},
      {"[1 2]", "[1]"},
      {"[1,]", "[1,\"\"]"},
      {"[,]", "[\"\",\"\"]"},
      {"{\"a\" 1}", "{\"a\":1}"},
      {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
      {"[{\"a\":1,},2]", "[{\"a\":1}]"},
      {"{1:2}", "{}"},
      {"abc", "\"abc\""},
      {"truex", "\"truex\""},
      {"-5", "-5"},
      {"1.50", "1.5"},
      {"[\"42\"]", "[42]"},
      {"1 2", "1"},
      {"[true,false]", "[1,0]"},
      {"\"a\\qb\"", "\"aqb\""},
      {"\"unterminated", "\"unterminated\""},
  };
  for (const Case& c : cases) EXPECT_EQ(rt(c.in), c.want) << c.in;
}

TEST(JsonRead, KindsOfValues) {
  AwkValue n = awkJsonParseText("1.5");
  // Only the number is valid here, with no text kept from the source.
  EXPECT_EQ(n.flags, flagNumValid | flagClassified);
  EXPECT_EQ(n.numVal, 1.5);
  AwkValue s = awkJsonParseText("\"x\"");
  EXPECT_EQ(s.flags, flagStrValid | flagIsStr | flagClassified);
  AwkValue d = awkJsonParseText("{\"a\":[1]}");
  ASSERT_TRUE(isCollection(d));
  EXPECT_EQ(heldCollection(d)->kind, ckDict);
}

TEST(JsonRead, StringsAndEscapes) {
  // Raw tabs and line breaks inside a string are accepted, unlike in the native parser.
  EXPECT_EQ(text(awkJsonParseText("\"a\tb\nc\"")), "a\tb\nc");
  EXPECT_EQ(text(awkJsonParseText("\"\\u00e9\"")), "\xc3\xa9");
  EXPECT_EQ(text(awkJsonParseText("\"\\ud83d\\ude00\"")), "\xf0\x9f\x98\x80");
  // The four characters after the u are read as a hex number that may carry a 0x prefix, so 0x41
  // gives A.
  EXPECT_EQ(text(awkJsonParseText("\"\\u0x41\"")), "A");
  AwkValue nul = awkJsonParseText("\"\\u0000\"");
  // The size is checked because a string of one null byte would look empty when read as a C
  // string.
  EXPECT_EQ(nul.strVal.size(), 1u);
}

// Only ValueError is turned into text; another exception type would fail the test.
std::string errorOf(std::string_view json) {
  try {
    awkJsonParseText(json);
  } catch (const ValueError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(JsonRead, MalformedEscapesAreCatchableErrors) {
  // The four surrogate cases are a high half before the closing quote, one before ordinary text, a
  // low half with no high one, and a high half followed by an escape that is not a low half.
  EXPECT_EQ(errorOf("\"\\ud83d\""), "ombrix: malformed JSON: unpaired Unicode surrogate");
  EXPECT_EQ(errorOf("\"\\ud83dabc\""), "ombrix: malformed JSON: unpaired Unicode surrogate");
  EXPECT_EQ(errorOf("\"\\ude00\""), "ombrix: malformed JSON: unpaired Unicode surrogate");
  EXPECT_EQ(errorOf("\"\\ud83d\\u0041\""), "ombrix: malformed JSON: unpaired Unicode surrogate");
  // Text that ends within the four digits is told apart from digits that are not hex.
  EXPECT_EQ(errorOf("\"\\u12"), "ombrix: malformed JSON: incomplete Unicode escape");
  EXPECT_EQ(errorOf("\"\\uzzzz\""), "ombrix: malformed JSON: invalid Unicode escape");
}

TEST(JsonRead, NestingLimitAndDroppedTextAreReported) {
  // 512 levels is the deepest nesting read without a report, and 513 is the first that is too
  // deep.
  std::string ok(512, '['), deep(513, '[');
  ok += std::string(512, ']');
  deep += std::string(513, ']') + ",1";
  // Each capture must be ended by its matching Get call before the next one starts.
  testing::internal::CaptureStderr();
  AwkValue v = awkJsonParseText(ok);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(isCollection(v));
  testing::internal::CaptureStderr();
  awkJsonParseText(deep);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("deeper than 512"), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(rt("[1 2]"), "[1]");
  // Bytes count from 1, so the unexpected 2 in "[1 2]" is byte 4.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed JSON at byte 4"),
            std::string::npos);
}

TEST(JsonRead, RawStringEnd) {
  // The result is the index of the closing quote, counted from 0. The quote at index 3 is escaped
  // and skipped, so the end is at 5.
  EXPECT_EQ(jsonStrRawEnd("ab\\\"c\"", 0, false), 5);
  EXPECT_EQ(jsonStrRawEnd("a\tb\"", 0, false), -1);
  // The last argument decides whether a raw control character such as a tab may stand in the
  // string; without it the result is -1.
  EXPECT_EQ(jsonStrRawEnd("a\tb\"", 0, true), 3);
  // A backslash with nothing after it must give -1 and not read past the end.
  EXPECT_EQ(jsonStrRawEnd("ab\\", 0, true), -1);
}

}  // namespace
}  // namespace ombrix
