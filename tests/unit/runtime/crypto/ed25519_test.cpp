// Ed25519 through libsodium: RFC 8032's first vector, seeds and private keys
// as signing keys, key-pair dictionaries as keys, and the size refusals.
#include "runtime/crypto/ed25519.hpp"

#include <gtest/gtest.h>

#include "runtime/value/value_text.hpp"
#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using namespace testing;

// Makes Ed25519 keys, signs and verifies with them, and compares the results as hex. A 32-byte
// seed gives a pair whose private key is the seed followed by the public key; the seed, the
// private key and the whole pair can each sign. Verification takes a pair or a bare public key. On
// wrong sizes, key making gives None, signing gives an empty bytes value and verification gives 0.
constexpr const char* kSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* kPub = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr const char* kSig =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
    "b46bd25bf5f0595bbe24655141438e7a100b";

TEST(Ed25519, Rfc8032FirstVector) {
  AwkValue pair = rtCryptoEd25519Keypair(bytesOfHex(kSeed));
  EXPECT_EQ(memberNames(pair), "pub,priv");
  EXPECT_EQ(hexOfValue(member(pair, "pub")), kPub);
  EXPECT_EQ(hexOfValue(member(pair, "priv")), std::string(kSeed) + kPub);
  AwkValue sig = rtCryptoEd25519Sign(pair, text(""));
  EXPECT_EQ(hexOfValue(sig), kSig);
  EXPECT_EQ(num(rtCryptoEd25519Verify(pair, text(""), sig)), 1);
  EXPECT_EQ(num(rtCryptoEd25519Verify(bytesOfHex(kPub), text("x"), sig)), 0);
}

TEST(Ed25519, TheSeedSignsLikeThePrivateKey) {
  AwkValue pair = rtCryptoEd25519Keypair(bytesOfHex(kSeed));
  AwkValue bySeed = rtCryptoEd25519Sign(bytesOfHex(kSeed), text("msg"));
  AwkValue byPriv = rtCryptoEd25519Sign(member(pair, "priv"), text("msg"));
  // Ed25519 signatures use no fresh randomness, so the same key and message must give the same
  // bytes whichever form the key came in.
  EXPECT_EQ(hexOfValue(bySeed), hexOfValue(byPriv));
  EXPECT_EQ(num(rtCryptoEd25519Verify(member(pair, "pub"), text("msg"), bySeed)), 1);
}

TEST(Ed25519, RandomPairsRoundTrip) {
  // An empty seed asks for a random pair, so two calls must give different keys.
  AwkValue a = rtCryptoEd25519Keypair(text(""));
  AwkValue b = rtCryptoEd25519Keypair(text(""));
  EXPECT_NE(hexOfValue(member(a, "pub")), hexOfValue(member(b, "pub")));
  AwkValue sig = rtCryptoEd25519Sign(a, text("m"));
  EXPECT_EQ(num(rtCryptoEd25519Verify(a, text("m"), sig)), 1);
  // The signature is valid for a, so this refusal comes from the other pair's public key alone.
  EXPECT_EQ(num(rtCryptoEd25519Verify(b, text("m"), sig)), 0);
}

TEST(Ed25519, WrongSizes) {
  // 62 hex digits are 31 bytes, one short of a seed.
  EXPECT_EQ(typeName(rtCryptoEd25519Keypair(bytesOfHex(std::string(62, 'a')))), "None");
  // 32 hex digits are 16 bytes, which is neither a 32-byte seed nor a 64-byte private key.
  AwkValue empty = rtCryptoEd25519Sign(bytesOfHex(std::string(32, 'a')), text("m"));
  EXPECT_TRUE(isBytes(empty));
  EXPECT_EQ(rawOf(empty), "");
  AwkValue pair = rtCryptoEd25519Keypair(bytesOfHex(kSeed));
  AwkValue sig = rtCryptoEd25519Sign(pair, text("m"));
  // Dropping the first byte leaves 63 of the 64 that a signature has.
  EXPECT_EQ(num(rtCryptoEd25519Verify(pair, text("m"), newBytesValue(rawOf(sig).substr(1)))), 0);
  // The lower-level function answers null pointers with -1, so a bad call can be told from a
  // signature that does not match.
  EXPECT_EQ(ombrix_sodium_ed25519_verify(nullptr, nullptr, 0, nullptr), -1);
}

}  // namespace
}  // namespace ombrix
