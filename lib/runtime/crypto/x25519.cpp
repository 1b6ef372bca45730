// X25519 over libcrypto's raw-key EVP objects.
#include "runtime/crypto/x25519.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <string.h>

#include "runtime/crypto/crypto_values.hpp"

extern "C" {

// Derives a shared secret from one side's private key and the other side's public key, first as a
// C function on raw buffers, then as a built-in on values. The built-in checks both lengths, lends
// the C function the storage of its result value and reports the return code beside the secret.
int ombrix_libressl_x25519(const unsigned char* priv, size_t privLen, const unsigned char* peerPub,
                           size_t peerPubLen, unsigned char* out) {
  if (!out || !priv || !peerPub || privLen != 32 || peerPubLen != 32) return -4;
  EVP_PKEY* mine = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, priv, 32);
  EVP_PKEY* peer = EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPub, 32);
  // Stays -3 until both keys, the context and the peer are accepted; from then on a failure is 0.
  int rc = -3;
  EVP_PKEY_CTX* ctx = nullptr;
  if (mine && peer && (ctx = EVP_PKEY_CTX_new(mine, nullptr)) && EVP_PKEY_derive_init(ctx) == 1 &&
      EVP_PKEY_derive_set_peer(ctx, peer) == 1) {
    size_t len = 32;
    rc = 0;
    if (EVP_PKEY_derive(ctx, out, &len) == 1 && len == 32) {
      unsigned char any = 0;
      for (int i = 0; i < 32; ++i) any |= out[i];
      rc = any ? 1 : 0;
    }
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(mine);
  EVP_PKEY_free(peer);
  // A refused derivation leaves an error behind too; nothing is kept.
  ERR_clear_error();
  return rc;
}
}

namespace ombrix {

AwkValue rtCryptoX25519(const AwkValue& priv, const AwkValue& peerPub) {
  ByteArg k(priv), p(peerPub);
  if (k.size() != 32 || p.size() != 32) return rsaErrDict(-4);
  unsigned char* shared = nullptr;
  AwkValue s = newCryptoBytes(32, shared);
  // With rc -3 nothing is written, so the dictionary then carries 32 zero bytes.
  memset(shared, 0, 32);
  int rc = ombrix_libressl_x25519(k.data(), 32, p.data(), 32, shared);
  return CryptoDict().addNumber("rc", rc).add("shared", std::move(s)).take();
}

}  // namespace ombrix
