// PBKDF2-HMAC-SHA-256 (RFC 8018) through libcrypto.
#pragma once

#include <stddef.h>

#include "runtime/value/awk_value.hpp"

extern "C" {

// 0 with outLen derived bytes in out; -1 for a null out; -4 for a password
// or salt above 2^31-1 bytes or an iteration count or length below 1 (as
// 32-bit integers); -3 when libcrypto fails.
int ombrix_libressl_pbkdf2_hmac_sha256(const unsigned char* password, size_t passwordLen,
                                       const unsigned char* salt, size_t saltLen, int iterations,
                                       int outLen, unsigned char* out);
}

namespace ombrix {

// Bytes of the given length, or empty bytes unless iterations and length
// both lie in 1 .. 2147483647.
AwkValue rtCryptoPbkdf2HmacSha256(const AwkValue& password, const AwkValue& salt,
                                  const AwkValue& iterations, const AwkValue& length);

}  // namespace ombrix
