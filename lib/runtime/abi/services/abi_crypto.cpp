// The cryptography entries of compiled programs: digests, HMAC, random
// bytes and the key algorithms, each one call of the cryptography module on
// value handles; two read their input without a handle of their own.
#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_service.hpp"
#include "runtime/crypto/bcrypt.hpp"
#include "runtime/crypto/chacha20poly1305.hpp"
#include "runtime/crypto/digests.hpp"
#include "runtime/crypto/ecdsa.hpp"
#include "runtime/crypto/ed25519.hpp"
#include "runtime/crypto/pbkdf2.hpp"
#include "runtime/crypto/rsa.hpp"
#include "runtime/crypto/x25519.hpp"

using namespace ombrix;

// The Nim modules hold a streaming context as 14 uint64 words.
static_assert(sizeof(ombrix_sha256_ctx) <= 14 * sizeof(uint64_t) &&
              alignof(ombrix_sha256_ctx) <= alignof(uint64_t));

extern "C" {

// The procedure is a template argument, so the compiler picks the call here; the int passed on is
// a value handle, and the int returned is the handle of the result.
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
  // A failure inside the guard answers 0 in place of a handle, whatever parts were already fed.
  return abiGuard(0, [&](AbiState& s) {
    // A null array is accepted when n is 0 or less: the loop is then skipped and the result is the
    // digest of the empty input.
    if (n > 0 && handles == nullptr) abiRangeFailure("handle array of count", n);
    ombrix_sha256_ctx ctx;
    ombrix_sha256_init(&ctx);
    // Parts are fed in array order with nothing between them, so "ab", "c" and "a", "bc" give the
    // same digest.
    for (int i = 0; i < n; ++i) {
      const AwkValue& v = abiValueAt(s, handles[i]);
      // The string is fed by its stored length, so a NUL byte inside it is hashed like any other.
      if (v.flags & flagStrValid) {
        ombrix_sha256_update(&ctx, v.strVal.data(), v.strVal.size());
      } else {
        // The converted text is a local that has to stay alive until the update has read it. With
        // CONVFMT at %.6g, 3.14159265 is hashed as the seven characters 3.14159.
        Str t = abiConvText(s, v);
        ombrix_sha256_update(&ctx, t.data(), t.size());
      }
    }
    return abiPushValue(s, newAwkValue(sha256HexFinish(&ctx)));
  });
}

// The digest of a Nim program's concatenation, fed part by part into the
// context the program keeps on its stack: a value's own string in place,
// else its CONVFMT text, as the concatenation would convert it.
void ombrix_sha256_stream_begin(void* ctx) {
  // Has to run before the first feed. The caller owns the storage, which needs the size and
  // alignment of the context; the 14 words asserted above are enough.
  ombrix_sha256_init(static_cast<ombrix_sha256_ctx*>(ctx));
}

void ombrix_sha256_stream_feed(void* ctx, const char* p, long n) {
  // The sign is tested before the cast: a length of -1 would turn into a huge size_t. A null
  // pointer or an empty part leaves the digest as it was.
  if (p && n > 0) ombrix_sha256_update(static_cast<ombrix_sha256_ctx*>(ctx), p, size_t(n));
}

// Here v is the address of a value, not a handle, so nothing is looked up in the handle table; a
// null one adds nothing.
void ombrix_sha256_stream_feed_value(void* ctx, const void* v) {
  if (!v) return;
  // This guard hands no state to its body, hence the abi() call below, and the 0 returned is
  // dropped. The conversion comes before the update, so if it fails the context still holds just
  // the earlier parts.
  abiGuardReported(0, [&] {
    const AwkValue& x = *static_cast<const AwkValue*>(v);
    auto* c = static_cast<ombrix_sha256_ctx*>(ctx);
    if (x.flags & flagStrValid) {
      ombrix_sha256_update(c, x.strVal.data(), x.strVal.size());
    } else {
      Str t = abiConvText(abi(), x);
      ombrix_sha256_update(c, t.data(), t.size());
    }
    return 0;
  });
}

// Writes the raw digest, so out needs room for 32 bytes, not for hex text. The context has to go
// through begin again before it takes another message.
void ombrix_sha256_stream_finish(void* ctx, unsigned char* out) {
  ombrix_sha256_final(static_cast<ombrix_sha256_ctx*>(ctx), out);
}

int ombrix_crypto_sha256_file_vh(int path) { return abiServiceHandle<rtCryptoSha256File>(path); }
// Here n is a handle like data, not a count as in the concatenation entry above: passing 16 names
// handle 16, not the number sixteen.
int ombrix_crypto_bytes_hex_vh(int data, int n) {
  return abiServiceHandle<rtCryptoBytesHex>(data, n);
}
int ombrix_crypto_hmac_sha256_vh(int key, int msg) {
  return abiServiceHandle<rtCryptoHmacSha256>(key, msg);
}
int ombrix_crypto_hmac_sha256_hex_vh(int key, int msg) {
  return abiServiceHandle<rtCryptoHmacSha256Hex>(key, msg);
}
// Comparisons and verifications answer a plain double, so the caller gets no result handle.
double ombrix_crypto_ct_equal_vh(int a, int b) { return abiServiceNumber<rtCryptoCtEqual>(a, b); }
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
// All four arguments are handles, the iteration count and length included. Being plain ints, two
// swapped ones would still compile.
int ombrix_crypto_pbkdf2_hmac_sha256_vh(int password, int salt, int iterations, int length) {
  return abiServiceHandle<rtCryptoPbkdf2HmacSha256>(password, salt, iterations, length);
}
int ombrix_crypto_x25519_vh(int priv, int peerPub) {
  return abiServiceHandle<rtCryptoX25519>(priv, peerPub);
}
int ombrix_crypto_chacha20poly1305_seal_vh(int key, int nonce, int plaintext, int aad) {
  return abiServiceHandle<rtCryptoChacha20poly1305Seal>(key, nonce, plaintext, aad);
}
// The tag sits between ciphertext and aad, so aad is the fifth argument here but the fourth in
// seal. Opening needs the same key, nonce and aad that sealed the text.
int ombrix_crypto_chacha20poly1305_open_vh(int key, int nonce, int ct, int tag, int aad) {
  return abiServiceHandle<rtCryptoChacha20poly1305Open>(key, nonce, ct, tag, aad);
}
int ombrix_crypto_bcrypt_hash_vh(int password, int cost) {
  return abiServiceHandle<rtCryptoBcryptHash>(password, cost);
}
// No cost is passed, since a bcrypt hash carries its own cost and salt.
double ombrix_crypto_bcrypt_verify_vh(int password, int hash) {
  return abiServiceNumber<rtCryptoBcryptVerify>(password, hash);
}
int ombrix_crypto_ecdsa_compress_vh(int curve, int pub) {
  return abiServiceHandle<rtCryptoEcdsaCompress>(curve, pub);
}
// The curve is needed again because a compressed point keeps x and the parity of y; y is worked
// out from the curve's equation.
int ombrix_crypto_ecdsa_decompress_vh(int curve, int compressed) {
  return abiServiceHandle<rtCryptoEcdsaDecompress>(curve, compressed);
}

}  // extern "C"
