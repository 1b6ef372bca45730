// The cryptography built-ins (`_crypto_sha256`, `_crypto_bcrypt_hash`,
// `_crypto_ecdsa_sign`, ...): each name evaluates all of its arguments left to
// right and hands the values to one operation of the cryptography module.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The operation of a `_crypto_` name, or -1.
int32_t cryptoBuiltinOp(std::string_view name);
void runCryptoBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);
// The family protocol.
bool callBuiltinCrypto(Interp& in, Node* call, AwkValue& result);

}  // namespace ombrix
