// UTF-8 rune operations: decoding by the table of well-formed sequences,
// ill-formed subparts as single units, positions, substrings and chr.
#include "runtime/text/utf8text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ombrix {
namespace {

// Checks the rune helpers mostly on one five-byte string: "a", the three-byte euro sign, "b".
// Width and code lookups take byte positions, while lengths, substrings and the index result count
// runes, so "b" is at byte 5 but rune 3. Both kinds count from 1. The literal is split because "b"
// is a hex digit and would otherwise extend the \xAC escape.
const std::string kAEuroB =
    "a\xE2\x82\xAC"
    "b";

std::string str(const Str& s) { return std::string(s.view()); }

TEST(Utf8Text, DecodesWellFormedAndMaximalSubparts) {
  EXPECT_TRUE(utf8Valid(kAEuroB));
  EXPECT_EQ(utf8RuneLen(kAEuroB), 3);
  EXPECT_EQ(utf8RuneLen("a\xE2\x82"), 2);
  // A cut-off but so far valid prefix is one unit, as F0 9F 98 is. After ED the byte A0 is out of
  // range, so ED A0 80 falls apart into three.
  struct Case {
    const char* in;
    int64_t runes;
  } cases[] = {{"\xED\xA0\x80", 3},     {"\xC0\x80", 2}, {"\xF4\x90\x80\x80", 4},
               {"\xF0\x9F\x98\x80", 1}, {"\xE0\x80", 2}, {"\xF0\x9F\x98", 1}};
  for (const Case& c : cases) EXPECT_EQ(utf8RuneLen(c.in), c.runes) << c.in;
  EXPECT_EQ(utf8InvalidAt("ab\xFF"), 3);
  EXPECT_EQ(utf8InvalidAt(kAEuroB), 0);
}

TEST(Utf8Text, Sanitize) {
  EXPECT_EQ(str(utf8Sanitize("a\xE2\x82")), "a\xEF\xBF\xBD");
  EXPECT_EQ(str(utf8Sanitize("\xED\xA0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(str(utf8Sanitize("\xC0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(str(utf8Sanitize(kAEuroB)), kAEuroB);
}

TEST(Utf8Text, WidthCodeAndIndex) {
  EXPECT_EQ(utf8RuneWidth(kAEuroB, 2), 3);
  // Byte 3 is inside the euro sign, so it reads as an ill-formed unit of width 1.
  EXPECT_EQ(utf8RuneWidth(kAEuroB, 3), 1);
  EXPECT_EQ(utf8RuneWidth(kAEuroB, 6), 0);
  EXPECT_EQ(utf8RuneCode(kAEuroB, 2), 8364);
  EXPECT_EQ(utf8RuneCode(kAEuroB, 3), 65533);
  EXPECT_EQ(utf8RuneCode(kAEuroB, 6), -1);
  EXPECT_EQ(utf8RuneCode(kAEuroB, 0), -1);
  EXPECT_EQ(utf8RuneCode(kAEuroB, std::nan("")), -1);
  EXPECT_EQ(utf8RuneIndex(kAEuroB, "\xE2\x82\xAC"), 2);
  EXPECT_EQ(utf8RuneIndex(kAEuroB, "b"), 3);
  // An empty needle matches at 1 even in an empty string; 0 means not found.
  EXPECT_EQ(utf8RuneIndex(kAEuroB, ""), 1);
  EXPECT_EQ(utf8RuneIndex("", ""), 1);
  EXPECT_EQ(utf8RuneIndex(kAEuroB, "z"), 0);
}

TEST(Utf8Text, Chr) {
  EXPECT_EQ(str(utf8Chr(65)), "A");
  EXPECT_EQ(str(utf8Chr(0x20AC)), "\xE2\x82\xAC");
  EXPECT_EQ(str(utf8Chr(0x1F600)), "\xF0\x9F\x98\x80");
  for (double bad : {double(0xD800), -1.0, double(0x110000), std::nan("")})
    EXPECT_EQ(str(utf8Chr(bad)), "\xEF\xBF\xBD");
  // The fraction is dropped, giving code 0: a string of one NUL byte, not an empty one.
  EXPECT_EQ(str(utf8Chr(0.5)), std::string(1, '\0'));
}

TEST(Utf8Text, RuneSubstr) {
  // A start of 0 or NaN acts as 1 without shortening the length: {0, 2} still yields two runes.
  struct Case {
    double m, n;
    bool hasLen;
    std::string want;
  } cases[] = {
      {2, 1, true, "\xE2\x82\xAC"},
      {0, 2, true, "a\xE2\x82\xAC"},
      {3, 0, false, "b"},
      {5, 0, false, ""},
      {1, -1, true, ""},
      {std::nan(""), 1, true, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(utf8RuneSubstr(kAEuroB, c.m, c.hasLen, c.n)), c.want);
}

TEST(Utf8Text, AsciiTest) {
  EXPECT_TRUE(isAscii(""));
  EXPECT_TRUE(isAscii("plain text, longer than a word"));
  // The high byte comes last, at offset 30, past the last full eight-byte word.
  EXPECT_FALSE(isAscii("plain text, longer than a word\x80"));
}

}  // namespace
}  // namespace ombrix
