// Digests, HMAC, constant-time comparison and random bytes, bound to
// runtime values (see digests.hpp).
#include "runtime/crypto/digests.hpp"

#include <sodium.h>

#include <string>

#include "runtime/crypto/crypto_portable.hpp"
#include "runtime/crypto/crypto_values.hpp"
#include "runtime/crypto/libcrypto_digest.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/text/hexfmt.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Hashes straight into the storage of the new bytes value, which starts uninitialised. N must
// therefore equal the number of bytes that digest writes: 32 for SHA-256, 64 for SHA-512, 16 for
// MD5.
template <size_t N, class F>
AwkValue digestBytes(const AwkValue& data, F digest) {
  ByteArg in(data);
  unsigned char* out = nullptr;
  AwkValue v = newCryptoBytes(N, out);
  digest(in, out);
  return v;
}

// The same contract for N as in digestBytes, but the raw digest stays on the stack and only its 2
// * N hex digits are returned.
template <size_t N, class F>
AwkValue digestHex(const AwkValue& data, F digest) {
  ByteArg in(data);
  unsigned char out[N];
  digest(in, out);
  return newAwkValue(hexEncode(out, N));
}

void sha256Of(const ByteArg& in, unsigned char* out) {
  ombrix_crypto_sha256(in.data(), in.size(), out);
}
void sha512Digest(const ByteArg& in, unsigned char* out) {
  // libsodium has to be started before its first use, and both SHA-512 built-ins reach it only
  // through here.
  ensureSodium();
  crypto_hash_sha512(out, in.data(), in.size());
}
void md5Digest(const ByteArg& in, unsigned char* out) {
  ombrix_libressl_md5(in.data(), in.size(), out);
}

}  // namespace

AwkValue rtCryptoSha256(const AwkValue& data) { return digestBytes<32>(data, sha256Of); }
AwkValue rtCryptoSha256Hex(const AwkValue& data) { return digestHex<32>(data, sha256Of); }
AwkValue rtCryptoSha512(const AwkValue& data) { return digestBytes<64>(data, sha512Digest); }
AwkValue rtCryptoSha512Hex(const AwkValue& data) { return digestHex<64>(data, sha512Digest); }
AwkValue rtCryptoMd5(const AwkValue& data) { return digestBytes<16>(data, md5Digest); }
AwkValue rtCryptoMd5Hex(const AwkValue& data) { return digestHex<16>(data, md5Digest); }

// Gives the digest that ombrix_libressl_sha256 computes, where rtCryptoSha256Hex goes through
// ombrix_crypto_sha256.
AwkValue rtCryptoLibresslSha256Hex(const AwkValue& data) {
  return digestHex<32>(data, [](const ByteArg& in, unsigned char* out) {
    ombrix_libressl_sha256(in.data(), in.size(), out);
  });
}

// Every failure after the capability request gives the empty string, so a caller cannot tell a
// file that did not open from one that failed while being read.
AwkValue rtCryptoSha256File(const AwkValue& path) {
  Str p = toStr(path);
  if (p.empty()) {
    // An empty path names no file to check, but the capability is still asked for before the empty
    // result is given.
    capabilityRequire(capFs, "fs");
    return newAwkValue(Str());
  }
  capabilityRequirePath(capFs, "fs", p.view());
  // The C layer takes a terminated path; a path with a NUL inside names no
  // file, rather than the prefix before the NUL.
  std::string cpath(p.view());
  if (cpath.find('\0') != std::string::npos) return newAwkValue(Str());
  unsigned char out[32];
  if (ombrix_crypto_sha256_file(cpath.c_str(), out) != 0) return newAwkValue(Str());
  return newAwkValue(hexEncode(out, 32));
}

// Hex of the first n bytes, with n cut down to the length of the data. For 3 bytes of data, n = 2
// gives 4 digits and n = 10 gives 6; n below 1, or NaN, gives the empty string.
AwkValue rtCryptoBytesHex(const AwkValue& data, const AwkValue& n) {
  ByteArg in(data);
  int64_t k = cryptoIntArg(n);
  if (k < 1 || in.size() == 0) return newAwkValue(Str());
  size_t take = uint64_t(k) < in.size() ? size_t(k) : in.size();
  return newAwkValue(hexEncode(in.data(), take));
}

AwkValue rtCryptoHmacSha256(const AwkValue& key, const AwkValue& msg) {
  ByteArg k(key), m(msg);
  unsigned char* out = nullptr;
  AwkValue v = newCryptoBytes(32, out);
  ombrix_crypto_hmac_sha256(k.data(), k.size(), m.data(), m.size(), out);
  return v;
}

AwkValue rtCryptoHmacSha256Hex(const AwkValue& key, const AwkValue& msg) {
  ByteArg k(key), m(msg);
  unsigned char out[32];
  ombrix_crypto_hmac_sha256(k.data(), k.size(), m.data(), m.size(), out);
  return newAwkValue(hexEncode(out, 32));
}

// The comparison takes a single size for both inputs, so unequal lengths are answered with 0
// beforehand. Two empty inputs are equal and never reach it.
AwkValue rtCryptoCtEqual(const AwkValue& a, const AwkValue& b) {
  ByteArg x(a), y(b);
  if (x.size() != y.size()) return cryptoNumber(0);
  if (x.size() == 0) return cryptoNumber(1);
  return cryptoNumber(ombrix_crypto_ct_equal(x.data(), y.data(), x.size()));
}

AwkValue rtCryptoRandomBytes(const AwkValue& n) {
  int64_t k = cryptoIntArg(n);
  unsigned char* out = nullptr;
  // NaN and out-of-range counts arrive as INT64_MIN and so end here too, as an empty bytes value.
  if (k < 1) return newCryptoBytes(0, out);
  AwkValue v = newCryptoBytes(size_t(k), out);
  ombrix_crypto_random_bytes(out, size_t(k));
  return v;
}

AwkValue rtCryptoRandomHex(const AwkValue& n) {
  int64_t k = cryptoIntArg(n);
  if (k < 1) return newAwkValue(Str());
  std::string buf(size_t(k), '\0');
  ombrix_crypto_random_bytes(buf.data(), buf.size());
  AwkValue v =
      newAwkValue(hexEncode(reinterpret_cast<const unsigned char*>(buf.data()), buf.size()));
  return v;
}

// The context is finalised here, so the caller must initialise it again before hashing anything
// else.
Str sha256HexFinish(ombrix_sha256_ctx* ctx) {
  unsigned char out[32];
  ombrix_sha256_final(ctx, out);
  return hexEncode(out, 32);
}

Str toHexStr(const unsigned char* p, size_t n) { return hexEncode(p, n); }

}  // namespace ombrix
