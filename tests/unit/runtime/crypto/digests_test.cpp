// The digest built-ins' module functions: published vectors, the shared
// argument conversions, sizes of random results, file digests and the "fs"
// capability they ask for.
#include "runtime/crypto/digests.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "runtime/crypto/crypto_portable.hpp"
#include "runtime/system/capability.hpp"
#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using namespace testing;

// Checks the digest built-ins against published results and against one another: bytes forms
// against hex forms, one SHA-256 against libcrypto's, and piecewise updates against the whole
// message. It also covers comparison, hex output of a limited number of bytes, random data and the
// clock. The file tests run in a fresh temporary directory made by their fixture, and the last of
// them needs a capability scope that it pushes and pops itself.
TEST(Digests, PublishedVectors) {
  EXPECT_EQ(str(rtCryptoSha256Hex(text("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(str(rtCryptoSha512Hex(text("abc"))),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  EXPECT_EQ(str(rtCryptoMd5Hex(text(""))), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(str(rtCryptoMd5Hex(text("message digest"))), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(str(rtCryptoHmacSha256Hex(text("Jefe"), text("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Digests, BytesResultsHaveTheDigestSize) {
  AwkValue d = rtCryptoSha256(text("abc"));
  ASSERT_TRUE(isBytes(d));
  EXPECT_EQ(hexOfValue(d), str(rtCryptoSha256Hex(text("abc"))));
  EXPECT_EQ(rawOf(rtCryptoSha512(text("x"))).size(), 64u);
  EXPECT_EQ(rawOf(rtCryptoMd5(text("x"))).size(), 16u);
  EXPECT_EQ(hexOfValue(rtCryptoHmacSha256(text("k"), text("m"))),
            str(rtCryptoHmacSha256Hex(text("k"), text("m"))));
}

TEST(Digests, OwnAndLibcryptoSha256Agree) {
  // The messages cover no data, a short text, an embedded zero byte and 1000 bytes, which fill
  // more than one 64-byte SHA-256 block.
  for (std::string m :
       {std::string(), std::string("abc"), std::string("a\0b", 3), std::string(1000, 'z')})
    EXPECT_EQ(str(rtCryptoSha256Hex(newBytesValue(m))),
              str(rtCryptoLibresslSha256Hex(newBytesValue(m))));
}

TEST(Digests, ANumberIsDigestedAsItsText) {
  EXPECT_EQ(str(rtCryptoSha256Hex(newAwkValue(int64_t(12)))), str(rtCryptoSha256Hex(text("12"))));
  EXPECT_EQ(str(rtCryptoSha256Hex(newAwkValueNum(0.5))), str(rtCryptoSha256Hex(text("0.5"))));
}

TEST(Digests, ConcatenatedPartsFinishLikeTheWhole) {
  ombrix_sha256_ctx ctx;
  // The context must be set up before the first update, and finishing comes last. The empty second
  // part must leave the running state unchanged.
  ombrix_sha256_init(&ctx);
  for (std::string_view part : {"ab", "", "cdef", "g"})
    ombrix_sha256_update(&ctx, part.data(), part.size());
  EXPECT_EQ(std::string(sha256HexFinish(&ctx).view()), str(rtCryptoSha256Hex(text("abcdefg"))));
}

TEST(Digests, CtEqualLengthsFirst) {
  EXPECT_EQ(num(rtCryptoCtEqual(text("abc"), text("abcd"))), 0);
  EXPECT_EQ(num(rtCryptoCtEqual(text(""), text(""))), 1);
  // Text and a bytes value compare by content, so the different kinds do not matter.
  EXPECT_EQ(num(rtCryptoCtEqual(text("abc"), newBytesValue(std::string("abc")))), 1);
  EXPECT_EQ(num(rtCryptoCtEqual(text("abc"), text("abd"))), 0);
}

TEST(Digests, BytesHex) {
  // The count is limited to the data, so 10 gives all three bytes of "abc", and 2.9 is cut to 2,
  // giving "6162". A negative count gives nothing, and so does 1e300, which is not treated as "all
  // of it".
  struct Case {
    AwkValue data;
    AwkValue n;
    const char* want;
  } cases[] = {
      {text("abc"), newAwkValueNum(0), ""},        {text(""), newAwkValueNum(5), ""},
      {text("abc"), newAwkValueNum(10), "616263"}, {text("abc"), newAwkValueNum(2.9), "6162"},
      {text("abc"), newAwkValueNum(-1), ""},       {text("abc"), newAwkValueNum(1e300), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(str(rtCryptoBytesHex(c.data, c.n)), c.want) << c.want;
}

TEST(Digests, RandomSizes) {
  AwkValue none = rtCryptoRandomBytes(newAwkValueNum(0));
  // A count of zero still gives a bytes value, not an empty text.
  EXPECT_TRUE(isBytes(none));
  EXPECT_EQ(rawOf(none).size(), 0u);
  EXPECT_EQ(rawOf(rtCryptoRandomBytes(newAwkValueNum(2.9))).size(), 2u);
  EXPECT_EQ(str(rtCryptoRandomHex(newAwkValueNum(-1))), "");
  // The count is in bytes and may come as text; 16 bytes make 32 hex digits.
  std::string h = str(rtCryptoRandomHex(text("16")));
  EXPECT_EQ(h.size(), 32u);
  EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two draws of 16 random bytes agree with a chance of 1 in 2^128, so equal results would mean a
  // repeating generator.
  EXPECT_NE(h, str(rtCryptoRandomHex(text("16"))));
}

TEST(Digests, TimeNowIsTheClock) {
  // The two clocks are read one after the other, so a difference of up to 2 seconds is allowed.
  EXPECT_NEAR(double(ombrix_time_now()), double(time(nullptr)), 2);
}

class Sha256File : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/ombrix-sha-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the file goes first. In tests that made no file,
    // the unlink simply fails and its result is ignored.
    unlink((dir + "/f").c_str());
    rmdir(dir.c_str());
  }
  std::string dir;
};

TEST_F(Sha256File, DigestsTheContents) {
  std::string big(200000, 'q');
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is digested.
  std::ofstream(dir + "/f") << big;
  EXPECT_EQ(str(rtCryptoSha256File(text(dir + "/f"))), str(rtCryptoSha256Hex(text(big))));
}

TEST_F(Sha256File, UnreadableGivesTheEmptyString) {
  EXPECT_EQ(str(rtCryptoSha256File(text(""))), "");
  EXPECT_EQ(str(rtCryptoSha256File(text(dir + "/missing"))), "");
  EXPECT_EQ(str(rtCryptoSha256File(text(dir))), "");
  EXPECT_EQ(str(rtCryptoSha256File(text(dir + std::string("/f\0x", 4)))), "");
}

TEST_F(Sha256File, AsksForTheFileSystemCapability) {
  std::ofstream(dir + "/f") << "x";
  // The block runs in a child process that ends at the denial with code 2, so its capNet scope
  // does not reach this process and needs no pop.
  EXPECT_EXIT(
      {
        capabilityScopePush(capNet);
        rtCryptoSha256File(text(dir + "/f"));
      },
      ::testing::ExitedWithCode(2), "ombrix: capability denied: fs \\(no granted capability\\)");
  capabilityScopePush(capFs);
  EXPECT_EQ(str(rtCryptoSha256File(text(dir + "/f"))), str(rtCryptoSha256Hex(text("x"))));
  // Balances the push above, so that later tests in this process do not run under the capFs scope.
  capabilityScopePop();
}

}  // namespace
}  // namespace ombrix
