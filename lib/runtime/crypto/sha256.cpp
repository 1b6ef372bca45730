// SHA-256 with the streaming context compiled code holds, HMAC-SHA-256 and
// the constant-time comparison. The context's compression is our own, as its
// layout is part of the C ABI; one-shot digests and HMAC's two passes go to
// libcrypto, which uses the processor's SHA instructions, with ours behind.
#include "runtime/crypto/sha256.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <string.h>

#include "runtime/crypto/libcrypto_digest.hpp"

namespace {

constexpr uint32_t K256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t loadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void storeBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void sha256Transform(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = loadBe32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 =
        h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K256[i] + w[i];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// inner = SHA-256(ipad || msg), out = SHA-256(opad || inner) through
// libcrypto; false when libcrypto cannot.
bool libcryptoHmacPasses(const uint8_t ipad[64], const uint8_t opad[64], const void* msg,
                         size_t msglen, uint8_t inner[32], uint8_t out[32]) {
  const EVP_MD* md = ombrix::libcryptoSha256();
  EVP_MD_CTX* ctx = md ? EVP_MD_CTX_new() : nullptr;
  bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
            EVP_DigestUpdate(ctx, ipad, 64) == 1 &&
            (msglen == 0 || EVP_DigestUpdate(ctx, msg, msglen) == 1) &&
            EVP_DigestFinal_ex(ctx, inner, nullptr) == 1 &&
            EVP_DigestInit_ex(ctx, md, nullptr) == 1 && EVP_DigestUpdate(ctx, opad, 64) == 1 &&
            EVP_DigestUpdate(ctx, inner, 32) == 1 && EVP_DigestFinal_ex(ctx, out, nullptr) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) ERR_clear_error();
  return ok;
}

}  // namespace

extern "C" {

int ombrix_sha256_init(ombrix_sha256_ctx* ctx) {
  memcpy(ctx->state, kInit, sizeof kInit);
  ctx->total = 0;
  return 0;
}

int ombrix_sha256_update(ombrix_sha256_ctx* ctx, const void* data, size_t len) {
  if (!data || len == 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t fill = size_t(ctx->total % 64);
  ctx->total += len;
  if (fill) {
    size_t take = 64 - fill < len ? 64 - fill : len;
    memcpy(ctx->block + fill, p, take);
    p += take;
    len -= take;
    if (fill + take < 64) return 0;
    sha256Transform(ctx->state, ctx->block);
  }
  // Whole blocks straight from the input, without staging them.
  for (; len >= 64; p += 64, len -= 64) sha256Transform(ctx->state, p);
  if (len) memcpy(ctx->block, p, len);
  return 0;
}

int ombrix_sha256_final(ombrix_sha256_ctx* ctx, uint8_t out[32]) {
  uint32_t state[8];
  memcpy(state, ctx->state, sizeof state);
  uint8_t block[64];
  size_t fill = size_t(ctx->total % 64);
  memcpy(block, ctx->block, fill);
  block[fill++] = 0x80;
  if (fill > 56) {
    memset(block + fill, 0, 64 - fill);
    sha256Transform(state, block);
    fill = 0;
  }
  memset(block + fill, 0, 56 - fill);
  uint64_t bits = ctx->total * 8;
  for (int i = 0; i < 8; ++i) block[56 + i] = uint8_t(bits >> (56 - 8 * i));
  sha256Transform(state, block);
  for (int i = 0; i < 8; ++i) storeBe32(out + 4 * i, state[i]);
  return 0;
}

int ombrix_crypto_sha256(const void* data, size_t len, uint8_t out[32]) {
  // libcrypto uses the processor's SHA instructions, several times faster
  // than our compression; ours serves when it fails.
  if (ombrix_libressl_sha256(data, data ? len : 0, out) == 0) return 0;
  ombrix_sha256_ctx ctx;
  ombrix_sha256_init(&ctx);
  ombrix_sha256_update(&ctx, data, len);
  ombrix_sha256_final(&ctx, out);
  return 0;
}

int ombrix_crypto_hmac_sha256(const void* key, size_t keylen, const void* msg, size_t msglen,
                              uint8_t out[32]) {
  uint8_t block[64] = {0};
  if (key && keylen > 64)
    ombrix_crypto_sha256(key, keylen, block);
  else if (key && keylen)
    memcpy(block, key, keylen);
  uint8_t ipad[64], opad[64];
  for (int i = 0; i < 64; ++i) {
    ipad[i] = block[i] ^ 0x36;
    opad[i] = block[i] ^ 0x5c;
  }
  if (!msg) msglen = 0;
  // The two passes through libcrypto's SHA-256 when it serves, else ours.
  uint8_t inner[32];
  if (!libcryptoHmacPasses(ipad, opad, msg, msglen, inner, out)) {
    ombrix_sha256_ctx ctx;
    ombrix_sha256_init(&ctx);
    ombrix_sha256_update(&ctx, ipad, 64);
    ombrix_sha256_update(&ctx, msg, msglen);
    ombrix_sha256_final(&ctx, inner);
    ombrix_sha256_init(&ctx);
    ombrix_sha256_update(&ctx, opad, 64);
    ombrix_sha256_update(&ctx, inner, 32);
    ombrix_sha256_final(&ctx, out);
    explicit_bzero(&ctx, sizeof ctx);
  }
  // The padded key holds key material.
  explicit_bzero(block, sizeof block);
  explicit_bzero(ipad, sizeof ipad);
  explicit_bzero(opad, sizeof opad);
  return 0;
}

int ombrix_crypto_ct_equal(const void* a, const void* b, size_t n) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  uint64_t acc = 0;
  size_t i = 0;
  for (; n - i >= 32; i += 32)
    for (int k = 0; k < 4; ++k) {
      uint64_t u, v;
      memcpy(&u, x + i + 8 * k, 8);
      memcpy(&v, y + i + 8 * k, 8);
      acc |= u ^ v;
    }
  for (; n - i >= 8; i += 8) {
    uint64_t u, v;
    memcpy(&u, x + i, 8);
    memcpy(&v, y + i, 8);
    acc |= u ^ v;
  }
  for (; i < n; ++i) acc |= uint64_t(x[i] ^ y[i]);
  return acc == 0;
}
}
