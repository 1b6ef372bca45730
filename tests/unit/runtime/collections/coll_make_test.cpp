// Collections built by kind name: the name mappings, MakeCollection's sources,
// typing words and frozen flag (which never reaches collections other values
// hold), and the JSON reader's Dict constructor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_make.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// By default there are no keys, no freeze and no typing words. The last argument fills just the
// element type; the key type and the mode are passed empty.
AwkValue make(const char* kind, const AwkValue& items, const AwkValue& keys = L({}),
              const AwkValue& frozen = N(0), const char* et = "") {
  return awkMakeCollection(S(kind), items, keys, S(et), S(""), S(""), frozen);
}

// Names match exactly, including case and blanks: "set" and "Dict " are unknown, and an unknown
// name falls back to a List instead of failing.
TEST(KindNames, BothDirections) {
  struct Row {
    const char* name;
    CollectionKind kind;
  };
  for (const Row& r : std::vector<Row>{{"Set", ckSet},
                                       {"Queue", ckQueue},
                                       {"Deque", ckDeque},
                                       {"Dict", ckDict},
                                       {"List", ckList},
                                       {"set", ckList},
                                       {"Dict ", ckList},
                                       {"", ckList},
                                       {"Stack", ckList}})
    EXPECT_EQ(collectionKindFromName(r.name), r.kind) << r.name;
  EXPECT_STREQ(collectionKindName(ckDeque), "Deque");
  // Each of the five kinds must survive the trip to its name and back, so the two mappings have to
  // be changed together.
  for (CollectionKind k : {ckList, ckSet, ckQueue, ckDeque, ckDict})
    EXPECT_EQ(collectionKindFromName(collectionKindName(k)), k);
}

TEST(MakeCollection, KindsAndSources) {
  // The repeated 1 shows the difference between kinds: a List keeps it, while a Set built from the
  // same items drops it and gives [1, 2].
  AwkValue items = L({N(1), N(1), N(2)});
  for (const char* k : {"set", "list", "Stack"}) EXPECT_EQ(C(make(k, items)).kind, ckList) << k;
  AwkValue s = make("Set", items);
  EXPECT_EQ(C(s).kind, ckSet);
  EXPECT_EQ(text(s), "[1, 2]");
  // The source has already lost its front element, so the new Deque must start at "b" and not pick
  // up what was dequeued.
  AwkValue q = Q({S("a"), S("b"), S("c")});
  awkDequeue(q);
  EXPECT_EQ(text(make("Deque", q)), "[\"b\", \"c\"]");
  // A plain number is no source of elements: the result holds one empty string, not the 5.
  EXPECT_EQ(text(make("List", N(5))), "[\"\"]");
  // With false as the last argument the range includes its end, so 3 to 5 gives three elements.
  AwkValue range = newAwkValueBox(newRangeBox(3, 5, false).get(), vekRange, 0);
  EXPECT_EQ(text(make("Queue", range)), "[3, 4, 5]");
}

// Keys and values pair up by position, and the value 3 is dropped when just two keys are given.
// With "a" repeated as third key, 3 replaces 1 but "a" stays in first place.
TEST(MakeCollection, DictPairs) {
  EXPECT_EQ(text(make("Dict", L({N(1), N(2), N(3)}), L({S("a"), S("b")}))), "{\"a\": 1, \"b\": 2}");
  EXPECT_EQ(text(make("Dict", L({N(1), N(2), N(3)}), L({S("a"), S("b"), S("a")}))),
            "{\"a\": 3, \"b\": 2}");
}

// Neither 1.5 nor "x" is an int, yet both are kept unchanged and the storage stays boxed. The
// words are recorded on the collection without converting the elements it was built from.
TEST(MakeCollection, TypingWordsAreStoredNotApplied) {
  AwkValue l =
      awkMakeCollection(S("List"), L({N(1.5), S("x")}), L({}), S("int"), S("str"), S("warn"), N(0));
  EXPECT_EQ(text(l), "[1.5, \"x\"]");
  EXPECT_EQ(C(l).elemType.view(), "int");
  EXPECT_EQ(C(l).keyType.view(), "str");
  EXPECT_EQ(C(l).elemMode.view(), "warn");
  EXPECT_EQ(C(l).list().listNativeValueKind, nmvkNone);
}

// The flag is judged by its numeric value, so the text "abc" counts as 0 and does not freeze,
// although awk takes a non-empty string as true. NaN differs from 0 and does freeze.
TEST(MakeCollection, FrozenFlag) {
  struct Row {
    AwkValue flag;
    bool frozen;
  };
  for (const Row& r : std::vector<Row>{
           {N(1), true}, {S("0"), false}, {S("abc"), false}, {N(NAN), true}, {N(0), false}})
    EXPECT_EQ(C(make("List", L({N(1)}), L({}), r.flag)).frozen, r.frozen) << text(r.flag);
  AwkValue f = make("Queue", L({N(1)}), L({}), N(1));
  EXPECT_EQ(errorOf([&] { awkEnqueue(f, N(2)); }),
            "ombrix: cannot enqueue onto a frozen collection (value is immutable)");
}

// Freezing reaches down into nested collections, so the frozen result needs its own copies of
// them. Were the freeze applied to the originals, the later enqueue onto nested would be refused.
TEST(MakeCollection, FreezingNeverReachesCollectionsOthersHold) {
  AwkValue deep = L({N(2)});
  AwkValue nested = L({N(1), deep});
  AwkValue items = L({nested});
  AwkValue f = make("List", items, L({}), N(1));
  EXPECT_FALSE(C(nested).frozen);
  EXPECT_FALSE(C(deep).frozen);
  awkEnqueue(nested, N(3));
  EXPECT_EQ(text(nested), "[1, [2], 3]");
  // The 3 added to nested after the build is missing here, which shows that the frozen result no
  // longer follows the original.
  EXPECT_EQ(text(f), "[[1, [2]]]");
  const CollectionVal& inner = C(f).list().listData[0];
  ASSERT_EQ(inner.kind, cvkCollection);
  EXPECT_TRUE(inner.collVal->frozen);
  EXPECT_TRUE(C(f).frozen);

  // Unfrozen, a nested collection is shared, not copied: a holder of its
  // own over the same storage, so a write through either copies first.
  AwkValue u = make("List", items);
  const CollectionVal& held = C(u).list().listData[0];
  EXPECT_EQ(held.collVal->cowBuffer.get(), C(nested).cowBuffer.get());
  // This write makes nested leave the common buffer, so u keeps the three elements it had when it
  // was built.
  awkEnqueue(nested, N(4));
  EXPECT_EQ(text(u), "[[1, [2], 3]]");
}

TEST(DictStrKeys, RepeatedKeysKeepTheFirstPosition) {
  // Four keys meet three values: "extra" has no value and is left out, and the second "a"
  // overwrites 1 with 3 in the first position.
  std::vector<Str> keys = {Str("a"), Str("b"), Str("a"), Str("extra")};
  Ref<DorrikinCollection> d = newDictCollectionStrKeys(std::move(keys), {N(1), N(2), N(3)});
  EXPECT_EQ(text(newAwkValue(d.get())), "{\"a\": 3, \"b\": 2}");
  // The Dict has a copy-on-write buffer from the start, and the three flags checked next begin
  // clear.
  EXPECT_NE(d->cowBuffer.get(), nullptr);
  EXPECT_FALSE(d->jsonPure || d->frozen || d->dict().dictDataDirty);
}

}  // namespace
}  // namespace ombrix
