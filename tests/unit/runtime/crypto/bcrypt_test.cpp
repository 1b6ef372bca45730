// bcrypt hash texts: the published vector, fresh hashes, the 72-byte key
// limit, malformed texts, minor letters and the refusal of NUL bytes.
#include "runtime/crypto/bcrypt.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/value/runtime_error.hpp"
#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using namespace testing;

// Checks bcrypt at two levels: the value functions that scripts call and the plain functions
// beneath them. Fresh hashes take a new salt each time, so they can only be checked through
// verify, while withSetting reuses the salt of this constant to make outputs comparable. Failures
// differ by kind: a bad cost gives an empty string, a malformed hash verifies as 0, and a NUL byte
// within the key raises ValueError.
constexpr const char* kVector = "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";

// The password goes in as bytes with its length, so a NUL inside it reaches the check instead of
// ending the string early.
double verify(std::string_view pw, std::string_view hash) {
  return num(rtCryptoBcryptVerify(newBytesValue(pw), text(hash)));
}

std::string withSetting(std::string_view pw, std::string_view setting) {
  // A hash is 60 characters plus the closing NUL, which the conversion to std::string on return
  // relies on.
  char out[61];
  if (ombrix_bcrypt_hash_with_salt(pw.data(), pw.size(), setting.data(), setting.size(), out,
                                   sizeof out) != 0)
    return "<refused>";
  return out;
}

TEST(Bcrypt, PublishedVectorVerifies) {
  EXPECT_EQ(verify("U*U", kVector), 1);
  EXPECT_EQ(verify("U*V", kVector), 0);
  EXPECT_EQ(ombrix_bcrypt_str_len(), 60);
}

// Two hashes of the same password must differ because each draws its own salt. The cost is written
// with two digits, so 4 appears as 04.
TEST(Bcrypt, FreshHashes) {
  std::string h = str(rtCryptoBcryptHash(text("secret"), newAwkValueNum(4)));
  ASSERT_EQ(h.size(), 60u);
  EXPECT_EQ(h.substr(0, 7), "$2b$04$");
  EXPECT_EQ(verify("secret", h), 1);
  EXPECT_EQ(verify("secreT", h), 0);
  EXPECT_NE(h, str(rtCryptoBcryptHash(text("secret"), newAwkValueNum(4))));
  std::string empty = str(rtCryptoBcryptHash(text(""), newAwkValueNum(4)));
  EXPECT_EQ(verify("", empty), 1);
}

// Cost 4 is the lowest accepted and 32 is already too high. The value 1e300 fits no integer type,
// so the range has to be checked before any conversion.
TEST(Bcrypt, CostOutsideTheRangeGivesTheEmptyString) {
  for (double c : {3.0, 32.0, -1.0, 1e300})
    EXPECT_EQ(str(rtCryptoBcryptHash(text("pw"), newAwkValueNum(c))), "") << c;
  char out[61];
  EXPECT_EQ(ombrix_bcrypt_hash("pw", 2, 3, out, sizeof out), -1);
  // A buffer of 60 holds the characters but not the closing NUL, so it is refused.
  EXPECT_EQ(ombrix_bcrypt_hash("pw", 2, 4, out, 60), -1);
}

TEST(Bcrypt, OnlyTheFirst72BytesCount) {
  std::string a(72, 'a');
  // The 29 characters are the setting: 7 for version and cost, then 22 for the salt.
  std::string setting(kVector, 29);
  EXPECT_EQ(withSetting(a + "tail", setting), withSetting(a + "other tail", setting));
  // This changes byte 72 itself, the last one that counts, so the limit is shown not to fall one
  // byte early.
  EXPECT_NE(withSetting(a.substr(0, 71) + "b", setting), withSetting(a, setting));
}

TEST(Bcrypt, APasswordWithANulByteIsRefusedNotCut) {
  // The explicit length is needed; without it the string would end at the NUL and hold only ab.
  std::string pw("ab\0cd", 5);
  try {
    rtCryptoBcryptHash(newBytesValue(pw), newAwkValueNum(4));
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(),
                 "ombrix: _crypto_bcrypt_hash: the password holds a NUL byte, which bcrypt "
                 "cannot hash");
  }
  std::string h = str(rtCryptoBcryptHash(text("ab"), newAwkValueNum(4)));
  // If verify cut the password at the NUL, it would match this hash of ab. It must raise the error
  // instead.
  EXPECT_THROW(verify(pw, h), ValueError);
  char out[61];
  EXPECT_EQ(ombrix_bcrypt_hash(pw.data(), pw.size(), 4, out, sizeof out), -1);
  // A NUL past the 72 bytes that take part changes nothing.
  std::string longPw = std::string(72, 'x') + std::string("\0y", 2);
  EXPECT_EQ(withSetting(longPw, std::string(kVector, 29)),
            withSetting(std::string(72, 'x'), std::string(kVector, 29)));
}

// Each text breaks one part of the format: total length, minor letter, cost range, cost digits,
// salt alphabet or separator. The result is a plain 0, the same as for a wrong password, with no
// error raised.
TEST(Bcrypt, MalformedTextsVerifyAsZero) {
  std::string good = kVector;
  std::string bad[] = {
      good.substr(0, 59),
      good + "x",
      "$2x" + good.substr(3),
      good.substr(0, 4) + "03" + good.substr(6),
      good.substr(0, 4) + "0a" + good.substr(6),
      good.substr(0, 10) + "!" + good.substr(11),
      good.substr(0, 6) + "-" + good.substr(7),
      std::string(60, '$'),
  };
  for (const std::string& h : bad) EXPECT_EQ(verify("U*U", h), 0) << h;
  EXPECT_EQ(ombrix_bcrypt_verify("U*U", 3, nullptr, 60), 0);
}

// Hashes start as 2b here; relabelled 2a or 2y they must still verify, so the letter does not
// enter the computation.
TEST(Bcrypt, TheMinorLetterChangesNothing) {
  std::string h = str(rtCryptoBcryptHash(text("pw"), newAwkValueNum(4)));
  for (char m : {'a', 'y'}) {
    std::string other = h;
    other[2] = m;
    EXPECT_EQ(verify("pw", other), 1) << m;
  }
}

}  // namespace
}  // namespace ombrix
