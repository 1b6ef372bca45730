// The digest entry points over OpenSSL's libcrypto (a second SHA-256, MD5) and
// the release function for every buffer the libcrypto-backed layers hand out.
#pragma once

#include <openssl/types.h>
#include <stddef.h>
#include <stdint.h>

extern "C" {

// 0, or -1 when out is null; null data digests the empty message.
int ombrix_libressl_sha256(const void* data, size_t len, uint8_t out[32]);
int ombrix_libressl_md5(const void* data, size_t len, uint8_t out[16]);
// Releases a PEM text, signature or decimal text of these layers.
void ombrix_libressl_free(void* p);
}

namespace ombrix {

// libcrypto's SHA-256, fetched once and shared read-only by all threads
// (null when the fetch failed).
const EVP_MD* libcryptoSha256() noexcept;

}  // namespace ombrix
