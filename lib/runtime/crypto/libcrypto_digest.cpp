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

extern "C" {

int ombrix_libressl_sha256(const void* data, size_t len, uint8_t out[32]) {
  return evpDigest(EVP_sha256(), data, len, out);
}

int ombrix_libressl_md5(const void* data, size_t len, uint8_t out[16]) {
  return evpDigest(EVP_md5(), data, len, out);
}

void ombrix_libressl_free(void* p) { free(p); }
}
