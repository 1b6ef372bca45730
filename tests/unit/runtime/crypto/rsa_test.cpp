// RSA through libcrypto: generation and its size range, dictionaries and PEM
// texts as keys, hash names, import, and the keys that are refused (private
// in place of public, encrypted, even exponent or modulus).
#include "runtime/crypto/rsa.hpp"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <string>

#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using namespace testing;

// One 2048-bit key for the whole file: generation is slow.
const AwkValue& key2048() {
  static AwkValue k = rtCryptoRsaGenerate(newAwkValueNum(2048));
  return k;
}

AwkValue sha(std::string_view alg) { return text(alg); }

TEST(Rsa, Generate) {
  const AwkValue& k = key2048();
  EXPECT_EQ(memberNames(k), "rc,priv,pub,bits");
  EXPECT_EQ(num(member(k, "rc")), 0);
  EXPECT_EQ(num(member(k, "bits")), 2048);
  EXPECT_EQ(str(member(k, "priv")).rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
  EXPECT_EQ(str(member(k, "pub")).rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
  for (double bits : {1023.0, 8193.0, -1.0}) {
    AwkValue bad = rtCryptoRsaGenerate(newAwkValueNum(bits));
    EXPECT_EQ(memberNames(bad), "rc") << bits;
    EXPECT_EQ(num(member(bad, "rc")), -4) << bits;
  }
}

TEST(Rsa, SignAndVerifyWithDictionariesAndTexts) {
  const AwkValue& k = key2048();
  AwkValue signed_ = rtCryptoRsaSign(k, text("hello"), sha(""));
  EXPECT_EQ(memberNames(signed_), "rc,sig");
  AwkValue sig = member(signed_, "sig");
  EXPECT_EQ(rawOf(sig).size(), 256u);
  EXPECT_EQ(num(rtCryptoRsaVerify(k, text("hello"), sig, sha("sha256"))), 1);
  EXPECT_EQ(num(rtCryptoRsaVerify(member(k, "pub"), text("hello"), sig, sha(""))), 1);
  EXPECT_EQ(num(rtCryptoRsaVerify(k, text("hello"), sig, sha("sha1"))), 0);
  EXPECT_EQ(num(rtCryptoRsaVerify(k, text("hellO"), sig, sha(""))), 0);
  AwkValue byText = member(rtCryptoRsaSign(member(k, "priv"), text("hello"), sha("")), "sig");
  EXPECT_EQ(hexOfValue(byText), hexOfValue(sig));
  for (const char* alg : {"sha384", "sha512", "sha1"}) {
    AwkValue s = member(rtCryptoRsaSign(k, text("m"), sha(alg)), "sig");
    EXPECT_EQ(num(rtCryptoRsaVerify(k, text("m"), s, sha(alg))), 1) << alg;
  }
}

TEST(Rsa, StatusCodes) {
  const AwkValue& k = key2048();
  AwkValue sig = member(rtCryptoRsaSign(k, text("m"), sha("")), "sig");
  EXPECT_EQ(num(member(rtCryptoRsaSign(k, text("m"), sha("SHA256")), "rc")), -5);
  EXPECT_EQ(num(rtCryptoRsaVerify(k, text("m"), sig, sha("SHA256"))), -5);
  EXPECT_EQ(num(rtCryptoRsaVerify(member(k, "priv"), text("m"), sig, sha(""))), -2);
  EXPECT_EQ(num(rtCryptoRsaVerify(text(""), text("m"), sig, sha(""))), -2);
  EXPECT_EQ(num(rtCryptoRsaVerify(k, text("m"), text(""), sha(""))), 0);
  EXPECT_EQ(num(member(rtCryptoRsaSign(text("not a key"), text("m"), sha("")), "rc")), -2);
  EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(Rsa, ImportGivesBackTheSamePublicKey) {
  const AwkValue& k = key2048();
  AwkValue imported = rtCryptoRsaImportPriv(member(k, "priv"));
  EXPECT_EQ(memberNames(imported), "rc,priv,pub,bits");
  EXPECT_EQ(str(member(imported, "pub")), str(member(k, "pub")));
  EXPECT_EQ(num(member(imported, "bits")), 2048);
  AwkValue pub = rtCryptoRsaImportPub(member(k, "pub"));
  EXPECT_EQ(memberNames(pub), "rc,pub,bits");
  EXPECT_EQ(str(member(pub, "pub")), str(member(k, "pub")));
  EXPECT_EQ(num(member(rtCryptoRsaImportPub(member(k, "priv")), "rc")), -2);
  EXPECT_EQ(num(member(rtCryptoRsaImportPriv(member(k, "pub")), "rc")), -2);
}

// The PEM of a key written by OpenSSL itself: PKCS#8, PKCS#1 public, or
// encrypted under a pass phrase.
std::string pemOf(EVP_PKEY* key, int form) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (form == 0) PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  if (form == 1)
    PEM_write_bio_PrivateKey(bio, key, EVP_aes_128_cbc(),
                             reinterpret_cast<const unsigned char*>("pass"), 4, nullptr, nullptr);
  if (form == 2) {
    unsigned char* der = nullptr;
    int n = i2d_PublicKey(key, &der);
    PEM_write_bio(bio, "RSA PUBLIC KEY", "", der, n);
    OPENSSL_free(der);
  }
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, size_t(n));
  BIO_free(bio);
  return out;
}

EVP_PKEY* readKey(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return k;
}

TEST(Rsa, OtherPemFormsOfOneKey) {
  const AwkValue& k = key2048();
  EVP_PKEY* key = readKey(str(member(k, "priv")));
  ASSERT_NE(key, nullptr);
  AwkValue pkcs8 = rtCryptoRsaImportPriv(text(pemOf(key, 0)));
  EXPECT_EQ(num(member(pkcs8, "rc")), 0);
  EXPECT_EQ(str(member(pkcs8, "pub")), str(member(k, "pub")));
  AwkValue pkcs1pub = rtCryptoRsaImportPub(text(pemOf(key, 2)));
  EXPECT_EQ(num(member(pkcs1pub, "rc")), 0);
  EXPECT_EQ(str(member(pkcs1pub, "pub")), str(member(k, "pub")));
  EXPECT_EQ(num(member(rtCryptoRsaImportPriv(text(pemOf(key, 1))), "rc")), -2);
  EVP_PKEY_free(key);
}

// The key with its public exponent or modulus replaced, as PKCS#1 PEM.
std::string tampered(const AwkValue& k, bool evenExponent) {
  EVP_PKEY* key = readKey(str(member(k, "priv")));
  const char* names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                         OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                         OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                         OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  BIGNUM* nums[8] = {};
  for (int i = 0; i < 8; ++i) {
    EVP_PKEY_get_bn_param(key, names[i], &nums[i]);
    if (i == 1 && evenExponent) BN_set_word(nums[i], 65538);
    if (i == 0 && !evenExponent) BN_add_word(nums[i], 1);
    OSSL_PARAM_BLD_push_BN(bld, names[i], nums[i]);
  }
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* bad = nullptr;
  EVP_PKEY_fromdata_init(ctx);
  EVP_PKEY_fromdata(ctx, &bad, EVP_PKEY_KEYPAIR, params);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey_traditional(bio, bad, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, size_t(n));
  BIO_free(bio);
  EVP_PKEY_free(bad);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  for (BIGNUM* b : nums) BN_free(b);
  EVP_PKEY_free(key);
  return out;
}

TEST(Rsa, EvenExponentOrModulusIsNoKey) {
  const AwkValue& k = key2048();
  for (bool evenExponent : {true, false}) {
    std::string pem = tampered(k, evenExponent);
    ASSERT_EQ(pem.rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u) << evenExponent;
    EXPECT_EQ(num(member(rtCryptoRsaImportPriv(text(pem)), "rc")), -2) << evenExponent;
  }
  EXPECT_EQ(ERR_peek_error(), 0u);
}

}  // namespace
}  // namespace ombrix
