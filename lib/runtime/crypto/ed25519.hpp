// Ed25519 (RFC 8032) through libsodium: key pairs from a seed or from fresh
// random bytes, detached signatures with a 64-byte private key or its
// 32-byte seed, and verification.
#pragma once

#include <stddef.h>

#include "runtime/value/awk_value.hpp"

extern "C" {

// pub receives 32 bytes, priv 64 (the seed, then the public key); a null
// seed draws 32 random bytes. 0 or -1.
int ombrix_sodium_ed25519_keypair(const unsigned char* seed, unsigned char* pub,
                                  unsigned char* priv);
// keyLen 64 (private key) or 32 (seed); sig receives 64 bytes. 0 or -1.
int ombrix_sodium_ed25519_sign(const unsigned char* key, size_t keyLen, const unsigned char* msg,
                               size_t msgLen, unsigned char* sig);
// 1 valid, 0 invalid, -1 for a null pub or sig.
int ombrix_sodium_ed25519_verify(const unsigned char* pub, const unsigned char* msg, size_t msgLen,
                                 const unsigned char* sig);
}

namespace ombrix {

// Dict "pub", "priv" (bytes), or None; the seed empty or 32 bytes.
AwkValue rtCryptoEd25519Keypair(const AwkValue& seed);
// The key: bytes, or a Dict whose "priv" is used. Empty bytes on failure.
AwkValue rtCryptoEd25519Sign(const AwkValue& key, const AwkValue& msg);
// The public key: bytes, or a Dict whose "pub" is used. 1 or 0.
AwkValue rtCryptoEd25519Verify(const AwkValue& pub, const AwkValue& msg, const AwkValue& sig);

}  // namespace ombrix
