// Cryptography throughput: SHA-256 one-shot and through the streaming context
// (our own compression against libcrypto's), HMAC, and ECDSA signing and
// verification with RFC 6979 nonces.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/crypto/ecdsa.hpp"
#include "runtime/crypto/libcrypto_digest.hpp"
#include "runtime/crypto/sha256.hpp"

namespace {

// Times digest, MAC and signature calls on small fixed inputs. Each function builds its message,
// keys or signature before the loop, so the clock covers the call under test alone, and hands the
// result to DoNotOptimize to keep the compiler from dropping the work. The hash and HMAC runs take
// the message length from range(0) and report bytes per second; the ECDSA runs pass range(0) to
// the library as its first argument and report time per call.
void BM_Sha256OneShot(benchmark::State& st) {
  std::string m(size_t(st.range(0)), 'x');
  uint8_t out[32];
  for (auto _ : st) {
    ombrix_crypto_sha256(m.data(), m.size(), out);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}
// At 64 bytes the padding (a marker byte and an 8-byte length) spills into a second block, so two
// blocks are compressed for 64 counted bytes; at 1 MiB the extra block is one among 16385.
BENCHMARK(BM_Sha256OneShot)->Arg(64)->Arg(1024)->Arg(1 << 20);

void BM_Sha256Libcrypto(benchmark::State& st) {
  std::string m(size_t(st.range(0)), 'x');
  uint8_t out[32];
  for (auto _ : st) {
    ombrix_libressl_sha256(m.data(), m.size(), out);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}
BENCHMARK(BM_Sha256Libcrypto)->Arg(64)->Arg(1024)->Arg(1 << 20);

void BM_Sha256Context(benchmark::State& st) {
  std::string m(size_t(st.range(0)), 'x');
  uint8_t out[32];
  for (auto _ : st) {
    // Set up anew in each iteration because final ends the message, so the figure includes the
    // cost of init.
    ombrix_sha256_ctx ctx;
    ombrix_sha256_init(&ctx);
    ombrix_sha256_update(&ctx, m.data(), m.size());
    ombrix_sha256_final(&ctx, out);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}
BENCHMARK(BM_Sha256Context)->Arg(64)->Arg(1 << 20);

void BM_HmacSha256(benchmark::State& st) {
  std::string m(size_t(st.range(0)), 'x');
  uint8_t out[32];
  for (auto _ : st) {
    ombrix_crypto_hmac_sha256("key", 3, m.data(), m.size(), out);
    benchmark::DoNotOptimize(out);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}
BENCHMARK(BM_HmacSha256)->Arg(64)->Arg(1 << 20);

void BM_EcdsaSign(benchmark::State& st) {
  unsigned char pub[64], priv[32], sig[64];
  ombrix_crypto_ecdsa_keypair(int(st.range(0)), nullptr, pub, priv);
  for (auto _ : st) {
    ombrix_crypto_ecdsa_sign(int(st.range(0)), priv, reinterpret_cast<const unsigned char*>("m"), 1,
                             sig);
    benchmark::DoNotOptimize(sig);
  }
}
BENCHMARK(BM_EcdsaSign)->Arg(0)->Arg(1);

void BM_EcdsaVerify(benchmark::State& st) {
  unsigned char pub[64], priv[32], sig[64];
  ombrix_crypto_ecdsa_keypair(int(st.range(0)), nullptr, pub, priv);
  // Signed once, outside the loop.
  ombrix_crypto_ecdsa_sign(int(st.range(0)), priv, reinterpret_cast<const unsigned char*>("m"), 1,
                           sig);
  for (auto _ : st)
    benchmark::DoNotOptimize(ombrix_crypto_ecdsa_verify(
        int(st.range(0)), pub, 64, reinterpret_cast<const unsigned char*>("m"), 1, sig));
}
BENCHMARK(BM_EcdsaVerify)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
