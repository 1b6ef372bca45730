// SHA-256 with the streaming context compiled code holds, HMAC-SHA-256 and
// the constant-time comparison. The context's compression is our own, as its
// layout is part of the C ABI: on the processor's SHA extensions where it has
// them, else portable code, in which case long inputs go to libcrypto.
#include "runtime/crypto/sha256.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <string.h>

#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#if __has_include(<sys/platform/x86.h>)
// The C library's header spells its answers _Bool, which g++ takes in C++
// and clang++ does not.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif
#endif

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

void sha256TransformPortable(uint32_t state[8], const uint8_t block[64]) {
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

#if defined(__x86_64__)
// The compression on the processor's SHA extensions, n blocks at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256BlocksShaNi(uint32_t state[8],
                                                                   const uint8_t* p, size_t n) {
  const __m128i kByteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  tmp = _mm_shuffle_epi32(tmp, 0xB1);        // CDAB
  s1 = _mm_shuffle_epi32(s1, 0x1B);          // EFGH
  __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);  // ABEF
  s1 = _mm_blend_epi16(s1, tmp, 0xF0);       // CDGH
  for (; n; --n, p += 64) {
    __m128i abef = s0, cdgh = s1;
    __m128i w[4];
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      __m128i x;
      if (g < 4) {
        x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)),
                             kByteSwap);
      } else {
        // w[g % 4] holds the words of group g-4, then g-3, g-2, g-1 follow.
        x = _mm_sha256msg1_epu32(w[g % 4], w[(g + 1) % 4]);
        x = _mm_add_epi32(x, _mm_alignr_epi8(w[(g + 3) % 4], w[(g + 2) % 4], 4));
        x = _mm_sha256msg2_epu32(x, w[(g + 3) % 4]);
      }
      w[g % 4] = x;
      __m128i m = _mm_add_epi32(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&K256[4 * g])));
      s1 = _mm_sha256rnds2_epu32(s1, s0, m);
      m = _mm_shuffle_epi32(m, 0x0E);
      s0 = _mm_sha256rnds2_epu32(s0, s1, m);
    }
    s0 = _mm_add_epi32(s0, abef);
    s1 = _mm_add_epi32(s1, cdgh);
  }
  tmp = _mm_shuffle_epi32(s0, 0x1B);    // FEBA
  s1 = _mm_shuffle_epi32(s1, 0xB1);     // DCHG
  s0 = _mm_blend_epi16(tmp, s1, 0xF0);  // DCBA
  s1 = _mm_alignr_epi8(s1, tmp, 8);     // ABEF
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), s0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), s1);
}

// The C library asked the processor when the program started: its answer
// costs nothing, where each CPUID instruction traps to the hypervisor on a
// virtual machine (about 4 us each here).
bool haveShaNi() {
#if defined(CPU_FEATURE_ACTIVE)
  return CPU_FEATURE_ACTIVE(SSSE3) && CPU_FEATURE_ACTIVE(SSE4_1) && CPU_FEATURE_ACTIVE(SHA);
#else
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ssse3 && sse41 && (b & (1u << 29));
#endif
}
#endif

// -1 until the processor is asked (constant-initialised, so no start-up
// order matters), then 1 for the SHA extensions, 0 for the portable code.
std::atomic<int> shaMode{-1};

bool useShaNi() {
  int m = shaMode.load(std::memory_order_relaxed);
  if (m < 0) {
#if defined(__x86_64__)
    m = haveShaNi() ? 1 : 0;
#else
    m = 0;
#endif
    shaMode.store(m, std::memory_order_relaxed);
  }
  return m == 1;
}

// n whole blocks into the state, on the SHA extensions where the processor
// has them.
void sha256Blocks(uint32_t state[8], const uint8_t* p, size_t n) {
#if defined(__x86_64__)
  if (useShaNi()) {
    sha256BlocksShaNi(state, p, n);
    return;
  }
#endif
  for (; n; --n, p += 64) sha256TransformPortable(state, p);
}

// Without the SHA extensions libcrypto's vectorised code outruns ours on
// long inputs; on short ones, or with the extensions, ours is faster.
bool preferLibcrypto(size_t len) { return len >= 4096 && !useShaNi(); }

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
    sha256Blocks(ctx->state, ctx->block, 1);
  }
  // Whole blocks straight from the input, without staging them.
  if (len >= 64) {
    sha256Blocks(ctx->state, p, len / 64);
    p += len / 64 * 64;
    len %= 64;
  }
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
    sha256Blocks(state, block, 1);
    fill = 0;
  }
  memset(block + fill, 0, 56 - fill);
  uint64_t bits = ctx->total * 8;
  for (int i = 0; i < 8; ++i) block[56 + i] = uint8_t(bits >> (56 - 8 * i));
  sha256Blocks(state, block, 1);
  for (int i = 0; i < 8; ++i) storeBe32(out + 4 * i, state[i]);
  return 0;
}

int ombrix_crypto_sha256(const void* data, size_t len, uint8_t out[32]) {
  if (data && preferLibcrypto(len) && ombrix_libressl_sha256(data, len, out) == 0) return 0;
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
  uint8_t inner[32];
  if (!preferLibcrypto(msglen) || !libcryptoHmacPasses(ipad, opad, msg, msglen, inner, out)) {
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

bool ombrix::sha256UseShaExtensions(bool enable) noexcept {
#if defined(__x86_64__)
  bool on = enable && haveShaNi();
#else
  bool on = false;
  (void)enable;
#endif
  shaMode.store(on ? 1 : 0, std::memory_order_relaxed);
  return on;
}

std::string ombrix::sha256Hex(std::string_view bytes) {
  ombrix_sha256_ctx ctx;
  ombrix_sha256_init(&ctx);
  ombrix_sha256_update(&ctx, bytes.data(), bytes.size());
  uint8_t digest[32];
  ombrix_sha256_final(&ctx, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out(64, '0');
  for (int i = 0; i < 32; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  return out;
}
