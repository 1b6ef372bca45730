// AwkArray: dense keys versus hash keys, the growth limit and the migration
// of stranded dense keys, first-insertion walk order, deletion, split fill,
// and a randomised comparison against a simple model.
#include "runtime/value/awk_array.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Drives AwkArray through its public calls and checks each result against literal expectations or
// a model kept beside it. This helper collects the keys that nextKeyLive yields from cursor 0, and
// the order tests compare that list whole, so a missing, repeated or misplaced key fails. Several
// tests also look at where a key lives, using packedLen for the dense part and hashHolds for the
// hash part, because the same key can be in either one depending on how far the dense part has
// grown.
std::vector<std::string> walk(const AwkArray& a) {
  std::vector<std::string> keys;
  int64_t cursor = 0;
  Str k;
  while (a.nextKeyLive(cursor, k)) keys.emplace_back(k.view());
  return keys;
}

AwkValue one() { return newAwkValue(int64_t(1)); }

TEST(AwkArray, WalkYieldsDenseAscendingThenInsertionOrder) {
  Ref<AwkArray> a = newAwkArray();
  a->set("b", one());
  a->set(3.0, one());
  a->set("a", one());
  a->set(1.0, one());
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"1", "3", "b", "a"}));
}

TEST(AwkArray, DenseKeyRule) {
  struct Case {
    const char* key;
    bool dense;
    uint32_t index;
  } cases[] = {
      {"0", true, 0},          {"1", true, 1},           {"199999999", true, 199999999},
      {"200000000", false, 0}, {"1234567890", false, 0}, {"01", false, 0},
      {"007", false, 0},       {"-1", false, 0},         {"+1", false, 0},
      {" 1", false, 0},        {"1e3", false, 0},        {"1.0", false, 0},
      {"", false, 0},          {"00", false, 0},         {"99999999", true, 99999999},
  };
  for (const Case& c : cases) {
    // The starting value is arbitrary. The index is checked only for accepted keys, so nothing
    // here relies on what a refusal leaves in it.
    uint32_t i = 12345;
    EXPECT_EQ(denseKeyIndex(std::string_view(c.key), i), c.dense) << '"' << c.key << '"';
    if (c.dense) {
      EXPECT_EQ(i, c.index) << c.key;
    }
  }
  uint32_t i;
  // Negative zero compares equal to zero and must name element 0, while -1, fractions and NaN are
  // refused.
  EXPECT_TRUE(denseNumIndex(-0.0, i));
  EXPECT_EQ(i, 0u);
  EXPECT_FALSE(denseNumIndex(1.5, i));
  EXPECT_FALSE(denseNumIndex(-1, i));
  EXPECT_FALSE(denseNumIndex(2e8, i));
  EXPECT_FALSE(denseNumIndex(std::nan(""), i));
}

TEST(AwkArray, StringAndNumberSubscripts) {
  Ref<AwkArray> a = newAwkArray();
  a->set("01", newAwkValue("zero-one"));
  a->set("1", newAwkValue("one"));
  EXPECT_EQ(a->len(), 2);
  EXPECT_EQ(std::string(toStr((*a)[1.0]).view()), "one");  // "1" and 1 are one element
  // Neither -1 nor 1.5 is a dense number, so both go to the hash part under their text form. That
  // is why a lookup by "1.5" and one by 1.5 find the same element.
  a->set(-1.0, one());
  a->set(1.5, one());
  EXPECT_TRUE(a->hashHolds("-1"));
  EXPECT_TRUE(a->hashHolds("1.5"));
  EXPECT_TRUE(a->contains("1.5"));
  EXPECT_TRUE(a->contains(1.5));
  EXPECT_TRUE(a->hashHolds("01"));
  EXPECT_FALSE(a->contains("001"));
  a->set("200000000", one());
  EXPECT_TRUE(a->hashHolds("200000000"));
  EXPECT_EQ(a->len(), 5);
}

TEST(AwkArray, StrandedDenseKeyMigratesWhenDenseStorageGrowsOverIt) {
  Ref<AwkArray> a = newAwkArray();
  a->set(4095.0, one());
  EXPECT_EQ(a->packedLen(), 4096);
  a->set(5000.0, one());  // refused: the limit is 4096
  EXPECT_EQ(a->packedLen(), 4096);
  EXPECT_TRUE(a->hashHolds("5000"));
  EXPECT_TRUE(a->denseStranded());
  EXPECT_TRUE(a->contains(5000.0));
  // These indices lie inside the 4096 slots that already exist, so no growth is attempted and 5000
  // stays in the hash part. What the loop changes is the element count, and with it the growth
  // limit.
  for (int i = 0; i < 400; ++i) a->set(double(i), one());
  // 401 dense elements and one hash entry: limit 16 * 403 = 6448.
  a->set(6000.0, one());
  // Index 6000 needs 6001 slots, which fits under 6448. The dense part now covers 5000 as well, so
  // that entry has to move out of the hash part, or the key would be looked for in the wrong
  // place.
  EXPECT_EQ(a->packedLen(), 6001);
  EXPECT_FALSE(a->hashHolds("5000"));
  EXPECT_FALSE(a->denseStranded());
  EXPECT_TRUE(a->contains(5000.0));
  EXPECT_EQ(a->len(), 403);
  std::vector<std::string> keys = walk(*a);
  ASSERT_EQ(keys.size(), 403u);
  // Keys 0 to 399 take the first 400 positions. The migrated 5000 then walks in numeric order
  // between 4095 and 6000, no longer as a hash key after them.
  EXPECT_EQ(keys[400], "4095");
  EXPECT_EQ(keys[401], "5000");
  EXPECT_EQ(keys[402], "6000");
}

TEST(AwkArray, StrayLargeSubscriptDoesNotAllocateDenseStorage) {
  Ref<AwkArray> a = newAwkArray();
  (*a)[150000000.0] = one();
  // The subscript is within the dense key range, but an empty array may not grow that far, so the
  // element lands in the hash part and no slots are made.
  EXPECT_EQ(a->packedLen(), 0);
  EXPECT_TRUE(a->hashHolds("150000000"));
  EXPECT_EQ(a->len(), 1);
}

TEST(AwkArray, ReadingAnAbsentElementCreatesIt) {
  Ref<AwkArray> a = newAwkArray();
  AwkValue x = (*a)["k"];
  EXPECT_TRUE(a->contains("k"));
  EXPECT_EQ(a->len(), 1);
  EXPECT_EQ(std::string(toStr(x).view()), "");
  EXPECT_EQ(x.flags, 23);
  AwkValue d = (*a)[7.0];
  EXPECT_TRUE(a->contains("7"));
  EXPECT_EQ(d.flags, 23);
  EXPECT_FALSE(a->contains("8"));  // contains never creates
  EXPECT_EQ(a->len(), 2);
}

TEST(AwkArray, DeletingADenseKey) {
  Ref<AwkArray> a = newAwkArray();
  for (int i = 1; i <= 3; ++i) a->set(double(i), one());
  a->del("2");
  // Deleting from the middle leaves a hole: the dense length stays 4 (slots 0 to 3) while the
  // element count drops to 2.
  EXPECT_EQ(a->packedLen(), 4);
  EXPECT_EQ(a->len(), 2);
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"1", "3"}));
  a->set("x", one());
  // Refilling the hole puts 2 back between 1 and 3, although "x" was inserted earlier. Dense order
  // comes from the index and not from the time of insertion.
  a->set(2.0, one());
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"1", "2", "3", "x"}));
  a->del(3.0);
  // Deleting an absent key is harmless and must not disturb the walk.
  a->del("nope");
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"1", "2", "x"}));
}

TEST(AwkArray, DeletingEachKeyAsTheWalkYieldsItEmptiesTheArray) {
  Ref<AwkArray> a = newAwkArray();
  for (int i = 0; i < 50; ++i) a->set(double(i), one());
  for (int i = 0; i < 50; ++i) a->set("h" + std::to_string(i), one());
  int64_t cursor = 0;
  Str k;
  int seen = 0;
  while (a->nextKeyLive(cursor, k)) {
    // Removing the key just yielded must not make the cursor skip or repeat a later one. The count
    // of 100 covers 50 dense and 50 hash keys, so both stages of the walk are exercised.
    a->del(k);
    ++seen;
  }
  EXPECT_EQ(seen, 100);
  EXPECT_EQ(a->len(), 0);
}

TEST(AwkArray, ReinsertedKeyMovesToTheEnd) {
  Ref<AwkArray> a = newAwkArray();
  a->set("b", one());
  a->set("a", one());
  // A deletion forgets the key's place, so setting it again counts as a fresh insertion behind
  // "a".
  a->del("b");
  a->set("b", one());
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"a", "b"}));
}

TEST(AwkArray, ClearEmptiesEverything) {
  Ref<AwkArray> a = newAwkArray();
  a->set("x", one());
  a->set(5.0, one());
  a->clear();
  EXPECT_EQ(a->len(), 0);
  EXPECT_TRUE(walk(*a).empty());
  EXPECT_FALSE(a->contains("x"));
  EXPECT_EQ(a->packedLen(), 0);
}

TEST(AwkArray, SplitFillUsesSlotsOneToN) {
  Ref<AwkArray> a = newAwkArray();
  std::string_view fields[] = {"10", "x", std::string_view("a long field beyond inline")};
  a->fillSplitFields(fields, 3);
  EXPECT_EQ(a->len(), 3);
  // Filling starts at slot 1, so slot 0 exists in the dense part as a hole and must not be
  // reported as an element.
  EXPECT_FALSE(a->contains("0"));
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ((*a)[1.0].flags, 21);  // a possible strnum
  EXPECT_EQ(std::string((*a)[3.0].strVal.view()), "a long field beyond inline");
  a->set("extra", one());
  a->fillSplitFields(fields, 1);  // stale elements never survive a refill
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"1"}));
  a->fillSplitFields(fields, 0);
  EXPECT_EQ(a->len(), 1);
}

TEST(AwkArray, IncrementStoresANumber) {
  Ref<AwkArray> a = newAwkArray();
  EXPECT_EQ(a->incrBy("5", 2), 2);
  EXPECT_EQ(a->incrBy("5", 0.5), 2.5);
  a->set("w", newAwkValue("40 winks"));
  // The text counts as its leading number: 40 + 2 = 42. The sum then replaces the text in the
  // element.
  EXPECT_EQ(a->incrBy("w", 2), 42);
  EXPECT_EQ((*a)["w"].flags, 10);
  // An absent key counts as 0 and is created, which brings the element count to three.
  EXPECT_EQ(a->incrBy("new", -1), -1);
  EXPECT_EQ(a->len(), 3);
}

TEST(AwkArray, PackedElementAddress) {
  Ref<AwkArray> a = newAwkArray();
  a->set(2.0, newAwkValue("two"));
  AwkValue* p = a->packedElemPtr(2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p->strVal.view()), "two");
  // Null is the answer for a hole, a fractional index, a negative one and one past the dense
  // length, so callers must test the pointer before using it.
  EXPECT_EQ(a->packedElemPtr(1), nullptr);
  EXPECT_EQ(a->packedElemPtr(2.5), nullptr);
  EXPECT_EQ(a->packedElemPtr(-2), nullptr);
  EXPECT_EQ(a->packedElemPtr(9), nullptr);
}

// An object whose destroy callback counts each destruction, which lets a test see when the last
// reference goes away.
struct CountedBox : RtObject {
  static inline int destroyed = 0;
  CountedBox()
      : RtObject(RtTag::rtOther, [](RtObject* o) {
          ++destroyed;
          delete static_cast<CountedBox*>(o);
        }) {}
};

TEST(AwkArray, DeletingReleasesTheElementAtOnce) {
  // The counter is static and outlives a single run of the test, so it has to be reset first.
  CountedBox::destroyed = 0;
  Ref<AwkArray> a = newAwkArray();
  {
    // The inner scope ends the local references before the deletions. If they were still held, del
    // could not bring the boxes to destruction and the counter would stay at 0.
    Ref<CountedBox> b1(new CountedBox()), b2(new CountedBox());
    a->set("key", newAwkValueBox(b1.get(), vekCollection, 8));
    a->set(4.0, newAwkValueBox(b2.get(), vekCollection, 8));
  }
  a->del("key");
  a->del("4");
  EXPECT_EQ(CountedBox::destroyed, 2);
}

TEST(AwkArray, MatchesAModelUnderRandomOperations) {
  // Model: ordered list of non-dense keys plus a map for values.
  Ref<AwkArray> a = newAwkArray();
  std::map<std::string, double> values;
  std::vector<std::string> order;  // non-dense keys in first-insertion order
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  unsigned seed = 7;
  // The shift drops the low bits because they repeat quickly in this kind of generator: the lowest
  // two have a period of only 4, and keyOf picks its case with r % 4. Unsigned overflow wraps, as
  // the generator needs.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
  auto keyOf = [&](unsigned r) -> std::string {
    switch (r % 4) {
      case 0:
        // Here r is a multiple of 4, and so is r % 300, which leaves 75 distinct keys. The other
        // cases are just as small, so 60000 steps keep hitting keys that already exist or were
        // deleted.
        return std::to_string(r % 300);  // dense
      case 1:
        return "k" + std::to_string(r % 500);  // short hash key
      case 2:
        return "0" + std::to_string(r % 50);  // looks numeric, is not dense
      default:
        return std::string(20, 'x') + std::to_string(r % 200);  // heap key
    }
  };
  for (int step = 0; step < 60000; ++step) {
    unsigned r = next();
    std::string k = keyOf(next());
    uint32_t idx;
    bool dense = denseKeyIndex(std::string_view(k), idx);
    if (r % 3 == 0) {
      a->del(k);
      // The find cannot miss: a non-dense key is in order exactly when it is in values. The &&
      // keeps to that rule, since erasing at end() would be undefined.
      if (values.erase(k) && !dense) order.erase(std::find(order.begin(), order.end(), k));
    } else {
      double v = double(step);
      a->set(k, newAwkValueNum(v));
      // This must come before the assignment below, which inserts the key and would make it look
      // old.
      if (!values.count(k) && !dense) order.push_back(k);
      values[k] = v;
    }
  }
  ASSERT_EQ(a->len(), int64_t(values.size()));
  std::vector<std::string> expected;
  // Dense keys are generated below 300, so this range covers them. Counting up gives numeric
  // order, which the map cannot, as it sorts "10" before "2".
  for (uint32_t i = 0; i < 300; ++i)
    if (values.count(std::to_string(i))) expected.push_back(std::to_string(i));
  expected.insert(expected.end(), order.begin(), order.end());
  EXPECT_EQ(walk(*a), expected);
  for (const auto& [k, v] : values) {
    ASSERT_TRUE(a->contains(k)) << k;
    ASSERT_EQ(toNum((*a)[k]), v) << k;
  }
}

TEST(AwkArray, ManyKeysKeepTheirOrderAcrossRehashes) {
  Ref<AwkArray> a = newAwkArray();
  std::vector<std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    std::string k = "key" + std::to_string(i);
    a->set(k, one());
    expected.push_back(k);
  }
  // Removing half the keys leaves gaps all through the insertion order; the survivors must keep
  // their relative order.
  for (int i = 0; i < 20000; i += 2) a->del("key" + std::to_string(i));
  std::vector<std::string> odd;
  for (int i = 1; i < 20000; i += 2) odd.push_back("key" + std::to_string(i));
  EXPECT_EQ(walk(*a), odd);
  // The even keys return as new insertions, so they are expected after all the odd ones and not in
  // their old places.
  for (int i = 0; i < 20000; i += 2) a->set("key" + std::to_string(i), one());
  std::vector<std::string> all = odd;
  for (int i = 0; i < 20000; i += 2) all.push_back("key" + std::to_string(i));
  EXPECT_EQ(walk(*a), all);
  EXPECT_EQ(a->len(), 20000);
}

}  // namespace
}  // namespace ombrix
