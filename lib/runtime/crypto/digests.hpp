// The digest, HMAC, comparison and random-byte functions of the
// cryptography module, as the built-ins see them: runtime values in and out.
#pragma once

#include <string_view>

#include "runtime/crypto/sha256.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

AwkValue rtCryptoSha256(const AwkValue& data);
AwkValue rtCryptoSha256Hex(const AwkValue& data);
AwkValue rtCryptoSha512(const AwkValue& data);
AwkValue rtCryptoSha512Hex(const AwkValue& data);
AwkValue rtCryptoMd5(const AwkValue& data);
AwkValue rtCryptoMd5Hex(const AwkValue& data);
AwkValue rtCryptoLibresslSha256Hex(const AwkValue& data);
// Asks for the "fs" capability (and the scope's directories) first.
AwkValue rtCryptoSha256File(const AwkValue& path);
AwkValue rtCryptoBytesHex(const AwkValue& data, const AwkValue& n);
AwkValue rtCryptoHmacSha256(const AwkValue& key, const AwkValue& msg);
AwkValue rtCryptoHmacSha256Hex(const AwkValue& key, const AwkValue& msg);
AwkValue rtCryptoCtEqual(const AwkValue& a, const AwkValue& b);
AwkValue rtCryptoRandomBytes(const AwkValue& n);
AwkValue rtCryptoRandomHex(const AwkValue& n);

// Finishes the caller's streaming context into 64 hex digits.
Str sha256HexFinish(ombrix_sha256_ctx* ctx);
Str toHexStr(const unsigned char* p, size_t n);

}  // namespace ombrix
