// The cryptography family of the dispatcher: every name is claimed, the
// arguments run once each, left to right, a missing argument fails with the
// run-time index error after the earlier ones ran, and results keep their
// kinds (bytes, text, numbers, dictionaries).
#include "interp/builtins/builtins_crypto.hpp"

#include <gtest/gtest.h>

#include <string>

#include "interp/builtins/builtin_dispatch.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

// Runs cryptography calls as whole programs, whose output is compared, and as hand-built call
// nodes given to callBuiltin, where the exact exception text is checked. The fixture sets up
// structs, collections and bytes before each test, since results can be of these kinds. Name
// ownership is asked of cryptoBuiltinOp, which answers a negative number for a name outside the
// family.
class CryptoFamily : public ::testing::Test {
 protected:
  void SetUp() override {
    initStructModule();
    initCollectionsModule();
    initBytesModule();
  }
};

TEST_F(CryptoFamily, ClaimsExactlyItsNames) {
  EXPECT_GE(cryptoBuiltinOp("_crypto_sha256"), 0);
  EXPECT_GE(cryptoBuiltinOp("_crypto_chacha20poly1305_open"), 0);
  // Names match by exact case, and the prefix alone claims nothing.
  EXPECT_LT(cryptoBuiltinOp("_crypto_SHA256"), 0);
  EXPECT_LT(cryptoBuiltinOp("_crypto_"), 0);
  EXPECT_LT(cryptoBuiltinOp("sha256"), 0);
}

// t appends each argument and a space to trace, so a repeated or reordered evaluation would change
// the second line. The space at its end comes from the last append.
TEST_F(CryptoFamily, ArgumentsRunOnceLeftToRight) {
  std::string out = testing::runCaptured(R"(
function t(x) { trace = trace x " "; return x }
BEGIN {
  print _crypto_hmac_sha256_hex(t("Jefe"), t("what do ya want for nothing?"))
  print trace
})");
  EXPECT_EQ(out,
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843\n"
            "Jefe what do ya want for nothing? \n");
}

// A SHA-256 digest is 32 bytes, and asking for 4 of them gives 8 hex digits. Keys of the wrong
// length do not raise an error: one call returns a dictionary with a code, the other None.
TEST_F(CryptoFamily, ResultKinds) {
  std::string out = testing::runCaptured(R"(BEGIN {
  d = _crypto_sha256("abc")
  print length(d), _crypto_bytes_hex(d, 4), (_crypto_sha256_hex("abc") == _crypto_libressl_sha256_hex("abc"))
  print _crypto_x25519("short", "key")
  print _crypto_ed25519_keypair("short")
})");
  EXPECT_EQ(out, "32 ba7816bf 1\n{\"rc\": -4}\nNone{}\n");
}

TEST_F(CryptoFamily, AMissingArgumentIsTheIndexErrorAfterTheOthersRan) {
  InterpRef in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  NodeList args;
  // Four arguments fill indexes 0 to 3, so the read of the fifth fails at index 4.
  for (int i = 0; i < 4; ++i) args.push_back(newString("x", 1, 1));
  NodeRef call = newCall("_crypto_chacha20poly1305_open", std::move(args), true, 3, 1);
  try {
    callBuiltin(*in, call.get());
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "index 4 not in 0 .. 3");
  }
  NodeRef none = newCall("_crypto_sha256_hex", NodeList(), true, 3, 1);
  // The inner handler checks the message and throws again, so that the outer check still sees the
  // exception type.
  EXPECT_THROW(
      {
        try {
          callBuiltin(*in, none.get());
        } catch (const ValueError& e) {
          EXPECT_STREQ(e.what(), "index out of bounds, the container is empty");
          throw;
        }
      },
      ValueError);
}

TEST_F(CryptoFamily, AnUnknownCryptoNameIsAnUnknownBuiltin) {
  InterpRef in = testing::interpOf("BEGIN { }", {}, dlDorrik);
  NodeRef call = newCall("_crypto_sha3", NodeList(), true, 7, 1);
  try {
    callBuiltin(*in, call.get());
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "unknown builtin '_crypto_sha3' at line 7");
  }
}

}  // namespace
}  // namespace ombrix
