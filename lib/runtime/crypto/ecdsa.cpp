// ECDSA over OpenSSL's EC point arithmetic. OpenSSL 3.0 has no deterministic
// nonces, so signing is written out here: the RFC 6979 HMAC-DRBG lives in a
// per-call state (never a process-wide one), each candidate nonce is tried as
// RFC 6979 step h.3 says, and s is brought into the low half.
#include "runtime/crypto/ecdsa.hpp"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <string.h>

#include <memory>

#include "runtime/crypto/crypto_portable.hpp"
#include "runtime/crypto/crypto_values.hpp"
#include "runtime/crypto/sha256.hpp"
#include "runtime/value/value_text.hpp"

namespace {

// A curve's group and order, built once and read-only afterwards (OpenSSL's
// groups may be shared by threads for point arithmetic).
struct Curve {
  // A null group marks a curve that could not be built, and curveOf then returns null for it.
  EC_GROUP* group = nullptr;
  BIGNUM* n = nullptr;
  // n / 2 rounded down. The order n is odd, so for each s in 1 .. n-1 exactly one of s and n - s
  // is at most halfN.
  BIGNUM* halfN = nullptr;
};

const Curve* curveOf(int curve) {
  auto build = [](int nid) {
    Curve c;
    c.group = EC_GROUP_new_by_curve_name(nid);
    c.n = BN_new();
    c.halfN = BN_new();
    if (!c.group || !c.n || !c.halfN || !EC_GROUP_get_order(c.group, c.n, nullptr) ||
        !BN_rshift1(c.halfN, c.n)) {
      ERR_clear_error();
      c.group = nullptr;
    }
    return c;
  };
  // The first call builds both curves, whichever one is asked for. Initialisation of a
  // function-local static is thread-safe, and the groups stay allocated for the life of the
  // process.
  static const Curve p256 = build(NID_X9_62_prime256v1);
  static const Curve k1 = build(NID_secp256k1);
  const Curve* c = curve == 0 ? &p256 : curve == 1 ? &k1 : nullptr;
  return c && c->group ? c : nullptr;
}

struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
};
using CtxPtr = std::unique_ptr<BN_CTX, BnCtxFree>;
using PointPtr = std::unique_ptr<EC_POINT, PointFree>;

// Clears libcrypto's error queue on the way out of a failing call.
int fail() {
  ERR_clear_error();
  return -1;
}

// The point of a 64-byte X || Y key; null when it is not on the curve.
PointPtr pointOfRaw(const Curve& c, const unsigned char* pub, BN_CTX* ctx) {
  unsigned char oct[65];
  // 0x04 is the standard prefix of an uncompressed point. libcrypto then checks the curve equation
  // while decoding, so a pair X, Y off the curve is turned down here.
  oct[0] = 0x04;
  memcpy(oct + 1, pub, 64);
  PointPtr p(EC_POINT_new(c.group));
  if (!p || !EC_POINT_oct2point(c.group, p.get(), oct, sizeof oct, ctx) ||
      EC_POINT_is_at_infinity(c.group, p.get()))
    return nullptr;
  return p;
}

// X || Y of a point, 64 bytes.
bool rawOfPoint(const Curve& c, const EC_POINT* p, unsigned char* out, BN_CTX* ctx) {
  unsigned char oct[65];
  // 65 is the 0x04 prefix plus 32 bytes each for X and Y; the prefix is dropped in the copy below.
  if (EC_POINT_point2oct(c.group, p, POINT_CONVERSION_UNCOMPRESSED, oct, sizeof oct, ctx) != 65)
    return false;
  memcpy(out, oct + 1, 64);
  return true;
}

// pub = priv * G, when priv is in 1 .. n-1.
bool publicOf(const Curve& c, const unsigned char* priv, unsigned char* pub, BN_CTX* ctx) {
  // Numbers from BN_CTX_get belong to ctx and are handed back by BN_CTX_end, so they are not freed
  // one by one. Start and end must pair up on every path, which is why there is no early return.
  BN_CTX_start(ctx);
  BIGNUM* d = BN_CTX_get(ctx);
  bool ok = false;
  if (d && BN_bin2bn(priv, 32, d) && !BN_is_zero(d) && BN_cmp(d, c.n) < 0) {
    // Asks libcrypto for its constant-time code paths, so that the timing does not depend on the
    // private key.
    BN_set_flags(d, BN_FLG_CONSTTIME);
    PointPtr q(EC_POINT_new(c.group));
    ok = q && EC_POINT_mul(c.group, q.get(), d, nullptr, nullptr, ctx) &&
         rawOfPoint(c, q.get(), pub, ctx);
  }
  // Cleared before BN_CTX_end, because ctx keeps the number for reuse with its old contents.
  if (d) BN_clear(d);
  BN_CTX_end(ctx);
  return ok;
}

// The HMAC-DRBG of RFC 6979 section 3.2 for one signing.
struct Rfc6979 {
  // The private key as 32 big-endian bytes. It and h1 must be filled in, and K and V set to their
  // start values, before the first call of next.
  unsigned char x[32];
  unsigned char h1[32];
  unsigned char K[32];
  unsigned char V[32];
  bool started = false;

  // Runs on every way out of signDigest, so neither the key nor the generator state is left on the
  // stack.
  ~Rfc6979() { explicit_bzero(this, sizeof *this); }

  // Callers pass K or V as out, so the output overwrites the HMAC key or its input. The HMAC
  // function must have finished reading both before it writes.
  void hmacK(const unsigned char* m, size_t n, unsigned char* out) {
    ombrix_crypto_hmac_sha256(K, 32, m, n, out);
  }
  // K = HMAC_K(V || sep || x || h1), then V = HMAC_K(V).
  void seedStep(unsigned char sep) {
    unsigned char m[32 + 1 + 64];
    memcpy(m, V, 32);
    m[32] = sep;
    memcpy(m + 33, x, 32);
    memcpy(m + 65, h1, 32);
    hmacK(m, sizeof m, K);
    hmacK(V, 32, V);
    explicit_bzero(m, sizeof m);
  }
  // The next candidate nonce, as 32 big-endian bytes.
  void next(unsigned char out[32]) {
    // The first call seeds the state in two steps. A later call means that the previous candidate
    // was refused, so K and V are moved on first; without that the sequence would not be the one
    // RFC 6979 prescribes.
    if (!started) {
      seedStep(0x00);
      seedStep(0x01);
      started = true;
    } else {
      unsigned char m[33];
      memcpy(m, V, 32);
      m[32] = 0x00;
      hmacK(m, sizeof m, K);
      hmacK(V, 32, V);
    }
    hmacK(V, 32, V);
    memcpy(out, V, 32);
  }
};

// r and s for the digest e with the private key d; false when libcrypto fails.
bool signDigest(const Curve& c, const unsigned char* priv, const unsigned char e[32],
                unsigned char sig[64], BN_CTX* ctx) {
  Rfc6979 drbg;
  memcpy(drbg.x, priv, 32);
  // The start values of RFC 6979 steps b and c, V all 0x01 and K all 0x00. Signatures are
  // reproducible only because these, the key and the digest are the generator's whole input.
  memset(drbg.V, 0x01, 32);
  memset(drbg.K, 0x00, 32);
  // h1: e reduced once below n.
  memcpy(drbg.h1, e, 32);
  BN_CTX_start(ctx);
  BIGNUM* d = BN_CTX_get(ctx);
  BIGNUM* k = BN_CTX_get(ctx);
  BIGNUM* kinv = BN_CTX_get(ctx);
  BIGNUM* r = BN_CTX_get(ctx);
  BIGNUM* s = BN_CTX_get(ctx);
  BIGNUM* z = BN_CTX_get(ctx);
  BIGNUM* x = BN_CTX_get(ctx);
  bool ok = false;
  PointPtr R(EC_POINT_new(c.group));
  // Once BN_CTX_get fails, later calls on that context fail as well, so testing the last number,
  // x, covers all seven.
  if (!x || !R || !BN_bin2bn(priv, 32, d) || !BN_bin2bn(e, 32, z)) goto done;
  if (BN_is_zero(d) || BN_cmp(d, c.n) >= 0) goto done;
  // One subtraction is enough, because a 256-bit digest is below 2n for both curves. The reduced
  // value goes back into h1, since RFC 6979 feeds the generator the digest modulo n.
  if (BN_cmp(z, c.n) >= 0) {
    if (!BN_sub(z, z, c.n)) goto done;
    BN_bn2binpad(z, drbg.h1, 32);
  }
  // Both the key and the nonce are secret: whoever learns k for one signature can compute d from
  // it. The flags select libcrypto's constant-time paths for the multiplication and the inverse.
  BN_set_flags(d, BN_FLG_CONSTTIME);
  BN_set_flags(k, BN_FLG_CONSTTIME);
  // A bounded search: a candidate fails with probability about 2^-128.
  for (int tries = 0; tries < 64; ++tries) {
    unsigned char cand[32];
    drbg.next(cand);
    bool got = BN_bin2bn(cand, 32, k) != nullptr;
    explicit_bzero(cand, sizeof cand);
    if (!got) goto done;
    // An unsuitable candidate is skipped, not reduced modulo n, which would favour small nonces
    // and depart from RFC 6979. The next pass then advances the generator.
    if (BN_is_zero(k) || BN_cmp(k, c.n) >= 0) continue;
    if (!EC_POINT_mul(c.group, R.get(), k, nullptr, nullptr, ctx) ||
        !EC_POINT_get_affine_coordinates(c.group, R.get(), x, nullptr, ctx) ||
        !BN_nnmod(r, x, c.n, ctx))
      goto done;
    if (BN_is_zero(r)) continue;
    // s = k^-1 (z + r d) mod n
    if (!BN_mod_inverse(kinv, k, c.n, ctx) || !BN_mod_mul(s, r, d, c.n, ctx) ||
        !BN_mod_add(s, s, z, c.n, ctx) || !BN_mod_mul(s, s, kinv, c.n, ctx))
      goto done;
    if (BN_is_zero(s)) continue;
    // s and n - s are both valid for the same r, so the smaller is chosen to give one fixed form.
    // With toy numbers n = 11, k = 3, z = 5, r = 2, d = 7: k^-1 = 4, s = 4 * (5 + 14) mod 11 = 10,
    // which is above halfN = 5 and becomes 1.
    if (BN_cmp(s, c.halfN) > 0 && !BN_sub(s, c.n, s)) goto done;
    // Padded to 32 bytes each, so that leading zeros are kept and s always starts at byte 32.
    ok = BN_bn2binpad(r, sig, 32) == 32 && BN_bn2binpad(s, sig + 32, 32) == 32;
    break;
  }
done:
  // The secret numbers do not outlive the call (kinv set means all are).
  if (kinv) {
    BN_clear(d);
    BN_clear(k);
    BN_clear(kinv);
  }
  BN_CTX_end(ctx);
  return ok;
}

// Accepts when the x coordinate of u1 * G + u2 * q, taken modulo n, equals r, with u1 = z / s and
// u2 = r / s. Any s in 1 .. n-1 passes the range test, not just the low half.
bool verifyDigest(const Curve& c, const EC_POINT* q, const unsigned char e[32],
                  const unsigned char sig[64], BN_CTX* ctx) {
  BN_CTX_start(ctx);
  BIGNUM* r = BN_CTX_get(ctx);
  BIGNUM* s = BN_CTX_get(ctx);
  BIGNUM* z = BN_CTX_get(ctx);
  BIGNUM* w = BN_CTX_get(ctx);
  BIGNUM* u1 = BN_CTX_get(ctx);
  BIGNUM* u2 = BN_CTX_get(ctx);
  BIGNUM* x = BN_CTX_get(ctx);
  bool ok = false;
  PointPtr X(EC_POINT_new(c.group));
  // The order of the tests matters: r and s are range-checked before s is inverted. In the signing
  // example s = 1 gives u1 = 5 and u2 = 2, so 5 + 2 * 7 = 19 = 8 mod 11. That is -k, whose point
  // has the same x as k, and so r matches.
  if (X && x && BN_bin2bn(sig, 32, r) && BN_bin2bn(sig + 32, 32, s) && BN_bin2bn(e, 32, z) &&
      !BN_is_zero(r) && !BN_is_zero(s) && BN_cmp(r, c.n) < 0 && BN_cmp(s, c.n) < 0 &&
      BN_nnmod(z, z, c.n, ctx) && BN_mod_inverse(w, s, c.n, ctx) &&
      BN_mod_mul(u1, z, w, c.n, ctx) && BN_mod_mul(u2, r, w, c.n, ctx) &&
      EC_POINT_mul(c.group, X.get(), u1, q, u2, ctx) &&
      !EC_POINT_is_at_infinity(c.group, X.get()) &&
      EC_POINT_get_affine_coordinates(c.group, X.get(), x, nullptr, ctx) &&
      BN_nnmod(x, x, c.n, ctx))
    ok = BN_cmp(x, r) == 0;
  BN_CTX_end(ctx);
  ERR_clear_error();
  return ok;
}

}  // namespace

extern "C" {

int ombrix_crypto_ecdsa_keypair(int curve, const unsigned char* privIn, unsigned char* pubOut,
                                unsigned char* privOut) {
  const Curve* c = curveOf(curve);
  if (!c || !pubOut || !privOut) return -1;
  // Takes its numbers from libcrypto's secure heap when the process has set one up, and from
  // ordinary memory otherwise.
  CtxPtr ctx(BN_CTX_secure_new());
  if (!ctx) return fail();
  // A given key is copied out and its public half derived from it. A key of zero, or not below n,
  // fails here and is never replaced by a random one.
  if (privIn) {
    memcpy(privOut, privIn, 32);
    return publicOf(*c, privOut, pubOut, ctx.get()) ? 0 : fail();
  }
  // Fresh keys by rejection: draws outside 1 .. n-1 are drawn again.
  for (int tries = 0; tries < 64; ++tries) {
    ombrix_crypto_random_bytes(privOut, 32);
    // publicOf does the range check, so a false result sends the loop back for another draw.
    if (publicOf(*c, privOut, pubOut, ctx.get())) return 0;
  }
  explicit_bzero(privOut, 32);
  return fail();
}

int ombrix_crypto_ecdsa_sign(int curve, const unsigned char* priv, const unsigned char* msg,
                             size_t msgLen, unsigned char* sig) {
  const Curve* c = curveOf(curve);
  if (!c || !sig || !priv) return -1;
  unsigned char e[32];
  // A null message is hashed as an empty one, whatever msgLen says.
  ombrix_crypto_sha256(msg, msg ? msgLen : 0, e);
  CtxPtr ctx(BN_CTX_secure_new());
  if (!ctx) return fail();
  return signDigest(*c, priv, e, sig, ctx.get()) ? 0 : fail();
}

// Returns 1 for a valid signature, 0 for one that does not match, and -1 when the curve, a pointer
// or the key is unusable. Callers must compare with 1, because -1 also counts as true.
int ombrix_crypto_ecdsa_verify(int curve, const unsigned char* pub, size_t pubLen,
                               const unsigned char* msg, size_t msgLen, const unsigned char* sig) {
  const Curve* c = curveOf(curve);
  if (!c || !sig || !pub) return -1;
  unsigned char raw[64];
  // A compressed key is expanded first, so that both forms go on as the same 64 bytes.
  if (pubLen == 33) {
    if (ombrix_crypto_ecdsa_decompress(curve, pub, raw) != 0) return -1;
  } else if (pubLen == 64) {
    memcpy(raw, pub, 64);
  } else {
    return -1;
  }
  // Verification handles only public values, so an ordinary context is enough.
  CtxPtr ctx(BN_CTX_new());
  if (!ctx) return fail();
  PointPtr q = pointOfRaw(*c, raw, ctx.get());
  if (!q) return fail();
  unsigned char e[32];
  ombrix_crypto_sha256(msg, msg ? msgLen : 0, e);
  return verifyDigest(*c, q.get(), e, sig, ctx.get()) ? 1 : 0;
}

int ombrix_crypto_ecdsa_compress(int curve, const unsigned char* pub, unsigned char* out) {
  if (!curveOf(curve) || !pub || !out) return -1;
  // The lowest bit of Y, in the last byte of the big-endian key, picks the prefix: 0x02 for even
  // and 0x03 for odd. A key ending in 0x5b gets 0x03. The point itself is not checked against the
  // curve.
  out[0] = uint8_t(0x02 | (pub[63] & 1));
  memcpy(out + 1, pub, 32);
  return 0;
}

int ombrix_crypto_ecdsa_decompress(int curve, const unsigned char* compressed, unsigned char* out) {
  const Curve* c = curveOf(curve);
  if (!c || !compressed || !out) return -1;
  if (compressed[0] != 0x02 && compressed[0] != 0x03) return -1;
  CtxPtr ctx(BN_CTX_new());
  PointPtr p(EC_POINT_new(c->group));
  // Decoding solves the curve equation for Y and takes the root whose parity matches the prefix.
  // It fails for an X that belongs to no point.
  if (!ctx || !p || !EC_POINT_oct2point(c->group, p.get(), compressed, 33, ctx.get()) ||
      !rawOfPoint(*c, p.get(), out, ctx.get()))
    return fail();
  return 0;
}
}

namespace ombrix {

namespace {

AwkValue emptyBytes() {
  unsigned char* none = nullptr;
  return newCryptoBytes(0, none);
}

int curveArg(const AwkValue& v) {
  int64_t c = cryptoIntArg(v);
  // The test is made on the 64-bit value before it is narrowed: 4294967296 would otherwise turn
  // into 0 and select a curve. -1 makes curveOf return null.
  return c == 0 || c == 1 ? int(c) : -1;
}

}  // namespace

AwkValue rtCryptoEcdsaKeypair(const AwkValue& curve, const AwkValue& priv) {
  ByteArg p(priv);
  // An empty key asks for a fresh pair, and 32 bytes are used as the private key. Other lengths
  // give none, since the C function reads 32 bytes without being told a length.
  if (p.size() != 0 && p.size() != 32) return awkNone();
  unsigned char pub[64], sk[32];
  if (ombrix_crypto_ecdsa_keypair(curveArg(curve), p.size() ? p.data() : nullptr, pub, sk) != 0)
    return awkNone();
  AwkValue v =
      CryptoDict().add("pub", newCryptoBytes(pub, 64)).add("priv", newCryptoBytes(sk, 32)).take();
  // The dictionary holds its own copy by now, so the one on the stack can be wiped.
  explicit_bzero(sk, sizeof sk);
  return v;
}

AwkValue rtCryptoEcdsaSign(const AwkValue& curve, const AwkValue& key, const AwkValue& msg) {
  // The key may be the whole dictionary from rtCryptoEcdsaKeypair or just the private bytes.
  ByteArg k(key, "priv"), m(msg);
  if (k.size() != 32) return emptyBytes();
  unsigned char sig[64];
  if (ombrix_crypto_ecdsa_sign(curveArg(curve), k.data(), m.data(), m.size(), sig) != 0)
    return emptyBytes();
  return newCryptoBytes(sig, 64);
}

AwkValue rtCryptoEcdsaVerify(const AwkValue& curve, const AwkValue& pub, const AwkValue& msg,
                             const AwkValue& sig) {
  ByteArg p(pub, "pub"), m(msg), s(sig);
  // The lengths are checked here because the C function takes sig without a length and reads 64
  // bytes from it.
  if (s.size() != 64 || (p.size() != 33 && p.size() != 64)) return cryptoNumber(0);
  // Comparing with 1 turns both a mismatch (0) and an unusable key or curve (-1) into 0.
  return cryptoNumber(ombrix_crypto_ecdsa_verify(curveArg(curve), p.data(), p.size(), m.data(),
                                                 m.size(), s.data()) == 1);
}

AwkValue rtCryptoEcdsaCompress(const AwkValue& curve, const AwkValue& pub) {
  ByteArg p(pub, "pub");
  // Compression reads up to byte 63 of the key, so shorter input must not get through.
  if (p.size() != 64) return emptyBytes();
  unsigned char out[33];
  if (ombrix_crypto_ecdsa_compress(curveArg(curve), p.data(), out) != 0) return emptyBytes();
  return newCryptoBytes(out, 33);
}

AwkValue rtCryptoEcdsaDecompress(const AwkValue& curve, const AwkValue& compressed) {
  ByteArg p(compressed);
  if (p.size() != 33) return emptyBytes();
  unsigned char out[64];
  if (ombrix_crypto_ecdsa_decompress(curveArg(curve), p.data(), out) != 0) return emptyBytes();
  return newCryptoBytes(out, 64);
}

}  // namespace ombrix
