// The front shared by the three array kinds: the growth limit, stranding and
// migration, and byte-key staging behave alike in `AwkArray`, `AwkNumArray`
// and `AwkIntArray` (the integer array differing only in that every slot
// below its dense length is an element).
#include "runtime/value/dense_front.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/awk_num_array.hpp"

namespace ombrix {
namespace {

TEST(DenseGrowthLimit, SixteenSlotsPerElementBeyondTheFirst4096) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t h, m, limit;
  } cases[] = {
      {0, 0, 4096},         {0, 255, 4096},       {0, 256, 4112},
      {1, 400, 6432},       {2, 400, 6448},       {100, 1000, 17616},
      {kMax, 0, kMax / 32}, {0, kMax, kMax / 32}, {kMax / 64, kMax / 64, kMax / 32},
  };
  for (const Case& c : cases) EXPECT_EQ(denseGrowthLimit(c.h, c.m), c.limit) << c.h << " " << c.m;
}

// One face over the three kinds for the operations the front serves.
template <class A>
struct Kind;
template <>
struct Kind<AwkArray> {
  static Ref<AwkArray> make() { return newAwkArray(); }
  static void set(AwkArray& a, std::string_view k, double x) { a.set(k, newAwkValueNum(x)); }
  static bool grow(AwkArray& a, int64_t n) { return a.growPacked(n); }
  static int64_t denseLen(AwkArray& a) { return a.packedLen(); }
  static constexpr bool kEverySlot = false;
};
template <>
struct Kind<AwkNumArray> {
  static Ref<AwkNumArray> make() { return newAwkNumArray(); }
  static void set(AwkNumArray& a, std::string_view k, double x) { a.set(k, x); }
  static bool grow(AwkNumArray& a, int64_t n) { return a.growPackedNum(n); }
  static int64_t denseLen(AwkNumArray& a) { return a.packedLen(); }
  static constexpr bool kEverySlot = false;
};
template <>
struct Kind<AwkIntArray> {
  static Ref<AwkIntArray> make() { return newAwkIntArray(false); }
  static void set(AwkIntArray& a, std::string_view k, double x) { a.set(k, x); }
  static bool grow(AwkIntArray& a, int64_t n) { return a.growPackedIntSlow(n); }
  static int64_t denseLen(AwkIntArray& a) { return a.denseLen(); }
  static constexpr bool kEverySlot = true;
};

template <class A>
std::vector<std::string> walk(A& a) {
  std::vector<std::string> keys;
  int64_t cursor = 0;
  Str k;
  while (a.nextKeyLive(cursor, k)) keys.emplace_back(k.view());
  return keys;
}

template <class A>
double incrBytes(A& a, std::string_view k, double d) {
  return a.incrBytes(k.data(), k.size(), byteKeyHash(k), d);
}

template <class A>
class DenseFrontTest : public ::testing::Test {};
using Kinds = ::testing::Types<AwkArray, AwkNumArray, AwkIntArray>;
TYPED_TEST_SUITE(DenseFrontTest, Kinds);

TYPED_TEST(DenseFrontTest, RefusedGrowthStrandsTheKeyUntilGrowthCoversIt) {
  using K = Kind<TypeParam>;
  auto a = K::make();
  K::set(*a, "5000", 7);  // beyond the first 4096 slots of an empty array
  EXPECT_EQ(K::denseLen(*a), 0);
  EXPECT_TRUE(a->denseStranded());
  EXPECT_TRUE(a->hashHolds("5000"));
  EXPECT_TRUE(a->contains("5000"));
  K::set(*a, "x", 1);
  for (int i = 0; i < 400; ++i) K::set(*a, std::to_string(i), 1);
  EXPECT_TRUE(a->denseStranded());  // each growth so far left 5000 beyond
  // 400 dense elements and two hash entries: limit 16 * 403 = 6448.
  EXPECT_FALSE(K::grow(*a, 6449));
  ASSERT_TRUE(K::grow(*a, 5001));
  EXPECT_EQ(K::denseLen(*a), 5001);
  EXPECT_FALSE(a->denseStranded());
  EXPECT_FALSE(a->hashHolds("5000"));
  EXPECT_EQ(a->hashCount(), 1u);
  EXPECT_TRUE(a->contains("5000"));
  std::vector<std::string> keys = walk(*a);
  EXPECT_EQ(int64_t(keys.size()), a->len());
  EXPECT_EQ(a->len(), K::kEverySlot ? 5002 : 402);
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[keys.size() - 2], "5000");  // now dense, in numeric order
  EXPECT_EQ(keys.back(), "x");               // and the order list lost it
}

TYPED_TEST(DenseFrontTest, ByteKeyStagingEndsAtADenseKey) {
  using K = Kind<TypeParam>;
  auto a = K::make();
  EXPECT_EQ(incrBytes(*a, "the", 1), 1);
  EXPECT_EQ(incrBytes(*a, "cat", 1), 1);
  EXPECT_EQ(incrBytes(*a, "the", 1), 2);
  EXPECT_TRUE(a->bk().active);
  EXPECT_EQ(a->hashCount(), 0u);
  EXPECT_EQ(a->len(), 2);
  EXPECT_TRUE(a->containsBytes("cat", 3, byteKeyHash("cat")));
  EXPECT_TRUE(a->bk().active);  // membership never flushes
  EXPECT_EQ(incrBytes(*a, "7", 1), 1);
  EXPECT_FALSE(a->bk().active);
  EXPECT_EQ(a->hashCount(), 2u);
  EXPECT_TRUE(a->hashHolds("the"));
  std::vector<std::string> keys = walk(*a);
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(keys[keys.size() - 3], "7");
  EXPECT_EQ(keys[keys.size() - 2], "the");
  EXPECT_EQ(keys.back(), "cat");
  int64_t before = a->len();
  a->delBytes("the", 3, byteKeyHash("the"));
  EXPECT_EQ(a->len(), before - 1);
  EXPECT_FALSE(a->containsBytes("the", 3, byteKeyHash("the")));
}

TYPED_TEST(DenseFrontTest, ClearResetsTheFront) {
  using K = Kind<TypeParam>;
  auto a = K::make();
  K::set(*a, "5000", 1);
  incrBytes(*a, "k", 1);  // the hash part holds a key: the general path
  EXPECT_FALSE(a->bk().active);
  a->clear();
  EXPECT_EQ(a->len(), 0);
  EXPECT_FALSE(a->denseStranded());
  EXPECT_EQ(a->presentCount(), 0);
  EXPECT_TRUE(walk(*a).empty());
  incrBytes(*a, "k", 1);  // empty again: staging starts
  EXPECT_TRUE(a->bk().active);
}

}  // namespace
}  // namespace ombrix
