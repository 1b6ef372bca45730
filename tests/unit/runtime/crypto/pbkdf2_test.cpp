// PBKDF2-HMAC-SHA-256 against RFC 7914 section 11, and its length limits.
#include "runtime/crypto/pbkdf2.hpp"

#include <gtest/gtest.h>

#include <string>

#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using namespace testing;

TEST(Pbkdf2, Rfc7914Vectors) {
  EXPECT_EQ(hexOfValue(rtCryptoPbkdf2HmacSha256(text("passwd"), text("salt"), newAwkValueNum(1),
                                                newAwkValueNum(64))),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  EXPECT_EQ(hexOfValue(rtCryptoPbkdf2HmacSha256(text("Password"), text("NaCl"),
                                                newAwkValueNum(80000), newAwkValueNum(64))),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(Pbkdf2, Lengths) {
  EXPECT_EQ(
      rawOf(rtCryptoPbkdf2HmacSha256(text("p"), text("s"), newAwkValueNum(0), newAwkValueNum(8))),
      "");
  EXPECT_EQ(
      rawOf(rtCryptoPbkdf2HmacSha256(text("p"), text("s"), newAwkValueNum(1), newAwkValueNum(0))),
      "");
  EXPECT_EQ(
      rawOf(rtCryptoPbkdf2HmacSha256(text("p"), text("s"), newAwkValueNum(1), newAwkValueNum(100)))
          .size(),
      100u);
  unsigned char out[4];
  EXPECT_EQ(ombrix_libressl_pbkdf2_hmac_sha256(nullptr, 0, nullptr, 0, 1, 4, nullptr), -1);
  EXPECT_EQ(ombrix_libressl_pbkdf2_hmac_sha256(nullptr, 0, nullptr, 0, 0, 4, out), -4);
}

}  // namespace
}  // namespace ombrix
