// RSA through libcrypto: key generation (65537, 1024 to 8192 bits), import of
// PEM keys, and PKCS#1 v1.5 signatures over SHA-256, SHA-384, SHA-512 or
// SHA-1. Private keys leave as PKCS#1 PEM, public keys as SubjectPublicKeyInfo
// PEM; outcomes are the status codes of the libcrypto layer:
//   0 success, -1 null output or no memory, -2 no usable key, -3 libcrypto
//   failure, -4 size out of range, -5 unknown hash name.
#pragma once

#include <stddef.h>

#include "runtime/value/awk_value.hpp"

extern "C" {

// Out-pointers receive malloc'd texts (ombrix_libressl_free releases them).
int ombrix_libressl_rsa_generate(int bits, char** privPem, char** pubPem);
int ombrix_libressl_rsa_sign(const char* privPem, const unsigned char* msg, size_t msgLen,
                             const char* alg, unsigned char** sig, size_t* sigLen);
// 1 valid, 0 invalid or no signature, or -2, -4, -5.
int ombrix_libressl_rsa_verify(const char* pubPem, const unsigned char* msg, size_t msgLen,
                               const unsigned char* sig, size_t sigLen, const char* alg);
int ombrix_libressl_rsa_import_priv(const char* pem, char** privPem, char** pubPem, int* bits);
int ombrix_libressl_rsa_import_pub(const char* pem, char** pubPem, int* bits);
}

namespace ombrix {

AwkValue rtCryptoRsaGenerate(const AwkValue& bits);
AwkValue rtCryptoRsaSign(const AwkValue& key, const AwkValue& msg, const AwkValue& alg);
AwkValue rtCryptoRsaVerify(const AwkValue& pub, const AwkValue& msg, const AwkValue& sig,
                           const AwkValue& alg);
AwkValue rtCryptoRsaImportPriv(const AwkValue& pem);
AwkValue rtCryptoRsaImportPub(const AwkValue& pem);

}  // namespace ombrix
