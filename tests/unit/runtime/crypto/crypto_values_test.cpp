// The argument conversions the cryptography built-ins share: byte arguments
// of every kind of value, byte and text keys looked up in key-pair
// dictionaries, integer arguments at the edges, and ordered result
// dictionaries.
#include "runtime/crypto/crypto_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/collections/coll_make.hpp"
#include "unit/runtime/crypto/crypto_test_util.hpp"

namespace ombrix {
namespace {

using namespace testing;

// Checks how values become bytes, keys, integers and result dictionaries for the cryptography
// built-ins. dictOf builds small dictionaries that play the part of key pairs, and the tests hand
// these or plain values to ByteArg, rsaPemOf and cryptoIntArg. Both key lookups fall back to the
// string form of the whole value when the member is absent, but they differ on a member that is
// empty.
AwkValue dictOf(std::vector<std::string> keys, std::vector<AwkValue> values) {
  std::vector<Str> k;
  for (auto& s : keys) k.push_back(Str(s));
  return newAwkValue(newDictCollectionStrKeys(std::move(k), values).get());
}

TEST(CryptoValues, ByteArguments) {
  EXPECT_EQ(ByteArg(text("abc")).view(), "abc");
  // The explicit length 3 keeps the zero byte and the "b" after it, which a plain C string would
  // lose.
  EXPECT_EQ(ByteArg(newBytesValue(std::string("a\0b", 3))).view(), std::string_view("a\0b", 3));
  EXPECT_EQ(ByteArg(newAwkValue(int64_t(12))).view(), "12");
  EXPECT_EQ(ByteArg(newAwkValueNum(0.5)).view(), "0.5");
  AwkValue noBuffer;
  // A value marked as bytes that was given no buffer must read as empty.
  noBuffer.extKind = vekBytes;
  EXPECT_EQ(ByteArg(noBuffer).size(), 0u);
}

TEST(CryptoValues, ByteKeys) {
  AwkValue pair = dictOf({"pub", "priv"}, {text("P"), text("S")});
  EXPECT_EQ(ByteArg(pair, "priv").view(), "S");
  EXPECT_EQ(ByteArg(pair, "pub").view(), "P");
  EXPECT_EQ(ByteArg(text("raw"), "priv").view(), "raw");
  // An empty member, a missing one and a nested one: the whole value.
  AwkValue empty = dictOf({"priv"}, {text("")});
  EXPECT_EQ(ByteArg(empty, "priv").view(), std::string(toStr(empty).view()));
  EXPECT_EQ(ByteArg(pair, "seed").view(), std::string(toStr(pair).view()));
  AwkValue nested = dictOf({"priv"}, {dictOf({"x"}, {text("1")})});
  EXPECT_EQ(ByteArg(nested, "priv").view(), std::string(toStr(nested).view()));
}

TEST(CryptoValues, TextKeysTakeEvenAnEmptyMember) {
  AwkValue empty = dictOf({"pub"}, {text("")});
  // Here an empty member counts as found, where ByteArg would go on to the text of the whole
  // dictionary.
  EXPECT_EQ(std::string(rsaPemOf(empty, "pub").view()), "");
  AwkValue pair = dictOf({"pub"}, {text("PEM")});
  EXPECT_EQ(std::string(rsaPemOf(pair, "pub").view()), "PEM");
  EXPECT_EQ(std::string(rsaPemOf(pair, "priv").view()), std::string(toStr(pair).view()));
}

TEST(CryptoValues, IntegerArguments) {
  // Fractions are cut toward zero and text is read up to its first non-numeric character. NaN and
  // numbers outside int64_t give INT64_MIN. The last case belongs to them because a double rounds
  // 9223372036854775807 up to 2^63, one past INT64_MAX.
  struct Case {
    AwkValue v;
    int64_t want;
  } cases[] = {
      {newAwkValueNum(2.9), 2},
      {newAwkValueNum(-2.9), -2},
      {text("12abc"), 12},
      {text("abc"), 0},
      {newAwkValueNum(NAN), INT64_MIN},
      {newAwkValueNum(1e19), INT64_MIN},
      {newAwkValueNum(-1e19), INT64_MIN},
      {newAwkValueNum(9223372036854775807.0), INT64_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(cryptoIntArg(c.v), c.want) << str(c.v);
}

TEST(CryptoValues, DictionariesKeepTheirOrder) {
  // "z" is added before "a", so a dictionary that sorted its keys would give "rc,a,z" or "a,rc,z"
  // instead.
  AwkValue d = CryptoDict().addNumber("rc", 0).add("z", text("1")).add("a", text("2")).take();
  EXPECT_EQ(memberNames(d), "rc,z,a");
  EXPECT_EQ(memberNames(rsaErrDict(-4)), "rc");
  EXPECT_EQ(num(member(rsaErrDict(-4), "rc")), -4);
}

}  // namespace
}  // namespace ombrix
