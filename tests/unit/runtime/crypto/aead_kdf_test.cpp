// X25519 (RFC 7748), ChaCha20-Poly1305 (RFC 8439) and PBKDF2-HMAC-SHA-256
// (RFC 7914) against their published vectors, and their size refusals.
#include <gtest/gtest.h>

#include <string>

#include "runtime/crypto/chacha20poly1305.hpp"
#include "runtime/crypto/pbkdf2.hpp"
#include "runtime/crypto/x25519.hpp"
#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using namespace testing;

// Runs key agreement, authenticated encryption and key derivation through the runtime's value
// interface. Inputs are written as hex, turned into byte values by bytesOfHex, and results are
// turned back by hexOfValue for comparison. X25519, seal and open return a value whose rc member
// must be read first, and its meaning differs: success is 1 for X25519 but 0 for seal and open. An
// input of the wrong size gives rc -4 and no other member. PBKDF2 has no rc and returns the
// derived bytes directly, or empty bytes when it refuses.
constexpr const char* kAlicePriv =
    "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
constexpr const char* kAlicePub =
    "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
constexpr const char* kBobPriv = "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";
constexpr const char* kBobPub = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";
constexpr const char* kShared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";

// Each side combines its own private key with the other's public key, and both must reach the same
// secret. Checking both directions against the constant also rules out two results that agree but
// are wrong.
TEST(X25519, Rfc7748Exchange) {
  AwkValue a = rtCryptoX25519(bytesOfHex(kAlicePriv), bytesOfHex(kBobPub));
  AwkValue b = rtCryptoX25519(bytesOfHex(kBobPriv), bytesOfHex(kAlicePub));
  EXPECT_EQ(memberNames(a), "rc,shared");
  EXPECT_EQ(num(member(a, "rc")), 1);
  EXPECT_EQ(hexOfValue(member(a, "shared")), kShared);
  EXPECT_EQ(hexOfValue(member(b, "shared")), kShared);
}

// An rc of 0 still comes with a shared member of 32 zero bytes, so the presence of that member
// does not mean success; callers have to test rc.
TEST(X25519, DegenerateAndWrongSizes) {
  AwkValue zero = rtCryptoX25519(bytesOfHex(kAlicePriv), bytesOfHex(std::string(64, '0')));
  EXPECT_EQ(num(member(zero, "rc")), 0);
  EXPECT_EQ(hexOfValue(member(zero, "shared")), std::string(64, '0'));
  // 62 hex digits make 31 bytes, one short of the 32 that X25519 needs. The result then holds rc
  // alone, without a shared member.
  AwkValue shortKey = rtCryptoX25519(bytesOfHex(kAlicePriv), bytesOfHex(std::string(62, '1')));
  EXPECT_EQ(memberNames(shortKey), "rc");
  EXPECT_EQ(num(member(shortKey, "rc")), -4);
}

// 64 hex digits give the 32-byte key, and the 24 digits of the nonce below give its 12 bytes; both
// sizes are fixed by the cipher.
constexpr const char* kKey = "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f";
constexpr const char* kNonce = "070000004041424344454647";
constexpr const char* kAad = "50515253c0c1c2c3c4c5c6c7";
constexpr const char* kPlain =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
    "sunscreen would be it.";
constexpr const char* kCipher =
    "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92"
    "728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b"
    "4831d7bc3ff4def08e4b7a9de576d26586cec64b6116";
constexpr const char* kTag = "1ae10b594f09e26a7e902ecbd0600691";

// Open is fed the published ciphertext and tag rather than the output of seal, so an error shared
// by both directions cannot hide. The argument order matters: the associated data comes after the
// text in both calls, and open takes the tag last.
TEST(ChaCha20Poly1305, Rfc8439Vector) {
  AwkValue sealed = rtCryptoChacha20poly1305Seal(bytesOfHex(kKey), bytesOfHex(kNonce), text(kPlain),
                                                 bytesOfHex(kAad));
  EXPECT_EQ(memberNames(sealed), "rc,ct,tag");
  EXPECT_EQ(num(member(sealed, "rc")), 0);
  EXPECT_EQ(hexOfValue(member(sealed, "ct")), kCipher);
  EXPECT_EQ(hexOfValue(member(sealed, "tag")), kTag);
  AwkValue opened =
      rtCryptoChacha20poly1305Open(bytesOfHex(kKey), bytesOfHex(kNonce), bytesOfHex(kCipher),
                                   bytesOfHex(kAad), bytesOfHex(kTag));
  EXPECT_EQ(memberNames(opened), "rc,pt");
  EXPECT_EQ(num(member(opened, "rc")), 0);
  EXPECT_EQ(rawOf(member(opened, "pt")), kPlain);
}

// Each attempt alters one bit of one input and keeps the others intact, so a failure can be traced
// to the ciphertext, the associated data or the tag. Key and nonce stay fixed inside the lambda.
TEST(ChaCha20Poly1305, AnyChangedBitFailsTheTag) {
  std::string ct = unhex(kCipher), tag = unhex(kTag), aad = unhex(kAad);
  auto open = [&](const std::string& c, const std::string& a, const std::string& t) {
    return rtCryptoChacha20poly1305Open(bytesOfHex(kKey), bytesOfHex(kNonce), newBytesValue(c),
                                        newBytesValue(a), newBytesValue(t));
  };
  std::string c2 = ct, a2 = aad, t2 = tag;
  // The flips hit different places: the lowest bit of a ciphertext byte, the highest bit of the
  // first associated byte (0x50 becomes 0xd0) and the last byte of the 16-byte tag.
  c2[5] ^= 1;
  a2[0] ^= 0x80;
  t2[15] ^= 1;
  for (AwkValue r : {open(c2, aad, tag), open(ct, a2, tag), open(ct, aad, t2)}) {
    EXPECT_EQ(num(member(r, "rc")), -3);
    // After a tag mismatch no decrypted text reaches the caller; pt reads as empty.
    EXPECT_EQ(rawOf(member(r, "pt")), "");
  }
}

// Sealing nothing gives an empty ciphertext but still a full 16-byte tag, and open needs that tag
// to accept the empty message.
TEST(ChaCha20Poly1305, EmptyPlaintextAndWrongSizes) {
  AwkValue sealed =
      rtCryptoChacha20poly1305Seal(bytesOfHex(kKey), bytesOfHex(kNonce), text(""), text(""));
  EXPECT_EQ(rawOf(member(sealed, "ct")), "");
  EXPECT_EQ(rawOf(member(sealed, "tag")).size(), 16u);
  AwkValue opened = rtCryptoChacha20poly1305Open(bytesOfHex(kKey), bytesOfHex(kNonce), text(""),
                                                 text(""), member(sealed, "tag"));
  EXPECT_EQ(num(member(opened, "rc")), 0);
  EXPECT_EQ(rawOf(member(opened, "pt")), "");
  // The 24-byte nonce is refused, not cut to 12 bytes; cutting it would let different long nonces
  // collapse into the same short one.
  AwkValue longNonce = rtCryptoChacha20poly1305Seal(bytesOfHex(kKey), text(std::string(24, 'n')),
                                                    text("x"), text(""));
  EXPECT_EQ(memberNames(longNonce), "rc");
  EXPECT_EQ(num(member(longNonce, "rc")), -4);
  // A 15-byte tag gives -4, the size error, and not the -3 of a mismatch, so callers can tell
  // malformed input from a failed check.
  AwkValue shortTag = rtCryptoChacha20poly1305Open(bytesOfHex(kKey), bytesOfHex(kNonce), text("x"),
                                                   text(""), text(std::string(15, 't')));
  EXPECT_EQ(memberNames(shortTag), "rc");
  EXPECT_EQ(num(member(shortTag, "rc")), -4);
}

// The 64 bytes requested need two SHA-256 blocks of 32, so the block counter is tested as well as
// the iterations, once with 1 and once with 80000.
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

// Zero iterations or zero length give empty bytes rather than an error. A length need not be a
// multiple of 32: 100 takes three full blocks and 4 bytes of a fourth.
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
  // The direct function reports by code: -1 for a null output buffer, -4 for zero iterations.
  // Empty password and salt may be passed as null with length 0.
  EXPECT_EQ(ombrix_libressl_pbkdf2_hmac_sha256(nullptr, 0, nullptr, 0, 1, 4, nullptr), -1);
  EXPECT_EQ(ombrix_libressl_pbkdf2_hmac_sha256(nullptr, 0, nullptr, 0, 0, 4, out), -4);
}

}  // namespace
}  // namespace ombrix
