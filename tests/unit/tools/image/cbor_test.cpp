// The CBOR codec: canonical bytes, strict decoding and its messages, and
// trees deeper than any native stack would take.
#include "tools/image/cbor.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tools/image/image_error.hpp"

namespace ombrix {
namespace {

// Checks the codec in both directions: values are built with the cbor constructors, encoded and
// compared as spaced hex, while hand-made byte strings go through decodeCanonical. Failures are
// compared by their full message text. The last test feeds the encoder's output to the decoder and
// encodes it again. This helper reads unsigned chars, because a negative char would give a
// negative index into the digit table.
std::string hex(const std::string& b) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : b) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Takes numbers instead of a literal so that zero bytes count; a std::string made from a C string
// would stop at the first one.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(char(x));
  return s;
}

TEST(Cbor, IntegersInTheShortestHead) {
  // Each pair straddles a limit where the head grows: 23 fits in the first byte, 24 needs one
  // more. A negative n is stored as -1 - n, so -25 becomes 24 and gives 38 18, and INT64_MIN
  // becomes 2^63 - 1, which still fits eight bytes.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "00"},
      {23, "17"},
      {24, "18 18"},
      {255, "18 FF"},
      {256, "19 01 00"},
      {65535, "19 FF FF"},
      {65536, "1A 00 01 00 00"},
      {4294967296, "1B 00 00 00 01 00 00 00 00"},
      {-1, "20"},
      {-24, "37"},
      {-25, "38 18"},
      {INT64_MIN, "3B 7F FF FF FF FF FF FF FF"},
  };
  for (auto [x, want] : cases) EXPECT_EQ(hex(encodeCbor(cborInt(x).get())), want) << x;
}

TEST(Cbor, MapKeysLengthFirstAndFloatsEightBytes) {
  CborRef m = cborMap();
  // The keys go in unsorted; the encoder orders them by length and then by bytes, giving k, ln,
  // col, src.
  for (const char* k : {"src", "col", "k", "ln"}) cborPutInt(m, k, 0);
  EXPECT_EQ(hex(encodeCbor(m.get())), "A4 61 6B 00 62 6C 6E 00 63 63 6F 6C 00 63 73 72 63 00");
  EXPECT_EQ(hex(encodeCbor(cborFloat(1.5).get())), "FB 3F F8 00 00 00 00 00 00");
  // Comparing bytes matters here, since -0.0 == 0.0 would hide a lost sign.
  EXPECT_EQ(hex(encodeCbor(cborFloat(-0.0).get())), "FB 80 00 00 00 00 00 00 00");
  EXPECT_EQ(hex(encodeCbor(cborFloat(NAN).get())), "FB 7F F8 00 00 00 00 00 00");
}

TEST(Cbor, DecodesShortFloatsAndLongHeads) {
  EXPECT_EQ(decodeCanonical(bytes({0xF9, 0x3C, 0x00}))->fVal, 1.0);
  EXPECT_EQ(decodeCanonical(bytes({0xF9, 0xC0, 0x00}))->fVal, -2.0);
  EXPECT_TRUE(std::isinf(decodeCanonical(bytes({0xF9, 0xFC, 0x00}))->fVal));
  EXPECT_TRUE(std::isnan(decodeCanonical(bytes({0xF9, 0x7E, 0x00}))->fVal));
  // The smallest half-precision subnormal, which has no implicit leading one.
  EXPECT_EQ(decodeCanonical(bytes({0xF9, 0x00, 0x01}))->fVal, std::ldexp(1.0, -24));
  EXPECT_EQ(decodeCanonical(bytes({0xFA, 0x3F, 0xC0, 0x00, 0x00}))->fVal, 1.5);
  // 5 would fit in the first byte, yet the decoder accepts this longer head.
  EXPECT_EQ(decodeCanonical(bytes({0x18, 0x05}))->uVal, 5u);
}

TEST(Cbor, DecodingFailures) {
  // Additional info 31 is reported alike for 0x9F and 0xFF, so it is rejected before the major
  // type counts. The 0x9B case announces nine elements and supplies none.
  const std::pair<std::string, const char*> cases[] = {
      {"", "Unexpected EOF in CBOR stream"},
      {bytes({0x00, 0x00}), "Extra bytes after CBOR payload: 1 bytes remaining"},
      {bytes({0x82, 0x01}), "Unexpected EOF in CBOR stream"},
      {bytes({0x19, 0x01}), "Truncated 2-byte integer"},
      {bytes({0x62, 0x61}), "Truncated text string"},
      {bytes({0x9F}), "Unsupported CBOR additional info: 31"},
      {bytes({0xFF}), "Unsupported CBOR additional info: 31"},
      {bytes({0xFC}), "Unsupported CBOR additional info: 28"},
      {bytes({0xC1, 0x00}), "Unsupported CBOR major type: 6"},
      {bytes({0xF7}), "Unsupported CBOR major type: 7"},
      {bytes({0x9B, 0, 0, 0, 0, 0, 0, 0, 9}), "Unexpected EOF in CBOR stream"},
  };
  for (const auto& [in, want] : cases) {
    try {
      decodeCanonical(in);
      ADD_FAILURE() << want;
    } catch (const ImageCacheError& e) {
      EXPECT_STREQ(e.what(), want);
    }
  }
}

TEST(Cbor, LookupsAndText) {
  CborRef m = cborMap();
  cborPutStr(m, "a", "x");
  // A second put under the same key does not replace the first: lookup gives "x" before and after
  // encoding.
  cborPutStr(m, "a", "y");
  cborPut(m, "n", cborInt(-1));
  cborPut(m, "f", cborFloat(2.5));
  EXPECT_EQ(cborGetStr(m.get(), "a", ""), "x");
  CborRef back = decodeCanonical(encodeCbor(m.get()));
  EXPECT_EQ(cborGetStr(back.get(), "a", ""), "x");
  EXPECT_EQ(cborGetInt(m.get(), "n", 7), -1);
  // A float is not converted to an integer; the default 7 comes back, as it does for a null map.
  EXPECT_EQ(cborGetInt(m.get(), "f", 7), 7);
  EXPECT_EQ(cborGetInt(nullptr, "n", 7), 7);
  CborRef arr = cborArray({cborInt(1), cborInt(-2)});
  EXPECT_EQ(cborValueText(arr.get()), "[1, -2]");
}

TEST(Cbor, DeepNestingRoundTripsWithoutRecursion) {
  CborRef v = cborInt(1);
  for (int i = 0; i < 1000000; ++i) v = cborArray({v});
  std::string enc = encodeCbor(v.get());
  CborRef back = decodeCanonical(enc);
  EXPECT_EQ(encodeCbor(back.get()), enc);
}

}  // namespace
}  // namespace ombrix
