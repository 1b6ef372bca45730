// PBKDF2-HMAC-SHA-256 over libcrypto's PKCS5_PBKDF2_HMAC.
#include "runtime/crypto/pbkdf2.hpp"

#include <limits.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "runtime/crypto/crypto_values.hpp"

extern "C" {

int ombrix_libressl_pbkdf2_hmac_sha256(const unsigned char* password, size_t passwordLen,
                                       const unsigned char* salt, size_t saltLen, int iterations,
                                       int outLen, unsigned char* out) {
  if (!out) return -1;
  // libcrypto takes these lengths as int, so the bound must hold before the casts below.
  if (passwordLen > size_t(INT_MAX) || saltLen > size_t(INT_MAX) || iterations < 1 || outLen < 1)
    return -4;
  static const unsigned char kEmpty = 0;
  if (!password) password = &kEmpty, passwordLen = 0;
  if (!salt) salt = &kEmpty, saltLen = 0;
  if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password), int(passwordLen), salt,
                        int(saltLen), iterations, EVP_sha256(), outLen, out) != 1) {
    ERR_clear_error();
    return -3;
  }
  return 0;
}
}

namespace ombrix {

AwkValue rtCryptoPbkdf2HmacSha256(const AwkValue& password, const AwkValue& salt,
                                  const AwkValue& iterations, const AwkValue& length) {
  int64_t iter = cryptoIntArg(iterations);
  int64_t len = cryptoIntArg(length);
  unsigned char* out = nullptr;
  // Checked as 64-bit values before narrowing: 4294967297 iterations would otherwise turn into 1
  // as an int. The length is also checked before any buffer of that size is requested.
  if (iter < 1 || iter > INT_MAX || len < 1 || len > INT_MAX) return newCryptoBytes(0, out);
  ByteArg pw(password), s(salt);
  // out now points at the bytes of v, so the derivation writes straight into the result. On
  // failure v is dropped and fresh empty bytes are returned, never a partly filled buffer.
  AwkValue v = newCryptoBytes(size_t(len), out);
  if (ombrix_libressl_pbkdf2_hmac_sha256(pw.data(), pw.size(), s.data(), s.size(), int(iter),
                                         int(len), out) != 0)
    return newCryptoBytes(0, out);
  return v;
}

}  // namespace ombrix
