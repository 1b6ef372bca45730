// ECDSA on secp256r1 (curve 0) and secp256k1 (curve 1) over OpenSSL's EC
// arithmetic: key pairs, deterministic signatures (RFC 6979 nonces from
// HMAC-SHA-256, low s), verification, and SEC 1 point compression. Keys are
// raw: private 32 bytes, public X || Y (64) or compressed (33); signatures r || s.
#pragma once

#include <stddef.h>

#include "runtime/value/awk_value.hpp"

extern "C" {

// From privIn (32 bytes, 1 .. n-1) or a fresh random key when null. 0 or -1.
int ombrix_crypto_ecdsa_keypair(int curve, const unsigned char* privIn, unsigned char* pubOut,
                                unsigned char* privOut);
// Signs the SHA-256 of msg; sig receives 64 bytes. 0 or -1. Every signing
// keeps its nonce generator to itself, so signings on several threads are
// independent.
int ombrix_crypto_ecdsa_sign(int curve, const unsigned char* priv, const unsigned char* msg,
                             size_t msgLen, unsigned char* sig);
// 1 valid, 0 invalid; -1 for an unknown curve, a null argument, a public key
// length other than 33 or 64, or a key that is no point of the curve.
int ombrix_crypto_ecdsa_verify(int curve, const unsigned char* pub, size_t pubLen,
                               const unsigned char* msg, size_t msgLen, const unsigned char* sig);
// 0 with 33 bytes in out, or -1.
int ombrix_crypto_ecdsa_compress(int curve, const unsigned char* pub, unsigned char* out);
// 0 with 64 bytes in out; -1 also when X belongs to no point of the curve.
int ombrix_crypto_ecdsa_decompress(int curve, const unsigned char* compressed, unsigned char* out);
}

namespace ombrix {

AwkValue rtCryptoEcdsaKeypair(const AwkValue& curve, const AwkValue& priv);
AwkValue rtCryptoEcdsaSign(const AwkValue& curve, const AwkValue& key, const AwkValue& msg);
AwkValue rtCryptoEcdsaVerify(const AwkValue& curve, const AwkValue& pub, const AwkValue& msg,
                             const AwkValue& sig);
AwkValue rtCryptoEcdsaCompress(const AwkValue& curve, const AwkValue& pub);
AwkValue rtCryptoEcdsaDecompress(const AwkValue& curve, const AwkValue& compressed);

}  // namespace ombrix
