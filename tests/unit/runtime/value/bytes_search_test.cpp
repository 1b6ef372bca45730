// Byte search and parsing: find by byte string, string and byte code with its
// start rules; the signed decimal and one-fraction-digit parsers with their
// malformed and overflow errors.
#include "runtime/value/bytes_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/fatal_of.hpp"

namespace ombrix {
namespace {

using testing::fatalOf;

// The view carries the length, so a literal with NUL bytes must be passed as a string_view with an
// explicit size, as some tests below do.
AwkValue bytesOf(std::string_view s) { return newBytesValue(s); }

TEST(BytesSearch, FindByString) {
  AwkValue h = bytesOf("abcabc");
  struct Case {
    const char* needle;
    double start;
    int64_t at;
  } cases[] = {{"bc", 0, 1}, {"bc", 2, 4},   {"bc", 5, -1}, {"bc", 6, -1},      {"", 3, 3},
               {"", 6, 6},   {"abc", 0, 0},  {"abc", 1, 3}, {"abcabcx", 0, -1}, {"c", 5, 5},
               {"ca", 0, 2}, {"bc", 1.9, 1}, {"x", 0, -1}};
  for (const Case& c : cases) {
    AwkValue r = bytesFind(h, newAwkValue(c.needle), c.start);
    EXPECT_EQ(toNum(r), double(c.at)) << c.needle << " from " << c.start;
    // The result has its number and its text ready, as the integer constructor leaves them, and -1
    // for "not found" is an ordinary value, not an error.
    EXPECT_EQ(r.flags, flagStrValid | flagNumValid | flagClassified);
    EXPECT_EQ(toStr(r).view(), std::to_string(c.at));
  }
}

TEST(BytesSearch, FindStartOutOfRange) {
  AwkValue h = bytesOf("abcabc");
  // 7 is the first start past the end, as 6 is still accepted for a six-byte value.
  EXPECT_EQ(fatalOf([&] { bytesFind(h, newAwkValue("bc"), 7); }),
            "ombrix: bytes find start 7 out of range (length 6)");
  EXPECT_EQ(fatalOf([&] { bytesFind(h, newAwkValue("bc"), -1); }),
            "ombrix: bytes find start -1 out of range (length 6)");
  EXPECT_EQ(toNum(bytesFind(h, newAwkValue("a"), NAN)), 0);  // NaN is 0
}

TEST(BytesSearch, FindByBytesAndByteCode) {
  AwkValue h = bytesOf(std::string_view("ab\0cabc", 7));
  // The "b" at offset 1 is followed by a NUL, so the first "bc" is at 5. A search that stopped at
  // the NUL would not reach it.
  EXPECT_EQ(toNum(bytesFind(h, bytesOf("bc"), 0)), 5);
  EXPECT_EQ(toNum(bytesFind(h, bytesOf(std::string_view("\0c", 2)), 0)), 2);
  EXPECT_EQ(toNum(bytesFind(h, newAwkValue(int64_t(99)), 0)), 3);
  EXPECT_EQ(toNum(bytesFind(h, newAwkValue(int64_t(0)), 0)), 2);
  // 98.7 is truncated to 98, the code of "b". Starting at 2 skips the one at offset 1 and finds
  // the one at 5.
  EXPECT_EQ(toNum(bytesFind(h, newAwkValueNum(98.7), 2)), 5);
  // Input text that looks like a number is a byte code; a string constant is text.
  AwkValue hay = bytesOf("xA65");
  // Code 65 is "A", found at offset 1. As text, "65" starts at offset 2, so the two offsets show
  // which reading was used.
  EXPECT_EQ(toNum(bytesFind(hay, newAwkValueFromField("65"), 0)), 1);
  EXPECT_EQ(toNum(bytesFind(hay, newAwkValue("65"), 0)), 2);
  EXPECT_EQ(fatalOf([&] { bytesFind(h, newAwkValue(int64_t(300)), 0); }),
            "ombrix: bytes find byte 300 out of range (0..255)");
  EXPECT_EQ(fatalOf([&] { bytesFind(h, newAwkValue(int64_t(-1)), 0); }),
            "ombrix: bytes find byte -1 out of range (0..255)");
}

TEST(BytesSearch, FindNeedsBytes) {
  // A string is not converted to bytes for the haystack, although it is accepted as a needle.
  EXPECT_EQ(fatalOf([] { bytesFind(newAwkValue("abc"), newAwkValue("b"), 0); }),
            "ombrix: type error: expected bytes value");
}

TEST(BytesSearch, ParseInt) {
  struct Case {
    const char* text;
    int64_t value;
  } ok[] = {{"42", 42},
            {"-7", -7},
            {"+0", 0},
            {"007", 7},
            {"9223372036854775807", INT64_MAX},
            {"-9223372036854775807", -INT64_MAX}};
  for (const Case& c : ok) {
    AwkValue r = bytesParseInt(bytesOf(c.text));
    EXPECT_EQ(toNum(r), double(c.value)) << c.text;
    // The numeric check compares doubles, which cannot tell INT64_MAX from its neighbours. The
    // text check is the one that pins the last digits.
    EXPECT_EQ(toStr(r).view(), std::to_string(c.value)) << c.text;
  }
  // The whole value must be an optional sign and at least one digit. Blanks, a fraction or
  // trailing letters are errors and are not skipped.
  for (const char* bad : {"", "-", "+", "12a", " 1", "1 ", "--1", "1.0", "0x10"})
    EXPECT_EQ(fatalOf([&] { bytesParseInt(bytesOf(bad)); }),
              std::string("ombrix: bytes_parse_int: malformed number in bytes \"") + bad + "\"")
        << bad;
  // The limit applies to the digits before the sign, so -9223372036854775808 overflows although
  // int64_t could hold it.
  for (const char* big : {"9223372036854775808", "-9223372036854775808", "-9223372036854775809",
                          "99999999999999999999"})
    EXPECT_EQ(fatalOf([&] { bytesParseInt(bytesOf(big)); }),
              std::string("ombrix: bytes_parse_int: integer overflow in bytes \"") + big + "\"")
        << big;
  EXPECT_EQ(fatalOf([] { bytesParseInt(newAwkValue("42")); }),
            "ombrix: type error: expected bytes value");
}

TEST(BytesSearch, ParseIntReadsSlicesInPlace) {
  AwkValue line = bytesOf("id=1234;");
  // The slice covers offsets 3 to 6, "1234". The parser must stop at the end of the slice and not
  // run on to the ";" in the shared storage.
  EXPECT_EQ(toNum(bytesParseInt(bytesGetSlice(line, 3, 7))), 1234);
}

TEST(BytesSearch, ParseDec1) {
  struct Case {
    const char* text;
    // The result is the value times ten as an integer: "12.5" gives 125. For "-0.5" the whole part
    // is 0, so the sign has to be kept separately to reach -5.
    int64_t tenths;
  } ok[] = {{"12.5", 125},
            {"-0.5", -5},
            {"+7.0", 70},
            {"0.0", 0},
            {"922337203685477580.7", INT64_MAX},
            {"-922337203685477580.7", -INT64_MAX}};
  for (const Case& c : ok)
    EXPECT_EQ(toNum(bytesParseDec1(bytesOf(c.text))), double(c.tenths)) << c.text;
  // There must be a digit before the point and exactly one after it, so "1" and "1.25" are both
  // malformed.
  for (const char* bad : {"3.", ".5", "1.25", "1.x", "1", "", "-", "-.5", "1,5", " 1.5"})
    EXPECT_EQ(fatalOf([&] { bytesParseDec1(bytesOf(bad)); }),
              std::string("ombrix: bytes_parse_dec1: malformed number in bytes \"") + bad + "\"")
        << bad;
  // 922337203685477580 times ten plus 8 is one more than INT64_MAX, so the overflow comes with the
  // fraction digit. The last entry is already too large once its whole part is scaled.
  for (const char* big : {"922337203685477580.8", "-922337203685477580.8", "9999999999999999999.0"})
    EXPECT_EQ(fatalOf([&] { bytesParseDec1(bytesOf(big)); }),
              std::string("ombrix: bytes_parse_dec1: integer overflow in bytes \"") + big + "\"")
        << big;
}

TEST(BytesSearch, DigitsStopAtEnd) {
  AwkValue v = bytesOf("123456");
  const DorrikinBytes& b = requireBytesView(v);
  int64_t off = 1;
  uint64_t acc = 0;
  // Reading starts at 1 and must stop before 4, although more digits follow. It takes "234",
  // returns the count 3, moves off to 4 and leaves 234 in acc.
  EXPECT_EQ(bytesDigits(b, off, 4, acc, "t"), 3);
  EXPECT_EQ(off, 4);
  EXPECT_EQ(acc, 234u);
}

}  // namespace
}  // namespace ombrix
