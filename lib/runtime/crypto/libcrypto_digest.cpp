// One-shot digests through libcrypto's EVP interface.
#include "runtime/crypto/libcrypto_digest.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <stdlib.h>

namespace {

int evpDigest(const EVP_MD* md, const void* data, size_t len, uint8_t* out) {
  if (!out) return -1;
  static const unsigned char kEmpty = 0;
  if (!data) {
    data = &kEmpty;
    len = 0;
  }
  if (EVP_Digest(data, len, out, nullptr, md, nullptr) != 1) {
    ERR_clear_error();
    return -1;
  }
  return 0;
}

}  // namespace

// Fetched from the default provider once, which spares every call the
// implicit fetch (most of the cost of a short digest).
const EVP_MD* ombrix::libcryptoSha256() noexcept {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

extern "C" {

int ombrix_libressl_sha256(const void* data, size_t len, uint8_t out[32]) {
  const EVP_MD* md = ombrix::libcryptoSha256();
  return evpDigest(md ? md : EVP_sha256(), data, len, out);
}

int ombrix_libressl_md5(const void* data, size_t len, uint8_t out[16]) {
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return evpDigest(md5 ? md5 : EVP_md5(), data, len, out);
}

void ombrix_libressl_free(void* p) { free(p); }
}
