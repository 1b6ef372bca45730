// Hex text of unsigned integers and of byte ranges.
#include "runtime/text/hexfmt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ombrix {
namespace {

// minDigits is a least width and never cuts: 255 with 4 gives "00FF", while 0x123 with 2 keeps its
// three digits. Zero or a negative width adds nothing, yet the value 0 still gives one digit.
TEST(HexUInt, Table) {
  struct Case {
    uint64_t v;
    bool upper;
    int64_t minDigits;
    const char* want;
  } cases[] = {
      {255, false, 1, "ff"},
      {255, true, 4, "00FF"},
      {0, false, 0, "0"},
      {0, true, 3, "000"},
      {4096, false, 1, "1000"},
      {15, false, 1, "f"},
      {UINT64_MAX, true, 1, "FFFFFFFFFFFFFFFF"},
      {0x123, false, 2, "123"},
      {0x123, false, -7, "123"},
      {0xabcdef, false, 0, "abcdef"},
  };
  for (const Case& c : cases) EXPECT_EQ(hexUInt(c.v, c.upper, c.minDigits).view(), c.want) << c.v;
}

TEST(HexUInt, WidePaddingKeepsAllDigits) {
  // The four digits of beef are led by 196 zeros to reach 200.
  Str s = hexUInt(0xbeef, false, 200);
  ASSERT_EQ(s.size(), 200u);
  EXPECT_EQ(s.view(), std::string(196, '0') + "beef");
}

TEST(HexEncode, Bytes) {
  const unsigned char b[] = {0x00, 0x7F, 0xFF};
  EXPECT_EQ(hexEncode(b, 3).view(), "007fff");
  EXPECT_EQ(hexEncode(b, 0).view(), "");
  // Bytes above 0x7F must not be widened with their sign: 0xAB gives "ab".
  std::string big(1000, '\xAB');
  Str s = hexEncode(reinterpret_cast<const unsigned char*>(big.data()), big.size());
  std::string want;
  for (int i = 0; i < 1000; ++i) want += "ab";
  EXPECT_EQ(s.view(), want);
}

}  // namespace
}  // namespace ombrix
