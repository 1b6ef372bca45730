// Byte-class scans and SWAR ASCII case conversion: the word path and the
// byte loop must agree with the plain per-byte definitions.
#include "runtime/text/bytescan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ombrix {
namespace {

// Takes an unsigned char so that bytes from 0x80 up compare as large values: 0xC3 passes c >= 0x20
// in class 0 and fails c <= 0x7E in the default case. A cls outside 0 to 3 lands in that default
// case.
bool refInClass(unsigned char c, int cls) {
  switch (cls) {
    case 0:
      return c >= 0x20 && c != '"' && c != '\\';
    case 1:
      return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    case 2:
      return c == ' ' || c == '\t' || c == '\r';
    case 3:
      return c >= '0' && c <= '9';
    default:
      return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
  }
}

// Returns the index of the first byte at or after start that is outside the class, or the size
// when the run reaches the end. A start past the end skips the loop, so "abc" from 10 gives 3.
int64_t refScan(const std::string& s, int64_t start, int cls) {
  // A negative start is clamped before the cast; size_t(-5) would be huge and the loop would never
  // run.
  for (size_t i = size_t(start < 0 ? 0 : start); i < s.size(); ++i)
    if (!refInClass(static_cast<unsigned char>(s[i]), cls)) return int64_t(i);
  return int64_t(s.size());
}

TEST(ScanByteClass, Table) {
  // Two literals are split after \xC3 because a hex escape takes every hex digit that follows,
  // here d, e and f.
  struct Case {
    std::string s;
    int64_t start;
    int cls;
    int64_t want;
  } cases[] = {
      {std::string(20, 'a') + "\"abc", 0, 0, 20},  // found in the third word
      {std::string(20, 'a') + "\"", 0, 0, 20},     // found by the byte loop
      {"abc\xC3"
       "defghijk",
       0, 0, 12},  // high bytes are plain text
      {"abc\xC3"
       "defghijk",
       0, 4, 3},  // but not printable ASCII
      {"1234567x89", 0, 3, 7},
      {"12345678x9", 0, 3, 8},
      {"123456789", 0, 3, 9},
      {" \t\r\n \t\r\nx", 0, 1, 8},
      {"  \t\r  \t\n  ", 0, 2, 7},
      {"abc", -5, 3, 0},
      {"abc", 3, 0, 3},
      {"abc", 10, 0, 3},
      {"", 0, 1, 0},
      {"abcdefgh\x7F", 0, 4, 8},
      {"abcdefg\x1F", 0, 0, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scanByteClass(c.s, c.start, c.cls), c.want) << c.s << " class " << c.cls;
}

TEST(ScanByteClass, EveryByteInEveryLaneMatchesTheDefinition) {
  for (int cls = 0; cls < kByteClassCount; ++cls) {
    for (int b = 0; b < 256; ++b) {
      for (int lane = 0; lane < 8; ++lane) {
        // Fill with an in-class byte so only the probe can stop the run.
        std::string s(16, cls == 3 ? '5' : (cls == 1 || cls == 2) ? ' ' : 'a');
        // The result is the lane when b is outside the class, and 16 when it is inside, since the
        // filler then runs to the end.
        s[size_t(lane)] = char(b);
        EXPECT_EQ(scanByteClass(s, 0, cls), refScan(s, 0, cls))
            << "class " << cls << " byte " << b << " lane " << lane;
      }
    }
  }
}

TEST(AddSpan, AppendsRangeOnlyWhenNonEmpty) {
  Str d("x");
  // The end is exclusive: 1 to 4 appends "bcd".
  addSpan(d, "abcdef", 1, 4);
  EXPECT_EQ(d.view(), "xbcd");
  addSpan(d, "abcdef", 4, 4);
  // An end before the start counts as empty too.
  addSpan(d, "abcdef", 5, 2);
  EXPECT_EQ(d.view(), "xbcd");
}

TEST(SwarCase, Examples) {
  // '{' directly follows 'z' in ASCII, as '[' follows 'Z' below, so a range one too wide would
  // change them.
  EXPECT_EQ(swarToUpperAscii("Hello, World! 0x7A z{").view(), "HELLO, WORLD! 0X7A Z{");
  EXPECT_EQ(swarToLowerAscii("Hello, World! 0X7A Z[").view(), "hello, world! 0x7a z[");
  EXPECT_EQ(swarToUpperAscii("").view(), "");
  EXPECT_EQ(swarToUpperAscii("abcdefgh").view(), "ABCDEFGH");  // word path only
  EXPECT_EQ(swarToUpperAscii("abcdefg").view(), "ABCDEFG");    // byte loop only
  std::string longText(10000, 'q');                            // several stack blocks
  longText[9999] = 'Q';
  longText[5000] = 'q';
  Str up = swarToUpperAscii(longText);
  EXPECT_EQ(up.size(), 10000u);
  EXPECT_EQ(up.view(), std::string(10000, 'Q'));
}

TEST(SwarCase, EveryByteInEveryLaneMatchesTheByteRule) {
  for (int b = 0; b < 256; ++b) {
    for (int lane = 0; lane < 8; ++lane) {
      // '@' is just below 'A' and has no case, so a change spilling into a neighbouring lane shows
      // up as a mismatch.
      std::string s(8, '@');
      s[size_t(lane)] = char(b);
      std::string up = s, low = s;
      // Bytes from 0x80 up stay unchanged whether char is signed or not: they are either negative
      // or above 'z'.
      for (char& c : up)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
      for (char& c : low)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
      EXPECT_EQ(swarToUpperAscii(s).view(), up) << b << " lane " << lane;
      EXPECT_EQ(swarToLowerAscii(s).view(), low) << b << " lane " << lane;
    }
  }
}

}  // namespace
}  // namespace ombrix
