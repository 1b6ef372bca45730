// bcrypt over libxcrypt's crypt_rn: the settings are checked here, in the
// order the hash text is read, so that a malformed text never reaches the
// library; every buffer that held a key or a salt is wiped.
#include "runtime/crypto/bcrypt.hpp"

#include <crypt.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>

#include "runtime/crypto/crypto_portable.hpp"
#include "runtime/crypto/crypto_values.hpp"
#include "runtime/value/runtime_error.hpp"

namespace {

// Makes and checks bcrypt hash texts, with a C layer that reports status codes and a runtime layer
// that turns them into program values. Hashing draws a salt, has the library encode it into a
// 29-character setting and runs the key against that. Verifying takes the setting from the stored
// text, hashes again and compares. Both paths meet in runCrypt, which expects a setting that is
// already well formed and terminated.
constexpr size_t kHashLen = 60;
// Seven characters such as "$2b$12$" and 22 of salt; the 31 characters after them in a full text
// are the hash.
constexpr size_t kSettingLen = 29;
constexpr size_t kKeyMax = 72;
constexpr char kAlphabet[] = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isMinor(char c) { return c == 'a' || c == 'b' || c == 'y'; }
// strchr also finds the terminating NUL of the alphabet, so a zero character has to be ruled out
// first.
bool inAlphabet(char c) { return c && strchr(kAlphabet, c) != nullptr; }

// The key bytes that take part (at most 72), or -1 when a NUL lies among them.
long keyLength(const char* password, size_t passwordLen) {
  size_t n = passwordLen < kKeyMax ? passwordLen : kKeyMax;
  if (n && memchr(password, '\0', n)) return -1;
  return long(n);
}

// crypt_rn of the key against a 29-character setting into out (61 bytes).
int runCrypt(const char* password, size_t passwordLen, const char* setting, char* out,
             size_t outLen) {
  if (!out || outLen <= kHashLen || (!password && passwordLen)) return -1;
  long n = keyLength(password, passwordLen);
  if (n < 0) return -1;
  // crypt_rn reads a terminated key, and the caller's bytes need not end in NUL. The extra byte
  // leaves room for one after 72 key bytes.
  char key[kKeyMax + 1];
  if (n) memcpy(key, password, size_t(n));
  key[n] = '\0';
  // Large (about 32 KiB): on the heap, not on a coroutine's stack.
  std::unique_ptr<crypt_data> data(new (std::nothrow) crypt_data);
  if (!data) return -1;
  memset(data.get(), 0, sizeof(crypt_data));
  int rc = -1;
  const char* got = crypt_rn(key, setting, data.get(), int(sizeof(crypt_data)));
  // A result counts only if it is 60 characters long and repeats the setting's first seven, so an
  // error text from the library is not taken for a hash.
  if (got && strlen(got) == kHashLen && memcmp(got, setting, 7) == 0) {
    memcpy(out, got, kHashLen + 1);
    rc = 0;
  }
  explicit_bzero(key, sizeof key);
  explicit_bzero(data.get(), sizeof(crypt_data));
  return rc;
}

}  // namespace

extern "C" {

int ombrix_bcrypt_core(const char* password, size_t passwordLen, int cost,
                       const unsigned char salt16[16], char minor, char* out, size_t outLen) {
  if (!salt16 || !out || outLen <= kHashLen || (!password && passwordLen) || !isMinor(minor) ||
      cost < 4 || cost > 31)
    return -1;
  const char prefix[] = {'$', '2', minor, '$', '\0'};
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  int rc = -1;
  // Encodes the 16 raw salt bytes behind the prefix and cost. The length test makes sure runCrypt
  // gets exactly the layout it assumes.
  if (crypt_gensalt_rn(prefix, (unsigned long)cost, reinterpret_cast<const char*>(salt16), 16,
                       setting, int(sizeof setting)) &&
      strlen(setting) == kSettingLen)
    rc = runCrypt(password, passwordLen, setting, out, outLen);
  explicit_bzero(setting, sizeof setting);
  return rc;
}

int ombrix_bcrypt_hash(const char* password, size_t passwordLen, int cost, char* out,
                       size_t outLen) {
  if (cost < 4 || cost > 31) return -1;
  unsigned char salt[16];
  ombrix_crypto_random_bytes(salt, sizeof salt);
  int rc = ombrix_bcrypt_core(password, passwordLen, cost, salt, 'b', out, outLen);
  explicit_bzero(salt, sizeof salt);
  return rc;
}

int ombrix_bcrypt_hash_with_salt(const char* password, size_t passwordLen, const char* setting,
                                 size_t settingLen, char* out, size_t outLen) {
  if (!setting || settingLen < kSettingLen) return -1;
  if (setting[0] != '$' || setting[1] != '2' || setting[3] != '$' || !isMinor(setting[2]))
    return -1;
  if (setting[4] < '0' || setting[4] > '9' || setting[5] < '0' || setting[5] > '9' ||
      setting[6] != '$')
    return -1;
  // The cost is two decimal digits, so "05" gives 5 and "12" gives 12; "03" and "32" parse but
  // fall outside the range.
  int cost = 10 * (setting[4] - '0') + (setting[5] - '0');
  if (cost < 4 || cost > 31) return -1;
  for (size_t i = 7; i < kSettingLen; ++i)
    if (!inAlphabet(setting[i])) return -1;
  // The setting may be the front of a full 60-character hash, so its first 29 characters are cut
  // out and terminated.
  char copy[kSettingLen + 1];
  memcpy(copy, setting, kSettingLen);
  copy[kSettingLen] = '\0';
  int rc = runCrypt(password, passwordLen, copy, out, outLen);
  explicit_bzero(copy, sizeof copy);
  return rc;
}

int ombrix_bcrypt_verify(const char* password, size_t passwordLen, const char* hash,
                         size_t hashLen) {
  if (!hash || hashLen != kHashLen) return 0;
  char again[kHashLen + 1];
  if (ombrix_bcrypt_hash_with_salt(password, passwordLen, hash, hashLen, again, sizeof again) != 0)
    return 0;
  // Differences are collected over all 60 bytes with no early exit, so the loop's length does not
  // reveal where the first mismatch lies.
  unsigned diff = 0;
  for (size_t i = 0; i < kHashLen; ++i) diff |= unsigned(uint8_t(again[i]) ^ uint8_t(hash[i]));
  explicit_bzero(again, sizeof again);
  return diff == 0;
}

int ombrix_bcrypt_str_len(void) { return int(kHashLen); }
}

namespace ombrix {

namespace {

// Raises before the core would answer a plain -1, so the caller learns the reason. Only the first
// 72 bytes count: a NUL at offset 80 passes, as bcrypt ignores that part.
void refuseNul(const ByteArg& password, const char* builtin) {
  if (keyLength(password.view().data(), password.size()) < 0)
    throw ValueError(std::string("ombrix: ") + builtin +
                     ": the password holds a NUL byte, which bcrypt cannot hash");
}

}  // namespace

AwkValue rtCryptoBcryptHash(const AwkValue& password, const AwkValue& cost) {
  ByteArg pw(password);
  int64_t c = cryptoIntArg(cost);
  // Tested before the password, so a bad cost gives the empty text even when the password holds a
  // NUL.
  if (c < 4 || c > 31) return newAwkValue(Str());
  refuseNul(pw, "_crypto_bcrypt_hash");
  char out[kHashLen + 1];
  if (ombrix_bcrypt_hash(pw.view().data(), pw.size(), int(c), out, sizeof out) != 0)
    return newAwkValue(Str());
  return newAwkValue(std::string_view(out, kHashLen));
}

AwkValue rtCryptoBcryptVerify(const AwkValue& password, const AwkValue& hash) {
  ByteArg pw(password), h(hash);
  // A text of the wrong length is a plain mismatch, answered before the password is examined for
  // NUL bytes.
  if (h.size() != kHashLen) return cryptoNumber(0);
  refuseNul(pw, "_crypto_bcrypt_verify");
  return cryptoNumber(
      ombrix_bcrypt_verify(pw.view().data(), pw.size(), h.view().data(), h.size()) == 1);
}

}  // namespace ombrix
