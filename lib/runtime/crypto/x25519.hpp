// X25519 key agreement (RFC 7748) through libcrypto: 32-byte keys and secret.
#pragma once

#include <stddef.h>

#include "runtime/value/awk_value.hpp"

extern "C" {

// 1 with the secret in out, 0 for a failed or degenerate (all-zero)
// agreement, -3 when libcrypto refuses a key, -4 for a null argument or a
// length other than 32.
int ombrix_libressl_x25519(const unsigned char* priv, size_t privLen, const unsigned char* peerPub,
                           size_t peerPubLen, unsigned char* out);
}

namespace ombrix {

// Dict "rc", "shared"; or "rc" = -4 alone when a key is not 32 bytes.
AwkValue rtCryptoX25519(const AwkValue& priv, const AwkValue& peerPub);

}  // namespace ombrix
