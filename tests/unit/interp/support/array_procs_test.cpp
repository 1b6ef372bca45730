// Increments by key slice on value and integer arrays: the byte-key table,
// the dense part for canonical integer keys, saturation of integer elements.
#include "interp/support/array_procs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "runtime/value/array_fastkeys.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"

namespace ombrix {
namespace {

// Checks the increment routines that take a key as raw bytes, on both kinds of array. The two incr
// overloads hash the key slice with byteKeyHash and pass it on with its hash, so the array's type
// decides which routine runs. Each test compares the returned sum, then reads the array back to
// see where the key went or what the element kept.
double incr(AwkArray& a, std::string_view k, double d) {
  return incrBytesHashed(a, k.data(), k.size(), byteKeyHash(k), d);
}
double incr(AwkIntArray& a, std::string_view k, double d) {
  return incrNumBytesHashed(a, k.data(), k.size(), byteKeyHash(k), d);
}

TEST(IncrBytesHashed, TextKeysStayInTheByteKeyTable) {
  Ref<AwkArray> a = newAwkArray();
  EXPECT_EQ(incr(*a, "ab", 1), 1);
  EXPECT_EQ(incr(*a, "cd", 1), 1);
  EXPECT_EQ(incr(*a, "ab", 1), 2);
  // Both keys are found and counted by len, yet neither adds to hashCount.
  EXPECT_EQ(a->hashCount(), 0u);
  EXPECT_TRUE(a->contains("ab"));
  EXPECT_EQ(a->len(), 2);
}

TEST(IncrBytesHashed, DenseKeyFirstLeavesTheByteKeyTableFree) {
  Ref<AwkArray> a = newAwkArray();
  EXPECT_EQ(incr(*a, "5", 2), 2);
  EXPECT_EQ(incr(*a, "ab", 1), 1);
  EXPECT_EQ(a->hashCount(), 0u);
  EXPECT_TRUE(a->contains(5.0));
  EXPECT_TRUE(a->contains("ab"));
}

TEST(IncrBytesHashed, CanonicalKeysAreDenseOthersAreText) {
  struct Row {
    std::string_view key;
    bool dense;
  };
  // "200000000" is canonical too but lies outside the dense part, so spelling alone does not
  // decide.
  const Row rows[] = {{"0", true},          {"42", true},  {"007", false},
                      {"200000000", false}, {"-1", false}, {"1.5", false}};
  for (const Row& r : rows) {
    Ref<AwkArray> a = newAwkArray();
    EXPECT_EQ(incr(*a, r.key, 3), 3) << r.key;
    EXPECT_EQ(a->packedLen() > 0, r.dense) << r.key;
    EXPECT_TRUE(a->contains(r.key)) << r.key;
  }
  Ref<AwkArray> big = newAwkArray();
  incr(*big, "199999999", 1);
  EXPECT_TRUE(big->contains(199999999.0));
}

TEST(IncrNumBytesHashed, IntegerElementsSaturateAndBytesWrap) {
  Ref<AwkIntArray> bytes = newAwkIntArray(true);
  bytes->setIntKey(0, 255);
  // The caller gets the unwrapped sum, 255 + 1 = 256; the byte element keeps 256 modulo 256, which
  // is 0.
  EXPECT_EQ(incr(*bytes, "0", 1), 256);
  EXPECT_EQ(bytes->get(0.0), 0);
  Ref<AwkIntArray> ints = newAwkIntArray(false);
  EXPECT_EQ(incr(*ints, "3", 1e300), 1e300);
  EXPECT_EQ(ints->get(3.0), double(INT64_MAX));
  // The result keeps its fraction, while the integer element truncates 2.5 to 2.
  EXPECT_EQ(incr(*ints, "k", 2.5), 2.5);
  EXPECT_EQ(ints->get("k"), 2);
}

}  // namespace
}  // namespace ombrix
