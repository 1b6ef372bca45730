// The cryptography entries of compiled programs: digests, HMAC, random
// bytes and the key algorithms, each one call of the cryptography module on
// value handles; two read their input without a handle of their own.
#include <openssl/err.h>
#include <openssl/evp.h>

#include <string.h>

#include <stdexcept>
#include <vector>

#include "runtime/abi/abi_arrays.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/abi_service.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/crypto/bcrypt.hpp"
#include "runtime/crypto/chacha20poly1305.hpp"
#include "runtime/crypto/digests.hpp"
#include "runtime/crypto/ecdsa.hpp"
#include "runtime/crypto/ed25519.hpp"
#include "runtime/crypto/libcrypto_digest.hpp"
#include "runtime/crypto/pbkdf2.hpp"
#include "runtime/crypto/rsa.hpp"
#include "runtime/crypto/x25519.hpp"

using namespace ombrix;

namespace {

// A streaming digest: libcrypto's context behind a small buffer, so that the
// many short parts of a concatenation cost one update between them.
struct Sha256Stream {
  // Owned by the stream, but the struct has no destructor: whoever deletes a stream must free this
  // context first, as the pool's destructor, the failed begin and ombrix_sha256_stream_free do.
  EVP_MD_CTX* evp = nullptr;
  // Bytes of buf waiting for libcrypto, 0 to 512.
  size_t used = 0;
  unsigned char buf[512];

  void update(const void* p, size_t n) {
    if (n == 0) return;
    // A part that exactly fills the buffer still fits: with used at 500, 12 bytes bring it to 512
    // and nothing is sent yet. 13 bytes would flush the 500 first and then start the buffer again
    // with used at 13.
    if (used + n <= sizeof buf) {
      memcpy(buf + used, p, n);
      used += n;
      return;
    }
    // The waiting bytes go first, because the digest depends on order; a large part sent past them
    // would be hashed too early.
    flush();
    // A part of 512 bytes or more gains nothing from the copy and goes straight to libcrypto,
    // leaving the buffer empty.
    if (n >= sizeof buf) {
      if (EVP_DigestUpdate(evp, p, n) != 1) ERR_clear_error();
      return;
    }
    memcpy(buf, p, n);
    used = n;
  }
  void flush() {
    if (used > 0 && EVP_DigestUpdate(evp, buf, used) != 1) ERR_clear_error();
    used = 0;
  }
};

// The streams a thread has finished with, kept for its next digests so a
// digest per record allocates nothing; freed with the thread.
struct Sha256StreamPool {
  // Idle streams only, each with its context still allocated; a stream in use is in no pool, so
  // its holder must give it back.
  std::vector<Sha256Stream*> free;
  ~Sha256StreamPool() {
    for (Sha256Stream* st : free) {
      EVP_MD_CTX_free(st->evp);
      delete st;
    }
  }
};

Sha256StreamPool& sha256StreamPool() {
  // One pool per thread, so taking and returning need no lock. A stream goes to the pool of the
  // thread that releases it, whichever thread began it.
  thread_local Sha256StreamPool pool;
  return pool;
}

}  // namespace

extern "C" {

int ombrix_crypto_sha256_vh(int data) { return abiServiceHandle<rtCryptoSha256>(data); }
int ombrix_crypto_sha256_hex_vh(int data) { return abiServiceHandle<rtCryptoSha256Hex>(data); }
int ombrix_crypto_sha512_vh(int data) { return abiServiceHandle<rtCryptoSha512>(data); }
int ombrix_crypto_sha512_hex_vh(int data) { return abiServiceHandle<rtCryptoSha512Hex>(data); }
int ombrix_crypto_md5_vh(int data) { return abiServiceHandle<rtCryptoMd5>(data); }
int ombrix_crypto_md5_hex_vh(int data) { return abiServiceHandle<rtCryptoMd5Hex>(data); }

// The local is read in place: no handle, no copy.
int ombrix_crypto_md5_hex_local_vh(int slot) {
  return abiGuard(0,
                  [&](AbiState& s) { return abiPushValue(s, rtCryptoMd5Hex(abiLocal(s, slot))); });
}

int ombrix_crypto_libressl_sha256_hex_vh(int data) {
  return abiServiceHandle<rtCryptoLibresslSha256Hex>(data);
}

// The digest of the values' concatenation, fed part by part: only a value
// without a string of its own is converted, the whole text is never built.
int ombrix_crypto_sha256_hex_cat_vh(const int* handles, int n) {
  return abiGuard(0, [&](AbiState& s) {
    // A count of zero or less never reads the array, so null is accepted there and the digest is
    // that of empty text.
    if (n > 0 && handles == nullptr) abiRangeFailure("handle array of count", n);
    ombrix_sha256_ctx ctx;
    ombrix_sha256_init(&ctx);
    // Parts are joined with no separator: "ab" and "c" give the same digest as "a" and "bc".
    for (int i = 0; i < n; ++i) {
      const AwkValue& v = abiValueAt(s, handles[i]);
      if (v.flags & flagStrValid) {
        ombrix_sha256_update(&ctx, v.strVal.data(), v.strVal.size());
      } else {
        Str t = abiConvText(s, v);
        ombrix_sha256_update(&ctx, t.data(), t.size());
      }
    }
    return abiPushValue(s, newAwkValue(sha256HexFinish(&ctx)));
  });
}

// The digest of a Nim program's concatenation, fed part by part through
// libcrypto: a value's own string in place, else its CONVFMT text, as the
// concatenation would convert it. A failure is reported at once.
void* ombrix_sha256_stream_begin(void) {
  // On failure the caller gets null, which the feed, finish and free entries all accept: feeding
  // and freeing do nothing, finishing returns -1.
  return abiGuardReported<void*>(nullptr, []() -> void* {
    std::vector<Sha256Stream*>& pool = sha256StreamPool().free;
    Sha256Stream* st = nullptr;
    if (!pool.empty()) {
      st = pool.back();
      pool.pop_back();
    } else {
      st = new Sha256Stream;
      st->evp = EVP_MD_CTX_new();
    }
    // A stream freed without being finished can come back from the pool with bytes still buffered;
    // they would otherwise lead the new digest.
    st->used = 0;
    // The digest from libcryptoSha256 is preferred; when it yields null, EVP_sha256 stands in.
    const EVP_MD* md = libcryptoSha256();
    // Initialising also restarts a reused context, dropping the state of its previous digest. The
    // null test covers a failed EVP_MD_CTX_new.
    if (!st->evp || EVP_DigestInit_ex2(st->evp, md ? md : EVP_sha256(), nullptr) != 1) {
      // The stream is out of the pool by now, so deleting it leaves no stale pointer there;
      // EVP_MD_CTX_free accepts null.
      EVP_MD_CTX_free(st->evp);
      delete st;
      ERR_clear_error();
      throw std::runtime_error("ombrix: sha256: the digest could not be started");
    }
    return st;
  });
}

void ombrix_sha256_stream_feed(void* st, const char* p, long n) {
  // The length is signed, so a negative one is dropped here before the cast would turn it into a
  // huge size.
  if (st && p && n > 0) static_cast<Sha256Stream*>(st)->update(p, size_t(n));
}

void ombrix_sha256_stream_feed_value(void* st, const void* v) {
  if (!st || !v) return;
  abiGuardReported(0, [&] {
    // Here v points to the value itself, not to a handle in the value table.
    const AwkValue& x = *static_cast<const AwkValue*>(v);
    auto* s = static_cast<Sha256Stream*>(st);
    if (x.flags & flagStrValid) {
      s->update(x.strVal.data(), x.strVal.size());
    } else {
      Str t = abiConvText(abi(), x);
      s->update(t.data(), t.size());
    }
    return 0;
  });
}

int ombrix_sha256_stream_finish(void* st, unsigned char* out) {
  if (!st || !out) return -1;
  auto* s = static_cast<Sha256Stream*>(st);
  // The last bytes, up to 512, may still be in the buffer and must reach libcrypto before the
  // digest is closed.
  s->flush();
  unsigned int len = 0;
  // The caller's buffer needs room for 32 raw bytes; no terminator is added.
  int ok = EVP_DigestFinal_ex(s->evp, out, &len) == 1 && len == 32;
  // Released before the outcome is looked at, so success and failure both end the stream: the
  // caller must not feed, finish or free it again.
  ombrix_sha256_stream_free(st);
  if (ok) return 0;
  ERR_clear_error();
  return abiGuardReported(-1, []() -> int {
    throw std::runtime_error("ombrix: sha256: the digest could not be finished");
  });
}

void ombrix_sha256_stream_free(void* st) {
  if (!st) return;
  auto* s = static_cast<Sha256Stream*>(st);
  std::vector<Sha256Stream*>& pool = sha256StreamPool().free;
  // At most eight idle streams are kept per thread; a ninth is freed. Nothing is reset here, since
  // begin does that on reuse.
  if (pool.size() < 8) {
    pool.push_back(s);
    return;
  }
  EVP_MD_CTX_free(s->evp);
  delete s;
}

int ombrix_crypto_sha256_file_vh(int path) { return abiServiceHandle<rtCryptoSha256File>(path); }
int ombrix_crypto_bytes_hex_vh(int data, int n) {
  return abiServiceHandle<rtCryptoBytesHex>(data, n);
}
int ombrix_crypto_hmac_sha256_vh(int key, int msg) {
  return abiServiceHandle<rtCryptoHmacSha256>(key, msg);
}
int ombrix_crypto_hmac_sha256_hex_vh(int key, int msg) {
  return abiServiceHandle<rtCryptoHmacSha256Hex>(key, msg);
}
double ombrix_crypto_ct_equal_vh(int a, int b) { return abiServiceNumber<rtCryptoCtEqual>(a, b); }
// The count is itself a value handle: passing 16 means the value at handle 16, not sixteen bytes.
// The same holds for bits, cost, iterations and length below.
int ombrix_crypto_random_bytes_vh(int n) { return abiServiceHandle<rtCryptoRandomBytes>(n); }
int ombrix_crypto_random_hex_vh(int n) { return abiServiceHandle<rtCryptoRandomHex>(n); }
int ombrix_crypto_ed25519_keypair_vh(int seed) {
  return abiServiceHandle<rtCryptoEd25519Keypair>(seed);
}
int ombrix_crypto_ed25519_sign_vh(int key, int msg) {
  return abiServiceHandle<rtCryptoEd25519Sign>(key, msg);
}
double ombrix_crypto_ed25519_verify_vh(int pub, int msg, int sig) {
  return abiServiceNumber<rtCryptoEd25519Verify>(pub, msg, sig);
}
// The curve comes first in every ECDSA entry, before the key. All arguments are plain ints, so a
// swapped pair still compiles.
int ombrix_crypto_ecdsa_keypair_vh(int curve, int priv) {
  return abiServiceHandle<rtCryptoEcdsaKeypair>(curve, priv);
}
int ombrix_crypto_ecdsa_sign_vh(int curve, int key, int hash) {
  return abiServiceHandle<rtCryptoEcdsaSign>(curve, key, hash);
}
double ombrix_crypto_ecdsa_verify_vh(int curve, int pub, int hash, int sig) {
  return abiServiceNumber<rtCryptoEcdsaVerify>(curve, pub, hash, sig);
}
int ombrix_crypto_rsa_generate_vh(int bits) { return abiServiceHandle<rtCryptoRsaGenerate>(bits); }
int ombrix_crypto_rsa_sign_vh(int key, int msg, int alg) {
  return abiServiceHandle<rtCryptoRsaSign>(key, msg, alg);
}
double ombrix_crypto_rsa_verify_vh(int pub, int msg, int sig, int alg) {
  return abiServiceNumber<rtCryptoRsaVerify>(pub, msg, sig, alg);
}
int ombrix_crypto_rsa_import_priv_vh(int pem) {
  return abiServiceHandle<rtCryptoRsaImportPriv>(pem);
}
int ombrix_crypto_rsa_import_pub_vh(int pem) { return abiServiceHandle<rtCryptoRsaImportPub>(pem); }
int ombrix_crypto_pbkdf2_hmac_sha256_vh(int password, int salt, int iterations, int length) {
  return abiServiceHandle<rtCryptoPbkdf2HmacSha256>(password, salt, iterations, length);
}
int ombrix_crypto_x25519_vh(int priv, int peerPub) {
  return abiServiceHandle<rtCryptoX25519>(priv, peerPub);
}
int ombrix_crypto_chacha20poly1305_seal_vh(int key, int nonce, int plaintext, int aad) {
  return abiServiceHandle<rtCryptoChacha20poly1305Seal>(key, nonce, plaintext, aad);
}
// The tag is an argument of its own, between the ciphertext and the additional data, so the order
// differs from the sealing entry's.
int ombrix_crypto_chacha20poly1305_open_vh(int key, int nonce, int ct, int tag, int aad) {
  return abiServiceHandle<rtCryptoChacha20poly1305Open>(key, nonce, ct, tag, aad);
}
int ombrix_crypto_bcrypt_hash_vh(int password, int cost) {
  return abiServiceHandle<rtCryptoBcryptHash>(password, cost);
}
double ombrix_crypto_bcrypt_verify_vh(int password, int hash) {
  return abiServiceNumber<rtCryptoBcryptVerify>(password, hash);
}
int ombrix_crypto_ecdsa_compress_vh(int curve, int pub) {
  return abiServiceHandle<rtCryptoEcdsaCompress>(curve, pub);
}
int ombrix_crypto_ecdsa_decompress_vh(int curve, int compressed) {
  return abiServiceHandle<rtCryptoEcdsaDecompress>(curve, compressed);
}

}  // extern "C"
