// The runtime's own SHA-256 and HMAC-SHA-256 against FIPS 180-4 and RFC 4231,
// the streaming context over parts, and the constant-time comparison.
#include "runtime/crypto/sha256.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using testing::hexOf;
using testing::unhex;

std::string sha(std::string_view m) {
  uint8_t out[32];
  ombrix_crypto_sha256(m.data(), m.size(), out);
  return hexOf(std::string_view(reinterpret_cast<char*>(out), 32));
}

std::string hmac(std::string_view k, std::string_view m) {
  uint8_t out[32];
  ombrix_crypto_hmac_sha256(k.data(), k.size(), m.data(), m.size(), out);
  return hexOf(std::string_view(reinterpret_cast<char*>(out), 32));
}

TEST(Sha256, Fips180Vectors) {
  struct Case {
    std::string msg;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(sha(c.msg), c.digest) << c.msg.size();
}

TEST(Sha256, NullDataIsTheEmptyMessage) {
  uint8_t out[32];
  ombrix_crypto_sha256(nullptr, 5, out);
  EXPECT_EQ(hexOf(std::string_view(reinterpret_cast<char*>(out), 32)), sha(""));
}

// The context's digest of m on the compression chosen.
std::string streamed(std::string_view m, bool shaExtensions) {
  sha256UseShaExtensions(shaExtensions);
  ombrix_sha256_ctx ctx;
  ombrix_sha256_init(&ctx);
  ombrix_sha256_update(&ctx, m.data(), m.size());
  uint8_t out[32];
  ombrix_sha256_final(&ctx, out);
  sha256UseShaExtensions(true);
  return hexOf(std::string_view(reinterpret_cast<char*>(out), 32));
}

TEST(Sha256, BothCompressionsMeetTheVectors) {
  for (bool ext : {false, true}) {
    EXPECT_EQ(streamed("abc", ext),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(streamed("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", ext),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(streamed(std::string(1000000, 'a'), ext),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  }
}

TEST(Sha256, StreamingOverAnySplitEqualsOneShot) {
  std::string m;
  for (int i = 0; i < 300; ++i) m.push_back(char(i * 7));
  for (size_t a : {0, 1, 55, 56, 63, 64, 65, 127, 200})
    for (size_t b : {0, 3, 64, 100}) {
      if (a + b > m.size()) continue;
      ombrix_sha256_ctx ctx;
      ombrix_sha256_init(&ctx);
      ombrix_sha256_update(&ctx, m.data(), a);
      ombrix_sha256_update(&ctx, m.data() + a, b);
      ombrix_sha256_update(&ctx, m.data() + a + b, m.size() - a - b);
      uint8_t out[32];
      ombrix_sha256_final(&ctx, out);
      EXPECT_EQ(hexOf(std::string_view(reinterpret_cast<char*>(out), 32)), sha(m)) << a << "," << b;
    }
}

// Without the SHA extensions long one-shot inputs go to libcrypto, the
// context to our own compression: both agree on either side of the hand-over.
TEST(Sha256, OwnCompressionAndLibcryptoAgreeOnLongInputs) {
  for (bool ext : {false, true})
    for (size_t n : {4095, 4096, 4097, 1000000}) {
      sha256UseShaExtensions(ext);
      std::string m(n, 'a');
      std::string oneShot = sha(m);
      EXPECT_EQ(oneShot, streamed(m, !ext)) << n << " " << ext;
    }
  sha256UseShaExtensions(true);
  for (size_t n : {4095, 4096, 4097, 1000000}) {
    std::string m(n, 'a');
    ombrix_sha256_ctx ctx;
    ombrix_sha256_init(&ctx);
    ombrix_sha256_update(&ctx, m.data(), m.size());
    uint8_t out[32];
    ombrix_sha256_final(&ctx, out);
    EXPECT_EQ(hexOf(std::string_view(reinterpret_cast<char*>(out), 32)), sha(m)) << n;
  }
}

TEST(HmacSha256, Rfc4231Vectors) {
  EXPECT_EQ(hmac(std::string(20, '\x0b'), "Hi There"),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hmac("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(
      hmac(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
      "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// Long messages are MACed by libcrypto; our own HMAC over the streaming
// context must agree with it.
TEST(HmacSha256, LongMessagesAgreeWithTheStreamingForm) {
  std::string m(5000, 'm');
  for (bool ext : {false, true})
    for (std::string key : {std::string(), std::string("k"), std::string(100, 'K')}) {
      sha256UseShaExtensions(ext);
      uint8_t block[64] = {0};
      if (key.size() > 64)
        ombrix_crypto_sha256(key.data(), key.size(), block);
      else
        memcpy(block, key.data(), key.size());
      uint8_t pad[64], inner[32], out[32];
      ombrix_sha256_ctx ctx;
      for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
      ombrix_sha256_init(&ctx);
      ombrix_sha256_update(&ctx, pad, 64);
      ombrix_sha256_update(&ctx, m.data(), m.size());
      ombrix_sha256_final(&ctx, inner);
      for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
      ombrix_sha256_init(&ctx);
      ombrix_sha256_update(&ctx, pad, 64);
      ombrix_sha256_update(&ctx, inner, 32);
      ombrix_sha256_final(&ctx, out);
      EXPECT_EQ(hmac(key, m), hexOf(std::string_view(reinterpret_cast<char*>(out), 32)))
          << key.size() << " " << ext;
    }
  sha256UseShaExtensions(true);
}

TEST(HmacSha256, LongKeysAreHashedAndA64ByteKeyIsNot) {
  std::string k65(65, 'k');
  EXPECT_EQ(hmac(k65, "m"), hmac(unhex(sha(k65)), "m"));
  std::string k64(64, 'k');
  EXPECT_NE(hmac(k64, "m"), hmac(unhex(sha(k64)), "m"));
}

TEST(CtEqual, ComparesEveryByte) {
  std::string a(100, 'x'), b = a;
  EXPECT_EQ(ombrix_crypto_ct_equal(a.data(), b.data(), a.size()), 1);
  for (size_t pos : {0, 31, 32, 39, 40, 99}) {
    std::string c = a;
    c[pos] = 'y';
    EXPECT_EQ(ombrix_crypto_ct_equal(a.data(), c.data(), a.size()), 0) << pos;
  }
  EXPECT_EQ(ombrix_crypto_ct_equal(nullptr, nullptr, 0), 1);
}

}  // namespace
}  // namespace ombrix
