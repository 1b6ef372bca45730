// ChaCha20-Poly1305 authenticated encryption (RFC 8439) through libcrypto:
// 32-byte key, 12-byte nonce, 16-byte tag, additional data of any length.
#pragma once

#include <stddef.h>

#include "runtime/value/awk_value.hpp"

extern "C" {

// out receives the ciphertext and then the tag (outLen = plaintextLen + 16).
// 0, -3 when libcrypto fails, -4 for a null key, nonce or out, a wrong size,
// or an input above 2^31-1 bytes.
int ombrix_libressl_chacha20poly1305_seal(const unsigned char* key, size_t keyLen,
                                          const unsigned char* nonce, size_t nonceLen,
                                          const unsigned char* plaintext, size_t plaintextLen,
                                          const unsigned char* aad, size_t aadLen,
                                          unsigned char* out, size_t outLen);
// out receives the plaintext (outLen = ciphertextLen). 0, -3 also when the
// tag does not authenticate (out then holds nothing of the plaintext), -4.
int ombrix_libressl_chacha20poly1305_open(const unsigned char* key, size_t keyLen,
                                          const unsigned char* nonce, size_t nonceLen,
                                          const unsigned char* ciphertext, size_t ciphertextLen,
                                          const unsigned char* aad, size_t aadLen,
                                          const unsigned char* tag, size_t tagLen,
                                          unsigned char* out, size_t outLen);
}

namespace ombrix {

// Dict "rc" = 0, "ct", "tag"; or "rc" alone.
AwkValue rtCryptoChacha20poly1305Seal(const AwkValue& key, const AwkValue& nonce,
                                      const AwkValue& plaintext, const AwkValue& aad);
// Dict "rc", "pt" (empty unless rc is 0); or "rc" = -4 alone.
AwkValue rtCryptoChacha20poly1305Open(const AwkValue& key, const AwkValue& nonce,
                                      const AwkValue& ciphertext, const AwkValue& aad,
                                      const AwkValue& tag);

}  // namespace ombrix
