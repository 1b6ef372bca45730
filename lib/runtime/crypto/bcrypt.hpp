// Password hashing with bcrypt: 60-character hash texts ("$2b$", two cost
// digits, "$", salt and hash in bcrypt's radix-64) made with a fresh salt,
// and their verification. EksBlowfish itself is libxcrypt's.
#pragma once

#include <stddef.h>

#include "runtime/value/awk_value.hpp"

extern "C" {

// 0, or -1 for a cost outside 4..31, a password holding a NUL byte within
// its first 72 bytes (the hashing core reads a terminated key), or a refusal
// of the core. out needs room for 61 bytes.
int ombrix_bcrypt_hash(const char* password, size_t passwordLen, int cost, char* out,
                       size_t outLen);
// Recomputes from the first 29 characters of an existing hash text, keeping
// its minor letter and cost; 0 or -1.
int ombrix_bcrypt_hash_with_salt(const char* password, size_t passwordLen, const char* setting,
                                 size_t settingLen, char* out, size_t outLen);
// 1 when the password matches the 60-character hash text, else 0.
int ombrix_bcrypt_verify(const char* password, size_t passwordLen, const char* hash,
                         size_t hashLen);
int ombrix_bcrypt_str_len(void);
int ombrix_bcrypt_core(const char* password, size_t passwordLen, int cost,
                       const unsigned char salt16[16], char minor, char* out, size_t outLen);
}

namespace ombrix {

// The hash text, or the empty string for a cost outside 4..31. A password
// with a NUL byte inside is refused with a ValueError rather than cut short.
AwkValue rtCryptoBcryptHash(const AwkValue& password, const AwkValue& cost);
// 1 or 0; the same refusal for a password with a NUL byte.
AwkValue rtCryptoBcryptVerify(const AwkValue& password, const AwkValue& hash);

}  // namespace ombrix
