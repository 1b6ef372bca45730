// Ed25519 key pairs, signatures and verification over libsodium; seeds and
// derived secret keys held in locals are wiped on every path.
#include "runtime/crypto/ed25519.hpp"

#include <sodium.h>
#include <string.h>

#include "runtime/crypto/crypto_portable.hpp"
#include "runtime/crypto/crypto_values.hpp"
#include "runtime/value/value_text.hpp"

extern "C" {

// The seed goes through a local copy whether the caller gave it or it was just drawn, so one
// derivation and one wipe serve both cases. The same seed yields the same pair again.
int ombrix_sodium_ed25519_keypair(const unsigned char* seed, unsigned char* pub,
                                  unsigned char* priv) {
  if (!pub || !priv) return -1;
  ombrix::ensureSodium();
  unsigned char s[crypto_sign_SEEDBYTES];
  if (seed)
    memcpy(s, seed, sizeof s);
  else
    ombrix_crypto_random_bytes(s, sizeof s);
  int rc = crypto_sign_seed_keypair(pub, priv, s);
  // Wiped before rc is looked at, so a failed derivation leaves no seed on the stack either.
  sodium_memzero(s, sizeof s);
  return rc == 0 ? 0 : -1;
}

int ombrix_sodium_ed25519_sign(const unsigned char* key, size_t keyLen, const unsigned char* msg,
                               size_t msgLen, unsigned char* sig) {
  if (!key || !sig) return -1;
  ombrix::ensureSodium();
  static const unsigned char kEmpty = 0;
  // A null message becomes a valid pointer with length 0, whatever msgLen said, and is signed as
  // the empty message.
  if (!msg) msg = &kEmpty, msgLen = 0;
  if (keyLen == crypto_sign_SECRETKEYBYTES)
    return crypto_sign_detached(sig, nullptr, msg, msgLen, key) == 0 ? 0 : -1;
  // Any length but 64 or 32 is refused here, before the 32-byte copy below reads from key.
  if (keyLen != crypto_sign_SEEDBYTES) return -1;
  unsigned char seed[crypto_sign_SEEDBYTES], pub[crypto_sign_PUBLICKEYBYTES],
      sk[crypto_sign_SECRETKEYBYTES];
  memcpy(seed, key, sizeof seed);
  int rc = crypto_sign_seed_keypair(pub, sk, seed);
  sodium_memzero(seed, sizeof seed);
  // Signs only with a successfully expanded key; the wipe of sk that follows runs in both cases.
  if (rc == 0) rc = crypto_sign_detached(sig, nullptr, msg, msgLen, sk);
  sodium_memzero(sk, sizeof sk);
  return rc == 0 ? 0 : -1;
}

int ombrix_sodium_ed25519_verify(const unsigned char* pub, const unsigned char* msg, size_t msgLen,
                                 const unsigned char* sig) {
  if (!pub || !sig) return -1;
  ombrix::ensureSodium();
  static const unsigned char kEmpty = 0;
  if (!msg) msg = &kEmpty, msgLen = 0;
  // libsodium answers 0 for a good signature and -1 for a bad one, turned here into 1 and 0.
  return crypto_sign_verify_detached(sig, msg, msgLen, pub) == 0 ? 1 : 0;
}
}

namespace ombrix {

AwkValue rtCryptoEd25519Keypair(const AwkValue& seed) {
  ByteArg s(seed);
  // Size 0 asks for a random pair; 31 or 64 bytes, for example, give None.
  if (s.size() != 0 && s.size() != crypto_sign_SEEDBYTES) return awkNone();
  unsigned char pub[crypto_sign_PUBLICKEYBYTES], priv[crypto_sign_SECRETKEYBYTES];
  if (ombrix_sodium_ed25519_keypair(s.size() ? s.data() : nullptr, pub, priv) != 0) {
    sodium_memzero(priv, sizeof priv);
    return awkNone();
  }
  // The value must be built before priv is wiped, since it takes its bytes from that array.
  AwkValue v = CryptoDict()
                   .add("pub", newCryptoBytes(pub, sizeof pub))
                   .add("priv", newCryptoBytes(priv, sizeof priv))
                   .take();
  sodium_memzero(priv, sizeof priv);
  return v;
}

AwkValue rtCryptoEd25519Sign(const AwkValue& key, const AwkValue& msg) {
  ByteArg k(key, "priv"), m(msg);
  unsigned char* none = nullptr;
  if (k.size() != crypto_sign_SEEDBYTES && k.size() != crypto_sign_SECRETKEYBYTES)
    return newCryptoBytes(0, none);
  unsigned char sig[crypto_sign_BYTES];
  if (ombrix_sodium_ed25519_sign(k.data(), k.size(), m.data(), m.size(), sig) != 0)
    return newCryptoBytes(0, none);
  return newCryptoBytes(sig, sizeof sig);
}

AwkValue rtCryptoEd25519Verify(const AwkValue& pub, const AwkValue& msg, const AwkValue& sig) {
  ByteArg p(pub, "pub"), m(msg), s(sig);
  // The C function takes no lengths for these two and reads 32 and 64 bytes, so the sizes must be
  // checked first.
  if (p.size() != crypto_sign_PUBLICKEYBYTES || s.size() != crypto_sign_BYTES)
    return cryptoNumber(0);
  // Comparing with 1 folds the error code -1 into 0, so scripts see only 1 or 0.
  return cryptoNumber(ombrix_sodium_ed25519_verify(p.data(), m.data(), m.size(), s.data()) == 1);
}

}  // namespace ombrix
