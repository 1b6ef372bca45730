// X25519 key agreement against RFC 7748 section 6.1, a degenerate peer key
// and the size refusal.
#include "runtime/crypto/x25519.hpp"

#include <gtest/gtest.h>

#include <string>

#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using namespace testing;

constexpr const char* kAlicePriv =
    "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
constexpr const char* kAlicePub =
    "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
constexpr const char* kBobPriv = "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";
constexpr const char* kBobPub = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
constexpr const char* kShared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";

TEST(X25519, Rfc7748Exchange) {
  AwkValue a = rtCryptoX25519(bytesOfHex(kAlicePriv), bytesOfHex(kBobPub));
  AwkValue b = rtCryptoX25519(bytesOfHex(kBobPriv), bytesOfHex(kAlicePub));
  EXPECT_EQ(memberNames(a), "rc,shared");
  EXPECT_EQ(num(member(a, "rc")), 1);
  EXPECT_EQ(hexOfValue(member(a, "shared")), kShared);
  EXPECT_EQ(hexOfValue(member(b, "shared")), kShared);
}

TEST(X25519, DegenerateAndWrongSizes) {
  AwkValue zero = rtCryptoX25519(bytesOfHex(kAlicePriv), bytesOfHex(std::string(64, '0')));
  EXPECT_EQ(num(member(zero, "rc")), 0);
  EXPECT_EQ(hexOfValue(member(zero, "shared")), std::string(64, '0'));
  AwkValue shortKey = rtCryptoX25519(bytesOfHex(kAlicePriv), bytesOfHex(std::string(62, '1')));
  EXPECT_EQ(memberNames(shortKey), "rc");
  EXPECT_EQ(num(member(shortKey, "rc")), -4);
}

}  // namespace
}  // namespace ombrix
