// AwkNumArray: referenced versus assigned elements and their boxed forms,
// dense storage with presence and assigned flags, stranded keys moved by
// growth and pre-sizing, and the count-map and byte-key fast paths.
#include "runtime/value/awk_num_array.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/value/awk_array.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/value/array_model_util.hpp"

namespace ombrix {
namespace {

// Drains nextKeyLive from cursor 0 until it reports no more keys. Walking also ends the fast-path
// tables: km().active() and bk().active are both false afterwards, so tests that check them do so
// before they call this.
std::vector<std::string> walk(AwkNumArray& a) {
  std::vector<std::string> keys;
  int64_t cursor = 0;
  Str k;
  while (a.nextKeyLive(cursor, k)) keys.emplace_back(k.view());
  return keys;
}

// Reads through arrGetBoxedStr, which creates a missing element. A check made with this helper can
// therefore raise len(). It returns empty text for an element that was only referenced, and "0"
// would mean an assigned zero.
std::string boxedText(AwkNumArray& a, std::string_view key) {
  return std::string(toStr(a.arrGetBoxedStr(key)).view());
}

TEST(AwkNumArray, ReferencedElementExistsAndBoxesAsEmpty) {
  Ref<AwkNumArray> a = newAwkNumArray();
  EXPECT_EQ(a->get("k"), 0);
  EXPECT_TRUE(a->contains("k"));
  EXPECT_EQ(a->len(), 1);
  // The numeric read gave 0, but the text is empty and not "0", because nothing was assigned yet.
  // This is how the two states can be told apart from outside.
  EXPECT_EQ(boxedText(*a, "k"), "");
  EXPECT_EQ(toNum(a->arrGetBoxedStr("k")), 0);
  EXPECT_FALSE(a->assignedHolds("k"));
  // Assigning marks the existing element and adds no second one, so len() stays 1 below.
  a->set("k", 5);
  EXPECT_EQ(boxedText(*a, "k"), "5");
  EXPECT_TRUE(a->assignedHolds("k"));
  EXPECT_EQ(a->len(), 1);
}

TEST(AwkNumArray, AbsentKeyBoxesAsEmptyAndIsCreated) {
  struct Case {
    const char* key;
  } cases[] = {{"absent"}, {"3"}, {"01"}, {"-1"}, {"199999999"}};
  for (const Case& c : cases) {
    Ref<AwkNumArray> a = newAwkNumArray();
    AwkValue v = a->arrGetBoxedStr(c.key);
    EXPECT_EQ(toStr(v), Str("")) << c.key;
    EXPECT_EQ(toNum(v), 0) << c.key;
    EXPECT_TRUE(a->contains(c.key)) << c.key;
    EXPECT_EQ(a->len(), 1) << c.key;
  }
}

TEST(AwkNumArray, DenseReadCreatesOnlyItsSlot) {
  Ref<AwkNumArray> a = newAwkNumArray();
  EXPECT_EQ(a->get("3"), 0);
  // Creating index 3 makes storage for indices 0 to 3, so packedLen() is 4 while liveCount() is 1.
  // The length of the storage says nothing about how many elements exist.
  EXPECT_EQ(a->packedLen(), 4);
  EXPECT_EQ(a->liveCount(), 1);
  EXPECT_EQ(a->packedSetData()[3], 1);
  EXPECT_EQ(a->packedAssignedData()[3], 0);
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"3"}));
  // Slot 2 lies inside the storage, but its presence flag is clear, so it must not count as an
  // element.
  EXPECT_FALSE(a->contains(2.0));
}

TEST(AwkNumArray, DeleteClearsPresenceAndAssignment) {
  Ref<AwkNumArray> a = newAwkNumArray();
  a->set(3.0, 2);
  EXPECT_EQ(boxedText(*a, "3"), "2");
  a->del("3");
  EXPECT_FALSE(a->contains("3"));
  EXPECT_EQ(a->len(), 0);
  // Deletion clears the flags and leaves the number behind. Any path that brings a slot back has
  // to ignore or reset the old number.
  EXPECT_EQ(a->packedAssignedData()[3], 0);
  EXPECT_EQ(a->packedData()[3], 2);  // stale value stays in the slot
  // This read creates the element again as referenced only. If the assigned flag had survived the
  // delete, the old 2 would come back as text here.
  EXPECT_EQ(boxedText(*a, "3"), "");
  EXPECT_TRUE(a->contains("3"));
  EXPECT_EQ(a->packedAssignedData()[3], 0);
  // The slot held 2 before the delete, so 0 shows that the stale number does not leak through a
  // recreated element.
  EXPECT_EQ(a->get(3.0), 0);
}

TEST(AwkNumArray, IncrementAssigns) {
  Ref<AwkNumArray> a = newAwkNumArray();
  EXPECT_EQ(a->incrBy("x", 2.5), 2.5);
  EXPECT_EQ(a->incrBy("x", 1), 3.5);
  // The text key "7" and the number 7.0 address the same slot, so the second increment returns 2
  // and not 1.
  EXPECT_EQ(a->incrBy("7", 1), 1);
  EXPECT_EQ(a->incrBy(7.0, 1), 2);
  EXPECT_EQ(boxedText(*a, "x"), "3.5");
  EXPECT_EQ(boxedText(*a, "7"), "2");
  // The dense key comes first although "x" was created earlier.
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"7", "x"}));
}

TEST(AwkNumArray, WalkDenseAscendingThenInsertionOrder) {
  Ref<AwkNumArray> a = newAwkNumArray();
  a->set("b", 1);
  a->set(3.0, 1);
  a->set("a", 1);
  (void)a->get("1");
  a->set(1.5, 1);
  // Dense keys 1 and 3 come in numeric order, whatever the order of creation, and "1" exists only
  // because it was read. The rest follow in insertion order. 1.5 is not an integer, so it is kept
  // under its text among them.
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"1", "3", "b", "a", "1.5"}));
  a->del("b");
  // Setting a deleted key again counts as a new insertion, so "b" moves from the front of the text
  // keys to the end.
  a->set("b", 2);
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"1", "3", "a", "1.5", "b"}));
  a->clear();
  EXPECT_EQ(a->len(), 0);
  EXPECT_TRUE(walk(*a).empty());
  EXPECT_EQ(a->packedLen(), 0);
}

TEST(AwkNumArray, StrandedKeysMoveWhenGrowthCoversThem) {
  Ref<AwkNumArray> a = newAwkNumArray();
  a->set(4095.0, 1);
  EXPECT_EQ(a->packedLen(), 4096);
  // Only one dense element is live at this point, and index 5000 is past the 4096 slots, so the
  // array keeps the key in the hash and does not grow. Such a key is stranded: it has the form of
  // an index but lives outside dense storage.
  a->set(5000.0, 7);
  EXPECT_TRUE(a->denseStranded());
  EXPECT_TRUE(a->hashHolds("5000"));
  EXPECT_TRUE(a->assignedHolds("5000"));
  // Filling 0 to 399 brings the live dense elements to 401, after which the same kind of jump, to
  // index 6000, is accepted as growth.
  for (int i = 0; i < 400; ++i) a->set(double(i), 1);
  a->set(6000.0, 1);
  EXPECT_EQ(a->packedLen(), 6001);
  EXPECT_FALSE(a->denseStranded());
  // Once the storage covers index 5000, the key must leave the hash. Otherwise a dense lookup
  // would find an empty slot while the real value sat in the hash, and the element could exist
  // twice.
  EXPECT_FALSE(a->hashHolds("5000"));
  EXPECT_EQ(a->get(5000.0), 7);
  EXPECT_EQ(a->packedAssignedData()[5000], 1);
  // 400 filled indices plus 4095, 5000 and 6000 make 403, so the move neither lost nor doubled an
  // element.
  EXPECT_EQ(a->len(), 403);
}

TEST(AwkNumArray, PresizingMovesStrandedKeysInsideOnly) {
  Ref<AwkNumArray> a = newAwkNumArray();
  a->set(5000.0, 3);      // refused: stranded, assigned
  (void)a->get("12000");  // refused: stranded, only referenced
  (void)a->get("7000");
  a->set("h", 1);
  ASSERT_TRUE(a->hashHolds("5000"));
  // The new length covers 5000 and 7000 but not 12000, so two stranded keys move and the third
  // stays in the hash.
  a->numArrPackedGrowTo(10000);
  EXPECT_EQ(a->packedLen(), 10000);
  EXPECT_FALSE(a->hashHolds("5000"));
  EXPECT_EQ(a->packedSetData()[5000], 1);
  EXPECT_EQ(a->packedAssignedData()[5000], 1);
  EXPECT_EQ(a->packedData()[5000], 3);
  EXPECT_EQ(a->packedSetData()[7000], 1);
  // The move carries the assigned flag as it was: 7000 had only been read, so it arrives present
  // but unassigned, unlike 5000 above.
  EXPECT_EQ(a->packedAssignedData()[7000], 0);
  EXPECT_TRUE(a->hashHolds("12000"));
  EXPECT_EQ(a->len(), 4);
  // The stranded "12000" is listed with the hash keys, ahead of "h" because it was inserted first.
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"5000", "7000", "12000", "h"}));
  EXPECT_EQ(a->presentCount(), 1);
}

TEST(AwkNumArray, FlagsWrittenThroughThePointersCount) {
  // Compiled loops write values and flags in place after a pre-size.
  Ref<AwkNumArray> a = newAwkNumArray();
  a->numArrPackedGrowTo(10);
  // Pre-sizing adds slots but no elements, since the presence flags start clear.
  EXPECT_EQ(a->len(), 0);
  EXPECT_EQ(a->packedLen(), 10);
  a->packedData()[4] = 2.5;
  a->packedSetData()[4] = 1;
  a->packedAssignedData()[4] = 1;
  // No set() call took part, so len() has to take the presence flags into account and cannot
  // depend on a counter that only set() maintains.
  EXPECT_EQ(a->len(), 1);
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"4"}));
  EXPECT_EQ(boxedText(*a, "4"), "2.5");
}

TEST(AwkNumArray, PresizingIsCappedAtTheDenseLimit) {
  Ref<AwkNumArray> a = newAwkNumArray();
  a->numArrPackedGrowTo(300000000);
  // The request for 300000000 slots is cut to 200000000 without an error, which makes 199999999
  // the highest dense index.
  EXPECT_EQ(a->packedLen(), 200000000);
  EXPECT_EQ(a->len(), 0);
}

TEST(AwkNumArray, CountMapServesReadsWithoutFlushing) {
  Ref<AwkNumArray> a = newAwkNumArray();
  double r;
  // The three increments use keys of one width, 3 bytes, and leave abc at 2 and xyz at 1. The last
  // argument receives the new count.
  for (const char* k : {"abc", "xyz", "abc"}) ASSERT_TRUE(kmIncr(a->km(), k, 3, 1, r));
  EXPECT_EQ(a->len(), 2);
  EXPECT_EQ(a->get("abc"), 2);
  EXPECT_EQ(boxedText(*a, "xyz"), "1");
  // len(), get() and the boxed read have all been answered with the count map still in use. Only
  // the walk below moves its contents out.
  EXPECT_TRUE(a->km().active());
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"abc", "xyz"}));
  EXPECT_FALSE(a->km().active());
  // The counts and their assigned state must survive the move from the count map into the hash.
  EXPECT_EQ(a->get("abc"), 2);
  EXPECT_TRUE(a->assignedHolds("abc"));
  EXPECT_EQ(a->len(), 2);
}

TEST(AwkNumArray, ByteKeysTrackAssignment) {
  Ref<AwkNumArray> a = newAwkNumArray();
  // The caller computes the hash once and passes it with the same bytes each time. Hash and key
  // must belong together for the lookups to agree.
  uint64_t hr = byteKeyHash(std::string_view("ref"));
  uint64_t hs = byteKeyHash(std::string_view("set"));
  EXPECT_EQ(toStr(a->getBoxedBytes("ref", 3, hr)), Str(""));
  EXPECT_TRUE(a->bk().active);
  EXPECT_EQ(toStr(a->getBoxedBytes("set", 3, hs)), Str(""));
  // "set" already exists as a referenced element, so this changes its state and not the count.
  // Together with "ref" and "inc", len() is 3 below.
  a->setNumBytes("set", 3, hs, 4);
  EXPECT_EQ(toStr(a->getBoxedBytes("set", 3, hs)), Str("4"));
  EXPECT_EQ(toStr(a->getBoxedBytes("ref", 3, hr)), Str(""));
  EXPECT_EQ(a->getNumBytes("set", 3, hs), 4);
  EXPECT_EQ(a->incrBytes("inc", 3, byteKeyHash(std::string_view("inc")), 2), 2);
  EXPECT_TRUE(a->containsBytes("ref", 3, hr));
  EXPECT_EQ(a->len(), 3);
  // The walk lists the keys in creation order and moves them to the hash. The checks after it show
  // that the assigned state moves too, with "ref" still unassigned.
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"ref", "set", "inc"}));
  EXPECT_FALSE(a->bk().active);
  EXPECT_TRUE(a->assignedHolds("set"));
  EXPECT_TRUE(a->assignedHolds("inc"));
  EXPECT_FALSE(a->assignedHolds("ref"));
  EXPECT_TRUE(a->hashHolds("ref"));
}

TEST(AwkNumArray, ByteKeysOnTheGeneralPath) {
  Ref<AwkNumArray> a = newAwkNumArray();
  // An element already in the hash keeps the byte-key table from starting, so the calls below have
  // to work on the general storage.
  a->set("old", 1);
  EXPECT_EQ(a->getNumBytes("new", 3, byteKeyHash(std::string_view("new"))), 0);
  EXPECT_FALSE(a->bk().active);
  EXPECT_TRUE(a->hashHolds("new"));
  EXPECT_FALSE(a->assignedHolds("new"));
  // A byte key that spells an index must go to dense storage, or the numeric read of 12.0 would
  // miss it.
  a->setNumBytes("12", 2, byteKeyHash(std::string_view("12")), 9);  // dense
  EXPECT_EQ(a->get(12.0), 9);
  a->delBytes("old", 3, byteKeyHash(std::string_view("old")));
  EXPECT_EQ(walk(*a), (std::vector<std::string>{"12", "new"}));
}

bool isDense(const std::string& k) {
  uint32_t i;
  return denseKeyIndex(k, i);
}

// Mixed key paths against a model of referenced and assigned elements.
TEST(AwkNumArray, MixedAccessMatchesAModel) {
  // The model keeps the value and the assigned state apart, because an element that was only read
  // equals 0 as a number but is empty as text.
  struct Elem {
    double val = 0;
    bool assigned = false;
  };
  // The keys mix widths, dense indices, a near index ("03") and a key longer than 16 bytes. The
  // two NUL bytes need an explicit length, as a plain literal would end at the first one.
  const std::string keys[] = {"ab", "cd", std::string("\0\0", 2),          "xyz", "3",
                              "40", "03", "a much longer key than sixteen"};
  // The fixed seed repeats the same sequence of operations on each run of the test, so a failing
  // step can be reproduced.
  std::mt19937 rng(777);
  for (int run = 0; run < 40; ++run) {
    // Each run starts with an empty array, since the count map and the byte-key table can only
    // begin before the hash holds keys.
    Ref<AwkNumArray> a = newAwkNumArray();
    arraytest::KeyOrderModel<Elem> m;
    std::map<std::string, Elem>& model = m.values;
    std::vector<std::string>& order = m.order;
    auto touch = [&m](const std::string& k) { return m.touch(k); };
    auto erase = [&m](const std::string& k) { m.erase(k); };
    auto boxed = [](const Elem& e) {
      return e.assigned ? std::string(formatDefaultNum(e.val).view()) : std::string();
    };
    for (int step = 0; step < 200; ++step) {
      const std::string& k = keys[rng() % std::size(keys)];
      uint64_t h = byteKeyHash(k);
      switch (rng() % 10) {
        case 0: {
          double r;
          // The count map may be used when it already holds keys of this width, or when it can
          // start because neither the hash nor the byte-key table is in use. After "ab" starts it
          // at width 2, "cd" may join, but "xyz" takes incrBy.
          bool may = a->km().width == int64_t(k.size()) ||
                     (!a->km().active() && a->hashCount() == 0 && !a->bk().active);
          if (!(may && kmIncr(a->km(), k.data(), k.size(), 1, r))) r = a->incrBy(k, 1);
          Elem* e = touch(k);
          e->val += 1;
          e->assigned = true;
          ASSERT_EQ(r, e->val) << k;
          break;
        }
        case 1: {
          Elem* e = touch(k);
          e->val += 0.5;
          e->assigned = true;
          ASSERT_EQ(a->incrBytes(k.data(), k.size(), h, 0.5), e->val) << k;
          break;
        }
        case 2:
          // Reads touch the model as well, because reading a missing element creates it in the
          // array.
          ASSERT_EQ(a->getNumBytes(k.data(), k.size(), h), touch(k)->val) << k;
          break;
        case 3:
          ASSERT_EQ(std::string(toStr(a->getBoxedBytes(k.data(), k.size(), h)).view()),
                    boxed(*touch(k)))
              << k;
          break;
        case 4:
          ASSERT_EQ(boxedText(*a, k), boxed(*touch(k))) << k;
          break;
        case 5:
          a->setNumBytes(k.data(), k.size(), h, step);
          *touch(k) = Elem{double(step), true};
          break;
        case 6:
          a->set(k, -step);
          *touch(k) = Elem{-double(step), true};
          break;
        case 7:
          // The key may be absent, so both delete forms are also run on missing elements, where
          // they must change nothing.
          if (rng() % 2)
            a->del(k);
          else
            a->delBytes(k.data(), k.size(), h);
          erase(k);
          break;
        case 8:
          ASSERT_EQ(a->get(k), touch(k)->val) << k;
          break;
        default:
          // A membership test is the one operation here that must not create the element, so the
          // model is queried without touch().
          ASSERT_EQ(a->containsBytes(k.data(), k.size(), h), model.count(k) == 1) << k;
          break;
      }
      // Checking the length after each step pins an unwanted creation or a lost key to the
      // operation that caused it.
      ASSERT_EQ(a->len(), int64_t(model.size())) << "step " << step;
    }
    std::vector<std::string> expect;
    // Dense keys are expected first, in numeric order. Comparing with to_string(i) picks out "3"
    // and "40" but not "03", which is expected among the ordered text keys.
    for (uint32_t i = 0; i < 100; ++i)
      if (model.count(std::to_string(i))) expect.push_back(std::to_string(i));
    expect.insert(expect.end(), order.begin(), order.end());
    // The walk comes only after all steps, because it would end the fast paths that the steps are
    // meant to exercise.
    ASSERT_EQ(walk(*a), expect) << "run " << run;
    for (const auto& [k, e] : model) {
      ASSERT_EQ(boxedText(*a, k), boxed(e)) << k;
      // assignedHolds answers for hash keys only, so an assigned "3" or "40" still gives false.
      // Dense slots record this in packedAssignedData.
      ASSERT_EQ(a->assignedHolds(k), e.assigned && !isDense(k)) << k;
    }
  }
}

}  // namespace
}  // namespace ombrix
