// AwkIntArray: lane conversion (saturating wide lanes, low byte for narrow
// ones), the flagless dense part and its append road, reads that never
// create dense keys, stranding and pre-sizing, the view that compiled code
// reads in place, the registry layout, and the byte-slice key forms.
#include "runtime/value/awk_int_array.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/value/awk_array.hpp"

namespace ombrix {
namespace {

// Exercises AwkIntArray, which keeps numbers as 64-bit lanes or, when made narrow, as single
// bytes. Keys that are dense indices go to flat storage, where each slot below the dense length
// counts as an element; other keys go to an ordered hash part. A count map and a byte-key table
// can hold entries ahead of the hash part, and later operations such as a walk move them there.
// The tests therefore check that answers stay the same before and after such a move. Wide arrays
// also publish a length and base pointer, which rawView copies out to compare with the real
// storage.
std::vector<std::string> walk(AwkIntArray& a) {
  std::vector<std::string> keys;
  int64_t cursor = 0;
  Str k;
  while (a.nextKeyLive(cursor, k)) keys.emplace_back(k.view());
  return keys;
}

// The two words compiled code reads at an array's view address.
struct RawView {
  int64_t vlen;
  int64_t* vbase;
};
RawView rawView(AwkIntArray& a) {
  RawView v;
  std::memcpy(&v, a.viewAddr(), sizeof v);
  return v;
}

// The largest int64_t has no exact double: 9223372036854775807 rounds up to 9223372036854775808.
// Comparisons with this constant thus match the rounded value that get returns.
constexpr double kI64Max = double(std::numeric_limits<int64_t>::max());
constexpr double kI64Min = double(std::numeric_limits<int64_t>::min());

TEST(AwkIntArray, LaneConversion) {
  // A wide lane drops the fraction and clamps. A narrow one then keeps the low byte: 300 - 256 =
  // 44, -3.9 becomes -3 and so 253, and 1e300 clamps to the maximum, whose low byte is 255. NaN
  // becomes 0.
  struct Case {
    double in;
    double wide;
    double narrow;
  } cases[] = {
      {300, 300, 44},  {-1, -1, 255},        {256, 256, 0},         {3.9, 3, 3},
      {-3.9, -3, 253}, {std::nan(""), 0, 0}, {1e300, kI64Max, 255}, {-1e300, kI64Min, 0},
  };
  for (const Case& c : cases) {
    Ref<AwkIntArray> w = newAwkIntArray(false);
    Ref<AwkIntArray> n = newAwkIntArray(true);
    w->setIntKey(0, c.in);
    n->setIntKey(0, c.in);
    EXPECT_EQ(w->get(0.0), c.wide) << c.in;
    EXPECT_EQ(n->get(0.0), c.narrow) << c.in;
  }
  Ref<AwkIntArray> w = newAwkIntArray(false);
  w->setIntKey(0, 1e300);
  // Reads the lane itself, because a comparison in doubles could not tell the maximum from nearby
  // integers.
  EXPECT_EQ(w->packedData()[0], std::numeric_limits<int64_t>::max());
}

TEST(AwkIntArray, AppendRoadFollowsTheView) {
  Ref<AwkIntArray> a = newAwkIntArray(false);
  for (int k = 0; k < 3; ++k) {
    a->setIntKey(k, 10 + k);
    RawView v = rawView(*a);
    EXPECT_EQ(v.vlen, k + 1);
    // Checked after each append, so storage that moved without the view being updated would fail
    // here at once.
    EXPECT_EQ(v.vbase, a->packedData());
    EXPECT_EQ(v.vbase[k], 10 + k);
  }
  EXPECT_EQ(a->presentCount(), 3);
  EXPECT_EQ(a->len(), 3);
}

TEST(AwkIntArray, NarrowArraysPublishNoView) {
  Ref<AwkIntArray> a = newAwkIntArray(true);
  a->setIntKey(0, 7);
  a->setIntKey(1, 8);
  RawView v = rawView(*a);
  // The view's base points to 64-bit lanes, so byte storage cannot be shown through it. A length
  // of 0 keeps readers of the view off it.
  EXPECT_EQ(v.vlen, 0);
  EXPECT_EQ(v.vbase, nullptr);
  EXPECT_EQ(a->packedData(), nullptr);
  ASSERT_NE(a->packed8Data(), nullptr);
  EXPECT_EQ(a->packed8Data()[1], 8);
  EXPECT_EQ(a->denseLen(), 2);
}

TEST(AwkIntArray, GrowthFillsEverySlotBelowTheDenseLength) {
  Ref<AwkIntArray> a = newAwkIntArray(false);
  a->setIntKey(4000, 1);
  EXPECT_EQ(a->denseLen(), 4001);
  // One store creates 4001 elements, since there are no presence flags to mark slots 0 to 3999 as
  // absent. They read as 0, and contains says yes.
  EXPECT_EQ(a->len(), 4001);
  std::vector<std::string> w = walk(*a);
  ASSERT_EQ(w.size(), 4001u);
  EXPECT_EQ(w.front(), "0");
  EXPECT_EQ(w.back(), "4000");
  EXPECT_EQ(a->get("17"), 0);
  EXPECT_TRUE(a->contains("17"));
  EXPECT_EQ(rawView(*a).vlen, 4001);
}

TEST(AwkIntArray, RefusedGrowthStrandsTheKey) {
  Ref<AwkIntArray> a = newAwkIntArray(false);
  a->setIntKey(5000, 3);
  EXPECT_EQ(a->denseLen(), 0);
  EXPECT_TRUE(a->denseStranded());
  EXPECT_TRUE(a->hashHolds("5000"));
  EXPECT_EQ(a->len(), 1);
  EXPECT_EQ(a->get(5000.0), 3);
  EXPECT_EQ(a->get("5000"), 3);
  EXPECT_TRUE(a->contains(5000.0));
  // A stranded array takes no append road: index 0 grows instead, which
  // runs the migration (5000 still lies beyond).
  a->setIntKey(0, 1);
  EXPECT_EQ(a->denseLen(), 1);
  EXPECT_TRUE(a->denseStranded());
  // Explicit pre-sizing goes where the store of 5000 was refused, and covers the stranded key,
  // which must then move into its slot.
  a->intArrPackedGrowTo(6000);
  EXPECT_EQ(a->denseLen(), 6000);
  EXPECT_FALSE(a->hashHolds("5000"));
  EXPECT_EQ(a->get(5000.0), 3);
  // The moved entry is now one of the 6000 slots and must not be counted a second time as a hash
  // entry.
  EXPECT_EQ(a->len(), 6000);
  EXPECT_EQ(rawView(*a).vlen, 6000);
}

TEST(AwkIntArray, MigrationMovesStrandedKeysOnGrowth) {
  Ref<AwkIntArray> a = newAwkIntArray(true);
  a->set("5000", 300);  // refused: lands in the hash part untruncated
  ASSERT_TRUE(a->denseStranded());
  // With 400 elements stored, growth to 6001 slots is accepted, whereas the empty array refused to
  // reach index 5000.
  for (int i = 0; i < 400; ++i) a->setIntKey(i, 1);
  ASSERT_TRUE(a->growPackedIntSlow(6001));
  EXPECT_FALSE(a->denseStranded());
  EXPECT_FALSE(a->hashHolds("5000"));
  // The hash part held the full 300; moving it into a byte slot leaves 300 - 256 = 44.
  EXPECT_EQ(a->get(5000.0), 44);  // the narrow slot keeps the low byte
}

TEST(AwkIntArray, ReadsBeyondTheDensePartDoNotCreate) {
  Ref<AwkIntArray> a = newAwkIntArray(false);
  // Reading an absent dense key creates nothing, because a new slot would also bring every slot
  // below it into being. Reading an absent hash key such as "x" does create it.
  EXPECT_EQ(a->get(7.0), 0);
  EXPECT_EQ(a->get("7"), 0);
  EXPECT_EQ(a->len(), 0);
  EXPECT_FALSE(a->contains(7.0));
  EXPECT_EQ(a->get("x"), 0);
  EXPECT_EQ(a->len(), 1);
  EXPECT_TRUE(a->contains("x"));
  EXPECT_EQ(a->get(-1.0), 0);  // not a dense number: created under "-1"
  EXPECT_TRUE(a->hashHolds("-1"));
  EXPECT_EQ(a->get(7.0), 0);  // hash part not empty: looked up, still absent
  EXPECT_EQ(a->len(), 2);
}

TEST(AwkIntArray, DeleteOfADenseKeyOnlyZeroesTheSlot) {
  Ref<AwkIntArray> a = newAwkIntArray(false);
  for (int k = 0; k < 3; ++k) a->setIntKey(k, 5);
  a->del("2");
  // The slot cannot be marked absent, so the length stays 3 and the key is still contained. A hash
  // key, as shown next, really goes away.
  EXPECT_EQ(a->len(), 3);
  EXPECT_EQ(a->get(2.0), 0);
  EXPECT_TRUE(a->contains("2"));
  a->set("h", 1);
  a->del("h");
  EXPECT_FALSE(a->contains("h"));
  EXPECT_EQ(a->len(), 3);
}

TEST(AwkIntArray, IncrementAnswersTheUnconvertedSum) {
  Ref<AwkIntArray> n = newAwkIntArray(true);
  n->setIntKey(0, 255);
  // The caller gets the plain sum, 255 + 1 = 256, while the slot keeps its low byte, 0. In the
  // wide array 5 + 0.5 answers 5.5 and stores 5.
  EXPECT_EQ(n->incrBy("0", 1), 256);
  EXPECT_EQ(n->get(0.0), 0);
  Ref<AwkIntArray> w = newAwkIntArray(false);
  w->setIntKey(0, 5);
  EXPECT_EQ(w->incrBy("0", 0.5), 5.5);
  EXPECT_EQ(w->get(0.0), 5);
  EXPECT_EQ(w->incrBy("k", 2), 2);
  EXPECT_EQ(w->incrBy("k", 2), 4);
  EXPECT_EQ(w->incrBy("3", 1), 1);  // grows the dense part to 4
  EXPECT_EQ(w->denseLen(), 4);
}

TEST(AwkIntArray, WalkAndClear) {
  Ref<AwkIntArray> a = newAwkIntArray(false);
  a->set("b", 1);
  a->setIntKey(0, 1);
  a->set(1.5, 2);
  a->set(1.0, 3);
  // Index 1 was stored last but walks before "b" and "1.5", since dense slots come first and only
  // the hash keys follow insertion order.
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"0", "1", "b", "1.5"}));
  EXPECT_EQ(a->get("1.5"), 2);
  a->clear();
  EXPECT_EQ(a->len(), 0);
  EXPECT_TRUE(walk(*a).empty());
  // The view must be emptied along with the storage, or code reading it in place would still see
  // the old length and base.
  RawView v = rawView(*a);
  EXPECT_EQ(v.vlen, 0);
  EXPECT_EQ(v.vbase, nullptr);
  EXPECT_FALSE(a->narrowU8());
}

TEST(AwkIntArray, PresizingIsCappedAtTheDenseLimit) {
  // Slots past the dense key limit could be walked but never named.
  Ref<AwkIntArray> a = newAwkIntArray(true);
  a->intArrPackedGrowTo(int64_t(kDenseKeyLimit) + 5);
  EXPECT_EQ(a->denseLen(), int64_t(kDenseKeyLimit));
}

TEST(AwkIntArray, ViewSelfTestPasses) { EXPECT_TRUE(AwkIntArray::intViewSelfTest()); }

TEST(IntArrayRegistry, RawLayoutNamesEachArraysView) {
  Ref<AwkIntArray> a = newAwkIntArray(false);
  a->setIntKey(0, 42);
  {
    IntArrayRegistry reg;
    // An index is handed out even for a null entry, so the numbering follows the pushes: null is 0
    // and the array is 1.
    EXPECT_EQ(reg.push(nullptr), 0);
    EXPECT_EQ(reg.push(a.get()), 1);
    for (int i = 0; i < 20; ++i) reg.push(nullptr);  // forces a move of the payload
    struct {
      int64_t len;
      void** payload;
    } raw;
    std::memcpy(&raw, &reg, sizeof raw);
    EXPECT_EQ(raw.len, 22);
    // The first payload word holds a number, not a pointer, so entry i sits at payload[i + 1]. The
    // 22 entries are the first two pushes plus twenty more.
    EXPECT_GE(int64_t(reinterpret_cast<uintptr_t>(raw.payload[0])), 22);
    EXPECT_EQ(raw.payload[1], nullptr);
    ASSERT_EQ(raw.payload[2], a->viewAddr());
    RawView v;
    std::memcpy(&v, raw.payload[2], sizeof v);
    EXPECT_EQ(v.vbase[0], 42);
    EXPECT_EQ(reg.at(1), a.get());
    EXPECT_EQ(reg.at(22), nullptr);
    // One reference is the local one and the other belongs to the registry, however often its
    // payload has moved.
    EXPECT_EQ(a->refCount(), 2);
  }
  EXPECT_EQ(a->refCount(), 1);  // the registry released its reference
}

TEST(AwkIntArray, CountMapFlushesAsIntegers) {
  Ref<AwkIntArray> a = newAwkIntArray(false);
  double r;
  for (const char* k : {"abc", "xyz", "abc"}) ASSERT_TRUE(kmIncr(a->km(), k, 3, 1, r));
  // The length already includes keys still held in the count map: three increments on two distinct
  // keys give 2.
  EXPECT_EQ(a->len(), 2);
  EXPECT_EQ(a->get("abc"), 2);
  EXPECT_TRUE(a->contains("xyz"));
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"abc", "xyz"}));
  // The walk needs the hash part's order, and by its end the count map is inactive. The reads that
  // follow must give the same counts from ordinary storage.
  EXPECT_FALSE(a->km().active());
  EXPECT_EQ(a->get("abc"), 2);
  EXPECT_EQ(a->get("xyz"), 1);
  EXPECT_EQ(a->len(), 2);
}

TEST(AwkIntArray, ByteKeysSaturateWhileAnsweringTheSum) {
  Ref<AwkIntArray> a = newAwkIntArray(false);
  // The hash is computed by the caller and must belong to the same bytes that are passed along
  // with it.
  uint64_t h = byteKeyHash(std::string_view("big"));
  a->setNumBytes("big", 3, h, 9.2e18);
  EXPECT_TRUE(a->bk().active);
  double sum = a->incrBytes("big", 3, h, 1e18);
  // About 9.2e18 + 1e18 = 1.02e19 lies beyond the int64_t range. The answer is the full sum, while
  // the stored lane stops at the maximum.
  EXPECT_EQ(sum, double(int64_t(9.2e18)) + 1e18);
  EXPECT_EQ(a->getNumBytes("big", 3, h), kI64Max);
  // Reading an absent byte key answers 0 and creates it, as get does for hash keys.
  EXPECT_EQ(a->getNumBytes("new", 3, byteKeyHash(std::string_view("new"))), 0);
  EXPECT_TRUE(a->containsBytes("new", 3, byteKeyHash(std::string_view("new"))));
  EXPECT_EQ(a->len(), 2);
  // A dense byte key flushes the table and goes to the dense part.
  a->setNumBytes("0", 1, byteKeyHash(std::string_view("0")), 4);
  EXPECT_FALSE(a->bk().active);
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"0", "big", "new"}));
  EXPECT_EQ(a->get("big"), kI64Max);
  a->delBytes("new", 3, byteKeyHash(std::string_view("new")));
  EXPECT_EQ(a->len(), 2);
}

// Mixed key paths against a model: a flagless dense part that only grows, and
// an ordered hash part of full integers.
TEST(AwkIntArray, MixedAccessMatchesAModel) {
  // The set mixes lengths 2 and 3, dense indices, numeric-looking text that is not dense, and one
  // long key, so that runs keep switching between the storage forms.
  const std::string keys[] = {
      "ab", "cd", "xyz", "0", "2", "9", "02", "-1", "long key of many bytes"};
  std::mt19937 rng(4242);
  for (int run = 0; run < 40; ++run) {
    // Odd runs use byte lanes and even runs wide ones. Each run starts with an empty array and
    // model, while the generator carries on.
    bool narrow = run % 2 == 1;
    Ref<AwkIntArray> a = newAwkIntArray(narrow);
    std::vector<int64_t> dense;
    std::map<std::string, int64_t> hash;
    std::vector<std::string> order;
    // For example, -100 stored in a narrow array becomes 156. This applies to dense slots only;
    // the hash model keeps the full integer.
    auto lane = [&](int64_t v) { return narrow ? int64_t(uint8_t(uint64_t(v))) : v; };
    auto idx = [](const std::string& k, uint32_t& i) { return denseKeyIndex(k, i); };
    auto hashRef = [&](const std::string& k) -> int64_t& {
      // The order entry has to be added before hash[k], which creates the key. References into a
      // std::map stay valid when other keys are inserted.
      if (!hash.count(k)) order.push_back(k);
      return hash[k];
    };
    auto erase = [&](const std::string& k) {
      if (!hash.erase(k)) return;
      for (size_t j = 0; j < order.size(); ++j)
        if (order[j] == k) {
          order.erase(order.begin() + long(j));
          break;
        }
    };
    auto store = [&](const std::string& k, int64_t v) {
      uint32_t i;
      if (idx(k, i)) {
        // Growing fills with zeros and creates the slots in between: storing "9" in an empty model
        // gives ten elements.
        if (i >= dense.size()) dense.resize(i + 1, 0);
        dense[i] = lane(v);
      } else {
        hashRef(k) = v;
      }
    };
    auto read = [&](const std::string& k, bool creates) -> int64_t {
      uint32_t i;
      // This comes before the creates test because a dense key is never created by a read.
      if (idx(k, i)) return i < dense.size() ? dense[i] : 0;
      if (!creates) return hash.count(k) ? hash[k] : 0;
      return hashRef(k);
    };
    auto present = [&](const std::string& k) {
      uint32_t i;
      return idx(k, i) ? i < dense.size() : hash.count(k) == 1;
    };
    for (int step = 0; step < 200; ++step) {
      const std::string& k = keys[rng() % std::size(keys)];
      uint64_t h = byteKeyHash(k);
      int64_t v = int64_t(rng() % 600) - 100;
      switch (rng() % 9) {
        case 0: {
          double r;
          // The count map is tried only when its width is this key's length, or when neither it,
          // the hash part nor the byte table holds anything. Otherwise a key could be counted in
          // the map while its older value sits elsewhere.
          bool may = a->km().width == int64_t(k.size()) ||
                     (!a->km().active() && a->hashCount() == 0 && !a->bk().active);
          // A false answer from kmIncr means it did not take the key, and the ordinary increment
          // then does the work, so r is set on both paths.
          if (!(may && kmIncr(a->km(), k.data(), k.size(), 1, r))) r = a->incrBy(k, 1);
          int64_t sum = read(k, true) + 1;
          ASSERT_EQ(r, double(sum)) << k;
          // The sum is compared before being stored, since the store may narrow it: 255 + 1
          // answers 256 but leaves 0.
          store(k, sum);
          break;
        }
        case 1: {
          int64_t sum = read(k, true) + 3;
          ASSERT_EQ(a->incrBytes(k.data(), k.size(), h, 3), double(sum)) << k;
          store(k, sum);
          break;
        }
        case 2:
          ASSERT_EQ(a->getNumBytes(k.data(), k.size(), h), double(read(k, true))) << k;
          break;
        case 3:
          a->setNumBytes(k.data(), k.size(), h, double(v));
          store(k, v);
          break;
        case 4:
          a->set(k, double(v));
          store(k, v);
          break;
        case 5: {
          uint32_t i;
          if (rng() % 2)
            a->del(k);
          else
            a->delBytes(k.data(), k.size(), h);
          // The && ensures that i is read only after idx has set it. A dense key beyond the
          // model's length falls through to erase, which finds nothing, as hash never holds dense
          // keys.
          if (idx(k, i) && i < dense.size())
            dense[i] = 0;
          else
            erase(k);
          break;
        }
        case 6:
          ASSERT_EQ(a->get(k), double(read(k, true))) << k;
          break;
        case 7: {
          uint32_t i;
          // setIntKey takes an index, so this step does nothing for keys that are not dense.
          if (idx(k, i)) {
            a->setIntKey(i, double(v));
            store(k, v);
          }
          break;
        }
        default:
          ASSERT_EQ(a->containsBytes(k.data(), k.size(), h), present(k)) << k;
          ASSERT_EQ(a->contains(k), present(k)) << k;
          break;
      }
      // Compared after every step, so an element created or lost by mistake is caught where it
      // happens, including one that a contains call should not have made.
      ASSERT_EQ(a->len(), int64_t(dense.size() + hash.size())) << "step " << step;
      ASSERT_EQ(a->denseLen(), int64_t(dense.size()));
      ASSERT_EQ(a->viewLen(), narrow ? 0 : int64_t(dense.size()));
    }
    std::vector<std::string> expect;
    for (size_t i = 0; i < dense.size(); ++i) expect.push_back(std::to_string(i));
    expect.insert(expect.end(), order.begin(), order.end());
    // The walk comes before the final reads, so those check the values after entries have been
    // gathered into the hash part.
    ASSERT_EQ(walk(*a), expect) << "run " << run;
    for (size_t i = 0; i < dense.size(); ++i) ASSERT_EQ(a->get(double(i)), double(dense[i]));
    for (const auto& [k, val] : hash) ASSERT_EQ(a->get(k), double(val)) << k;
  }
}

}  // namespace
}  // namespace ombrix
