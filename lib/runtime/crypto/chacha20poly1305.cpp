// ChaCha20-Poly1305 over libcrypto's EVP cipher interface. Opening decrypts
// into the caller's buffer and wipes it again when the tag check fails, so
// unauthenticated plaintext never leaves.
#include "runtime/crypto/chacha20poly1305.hpp"

#include <limits.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <string.h>

#include <memory>

#include "runtime/crypto/crypto_values.hpp"

namespace {

// Seals and opens messages with an authenticated cipher, in C functions working on caller buffers
// and in runtime wrappers that return dictionaries. Both directions feed libcrypto in the same
// order: cipher, nonce length, key and nonce, associated data, then the message. Sealing reads the
// tag out after the final step, while opening supplies the tag before it. Results are 0 for
// success, -4 for arguments refused up front and -3 for a failure in libcrypto, a wrong tag
// included. The limit exists because the EVP calls take lengths as int.
constexpr size_t kMaxLen = size_t(INT_MAX);
const unsigned char kEmpty = 0;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Empties the thread's libcrypto error queue, so that a later, unrelated call does not find these
// errors and report them as its own.
int fail() {
  ERR_clear_error();
  return -3;
}

}  // namespace

extern "C" {

int ombrix_libressl_chacha20poly1305_seal(const unsigned char* key, size_t keyLen,
                                          const unsigned char* nonce, size_t nonceLen,
                                          const unsigned char* plaintext, size_t plaintextLen,
                                          const unsigned char* aad, size_t aadLen,
                                          unsigned char* out, size_t outLen) {
  // The output holds the ciphertext followed by the 16-byte tag, so 100 bytes of plaintext need
  // exactly 116.
  if (!key || !nonce || !out || keyLen != 32 || nonceLen != 12 || plaintextLen > kMaxLen ||
      aadLen > kMaxLen || outLen != plaintextLen + 16)
    return -4;
  if (!plaintext) plaintext = &kEmpty, plaintextLen = 0;
  if (!aad) aad = &kEmpty, aadLen = 0;
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  // The cipher is chosen first, without key or nonce, because the nonce length must be set before
  // the nonce is loaded. A null output pointer marks the bytes as associated data, which is
  // authenticated but not encrypted.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) != 1 ||
      (aadLen && EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad, int(aadLen)) != 1))
    return fail();
  int written = 0;
  if (plaintextLen &&
      EVP_EncryptUpdate(ctx.get(), out, &written, plaintext, int(plaintextLen)) != 1)
    return fail();
  // The final step completes the tag, so it must come before the tag is fetched, even though this
  // stream cipher has no bytes left to write.
  if (EVP_EncryptFinal_ex(ctx.get(), out + written, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, out + plaintextLen) != 1)
    return fail();
  return 0;
}

int ombrix_libressl_chacha20poly1305_open(const unsigned char* key, size_t keyLen,
                                          const unsigned char* nonce, size_t nonceLen,
                                          const unsigned char* ciphertext, size_t ciphertextLen,
                                          const unsigned char* aad, size_t aadLen,
                                          const unsigned char* tag, size_t tagLen,
                                          unsigned char* out, size_t outLen) {
  if (!key || !nonce || !tag || keyLen != 32 || nonceLen != 12 || tagLen != 16 ||
      (!out && ciphertextLen != 0) || outLen != ciphertextLen || ciphertextLen > kMaxLen ||
      aadLen > kMaxLen)
    return -4;
  if (!ciphertext) ciphertext = &kEmpty, ciphertextLen = 0;
  if (!aad) aad = &kEmpty, aadLen = 0;
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  int n = 0;
  // The control call takes a non-const pointer, so it is given a copy rather than the caller's
  // const tag.
  unsigned char tagCopy[16];
  memcpy(tagCopy, tag, 16);
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, 16, tagCopy) != 1 ||
      (aadLen && EVP_DecryptUpdate(ctx.get(), nullptr, &n, aad, int(aadLen)) != 1))
    return fail();
  int written = 0;
  bool ok = !ciphertextLen ||
            EVP_DecryptUpdate(ctx.get(), out, &written, ciphertext, int(ciphertextLen)) == 1;
  // With an empty ciphertext, out may be null, so the final call gets this local buffer as a valid
  // place to point at.
  unsigned char tail[16];
  // The tag is compared here, after the plaintext has already been written to out. A mismatch
  // therefore has to clear the whole buffer, not just report an error.
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), ciphertextLen ? out + written : tail, &n) == 1;
  if (!ok) {
    if (ciphertextLen) OPENSSL_cleanse(out, ciphertextLen);
    return fail();
  }
  return 0;
}
}

namespace ombrix {

AwkValue rtCryptoChacha20poly1305Seal(const AwkValue& key, const AwkValue& nonce,
                                      const AwkValue& plaintext, const AwkValue& aad) {
  ByteArg k(key), iv(nonce), pt(plaintext), ad(aad);
  if (k.size() != 32 || iv.size() != 12) return rsaErrDict(-4);
  if (pt.size() > kMaxLen || ad.size() > kMaxLen) return rsaErrDict(-4);
  // One buffer takes both parts; they are split at pt.size() into the "ct" and "tag" entries.
  std::unique_ptr<unsigned char[]> out(new unsigned char[pt.size() + 16]);
  int rc = ombrix_libressl_chacha20poly1305_seal(k.data(), 32, iv.data(), 12, pt.data(), pt.size(),
                                                 ad.data(), ad.size(), out.get(), pt.size() + 16);
  if (rc != 0) return rsaErrDict(rc);
  return CryptoDict()
      .addNumber("rc", 0)
      .add("ct", newCryptoBytes(out.get(), pt.size()))
      .add("tag", newCryptoBytes(out.get() + pt.size(), 16))
      .take();
}

AwkValue rtCryptoChacha20poly1305Open(const AwkValue& key, const AwkValue& nonce,
                                      const AwkValue& ciphertext, const AwkValue& aad,
                                      const AwkValue& tag) {
  ByteArg k(key), iv(nonce), ct(ciphertext), ad(aad), t(tag);
  if (k.size() != 32 || iv.size() != 12 || t.size() != 16) return rsaErrDict(-4);
  unsigned char* pt = nullptr;
  // Hands back the result value and, through pt, a pointer to its bytes, so decryption writes
  // straight into the value without another copy.
  AwkValue plain = newCryptoBytes(ct.size(), pt);
  int rc = ombrix_libressl_chacha20poly1305_open(k.data(), 32, iv.data(), 12,
                                                 ct.size() ? ct.data() : nullptr, ct.size(),
                                                 ad.data(), ad.size(), t.data(), 16, pt, ct.size());
  // Replaces the full-length buffer with an empty one, so a failed open yields a nonzero "rc" and
  // a "pt" of length zero.
  if (rc != 0) plain = newCryptoBytes(0, pt);
  return CryptoDict().addNumber("rc", rc).add("pt", std::move(plain)).take();
}

}  // namespace ombrix
