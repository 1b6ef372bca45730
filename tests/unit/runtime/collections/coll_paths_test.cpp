// Key paths: the list position rule, reads by one key and by walks, stores in
// reference, value and intent forms with their refusals, existence tests and
// deletes, over boxed and native storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// These wrappers let a test write a key path as a braced list. An empty list is allowed and means
// the root itself for a read, but is refused for a store.
AwkValue get(const AwkValue& r, std::vector<AwkValue> ks) {
  return awkGetPath(r, ks.data(), ks.size());
}
AwkValue set(const AwkValue& r, std::vector<AwkValue> ks, const AwkValue& v) {
  return awkSetPath(r, ks.data(), ks.size(), v);
}
int exists(const AwkValue& r, std::vector<AwkValue> ks) {
  return int(toNum(awkExistsPath(r, ks.data(), ks.size())));
}
// Checks the answer as well: a delete by path gives the empty string whether or not it removed
// anything.
void del(const AwkValue& r, std::vector<AwkValue> ks) {
  EXPECT_TRUE(isEmptyString(awkDeletePath(r, ks.data(), ks.size())));
}
AwkValue intDict(std::vector<int64_t> ks, std::vector<int64_t> vs) {
  std::vector<NativeMapValue> slots;
  for (int64_t v : vs) slots.push_back(NativeMapValue::ofInt(v));
  return newAwkValue(
      newTypedDictIntCollection("int", "", ks.data(), ks.size(), slots.data(), slots.size()).get());
}
AwkValue intList(std::vector<int64_t> xs) {
  return newAwkValue(newTypedIntListCollection("int", "", xs.data(), xs.size()).get());
}
// Stores and deletes name their own action when they refuse, so the two messages must be kept
// apart.
const std::string kFrozenAssign =
    "ombrix: cannot assign into a frozen collection (value is immutable)";
const std::string kFrozenDelete =
    "ombrix: cannot delete from a frozen collection (value is immutable)";

TEST(ListIndexKey, WhichKeysNamePositions) {
  // This key carries a number and a valid text at the same time, and must name position 2 like
  // either one alone.
  AwkValue withText = N(2);
  withText.strVal = Str("2");
  withText.flags |= flagStrValid;
  struct Row {
    AwkValue key;
    int64_t want;
  };
  // Text names a position when it is made of digits alone. Leading zeros are allowed and the empty
  // text means 0, but a sign, blank, point or exponent gives -1. Numbers must be whole, not
  // negative and within int64_t, so 2^63 is refused as well.
  std::vector<Row> rows = {
      {N(2), 2},      {S("2"), 2},    {S("02"), 2},      {S("007"), 7},
      {S(""), 0},     {F("3"), 3},    {withText, 2},     {N(0), 0},
      {S("2.0"), -1}, {S(" 2"), -1},  {S("+2"), -1},     {N(2.5), -1},
      {N(-1), -1},    {N(NAN), -1},   {N(INFINITY), -1}, {N(9223372036854775808.0), -1},
      {S("abc"), -1}, {S("1e1"), -1}, {L({}), -1},
  };
  for (const Row& r : rows) EXPECT_EQ(listIndexKey(r.key), r.want) << text(r.key);
}

TEST(PathRead, ListPositions) {
  // Eight elements make "007" the last position and 8 the first one past the end.
  AwkValue l = L({S("a"), S("b"), S("c"), S("d"), S("e"), S("f"), S("g"), S("h")});
  EXPECT_EQ(text(awkGetPath1(l, S(""))), "a");
  EXPECT_EQ(text(awkGetPath1(l, S("007"))), "h");
  for (AwkValue k : {S("7.0"), S(" 7"), S("+7"), N(-1), N(1.5), N(NAN), N(8)})
    EXPECT_TRUE(isEmptyString(awkGetPath1(l, k))) << text(k);
  // The misses must not have added elements: reading a path does not create what it looks for,
  // unlike a plain awk subscript.
  EXPECT_EQ(collectionCount(C(l)), 8);
  EXPECT_EQ(text(awkGetPath1Num(l, 1)), "b");
  EXPECT_TRUE(isEmptyString(awkGetPath1Num(l, 1.5)));
  EXPECT_EQ(text(awkGetPath1Str(l, "2")), "c");
}

// The same element is read once by a single key and once by a walk through an outer list. Both
// ways must hand it out with the same flags and text.
TEST(PathRead, NativeIntListReadsCarryText) {
  AwkValue l = intList({5, 6});
  AwkValue one = awkGetPath1(l, N(1));
  EXPECT_EQ(one.flags, 11);
  EXPECT_EQ(text(one), "6");
  AwkValue outer = L({l});
  AwkValue two = get(outer, {N(0), N(1)});
  EXPECT_EQ(two.flags, 11);
  EXPECT_EQ(text(two), "6");
}

TEST(PathRead, DictionaryKeyForms) {
  // Int-keyed Dicts convert the key on reading as they do on storing: 2.9 finds key 2, text
  // without a number finds key 0, and 1e300 finds INT64_MAX.
  AwkValue d = intDict({2, -2, 0, INT64_MAX}, {20, -20, 0, 99});
  struct Row {
    AwkValue key;
    const char* want;
  };
  for (const Row& r : std::vector<Row>{
           {N(2.9), "20"}, {N(-2.9), "-20"}, {S("abc"), "0"}, {N(NAN), "0"}, {N(1e300), "99"}})
    EXPECT_EQ(text(awkGetPath1(d, r.key)), r.want) << text(r.key);
  EXPECT_EQ(text(awkGetPath1Num(d, 2.9)), "20");

  // A boxed Dict looks keys up by text. The number 1.0 prints as "1" and is found, but field text
  // "1.0" keeps its spelling and misses.
  AwkValue b = Dict({S("1")}, {S("one")});
  EXPECT_EQ(text(awkGetPath1(b, N(1))), "one");
  EXPECT_EQ(text(awkGetPath1(b, N(1.0))), "one");
  EXPECT_EQ(text(awkGetPath1Num(b, 1)), "one");
  EXPECT_TRUE(isEmptyString(awkGetPath1(b, F("1.0"))));
  EXPECT_TRUE(isEmptyString(awkGetPath1Str(b, "1.0")));
}

// With the end included, 10 to 13 has positions 0 to 3. A fraction is cut off, so 2.7 reads
// position 2, which is 12; a List would treat the same key as a miss.
TEST(PathRead, RangesStopAtTheirBounds) {
  AwkValue r = newAwkValueBox(newRangeBox(10, 13, false).get(), vekRange, 0);
  EXPECT_EQ(text(awkGetPath1(r, N(0))), "10");
  EXPECT_EQ(text(awkGetPath1(r, N(2.7))), "12");
  EXPECT_EQ(text(awkGetPath1(r, N(3))), "13");
  EXPECT_TRUE(isEmptyString(awkGetPath1(r, N(4))));
  EXPECT_TRUE(isEmptyString(awkGetPath1(r, N(100))));
  EXPECT_TRUE(isEmptyString(awkGetPath1(r, N(-1))));
  // Leaving the end out takes away the last position: 2 still gives 12, and 3 is now a miss.
  AwkValue ex = newAwkValueBox(newRangeBox(10, 13, true).get(), vekRange, 0);
  EXPECT_EQ(text(awkGetPath1(ex, N(2))), "12");
  EXPECT_TRUE(isEmptyString(awkGetPath1(ex, N(3))));
  EXPECT_TRUE(isEmptyString(get(r, {N(0), N(0)})));
}

TEST(PathRead, WalksAndMisses) {
  AwkValue l = L({N(1)});
  // An empty path answers the root object itself.
  EXPECT_EQ(get(l, {}).extRef, l.extRef);
  AwkValue d = Dict({S("x")}, {N(5)});
  // Walking on through a number, or through a key that is absent, ends in the empty string. The
  // count checked next shows that "y" was not created on the way.
  EXPECT_TRUE(isEmptyString(get(d, {S("x"), N(0)})));
  EXPECT_TRUE(isEmptyString(get(d, {S("y"), N(0)})));
  EXPECT_EQ(collectionCount(C(d)), 1);
  EXPECT_TRUE(isEmptyString(get(N(3), {N(0)})));

  // A nested collection read by path can be written to, and the change is seen from the root.
  AwkValue inner = L({N(1)});
  AwkValue root = Dict({S("k")}, {inner});
  AwkValue got = get(root, {S("k")});
  awkEnqueue(got, N(2));
  EXPECT_EQ(text(root), "{\"k\": [1, 2]}");
  EXPECT_EQ(text(get(root, {S("k"), N(1)})), "2");

  AwkValue s = St({S("a"), S("b"), S("c")});
  EXPECT_EQ(text(awkGetPath1(s, N(2))), "c");
  // Queue positions count from the current front. After the dequeue "b" is position 0, and
  // position 2 is past the end.
  AwkValue q = Q({S("a"), S("b"), S("c")});
  awkDequeue(q);
  EXPECT_EQ(text(awkGetPath1(q, N(0))), "b");
  EXPECT_TRUE(isEmptyString(awkGetPath1(q, N(2))));
}

// A child reached through an aliased parent has to be marked as aliased too. Otherwise a later
// write to it would copy, and the parent would miss the change. Reading through an unmarked parent
// leaves the child alone.
TEST(PathRead, AliasingMarkSpreadsToChildren) {
  AwkValue child = L({N(1)});
  AwkValue parent = cowAliasValue(Dict({S("c")}, {child}));
  get(parent, {S("c")});
  EXPECT_TRUE(C(child).cowAliased);
  AwkValue child2 = L({N(1)});
  AwkValue plain = Dict({S("c")}, {child2});
  get(plain, {S("c")});
  EXPECT_FALSE(C(child2).cowAliased);
}

// A missing level is created as a Dict whatever the next key looks like. For the path "z", 0 this
// gives a Dict with the key "0", not a List.
TEST(PathWrite, CreatesDictionariesOnTheWay) {
  AwkValue d = Dict();
  EXPECT_EQ(text(set(d, {S("a"), S("b")}, N(1))), "1");
  EXPECT_EQ(text(d), "{\"a\": {\"b\": 1}}");
  set(d, {S("z"), N(0)}, N(2));
  EXPECT_EQ(text(get(d, {S("z"), S("0")})), "2");
  EXPECT_EQ(C(get(d, {S("z")})).kind, ckDict);

  // In a List, a number standing in the way is replaced: the 7 gives way to a new Dict that takes
  // the key "k".
  AwkValue l = L({N(0), N(7)});
  set(l, {N(1), S("k")}, N(3));
  EXPECT_EQ(text(l), "[0, {\"k\": 3}]");
}

TEST(PathWrite, ListPositions) {
  AwkValue l = L({N(0), N(1), N(2)});
  // Position 3 equals the length and appends. The list then has four elements, so position 5 would
  // leave a gap and is refused with an error, where listStoreAt ignores it.
  EXPECT_EQ(text(awkSetPath1(l, N(3), N(9))), "9");
  EXPECT_EQ(text(l), "[0, 1, 2, 9]");
  EXPECT_EQ(errorOf([&] { awkSetPath1(l, N(5), N(1)); }),
            "ombrix: cannot assign into a List: position 5 is past its end");
  EXPECT_EQ(errorOf([&] { awkSetPath1(l, S("x"), N(1)); }),
            "ombrix: cannot assign into a List: the key names no position");
  // A walk must be refused at the bad position before it creates anything, which the unchanged
  // text below confirms.
  EXPECT_EQ(errorOf([&] {
              set(l, {N(5), S("k")}, N(1));
            }),
            "ombrix: cannot assign into a List: position 5 is past its end");
  EXPECT_EQ(text(l), "[0, 1, 2, 9]");
  EXPECT_EQ(text(awkSetPath1Num(l, 0, S("z"))), "z");
  EXPECT_EQ(errorOf([&] { awkSetPath1Num(l, 0.5, N(1)); }),
            "ombrix: cannot assign into a List: the key names no position");

  // Appending an int at position 2 keeps the native int storage.
  AwkValue n = intList({1, 2});
  awkSetPath1(n, N(2), N(3));
  EXPECT_EQ(C(n).list().listNativeValueKind, nmvkInt);
  // The element type makes a number of a stored collection, as every typed
  // store does, so the list stays native.
  EXPECT_EQ(text(awkSetPath1(n, N(0), L({}))), "0");
  EXPECT_EQ(C(n).list().listNativeValueKind, nmvkInt);
  EXPECT_EQ(text(n), "[0, 2, 3]");
}

TEST(PathWrite, SetPositionStoresNeverDropElements) {
  // Storing 1 at position 2 would leave the Set with two elements, because 1 already stands at
  // position 0. The store is refused so that no element is lost.
  AwkValue s = St({N(1), N(2), N(3)});
  EXPECT_EQ(errorOf([&] { awkSetPath1(s, N(2), N(1)); }),
            "ombrix: cannot assign into a Set: the value is already an element");
  EXPECT_EQ(text(s), "[1, 2, 3]");
  awkSetPath1(s, N(0), N(9));
  // The old element is removed and the new one goes to the end, so a store by position does not
  // keep the position: 1 leaves the front and 9 arrives at the back.
  EXPECT_EQ(text(s), "[2, 3, 9]");
  // Position 1 now holds 3 itself, so storing 3 there is no duplicate. The element is taken out
  // and added again at the end.
  awkSetPath1(s, N(1), N(3));
  EXPECT_EQ(text(s), "[2, 9, 3]");
  // For a Set the position equal to the length does not append, as it would for a List.
  EXPECT_EQ(errorOf([&] { awkSetPath1(s, N(3), N(4)); }),
            "ombrix: cannot assign into a Set: position 3 is past its end");

  // The element is put straight into the storage of a Set in its reference form. Stores by
  // position refuse such a Set, while a List made in the same way accepts them.
  AwkValue ref = newAwkValue(newCollection(ckSet).get());
  C(ref).set().setData.push_back(CollectionVal::ofScalar(N(1)));
  EXPECT_EQ(errorOf([&] { awkSetPath1(ref, N(0), N(5)); }),
            "ombrix: cannot assign into a reference Set");
  EXPECT_EQ(text(ref), "[1]");
  AwkValue refList = newAwkValue(newCollection(ckList).get());
  awkSetPath1(refList, N(0), N(5));
  EXPECT_EQ(text(refList), "[5]");
}

TEST(PathWrite, QueuesAndRefusedWalks) {
  AwkValue q = Q({S("a"), S("b")});
  // One element remains, so position 0 is "b" and position 1 is the end. A Queue refuses a store
  // there instead of appending.
  awkDequeue(q);
  awkSetPath1(q, N(0), S("x"));
  EXPECT_EQ(text(q), "[\"x\"]");
  EXPECT_EQ(errorOf([&] { awkSetPath1(q, N(1), S("y")); }),
            "ombrix: cannot assign into a Queue: position 1 is past its end");
  // A Queue does not replace a plain element by a Dict when a walk goes through it, as a List
  // does. It reports the element instead.
  EXPECT_EQ(errorOf([&] {
              set(q, {N(0), N(0)}, S("y"));
            }),
            "ombrix: cannot assign into a Queue: the element at position 0 is not a collection");
  EXPECT_EQ(errorOf([] { awkSetPath1(N(3), N(0), N(1)); }),
            "ombrix: cannot assign into a value that holds no collection");
  EXPECT_EQ(errorOf([] {
              set(N(3), {N(0), N(0)}, N(1));
            }),
            "ombrix: cannot assign into a value that holds no collection");
  // A store needs at least one key, whereas a read with none simply answers the root.
  EXPECT_EQ(errorOf([] { set(L({}), {}, N(1)); }), "ombrix: cannot assign into an empty key path");
}

TEST(PathWrite, ElementAndKeyTyping) {
  AwkValue l = L({N(0)});
  tagCollectionTyping(&C(l), "int", "", "warn");
  // The warning goes to stderr, so the stream is captured around this one store. One line break
  // means the conversion warned exactly once.
  testing::internal::CaptureStderr();
  AwkValue stored = awkSetPath1(l, N(0), S("3.5"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(text(stored), "3");
  EXPECT_EQ(text(l), "[3]");

  AwkValue d = Dict();
  // The int key type turns the field text "1.0" into the key 1. The string form stores its key as
  // spelled, so the Dict ends up with two entries.
  tagCollectionTyping(&C(d), "", "int", "");
  awkSetPath1(d, F("1.0"), S("a"));
  awkSetPath1Str(d, "1.0", S("b"));
  EXPECT_EQ(text(d), "{\"1\": \"a\", \"1.0\": \"b\"}");
}

TEST(PathWrite, FrozenCollectionsRefuseStores) {
  AwkValue d = Dict({S("a")}, {N(1)});
  C(d).frozen = true;
  // The freeze must be found on each route: a direct store, a walk through a number, a walk that
  // would create a level, and a numeric key.
  for (auto op : std::vector<std::function<void()>>{[&] { awkSetPath1(d, S("a"), N(2)); },
                                                    [&] {
                                                      set(d, {S("a"), S("b")}, N(2));
                                                    },
                                                    [&] {
                                                      set(d, {S("new"), S("b")}, N(2));
                                                    },
                                                    [&] { awkSetPath1Num(d, 1, N(2)); }})
    EXPECT_EQ(errorOf(op), kFrozenAssign);
  EXPECT_EQ(text(d), "{\"a\": 1}");

  // The root is not frozen here, so the walk has to test each level it is about to write, not just
  // the first.
  AwkValue inner = Dict();
  C(inner).frozen = true;
  AwkValue outer = Dict({S("i")}, {inner});
  EXPECT_EQ(errorOf([&] { set(outer, {S("i"), S("k")}, N(1)); }), kFrozenAssign);
}

// awkSetPath1 changes the collection b already refers to. The storage is detached from a, but the
// object stays the same.
TEST(PathWrite, ReferenceFormKeepsTheRootObject) {
  AwkValue a = cowShareValue(Dict({S("x")}, {N(1)}));
  AwkValue b = cowShareValue(a);
  DorrikinCollection* obj = &C(b);
  awkSetPath1(b, S("x"), N(2));
  EXPECT_EQ(&C(b), obj);
  EXPECT_EQ(text(a), "{\"x\": 1}");
  EXPECT_EQ(text(b), "{\"x\": 2}");
}

// The value form answers a new root and leaves its argument alone. Changing one number copies two
// levels, the Dict and the list inside it, which is why the counter rises by 2.
TEST(PathWrite, ValueFormCopiesSharedLevelsOnce) {
  AwkValue inner = L({N(1)});
  AwkValue a = cowShareValue(Dict({S("n")}, {inner}));
  AwkValue b = cowShareValue(a);
  int64_t before = valueCowCopies.load();
  std::vector<AwkValue> keys = {S("n"), N(0)};
  AwkValue r = awkValueSetPath(b, keys.data(), keys.size(), N(9));
  EXPECT_NE(r.extRef, b.extRef);
  EXPECT_EQ(valueCowCopies.load() - before, 2);
  EXPECT_EQ(text(a), "{\"n\": [1]}");
  EXPECT_EQ(text(r), "{\"n\": [9]}");
  EXPECT_EQ(text(inner), "[1]");

  // The value form refuses a number with a message of its own, not the one the reference form
  // gives.
  EXPECT_EQ(errorOf([&] { awkValueSetPath(N(3), keys.data(), keys.size(), N(1)); }),
            "ombrix: value+COW mutation expects a value collection");
  // The result of the intent form carries no bound mark, while the store itself is visible as
  // usual.
  AwkValue i = awkIntentSetPath(a, keys.data(), keys.size(), N(7));
  EXPECT_FALSE(C(i).cowBound);
  EXPECT_EQ(text(get(i, keys)), "7");
}

// The list x is held both by its own value and by a, so the first store has to copy it. After that
// a has a copy of its own, and the second store must not copy again.
TEST(PathWrite, NestedListFromALiteralIsCopiedOnce) {
  AwkValue x = L({N(1)});
  AwkValue a = L({x});
  int64_t before = valueCowCopies.load();
  set(a, {N(0), N(0)}, N(5));
  EXPECT_EQ(valueCowCopies.load() - before, 1);
  EXPECT_EQ(text(x), "[1]");
  EXPECT_EQ(text(a), "[[5]]");
  set(a, {N(0), N(0)}, N(6));
  EXPECT_EQ(valueCowCopies.load() - before, 1);
  EXPECT_EQ(text(a), "[[6]]");
}

// The opposite of the literal case above: under an aliased parent the child is changed directly,
// so its other holder sees the 2 and nothing is copied.
TEST(PathWrite, AliasedParentMarksChildrenWithoutCopying) {
  AwkValue child = L({N(1)});
  AwkValue parent = cowAliasValue(Dict({S("c")}, {child}));
  int64_t before = valueCowCopies.load();
  set(parent, {S("c"), N(0)}, N(2));
  EXPECT_EQ(valueCowCopies.load(), before);
  EXPECT_TRUE(C(child).cowAliased);
  EXPECT_EQ(text(child), "[2]");
}

TEST(PathExists, AnswersWithoutChanging) {
  AwkValue l = L({N(1), N(2)});
  // Existence follows the same rule for list positions as reading does, so the empty text means
  // position 0 and "1.0" names none.
  for (AwkValue k : {N(0), N(1), S("1"), S("")})
    EXPECT_EQ(toNum(awkExistsPath1(l, k)), 1) << text(k);
  for (AwkValue k : {N(2), N(-1), N(1.5), S("1.0"), S(" 1")})
    EXPECT_EQ(toNum(awkExistsPath1(l, k)), 0) << text(k);
  AwkValue n = intList({4});
  EXPECT_EQ(toNum(awkExistsPath1Num(n, 0)), 1);
  // A Set and a Queue answer 0 even though a read at position 0 would find an element.
  for (AwkValue c : {St({N(1)}), Q({N(1)})}) EXPECT_EQ(toNum(awkExistsPath1(c, N(0))), 0);
  AwkValue d = intDict({2}, {5});
  EXPECT_EQ(toNum(awkExistsPath1(d, N(2.9))), 1);
  EXPECT_EQ(toNum(awkExistsPath1Num(d, 2.9)), 1);

  // A number in the middle of the path and a missing key both answer 0, and the text checked below
  // shows that the test creates nothing.
  AwkValue num = Dict({S("a")}, {N(1)});
  EXPECT_EQ(exists(num, {S("a"), S("b")}), 0);
  EXPECT_EQ(exists(num, {S("x"), S("b")}), 0);
  AwkValue nested = Dict({S("a")}, {Dict({S("b")}, {N(1)})});
  EXPECT_EQ(exists(nested, {S("a"), S("b")}), 1);
  EXPECT_EQ(exists(nested, {S("a"), S("c")}), 0);
  EXPECT_EQ(text(num), "{\"a\": 1}");
  EXPECT_EQ(exists(N(3), {N(0)}), 0);
  EXPECT_EQ(toNum(awkExistsPath1Str(nested, "a")), 1);
}

TEST(PathDelete, ByKindAndKey) {
  AwkValue n = intList({4, 5});
  // Deleting from a List closes the gap, so 5 moves from position 1 to 0.
  awkDeletePath1(n, N(0));
  EXPECT_EQ(text(n), "[5]");
  AwkValue d = intDict({2, 3}, {20, 30});
  awkDeletePath1(d, N(2.9));
  EXPECT_EQ(text(d), "{\"3\": 30}");
  AwkValue s = St({N(1), N(2), N(3)});
  // A Set deletes by element and not by position: the key 2 removes the element 2, where position
  // 2 would have removed the 3. The key 0 matches no element and changes nothing.
  awkDeletePath1(s, N(2));
  EXPECT_EQ(text(s), "[1, 3]");
  awkDeletePath1(s, N(0));
  EXPECT_EQ(text(s), "[1, 3]");
  AwkValue q = Q({S("a"), S("b"), S("c")});
  // A Queue does delete by position, and a position past its end is ignored.
  awkDeletePath1(q, N(1));
  EXPECT_EQ(text(q), "[\"a\", \"c\"]");
  awkDeletePath1(q, N(3));
  EXPECT_EQ(text(q), "[\"a\", \"c\"]");
  AwkValue last = Dict({S("k")}, {N(1)});
  awkDeletePath1Str(last, "k");
  EXPECT_EQ(text(last), "{}");
  // Deleting from a number is no error, while storing into one is.
  EXPECT_TRUE(isEmptyString(awkDeletePath1(N(3), N(0))));
  AwkValue l = L({N(1), N(2)});
  awkDeletePath1Num(l, 0);
  EXPECT_EQ(text(l), "[2]");
}

TEST(PathDelete, FrozenTargetsAndSharedLevels) {
  AwkValue d = Dict({S("a")}, {N(1)});
  C(d).frozen = true;
  EXPECT_EQ(errorOf([&] { awkDeletePath1(d, S("a")); }), kFrozenDelete);
  // The frozen level lies below an unfrozen root, so the walk must check the collection it deletes
  // from.
  AwkValue inner = Dict({S("b")}, {N(1)});
  C(inner).frozen = true;
  AwkValue outer = Dict({S("i")}, {inner});
  EXPECT_EQ(errorOf([&] { del(outer, {S("i"), S("b")}); }), kFrozenDelete);

  AwkValue shared = L({N(1), N(2)});
  // The holder shares its nested list with the variable, so the first delete copies it once and
  // the original keeps both elements. The second delete works on the holder's own copy.
  AwkValue holder = L({shared});
  int64_t before = valueCowCopies.load();
  del(holder, {N(0), N(0)});
  EXPECT_EQ(valueCowCopies.load() - before, 1);
  EXPECT_EQ(text(shared), "[1, 2]");
  EXPECT_EQ(text(holder), "[[2]]");
  del(holder, {N(0), N(0)});
  EXPECT_EQ(valueCowCopies.load() - before, 1);
  EXPECT_EQ(text(holder), "[[]]");
  // A delete whose path leads nowhere ends quietly, although a store along the same path would be
  // refused.
  del(holder, {N(5), N(0)});
  EXPECT_EQ(text(holder), "[[]]");
}

// A subscript of a variable makes it an array; a lambda's parameter is a
// scalar even while it holds the unset value.
TEST(CollScalarSubscript, ScalarsRefuseAndAParameterRefusesTheUnsetValueToo) {
  const std::string refused = "can't assign to a scalar; it's used as an array";
  struct Case {
    const char* what;
    AwkValue v;
    bool variableServes, paramServes;
  };
  // The unset value is the one row where the two checks differ. Empty text is already a scalar and
  // is refused by both, so the checks must tell it from unset. Bytes are accepted alongside the
  // collections.
  const Case cases[] = {
      {"unset", newAwkValueUninit(), true, false},
      {"empty text", S(""), false, false},
      {"number", N(5), false, false},
      {"field text", F("7"), false, false},
      {"list", L({N(7), N(8)}), true, true},
      {"dict", D({S("a")}, {N(1)}), true, true},
      {"set", St({N(1)}), true, true},
      {"bytes", newBytesValue(std::string_view("ab")), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorOf([&] { refuseScalarSubscript(c.v); }),
              c.variableServes ? "(no error)" : refused);
    EXPECT_EQ(errorOf([&] { refuseParamSubscript(c.v); }), c.paramServes ? "(no error)" : refused);
  }
}

}  // namespace
}  // namespace ombrix
