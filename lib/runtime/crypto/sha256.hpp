// The runtime's own SHA-256 (FIPS 180-4), HMAC-SHA-256 (RFC 2104) and a
// constant-time comparison, as C functions: compiled programs keep the
// streaming context on their stack and feed it the parts of a value directly.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

extern "C" {

// The streaming state; the fill level of `block` is total modulo 64.
struct ombrix_sha256_ctx {
  uint32_t state[8];
  uint64_t total;
  uint8_t block[64];
};

int ombrix_sha256_init(ombrix_sha256_ctx* ctx);
// Nothing happens when len is 0 or data is null.
int ombrix_sha256_update(ombrix_sha256_ctx* ctx, const void* data, size_t len);
// Pads and writes the 32-byte digest; the context is not reset.
int ombrix_sha256_final(ombrix_sha256_ctx* ctx, uint8_t out[32]);

// One-shot digest into 32 bytes; null data or len 0 digest the empty message.
int ombrix_crypto_sha256(const void* data, size_t len, uint8_t out[32]);
// HMAC-SHA-256 into 32 bytes; null or empty key and message are empty inputs.
int ombrix_crypto_hmac_sha256(const void* key, size_t keylen, const void* msg, size_t msglen,
                              uint8_t out[32]);
// 1 when the first n bytes agree (n = 0 included), else 0; the time depends
// on n alone.
int ombrix_crypto_ct_equal(const void* a, const void* b, size_t n);
}

namespace ombrix {

// Chooses the processor's SHA extensions for the context's compression (the
// default where they exist) or the portable code; true when they are now in
// use. For tests and measurements: both give the same digests.
bool sha256UseShaExtensions(bool enable) noexcept;

// The digest of the bytes as 64 lower-case hexadecimal digits (the tools'
// fingerprints and cache keys).
std::string sha256Hex(std::string_view bytes);

}  // namespace ombrix
