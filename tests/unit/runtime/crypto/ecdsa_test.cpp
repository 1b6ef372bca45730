// ECDSA with RFC 6979 nonces: RFC 6979 A.2.5's P-256 vectors, low s,
// determinism under concurrent signings, OpenSSL as the peer that checks
// our signatures (and makes some for us to check), compression, and the
// refusals of wrong curves, keys and sizes.
#include "runtime/crypto/ecdsa.hpp"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/value/value_text.hpp"
#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using namespace testing;

// Makes keys, signs, verifies and compresses on two curves, chosen by number: 0 for P-256
// (OpenSSL's prime256v1) and 1 for secp256k1. Public keys travel as 64 raw bytes, X then Y, and
// signatures as 64 raw bytes, r then s. opensslPub and derOf turn these forms into the ones
// OpenSSL takes, so that it can check signatures made here; one test goes the other way and
// verifies signatures OpenSSL made. The constants are a P-256 private key, its public point and
// the order of the group.
constexpr const char* kX = "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721";
constexpr const char* kUx = "60fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6";
constexpr const char* kUy = "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299";
constexpr const char* kP256N = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";

// min(s, n - s) of hex numbers, as 64 hex digits.
std::string lowS(const std::string& s, const char* n) {
  // BN_hex2bn allocates a number when it is given a null pointer, so both must start as null, and
  // both are freed below.
  BIGNUM *bs = nullptr, *bn = nullptr;
  BN_hex2bn(&bs, s.c_str());
  BN_hex2bn(&bn, n);
  BIGNUM* half = BN_new();
  // The order is odd, so the shift gives (n - 1) / 2. An s above that is replaced by n - s, which
  // is equally valid for the same r. With n = 11 the half is 5: s = 8 becomes 3, and s = 5 stays.
  BN_rshift1(half, bn);
  if (BN_cmp(bs, half) > 0) BN_sub(bs, bn, bs);
  unsigned char out[32];
  // Padding to 32 bytes keeps leading zeros, so the text always has 64 digits and can be compared
  // digit by digit.
  BN_bn2binpad(bs, out, 32);
  BN_free(bs);
  BN_free(bn);
  BN_free(half);
  return hexOf(std::string_view(reinterpret_cast<char*>(out), 32));
}

TEST(Ecdsa, Rfc6979P256Sha256Vectors) {
  AwkValue pair = rtCryptoEcdsaKeypair(newAwkValueNum(0), bytesOfHex(kX));
  EXPECT_EQ(memberNames(pair), "pub,priv");
  EXPECT_EQ(hexOfValue(member(pair, "pub")), std::string(kUx) + kUy);
  struct Case {
    const char* msg;
    const char* r;
    const char* s;
  } cases[] = {
      {"sample", "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716",
       "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8"},
      {"test", "f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d38367",
       "019f4113742a2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083"},
  };
  for (const Case& c : cases) {
    std::string sig = hexOfValue(rtCryptoEcdsaSign(newAwkValueNum(0), pair, text(c.msg)));
    EXPECT_EQ(sig.substr(0, 64), c.r) << c.msg;
    // The published s for "sample" begins with f7, above half the order, which begins with 7f, so
    // the signer must give n - s. The s for "test" begins with 01 and stays as published.
    EXPECT_EQ(sig.substr(64), lowS(c.s, kP256N)) << c.msg;
  }
}

TEST(Ecdsa, SigningIsDeterministicAndLowS) {
  for (int curve : {0, 1}) {
    // The empty text supplies no private key, so the function makes the pair itself.
    AwkValue pair = rtCryptoEcdsaKeypair(newAwkValueNum(curve), text(""));
    for (int i = 0; i < 20; ++i) {
      std::string msg = "message " + std::to_string(i);
      std::string a = hexOfValue(rtCryptoEcdsaSign(newAwkValueNum(curve), pair, text(msg)));
      std::string b = hexOfValue(rtCryptoEcdsaSign(newAwkValueNum(curve), pair, text(msg)));
      ASSERT_EQ(a.size(), 128u);
      EXPECT_EQ(a, b);
      const char* n =
          curve == 0 ? kP256N : "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
      // lowS leaves an s that is already low unchanged, so equality shows that s is at most half
      // the order of this curve.
      EXPECT_EQ(a.substr(64), lowS(a.substr(64), n));
    }
  }
}

TEST(Ecdsa, ConcurrentSigningsKeepTheirOwnNonces) {
  AwkValue pair = rtCryptoEcdsaKeypair(newAwkValueNum(0), bytesOfHex(kX));
  std::string priv = rawOf(member(pair, "priv"));
  std::vector<std::string> want;
  for (int m = 0; m < 8; ++m) {
    unsigned char sig[64];
    std::string msg = "msg" + std::to_string(m);
    // The reference signatures are made one at a time before any thread starts. They can serve as
    // such because signing the same message with the same key gives the same bytes.
    ASSERT_EQ(ombrix_crypto_ecdsa_sign(0, reinterpret_cast<const unsigned char*>(priv.data()),
                                       reinterpret_cast<const unsigned char*>(msg.data()),
                                       msg.size(), sig),
              0);
    want.push_back(std::string(reinterpret_cast<char*>(sig), 64));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        // Threads start at different messages, so different ones are likely to be signed at the
        // same time: thread 3 begins with msg3 and returns to msg0 after msg7. A nonce kept in
        // storage shared between calls would then change a signature.
        int m = (t + i) % 8;
        std::string msg = "msg" + std::to_string(m);
        unsigned char sig[64];
        ombrix_crypto_ecdsa_sign(0, reinterpret_cast<const unsigned char*>(priv.data()),
                                 reinterpret_cast<const unsigned char*>(msg.data()), msg.size(),
                                 sig);
        if (std::string(reinterpret_cast<char*>(sig), 64) != want[m]) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// OpenSSL's own key object for a raw public key of the curve.
EVP_PKEY* opensslPub(int curve, const std::string& raw64) {
  // The byte 04 marks an uncompressed point, so OpenSSL gets 65 bytes: the mark, X and Y.
  std::string oct = "\x04" + raw64;
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME,
                                  curve == 0 ? "prime256v1" : "secp256k1", 0);
  OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, oct.data(), oct.size());
  // Until this call the builder only refers to the pushed data, so oct must stay alive up to here.
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  // The key stays null if OpenSSL refuses the point, which the caller checks for. On success the
  // caller owns it and frees it.
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(ctx);
  EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  return key;
}

std::string derOf(const std::string& rs) {
  ECDSA_SIG* sig = ECDSA_SIG_new();
  // ECDSA_SIG_set0 takes over both numbers, so they are released by ECDSA_SIG_free and must not be
  // freed separately.
  ECDSA_SIG_set0(sig, BN_bin2bn(reinterpret_cast<const unsigned char*>(rs.data()), 32, nullptr),
                 BN_bin2bn(reinterpret_cast<const unsigned char*>(rs.data()) + 32, 32, nullptr));
  // With a null pointer i2d_ECDSA_SIG allocates the buffer itself; it is copied into out before
  // OPENSSL_free.
  unsigned char* der = nullptr;
  int n = i2d_ECDSA_SIG(sig, &der);
  std::string out(reinterpret_cast<char*>(der), size_t(n));
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  return out;
}

TEST(Ecdsa, OpensslAcceptsOurSignatures) {
  for (int curve : {0, 1}) {
    AwkValue pair = rtCryptoEcdsaKeypair(newAwkValueNum(curve), text(""));
    std::string sig = rawOf(rtCryptoEcdsaSign(newAwkValueNum(curve), pair, text("peer check")));
    EVP_PKEY* key = opensslPub(curve, rawOf(member(pair, "pub")));
    ASSERT_NE(key, nullptr);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    std::string der = derOf(sig);
    // OpenSSL hashes the message itself with SHA-256, so the check passes only if our signer used
    // the same digest over the same 10 bytes.
    ASSERT_EQ(EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key), 1);
    EXPECT_EQ(EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                               reinterpret_cast<const unsigned char*>("peer check"), 10),
              1)
        << curve;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
  }
}

TEST(Ecdsa, WeAcceptOpensslSignaturesWhateverTheHalfOfS) {
  for (int curve : {0, 1}) {
    EVP_PKEY* key = EVP_EC_gen(curve == 0 ? "prime256v1" : "secp256k1");
    ASSERT_NE(key, nullptr);
    unsigned char oct[65];
    size_t olen = 0;
    EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, oct, sizeof oct, &olen);
    ASSERT_EQ(olen, 65u);
    // Skips the leading mark byte of the 65, leaving the raw X and Y that the built-ins take.
    AwkValue pub = newBytesValue(std::string(reinterpret_cast<char*>(oct) + 1, 64));
    // OpenSSL does not reduce s to the lower half, so each signature has about an even chance of a
    // high s; all eight being low has a chance of about 1 in 256.
    for (int i = 0; i < 8; ++i) {
      EVP_MD_CTX* md = EVP_MD_CTX_new();
      unsigned char der[80];
      // dlen goes in as the room in der and comes back as the length written, which varies with
      // the leading bits of r and s.
      size_t dlen = sizeof der;
      EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key);
      EVP_DigestSign(md, der, &dlen, reinterpret_cast<const unsigned char*>("from openssl"), 12);
      EVP_MD_CTX_free(md);
      // d2i_ECDSA_SIG moves the pointer it is given, so it gets a separate one.
      const unsigned char* p = der;
      ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, long(dlen));
      unsigned char rs[64];
      // Fixed 32-byte halves keep s at offset 32 even when r has leading zero bytes.
      BN_bn2binpad(ECDSA_SIG_get0_r(sig), rs, 32);
      BN_bn2binpad(ECDSA_SIG_get0_s(sig), rs + 32, 32);
      ECDSA_SIG_free(sig);
      AwkValue v = newBytesValue(std::string(reinterpret_cast<char*>(rs), 64));
      EXPECT_EQ(num(rtCryptoEcdsaVerify(newAwkValueNum(curve), pub, text("from openssl"), v)), 1);
      EXPECT_EQ(num(rtCryptoEcdsaVerify(newAwkValueNum(curve), pub, text("from opensslx"), v)), 0);
    }
    EVP_PKEY_free(key);
  }
}

TEST(Ecdsa, CompressedKeysVerifyAndRoundTrip) {
  for (int curve : {0, 1}) {
    AwkValue c = newAwkValueNum(curve);
    AwkValue pair = rtCryptoEcdsaKeypair(c, text(""));
    AwkValue small = rtCryptoEcdsaCompress(c, pair);
    std::string raw = rawOf(small);
    ASSERT_EQ(raw.size(), 33u);
    // The first byte tells whether Y is even (2) or odd (3), and the other 32 are X. That is
    // enough to work out Y again, which the round trip below checks.
    EXPECT_TRUE(raw[0] == 2 || raw[0] == 3);
    EXPECT_EQ(hexOfValue(rtCryptoEcdsaDecompress(c, small)), hexOfValue(member(pair, "pub")));
    AwkValue sig = rtCryptoEcdsaSign(c, pair, text("m"));
    EXPECT_EQ(num(rtCryptoEcdsaVerify(c, pair, text("m"), sig)), 1);
    EXPECT_EQ(num(rtCryptoEcdsaVerify(c, small, text("m"), sig)), 1);
    EXPECT_EQ(num(rtCryptoEcdsaVerify(c, small, text("n"), sig)), 0);
  }
}

TEST(Ecdsa, Refusals) {
  AwkValue two = newAwkValueNum(2);
  AwkValue pair = rtCryptoEcdsaKeypair(newAwkValueNum(0), bytesOfHex(kX));
  AwkValue sig = rtCryptoEcdsaSign(newAwkValueNum(0), pair, text("m"));
  // An unknown curve is refused in the form each function returns: None for a key pair, empty
  // bytes for signing and compression, 0 for verification.
  EXPECT_EQ(typeName(rtCryptoEcdsaKeypair(two, text(""))), "None");
  EXPECT_EQ(rawOf(rtCryptoEcdsaSign(two, pair, text("m"))), "");
  EXPECT_EQ(num(rtCryptoEcdsaVerify(two, pair, text("m"), sig)), 0);
  EXPECT_EQ(rawOf(rtCryptoEcdsaCompress(two, pair)), "");
  EXPECT_EQ(rawOf(rtCryptoEcdsaDecompress(two, rtCryptoEcdsaCompress(newAwkValueNum(0), pair))),
            "");
  // Keys: zero, the group order, a 33-byte key, a point that is not on the curve.
  EXPECT_EQ(typeName(rtCryptoEcdsaKeypair(newAwkValueNum(0), bytesOfHex(std::string(64, '0')))),
            "None");
  EXPECT_EQ(typeName(rtCryptoEcdsaKeypair(newAwkValueNum(0), bytesOfHex(kP256N))), "None");
  EXPECT_EQ(
      rawOf(rtCryptoEcdsaSign(newAwkValueNum(0), bytesOfHex(std::string(kX) + "00"), text("m"))),
      "");
  // Using X in place of Y keeps the right 64-byte size, so the refusal has to come from the curve
  // equation and not from a length check.
  std::string offCurve = std::string(kUx) + kUx;
  EXPECT_EQ(num(rtCryptoEcdsaVerify(newAwkValueNum(0), bytesOfHex(offCurve), text("m"), sig)), 0);
  // The lower-level function reports an unusable key as -1, where the built-in above gives 0. The
  // temporary strings live until the end of the full expression, so their data pointers stay valid
  // during the call.
  EXPECT_EQ(ombrix_crypto_ecdsa_verify(
                0, reinterpret_cast<const unsigned char*>(unhex(offCurve).data()), 64, nullptr, 0,
                reinterpret_cast<const unsigned char*>(rawOf(sig).data())),
            -1);
  EXPECT_EQ(num(rtCryptoEcdsaVerify(newAwkValueNum(0), pair, text("m"), text("short"))), 0);
}

}  // namespace
}  // namespace ombrix
