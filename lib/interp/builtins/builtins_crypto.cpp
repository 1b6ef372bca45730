// The cryptography family: a table from name to module operation, the
// operation's arity given by its type. Arguments are values, unconverted:
// each operation reads bytes, numbers or key dictionaries itself.
#include "interp/builtins/builtins_crypto.hpp"

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "runtime/crypto/bcrypt.hpp"
#include "runtime/crypto/chacha20poly1305.hpp"
#include "runtime/crypto/digests.hpp"
#include "runtime/crypto/ecdsa.hpp"
#include "runtime/crypto/ed25519.hpp"
#include "runtime/crypto/pbkdf2.hpp"
#include "runtime/crypto/rsa.hpp"
#include "runtime/crypto/x25519.hpp"

namespace ombrix {

namespace {

using ValueOp4 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&);
using ValueOp5 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&,
                              const AwkValue&);

struct CryptoRow {
  CryptoRow(std::string_view n, ValueOp1 f) : name(n), arity(1), f1(f) {}
  CryptoRow(std::string_view n, ValueOp2 f) : name(n), arity(2), f2(f) {}
  CryptoRow(std::string_view n, ValueOp3 f) : name(n), arity(3), f3(f) {}
  CryptoRow(std::string_view n, ValueOp4 f) : name(n), arity(4), f4(f) {}
  CryptoRow(std::string_view n, ValueOp5 f) : name(n), arity(5), f5(f) {}

  std::string_view name;
  uint8_t arity;
  // The operation of the row's arity, the only one read.
  union {
    ValueOp1 f1 = nullptr;
    ValueOp2 f2;
    ValueOp3 f3;
    ValueOp4 f4;
    ValueOp5 f5;
  };
};

// Built at the first look-up of a "_crypto_" name, not relocated and copied
// at every start: a program that calls none of these never builds them.
const auto& cryptoRows() {
  static const CryptoRow rows[] = {
      {"_crypto_sha256", rtCryptoSha256},
      {"_crypto_sha256_hex", rtCryptoSha256Hex},
      {"_crypto_libressl_sha256_hex", rtCryptoLibresslSha256Hex},
      {"_crypto_sha256_file", rtCryptoSha256File},
      {"_crypto_sha512", rtCryptoSha512},
      {"_crypto_sha512_hex", rtCryptoSha512Hex},
      {"_crypto_md5", rtCryptoMd5},
      {"_crypto_md5_hex", rtCryptoMd5Hex},
      {"_crypto_bytes_hex", rtCryptoBytesHex},
      {"_crypto_hmac_sha256", rtCryptoHmacSha256},
      {"_crypto_hmac_sha256_hex", rtCryptoHmacSha256Hex},
      {"_crypto_ct_equal", rtCryptoCtEqual},
      {"_crypto_random_bytes", rtCryptoRandomBytes},
      {"_crypto_random_hex", rtCryptoRandomHex},
      {"_crypto_pbkdf2_hmac_sha256", rtCryptoPbkdf2HmacSha256},
      {"_crypto_bcrypt_hash", rtCryptoBcryptHash},
      {"_crypto_bcrypt_verify", rtCryptoBcryptVerify},
      {"_crypto_ed25519_keypair", rtCryptoEd25519Keypair},
      {"_crypto_ed25519_sign", rtCryptoEd25519Sign},
      {"_crypto_ed25519_verify", rtCryptoEd25519Verify},
      {"_crypto_ecdsa_keypair", rtCryptoEcdsaKeypair},
      {"_crypto_ecdsa_sign", rtCryptoEcdsaSign},
      {"_crypto_ecdsa_verify", rtCryptoEcdsaVerify},
      {"_crypto_ecdsa_compress", rtCryptoEcdsaCompress},
      {"_crypto_ecdsa_decompress", rtCryptoEcdsaDecompress},
      {"_crypto_rsa_generate", rtCryptoRsaGenerate},
      {"_crypto_rsa_import_priv", rtCryptoRsaImportPriv},
      {"_crypto_rsa_import_pub", rtCryptoRsaImportPub},
      {"_crypto_rsa_sign", rtCryptoRsaSign},
      {"_crypto_rsa_verify", rtCryptoRsaVerify},
      {"_crypto_x25519", rtCryptoX25519},
      {"_crypto_chacha20poly1305_seal", rtCryptoChacha20poly1305Seal},
      {"_crypto_chacha20poly1305_open", rtCryptoChacha20poly1305Open},
  };
  return rows;
}

}  // namespace

int32_t cryptoBuiltinOp(std::string_view name) {
  if (name.substr(0, 8) != "_crypto_") return -1;
  const auto& rows = cryptoRows();
  for (size_t i = 0; i < std::size(rows); ++i)
    if (rows[i].name == name) return int32_t(i);
  return -1;
}

void runCryptoBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  const CryptoRow& r = cryptoRows()[op];
  switch (r.arity) {
    case 1:
      result = applyToArgs(in, call, r.f1);
      return;
    case 2:
      result = applyToArgs(in, call, r.f2);
      return;
    case 3:
      result = applyToArgs(in, call, r.f3);
      return;
    case 4: {
      AwkValue a = builtinArgValue(in, call, 0);
      AwkValue b = builtinArgValue(in, call, 1);
      AwkValue c = builtinArgValue(in, call, 2);
      result = r.f4(a, b, c, builtinArgValue(in, call, 3));
      return;
    }
    default: {
      AwkValue a = builtinArgValue(in, call, 0);
      AwkValue b = builtinArgValue(in, call, 1);
      AwkValue c = builtinArgValue(in, call, 2);
      AwkValue d = builtinArgValue(in, call, 3);
      result = r.f5(a, b, c, d, builtinArgValue(in, call, 4));
      return;
    }
  }
}

bool callBuiltinCrypto(Interp& in, Node* call, AwkValue& result) {
  int32_t op = cryptoBuiltinOp(call->callName());
  if (op < 0) return false;
  runCryptoBuiltin(in, call, op, result);
  return true;
}

}  // namespace ombrix
