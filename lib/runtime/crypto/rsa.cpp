// RSA keys and PKCS#1 v1.5 signatures over libcrypto's EVP interface. Keys are
// read again from their PEM text on every call (nothing is cached), checked
// for sane public parameters and, for private keys, for consistency; every
// failure leaves libcrypto's error queue empty.
#include "runtime/crypto/rsa.hpp"

#include <limits.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "runtime/crypto/crypto_values.hpp"
#include "runtime/crypto/libcrypto_digest.hpp"
#include "runtime/value/value_number.hpp"

namespace {

// One deleter with an overload per libcrypto type, so the four smart pointers below release their
// objects on every early return.
struct Free {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
  void operator()(BIO* b) const { BIO_free(b); }
  void operator()(BIGNUM* n) const { BN_free(n); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using PctxPtr = std::unique_ptr<EVP_PKEY_CTX, Free>;
using BioPtr = std::unique_ptr<BIO, Free>;
using BnPtr = std::unique_ptr<BIGNUM, Free>;

// The size limits in bits, both inclusive. They bind keys read from PEM as well as generated ones;
// a size outside them gives -4.
constexpr int kMinBits = 1024;
constexpr int kMaxBits = 8192;

// Lets an error path empty libcrypto's queue and return its code in one statement; rc passes
// through unchanged.
int failWith(int rc) {
  ERR_clear_error();
  return rc;
}

// Encrypted keys are not supported: no pass phrase is ever supplied.
int ombrix_rsa_no_passphrase(char*, int, int, void*) { return 0; }

// A memory BIO over a PEM text of 1 to INT_MAX bytes.
BioPtr pemBio(const char* pem) {
  if (!pem) return nullptr;
  size_t n = strlen(pem);
  if (n < 1 || n > size_t(INT_MAX)) return nullptr;
  // The BIO reads the caller's memory without copying it, so pem must outlive the BIO.
  return BioPtr(BIO_new_mem_buf(pem, int(n)));
}

// Accepts a key only if n is positive and odd and e is odd with 1 < e < n. So e = 65537 passes
// with any usual modulus, while e = 1 and e = 2 are refused.
int ombrix_rsa_public_params_ok(const EVP_PKEY* key) {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  // With a null pointer passed in, libcrypto allocates the number and the caller owns it; hn and
  // he free both. A failed read leaves its pointer null, which the test below catches.
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
  BnPtr hn(n), he(e);
  return n && e && !BN_is_negative(n) && !BN_is_zero(n) && BN_is_odd(n) && !BN_is_negative(e) &&
         BN_cmp(e, BN_value_one()) > 0 && BN_is_odd(e) && BN_cmp(e, n) < 0;
}

// Tolerates null, so a failed PEM read can be passed in directly. An RSA-PSS key is a different
// type to libcrypto and does not match.
bool isRsa(const EVP_PKEY* key) { return key && EVP_PKEY_is_a(key, "RSA"); }

// The RSA private key of a PEM text (PKCS#1 or PKCS#8), or null.
PkeyPtr ombrix_rsa_read_priv(const char* pem) {
  BioPtr bio = pemBio(pem);
  if (!bio) return nullptr;
  // The callback has to be given: with none, libcrypto's default one would prompt for a pass
  // phrase on the terminal.
  PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, ombrix_rsa_no_passphrase, nullptr));
  if (!isRsa(key.get()) || !ombrix_rsa_public_params_ok(key.get())) {
    ERR_clear_error();
    return nullptr;
  }
  // The cheap public checks come first; this one tests that the private parts belong together with
  // n and e, and costs far more.
  PctxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!ctx || EVP_PKEY_check(ctx.get()) != 1) {
    ERR_clear_error();
    return nullptr;
  }
  return key;
}

// The RSA public key of a SubjectPublicKeyInfo or PKCS#1 PEM text, or null.
// A private-key text is not a public key here.
PkeyPtr ombrix_rsa_read_pub(const char* pem) {
  BioPtr bio = pemBio(pem);
  if (!bio) return nullptr;
  // First try the SubjectPublicKeyInfo form; only when that yields no key is the text read again
  // as PKCS#1.
  PkeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, ombrix_rsa_no_passphrase, nullptr));
  if (!key) {
    ERR_clear_error();
    // The first attempt has consumed the BIO, so the second needs a new one from the start of the
    // text.
    bio = pemBio(pem);
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* der = nullptr;
    long len = 0;
    // PEM_read_bio takes the next block whatever its label, so the label must be compared before
    // the bytes are decoded as a PKCS#1 public key.
    if (bio && PEM_read_bio(bio.get(), &name, &header, &der, &len) == 1 &&
        strcmp(name, PEM_STRING_RSA_PUBLIC) == 0) {
      // d2i_PublicKey moves the pointer it is given, so it gets a copy and der still holds the
      // address to free.
      const unsigned char* p = der;
      key.reset(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, len));
    }
    // These stay null when no block was read, which OPENSSL_free accepts.
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(der);
  }
  if (!isRsa(key.get()) || !ombrix_rsa_public_params_ok(key.get())) {
    ERR_clear_error();
    return nullptr;
  }
  return key;
}

// The BIO's contents as a new terminated malloc'd text, or null.
char* bioText(BIO* bio) {
  char* data = nullptr;
  // data points into the BIO's own buffer and is not terminated, hence the copy with one more
  // byte. It comes from malloc because ombrix_libressl_free releases it with free.
  long n = BIO_get_mem_data(bio, &data);
  if (n < 0) return nullptr;
  char* out = static_cast<char*>(malloc(size_t(n) + 1));
  if (!out) return nullptr;
  memcpy(out, data, size_t(n));
  out[n] = '\0';
  return out;
}

// Writes the unencrypted PKCS#1 form. On success *text is a malloc'd buffer that the caller must
// wipe and release.
int ombrix_rsa_write_priv(const EVP_PKEY* key, char** text) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      !PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
    return -1;
  *text = bioText(bio.get());
  // The memory BIO held the private key in the clear.
  char* data = nullptr;
  // Done before the BIO frees its buffer on return, and also when the copy above failed.
  long n = BIO_get_mem_data(bio.get(), &data);
  if (n > 0) OPENSSL_cleanse(data, size_t(n));
  return *text ? 0 : -1;
}

int ombrix_rsa_write_pub(const EVP_PKEY* key, char** text) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || !PEM_write_bio_PUBKEY(bio.get(), const_cast<EVP_PKEY*>(key))) return -1;
  *text = bioText(bio.get());
  return *text ? 0 : -1;
}

// Null and the empty name mean SHA-256. Names match exactly and in lower case, so "SHA256" is
// unknown and ends as -5.
const EVP_MD* digestOfName(const char* alg) {
  if (!alg || !*alg || strcmp(alg, "sha256") == 0) return EVP_sha256();
  if (strcmp(alg, "sha384") == 0) return EVP_sha384();
  if (strcmp(alg, "sha512") == 0) return EVP_sha512();
  if (strcmp(alg, "sha1") == 0) return EVP_sha1();
  return nullptr;
}

// Shared by signing and verifying. digestOut must have room for EVP_MAX_MD_SIZE bytes, and
// digestId is set only on success.
int ombrix_rsa_hash(const char* alg, const unsigned char* msg, size_t msgLen,
                    unsigned char* digestOut, unsigned int* digestLen, const EVP_MD** digestId) {
  const EVP_MD* md = digestOfName(alg);
  if (!md) return -5;
  static const unsigned char kEmpty = 0;
  if (!msg) msg = &kEmpty, msgLen = 0;
  if (EVP_Digest(msg, msgLen, digestOut, digestLen, md, nullptr) != 1) return failWith(-3);
  *digestId = md;
  return 0;
}

bool bitsInRange(const EVP_PKEY* key) {
  int bits = EVP_PKEY_get_bits(key);
  return bits >= kMinBits && bits <= kMaxBits;
}

// Undoes a half-finished export. The first text is the private one and is wiped before its
// release, the second is only freed, so the argument order matters. Both pointers end up null,
// which keeps the caller from freeing them again.
void freeBoth(char** a, char** b) {
  if (a && *a) {
    OPENSSL_cleanse(*a, strlen(*a));
    free(*a);
    *a = nullptr;
  }
  if (b && *b) {
    free(*b);
    *b = nullptr;
  }
}

}  // namespace

extern "C" {

int ombrix_libressl_rsa_generate(int bits, char** privPem, char** pubPem) {
  // From here on the outputs are null on every failure, so a caller may test them or free them
  // without looking at the code.
  if (!privPem || !pubPem) return -1;
  *privPem = *pubPem = nullptr;
  if (bits < kMinBits || bits > kMaxBits) return -4;
  PctxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  BnPtr e(BN_new());
  if (!ctx || !e || !BN_set_word(e.get(), RSA_F4)) return failWith(-1);
  EVP_PKEY* raw = nullptr;
  // The set1 call copies the exponent, so e is still freed here. raw is handed to a smart pointer
  // only after generation has succeeded.
  if (EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()) != 1 ||
      EVP_PKEY_generate(ctx.get(), &raw) != 1)
    return failWith(-3);
  PkeyPtr key(raw);
  // If the private text was written and the public one fails, freeBoth wipes and releases the
  // first.
  if (ombrix_rsa_write_priv(key.get(), privPem) != 0 ||
      ombrix_rsa_write_pub(key.get(), pubPem) != 0) {
    freeBoth(privPem, pubPem);
    return failWith(-1);
  }
  return 0;
}

int ombrix_libressl_rsa_sign(const char* privPem, const unsigned char* msg, size_t msgLen,
                             const char* alg, unsigned char** sig, size_t* sigLen) {
  if (!sig || !sigLen) return -1;
  *sig = nullptr;
  *sigLen = 0;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int dlen = 0;
  const EVP_MD* md = nullptr;
  // The hash comes before the key, so an unknown name gives -5 even when the key is unusable too.
  int rc = ombrix_rsa_hash(alg, msg, msgLen, digest, &dlen, &md);
  if (rc != 0) return rc;
  PkeyPtr key = ombrix_rsa_read_priv(privPem);
  if (!key) return failWith(-2);
  if (!bitsInRange(key.get())) return failWith(-4);
  // The signature is as long as the modulus: 256 bytes for a 2048-bit key.
  int size = EVP_PKEY_get_size(key.get());
  if (size <= 0) return failWith(-1);
  unsigned char* out = static_cast<unsigned char*>(malloc(size_t(size)));
  if (!out) return failWith(-1);
  // Goes in as the capacity of out and comes back as the length written.
  size_t outLen = size_t(size);
  PctxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  // The input is the finished digest, not the message. Naming md makes the PKCS#1 v1.5 padding
  // include the hash's identifier, so the verifier must name the same hash.
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1 ||
      EVP_PKEY_sign(ctx.get(), out, &outLen, digest, dlen) != 1) {
    // out is a plain pointer and must be freed by hand here; it passes to the caller only on
    // success.
    free(out);
    return failWith(-3);
  }
  *sig = out;
  *sigLen = outLen;
  return 0;
}

int ombrix_libressl_rsa_verify(const char* pubPem, const unsigned char* msg, size_t msgLen,
                               const unsigned char* sig, size_t sigLen, const char* alg) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int dlen = 0;
  const EVP_MD* md = nullptr;
  int rc = ombrix_rsa_hash(alg, msg, msgLen, digest, &dlen, &md);
  if (rc != 0) return rc;
  PkeyPtr key = ombrix_rsa_read_pub(pubPem);
  if (!key) return failWith(-2);
  if (!bitsInRange(key.get())) return failWith(-4);
  // Tested after the key, so an unusable key is reported as -2 or -4 even when there is no
  // signature.
  if (!sig || sigLen == 0 || sigLen > size_t(INT_MAX)) return 0;
  PctxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  // Requiring exactly 1 at each step turns a mismatch, a malformed signature and a failed setup
  // alike into 0.
  int ok = ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
           EVP_PKEY_CTX_set_signature_md(ctx.get(), md) == 1 &&
           EVP_PKEY_verify(ctx.get(), sig, sigLen, digest, dlen) == 1;
  ERR_clear_error();
  return ok ? 1 : 0;
}

// Both texts are written anew from the parsed key: a PKCS#8 input comes out as PKCS#1, and the
// public text is derived from the private key. bits is set last, so it stays 0 on failure.
int ombrix_libressl_rsa_import_priv(const char* pem, char** privPem, char** pubPem, int* bits) {
  if (!privPem || !pubPem || !bits) return -1;
  *privPem = *pubPem = nullptr;
  *bits = 0;
  PkeyPtr key = ombrix_rsa_read_priv(pem);
  if (!key) return failWith(-2);
  if (!bitsInRange(key.get())) return failWith(-4);
  if (ombrix_rsa_write_priv(key.get(), privPem) != 0 ||
      ombrix_rsa_write_pub(key.get(), pubPem) != 0) {
    freeBoth(privPem, pubPem);
    return failWith(-1);
  }
  *bits = EVP_PKEY_get_bits(key.get());
  return 0;
}

// Normalises either accepted public form: a PKCS#1 input comes out as SubjectPublicKeyInfo.
int ombrix_libressl_rsa_import_pub(const char* pem, char** pubPem, int* bits) {
  if (!pubPem || !bits) return -1;
  *pubPem = nullptr;
  *bits = 0;
  PkeyPtr key = ombrix_rsa_read_pub(pem);
  if (!key) return failWith(-2);
  if (!bitsInRange(key.get())) return failWith(-4);
  if (ombrix_rsa_write_pub(key.get(), pubPem) != 0) return failWith(-1);
  *bits = EVP_PKEY_get_bits(key.get());
  return 0;
}
}

namespace ombrix {

namespace {

// A text handed to the C layer: terminated, the empty text as "".
std::string cText(const Str& s) { return std::string(s.view()); }

// Copies a C text into a string value and releases (and, for private keys,
// wipes) the C buffer.
AwkValue takeText(char*& p, bool secret) {
  // p must be a terminated, non-null text, so this is called only after a zero status. The value
  // is made first, since the buffer is wiped and freed next.
  AwkValue v = newAwkValue(std::string_view(p));
  if (secret) OPENSSL_cleanse(p, strlen(p));
  ombrix_libressl_free(p);
  p = nullptr;
  return v;
}

// Overwrites the characters in place and leaves the length as it was; the string's destructor
// frees the memory later.
void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
}

}  // namespace

AwkValue rtCryptoRsaGenerate(const AwkValue& bits) {
  int64_t b = cryptoIntArg(bits);
  char* priv = nullptr;
  char* pub = nullptr;
  // A number that does not fit an int becomes INT_MIN, which the range check rejects with -4. A
  // plain cast would turn 4294969344 (2^32 + 2048) into 2048 and generate a key.
  int bitsC = b < INT_MIN || b > INT_MAX ? INT_MIN : int(b);
  int rc = ombrix_libressl_rsa_generate(bitsC, &priv, &pub);
  if (rc != 0) return rsaErrDict(rc);
  CryptoDict d;
  d.addNumber("rc", 0).add("priv", takeText(priv, true)).add("pub", takeText(pub, false));
  return d.addNumber("bits", b).take();
}

AwkValue rtCryptoRsaSign(const AwkValue& key, const AwkValue& msg, const AwkValue& alg) {
  std::string pem = cText(rsaPemOf(key, "priv"));
  std::string name = cText(toStr(alg));
  ByteArg m(msg);
  unsigned char* sig = nullptr;
  size_t sigLen = 0;
  int rc = ombrix_libressl_rsa_sign(pem.c_str(), m.data(), m.size(), name.c_str(), &sig, &sigLen);
  // Wiped before rc is tested, so both the error and the success path leave no key text in pem.
  wipe(pem);
  if (rc != 0) return rsaErrDict(rc);
  // The bytes must be in the value before the C buffer is released on the next line.
  AwkValue s = newCryptoBytes(sig, sigLen);
  ombrix_libressl_free(sig);
  return CryptoDict().addNumber("rc", 0).add("sig", std::move(s)).take();
}

AwkValue rtCryptoRsaVerify(const AwkValue& pub, const AwkValue& msg, const AwkValue& sig,
                           const AwkValue& alg) {
  std::string pem = cText(rsaPemOf(pub, "pub"));
  std::string name = cText(toStr(alg));
  ByteArg m(msg), s(sig);
  // The status goes out as a plain number, so a script sees 1, 0 or a negative code, not the error
  // Dict of the other RSA calls. An empty signature is passed as null and yields 0.
  return cryptoNumber(ombrix_libressl_rsa_verify(
      pem.c_str(), m.data(), m.size(), s.size() ? s.data() : nullptr, s.size(), name.c_str()));
}

AwkValue rtCryptoRsaImportPriv(const AwkValue& pem) {
  std::string text = cText(toStr(pem));
  char* priv = nullptr;
  char* pub = nullptr;
  int bits = 0;
  int rc = ombrix_libressl_rsa_import_priv(text.c_str(), &priv, &pub, &bits);
  // The imported text holds the private key, so it is wiped whether or not the import succeeded.
  wipe(text);
  if (rc != 0) return rsaErrDict(rc);
  CryptoDict d;
  d.addNumber("rc", 0).add("priv", takeText(priv, true)).add("pub", takeText(pub, false));
  return d.addNumber("bits", bits).take();
}

AwkValue rtCryptoRsaImportPub(const AwkValue& pem) {
  std::string text = cText(toStr(pem));
  char* pub = nullptr;
  int bits = 0;
  int rc = ombrix_libressl_rsa_import_pub(text.c_str(), &pub, &bits);
  // On failure pub is still null, so there is nothing to release before returning.
  if (rc != 0) return rsaErrDict(rc);
  CryptoDict d;
  d.addNumber("rc", 0).add("pub", takeText(pub, false));
  return d.addNumber("bits", bits).take();
}

}  // namespace ombrix
