// ChaCha20-Poly1305 against RFC 8439 section 2.8.2, tag checks over every
// input, the empty plaintext and the size refusals.
#include "runtime/crypto/chacha20poly1305.hpp"

#include <gtest/gtest.h>

#include <string>

#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using namespace testing;

// Seals and opens messages with the ChaCha20-Poly1305 built-ins and reads the dictionaries they
// return. The constants hold one published vector, in hex except for the plaintext; sealing must
// give kCipher and kTag, and opening those must give kPlain back. The other tests change one input
// at a time or pass unusual sizes, and tell the outcomes apart by rc: 0 for success, -3 for a tag
// that does not match, -4 for a wrong size.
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

TEST(ChaCha20Poly1305, AnyChangedBitFailsTheTag) {
  std::string ct = unhex(kCipher), tag = unhex(kTag), aad = unhex(kAad);
  // The key and nonce stay fixed, so a failure can come only from the ciphertext, the additional
  // data or the tag passed in.
  auto open = [&](const std::string& c, const std::string& a, const std::string& t) {
    return rtCryptoChacha20poly1305Open(bytesOfHex(kKey), bytesOfHex(kNonce), newBytesValue(c),
                                        newBytesValue(a), newBytesValue(t));
  };
  std::string c2 = ct, a2 = aad, t2 = tag;
  // Each copy differs from the valid input in a single bit. Byte 15 is the last of the tag, so a
  // comparison that stopped early would miss that change.
  c2[5] ^= 1;
  a2[0] ^= 0x80;
  t2[15] ^= 1;
  for (AwkValue r : {open(c2, aad, tag), open(ct, a2, tag), open(ct, aad, t2)}) {
    EXPECT_EQ(num(member(r, "rc")), -3);
    // The pt member is present but empty, since an absent one would read "<missing>"; no decrypted
    // bytes come back with a failed tag.
    EXPECT_EQ(rawOf(member(r, "pt")), "");
  }
}

TEST(ChaCha20Poly1305, EmptyPlaintextAndWrongSizes) {
  AwkValue sealed =
      rtCryptoChacha20poly1305Seal(bytesOfHex(kKey), bytesOfHex(kNonce), text(""), text(""));
  EXPECT_EQ(rawOf(member(sealed, "ct")), "");
  // Even with nothing to encrypt there is a full 16-byte tag, and opening needs it.
  EXPECT_EQ(rawOf(member(sealed, "tag")).size(), 16u);
  AwkValue opened = rtCryptoChacha20poly1305Open(bytesOfHex(kKey), bytesOfHex(kNonce), text(""),
                                                 text(""), member(sealed, "tag"));
  EXPECT_EQ(num(member(opened, "rc")), 0);
  EXPECT_EQ(rawOf(member(opened, "pt")), "");
  // The nonce has 24 bytes where kNonce has 12. A refusal for size gives a dictionary with rc
  // alone, without empty ct or tag members.
  AwkValue longNonce = rtCryptoChacha20poly1305Seal(bytesOfHex(kKey), text(std::string(24, 'n')),
                                                    text("x"), text(""));
  EXPECT_EQ(memberNames(longNonce), "rc");
  EXPECT_EQ(num(member(longNonce, "rc")), -4);
  // One byte short of a full tag is a size error, -4, and not a mismatch, -3.
  AwkValue shortTag = rtCryptoChacha20poly1305Open(bytesOfHex(kKey), bytesOfHex(kNonce), text("x"),
                                                   text(""), text(std::string(15, 't')));
  EXPECT_EQ(memberNames(shortTag), "rc");
  EXPECT_EQ(num(member(shortTag, "rc")), -4);
}

}  // namespace
}  // namespace ombrix
