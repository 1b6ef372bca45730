// The collection object (stores by kind, ordered map, ring deque, element
// conversions, names) and construction, printing, equality, length and the
// value-semantics push, with the hooks that reach them from the value module.
#include "runtime/collections/collections.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/collections/value_equality.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// Checks collection values from creation to release, mostly by building a value, running one
// operation on it and comparing its printed text with a literal. The builders N, S, L and D,
// together with text and errorOf, come from the shared test helpers; wrap turns the Ref returned
// by a typed factory into the same kind of value. Where text is not enough, heldCollection reaches
// the object behind a value, so a test can look at its stores, sharing marks and native arrays.
// The push tests depend on cowShareValue having been called first, since the owner count decides
// between writing in place and copying.
AwkValue wrap(const Ref<DorrikinCollection>& c) { return newAwkValue(c.get()); }

TEST(CollectionModel, GetCollectionOnlyForCollectionValuesWithABox) {
  EXPECT_EQ(getCollection(N(3)), nullptr);
  EXPECT_EQ(getCollection(S("x")), nullptr);
  // The kind says collection but there is no box behind it, so getCollection has to check both and
  // return null.
  AwkValue boxless;
  boxless.extKind = vekCollection;
  EXPECT_EQ(getCollection(boxless), nullptr);
  AwkValue l = L({N(1)});
  EXPECT_EQ(getCollection(l).get(), l.extRef);
}

TEST(CollectionModel, ToCollectionValSharesTheObject) {
  AwkValue l = L({N(1)});
  CollectionVal cv = toCollectionVal(l);
  ASSERT_EQ(cv.kind, cvkCollection);
  EXPECT_EQ(cv.collVal.get(), l.extRef);
  // Appending through the converted handle must show up in the original value; a conversion that
  // copied would leave the text at [1].
  cv.collVal->list().listData.push_back(CollectionVal::ofScalar(N(2)));
  EXPECT_EQ(text(l), "[1, 2]");
  CollectionVal u = toCollectionVal(AwkValue());
  EXPECT_EQ(u.kind, cvkScalar);
  EXPECT_EQ(u.scalarVal.flags, 0);
}

TEST(CollectionModel, EnumerationNames) {
  // The number 5 lies one past ckDict, and 4 one past nmvkString. Numbers outside an enumeration
  // give an empty name.
  struct Case {
    std::string_view got, want;
  } cases[] = {
      {collectionKindEnumName(0), "ckList"},
      {collectionKindEnumName(4), "ckDict"},
      {collectionKindEnumName(5), ""},
      {collectionValKindEnumName(1), "cvkCollection"},
      {nativeMapValueKindEnumName(3), "nmvkString"},
      {nativeMapValueKindEnumName(4), ""},
      {collectionKindName(ckDeque), "Deque"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CollectionModel, DroppingOneSharerLeavesOwnersAlone) {
  AwkValue a = cowShareValue(L({N(1)}));
  AwkValue b = cowShareValue(a);
  auto* ca = heldCollection(a);
  // Sharing a gives b a different box, yet the owner count read through a is already 2.
  ASSERT_NE(a.extRef, b.extRef);
  EXPECT_EQ(cowOwners(*ca), 2);
  b = AwkValue();
  // Dropping b does not lower the count. It may therefore be higher than the number of live
  // holders, and code must not read it as an exact reference count.
  EXPECT_EQ(cowOwners(*ca), 2);
}

TEST(CollectionModel, NativeListLengthComesFromTheNativeArray) {
  int64_t items[] = {4, 5, 6};
  AwkValue l = wrap(newTypedIntListCollection("i64", "", items, 3));
  // The three items sit only in the native integer array. A length taken from listData would be 0
  // instead of 3.
  EXPECT_TRUE(heldCollection(l)->list().listData.empty());
  EXPECT_EQ(toNum(awkLengthCollection(l)), 3);
}

TEST(OrderedMap, InsertionOrderReplacementAndDeletion) {
  OrderedMap<Str, int> m;
  for (int i = 0; i < 1000; ++i) m.put(int64ToStr(i), i);
  m.put(Str("5"), -5);  // keeps its position
  // Erasing the 500 even keys leaves the odd ones, and putting "0" back makes 501. The odd keys
  // start 1, 3, 5, so "5" is found at index 2 even though its value was replaced after all the
  // inserts.
  for (int i = 0; i < 1000; i += 2) EXPECT_TRUE(m.erase(int64ToStr(i).view()));
  EXPECT_FALSE(m.erase(std::string_view("0")));
  m.put(Str("0"), 42);  // a deleted key comes back at the end
  EXPECT_EQ(m.size(), 501u);
  std::vector<std::string> keys;
  for (const auto& e : m) keys.emplace_back(e.key.view());
  ASSERT_EQ(keys.size(), 501u);
  EXPECT_EQ(keys[0], "1");
  EXPECT_EQ(keys[2], "5");
  EXPECT_EQ(keys.back(), "0");
  EXPECT_EQ(*m.find(std::string_view("5")), -5);
  EXPECT_EQ(m.find(std::string_view("4")), nullptr);
  // Churn through many delete/insert rounds: tombstones are compacted away.
  OrderedMap<int64_t, int> n;
  // From round 3 on, each round adds r and removes r - 3, so three entries remain after every
  // round and the last three keys are left at the end.
  for (int64_t r = 0; r < 20000; ++r) {
    n.put(r, int(r));
    if (r >= 3) n.erase(r - 3);
  }
  std::vector<int64_t> left;
  for (const auto& e : n) left.push_back(e.key);
  EXPECT_EQ(left, (std::vector<int64_t>{19997, 19998, 19999}));
}

TEST(CollDeque, BothEndsAcrossGrowth) {
  CollDeque d;
  for (int i = 0; i < 20; ++i) d.pushBack(CollectionVal::ofScalar(N(i)));
  // The order is now -5 to -1 followed by 0 to 19. Popping both ends leaves 23 elements, from -4
  // at index 0 to 18 at index 22.
  for (int i = 1; i <= 5; ++i) d.pushFront(CollectionVal::ofScalar(N(-i)));
  EXPECT_EQ(d.size(), 25u);
  // The distance between head and tail equals the element count even after pushes at the front.
  EXPECT_EQ(d.tail() - d.head(), 25u);
  EXPECT_EQ(d.popFront().scalarVal.numVal, -5);
  EXPECT_EQ(d.popBack().scalarVal.numVal, 19);
  EXPECT_EQ(d[0].scalarVal.numVal, -4);
  EXPECT_EQ(d[22].scalarVal.numVal, 18);
  // Index 1 holds -3. Removing it closes the gap, so -2 moves to index 1 while both ends keep
  // their values.
  d.eraseAt(1);
  EXPECT_EQ(d.size(), 22u);
  EXPECT_EQ(d[0].scalarVal.numVal, -4);
  EXPECT_EQ(d[1].scalarVal.numVal, -2);
  EXPECT_EQ(d.back().scalarVal.numVal, 18);
}

TEST(Printing, FormsOfCollectionsAndElements) {
  // Input text that looks like a number prints unquoted and keeps its spelling, so 3.0 does not
  // become 3. Input text that is only a word is quoted like any string.
  AwkValue field = newAwkValueFromField("3.0");
  AwkValue word = newAwkValueFromField("ab");
  struct Case {
    AwkValue v;
    const char* want;
  } cases[] = {
      {L({N(1), S("a"), L({N(2)})}), "[1, \"a\", [2]]"},
      {D({S("x"), S("y")}, {N(1), S("z")}), "{\"x\": 1, \"y\": \"z\"}"},
      {D({}, {}), "{}"},
      {L({}), "[]"},
      {wrap(newQueueCollection(nullptr, 0)), "[]"},
      {L({AwkValue()}), "[\"\"]"},
      {L({newAwkValueUninit()}), "[\"\"]"},
      {L({field, word, N(0.5)}), "[3.0, \"ab\", 0.5]"},
      {D({S("q\"k")}, {S("a\\b")}), "{\"q\"k\": \"a\\b\"}"},
  };
  // Uninitialized elements print as an empty quoted string. Quotes and backslashes inside strings
  // are copied as they are, without escapes, so the printed form cannot always be parsed back.
  for (const Case& c : cases) EXPECT_EQ(text(c.v), c.want);
  EXPECT_EQ(formatCollection(nullptr).view(), "[]");
}

TEST(Printing, ACollectionInsideItselfIsCutShort) {
  AwkValue l = L({N(1)});
  DorrikinCollection* c = heldCollection(l);
  // The list now holds a counted reference to itself. The count cannot reach zero on its own,
  // which is why the test clears the stores at the end.
  c->list().listData.push_back(CollectionVal::ofCollection(Ref<DorrikinCollection>(c)));
  AwkValue d = D({S("k")}, {N(1)});
  DorrikinCollection* dc = heldCollection(d);
  dc->dict().dictData.put(Str("me"), CollectionVal::ofCollection(Ref<DorrikinCollection>(dc)));
  // The inner mark uses the brackets of the repeated collection's kind: [...] for a list and {...}
  // for a dictionary.
  EXPECT_EQ(text(l), "[1, [...]]");
  EXPECT_EQ(text(d), "{\"k\": 1, \"me\": {...}}");
  AwkValue l2 = L({N(1)});
  DorrikinCollection* c2 = heldCollection(l2);
  c2->list().listData.push_back(CollectionVal::ofCollection(Ref<DorrikinCollection>(c2)));
  // These are two separate objects, each containing itself. The comparison has to end rather than
  // follow the cycles, and it treats them as equal.
  EXPECT_TRUE(collectionEqual(c, c2));
  // Break the cycles so the objects are freed.
  c->list().listData.clear();
  c2->list().listData.clear();
  dc->dict().dictData.clear();
}

TEST(Construction, DictKeysAndSetDuplicates) {
  // Three keys meet two values, and the key without a value is dropped.
  EXPECT_EQ(text(D({S("a"), S("b"), S("c")}, {N(1), N(2)})), "{\"a\": 1, \"b\": 2}");
  // A repeated key keeps its first position but takes the last value, so "a" stays in front with
  // 3.
  EXPECT_EQ(text(D({S("a"), S("b"), S("a")}, {N(1), N(2), N(3)})), "{\"a\": 3, \"b\": 2}");
  EXPECT_EQ(text(D({N(1), N(0.5)}, {S("x"), S("y")})), "{\"1\": \"x\", \"0.5\": \"y\"}");
  std::vector<AwkValue> xs{N(1), N(2), N(1)};
  EXPECT_EQ(text(wrap(newSetCollection(xs.data(), 3))), "[1, 2]");
  AwkValue first = L({N(1)});
  std::vector<AwkValue> ls{first, L({N(1)})};
  Ref<DorrikinCollection> s = newSetCollection(ls.data(), 2);
  ASSERT_EQ(s->set().setData.size(), 1u);
  // The two lists are separate objects with equal contents, so the set keeps one element. It is
  // the first object itself, neither a copy nor the later duplicate.
  EXPECT_EQ(s->set().setData[0].collVal.get(), first.extRef);
}

TEST(Construction, NestedListIsTheSameObjectAndShared) {
  AwkValue inner = L({N(2)});
  AwkValue outer = L({inner});
  DorrikinCollection* in = heldCollection(inner);
  EXPECT_EQ(heldCollection(outer)->list().listData[0].collVal.get(), in);
  EXPECT_TRUE(in->cowShared);
  // Putting inner into outer copies nothing. Instead the one object is marked shared and counts
  // two owners, the variable and the element.
  EXPECT_EQ(cowOwners(*in), 2);
}

TEST(Construction, TypedDictionaries) {
  Str keys[] = {Str("a"), Str("b"), Str("a")};
  NativeMapValue vals[] = {NativeMapValue::ofInt(1), NativeMapValue::ofInt(2),
                           NativeMapValue::ofInt(3)};
  AwkValue d = wrap(newTypedDictStringCollection("int", "", keys, 3, vals, 3));
  // Three native pairs with a repeated key make two entries; the later value 3 replaces 1, as in
  // the boxed form.
  EXPECT_EQ(toNum(awkLengthCollection(d)), 2);
  EXPECT_EQ(text(d), "{\"a\": 3, \"b\": 2}");
  int64_t ik[] = {7, 8};
  NativeMapValue fv[] = {NativeMapValue::ofFloat(0.5), NativeMapValue::ofFloat(2)};
  AwkValue di = wrap(newTypedDictIntCollection("f64", "", ik, 2, fv, 2));
  EXPECT_EQ(text(di), "{\"7\": 0.5, \"8\": 2}");
}

TEST(Equality, StructuralByKind) {
  // Both vectors hold the same numbers in opposite order. Sets built from them must be equal,
  // while lists and deques must differ.
  std::vector<AwkValue> a{N(1), N(2)}, b{N(2), N(1)};
  int64_t native[] = {1, 2};
  struct Case {
    AwkValue x, y;
    bool equal;
  } cases[] = {
      {wrap(newSetCollection(a.data(), 2)), wrap(newSetCollection(b.data(), 2)), true},
      {L({N(1), N(2)}), L({N(2), N(1)}), false},
      {L({N(1), N(2)}), wrap(newQueueCollection(a.data(), 2)), false},
      {wrap(newTypedIntListCollection("i64", "", native, 2)), L({N(1), N(2)}), true},
      {D({S("a"), S("b")}, {N(1), N(2)}), D({S("b"), S("a")}, {N(2), N(1)}), true},
      {D({S("a")}, {N(1)}), D({S("a")}, {S("1.0")}), false},
      {L({L({N(1)})}), L({L({newAwkValueFromField("1")})}), true},
      {wrap(newDequeCollection(a.data(), 2)), wrap(newDequeCollection(b.data(), 2)), false},
      {L({wrap(newSetCollection(a.data(), 2)), N(1)}),
       L({wrap(newSetCollection(b.data(), 2)), N(1)}), true},
      {L({wrap(newSetCollection(a.data(), 2)), N(1)}),
       L({wrap(newSetCollection(b.data(), 2)), N(2)}), false},
      {D({S("k")}, {L({N(1)})}), D({S("k")}, {L({N(2)})}), false},
      {D({S("k")}, {L({N(1)})}), D({S("j")}, {L({N(1)})}), false},
      {L({L({N(1)}), N(2)}), L({N(1), N(2)}), false},
  };
  // Kind counts, so a list never equals a queue with the same elements here. Storage does not: a
  // native integer list equals a boxed one. Each pair goes through both the structural comparison
  // and the general value equality, which have to agree.
  for (const Case& c : cases) {
    EXPECT_EQ(collectionEqual(heldCollection(c.x), heldCollection(c.y)), c.equal)
        << text(c.x) << " vs " << text(c.y);
    EXPECT_EQ(awkEqualValues(c.x, c.y), c.equal);
  }
  EXPECT_TRUE(collectionEqual(nullptr, nullptr));
  // The temporary list lives until the end of the full expression, so the raw pointer stays valid
  // during the call.
  EXPECT_FALSE(collectionEqual(heldCollection(L({})), nullptr));
}

TEST(Length, OfEveryKindOfValue) {
  int64_t items[] = {1, 2, 3, 4};
  std::vector<AwkValue> q{N(1), N(2)};
  // With false as the last argument the range from 1 to 5 includes both ends, hence the length 5
  // below.
  AwkValue range = newAwkValueBox(newRangeBox(1, 5, false).get(), vekRange, flagClassified);
  AwkValue boxless;
  boxless.extKind = vekCollection;
  struct Case {
    AwkValue v;
    double want;
  } cases[] = {
      {S("h\xc3\xa9llo"), 6},
      {N(12.5), 4},
      {L({N(1), N(2)}), 2},
      {wrap(newTypedIntListCollection("i64", "", items, 4)), 4},
      {wrap(newQueueCollection(q.data(), 2)), 2},
      {D({S("a")}, {N(1)}), 1},
      {range, 5},
      {boxless, double(text(boxless).size())},
  };
  // Strings are measured in bytes: the accented letter takes two, which makes 6. A number is
  // measured by its text, so 12.5 gives 4, and a collection value without a box falls back to the
  // length of its text.
  for (const Case& c : cases) {
    AwkValue n = awkLengthCollection(c.v);
    EXPECT_EQ(n.numVal, c.want);
    // The flags are compared exactly, so the result must be a plain classified number without any
    // string part.
    EXPECT_EQ(n.flags, flagNumValid | flagClassified);
  }
  ASSERT_NE(valueHooks.collLengthHandler, nullptr);
  EXPECT_EQ(valueHooks.collLengthHandler(L({N(1), N(2), N(3)})), 3);
}

TEST(ValuePush, AppendsWithValueSemantics) {
  // This share gives the fresh list its first holder. With one holder only, the push may write in
  // place and return the same box.
  AwkValue l = cowShareValue(L({N(1)}));
  AwkValue w = awkValuePush(l, S("a"));
  EXPECT_EQ(w.extRef, l.extRef);  // not shared: in place
  EXPECT_EQ(text(w), "[1, \"a\"]");
  AwkValue other = cowShareValue(w);
  // The copy counter is global and other tests move it, so only the difference counts.
  int64_t before = valueCowCopies.load();
  AwkValue w2 = awkValuePush(other, N(2));
  EXPECT_EQ(valueCowCopies.load() - before, 1);
  EXPECT_EQ(text(w2), "[1, \"a\", 2]");
  // The push through other made its own copy first, so the earlier holder still sees two elements.
  EXPECT_EQ(text(w), "[1, \"a\"]");
}

TEST(ValuePush, Refusals) {
  // A dictionary passes the collection check and fails only at the List check, and it must come
  // out unchanged.
  AwkValue dict = D({S("a")}, {N(1)});
  EXPECT_EQ(errorOf([&] { awkValuePush(dict, N(1)); }), "ombrix: ValuePush expects a value List");
  EXPECT_EQ(text(dict), "{\"a\": 1}");
  EXPECT_EQ(errorOf([&] { awkValuePush(N(3), N(1)); }),
            "ombrix: value+COW mutation expects a value collection");
  // An object straight from newCollection is a reference collection, which value push refuses even
  // though its kind is List.
  Ref<DorrikinCollection> ref = newCollection(ckList);
  EXPECT_EQ(errorOf([&] { awkValuePush(wrap(ref), N(1)); }),
            "ombrix: value+COW mutation received a reference collection");
  AwkValue frozen = L({N(1)});
  freezeCollectionDeep(heldCollection(frozen));
  EXPECT_EQ(errorOf([&] { awkValuePush(frozen, N(2)); }),
            "ombrix: cannot push onto a frozen collection (value is immutable)");
  EXPECT_EQ(text(frozen), "[1]");
}

TEST(ValuePush, ReachesNativeStorage) {
  int64_t items[] = {1, 2};
  AwkValue l = wrap(newTypedIntListCollection("i64", "", items, 2));
  AwkValue w = awkValuePush(l, N(3));
  EXPECT_EQ(toNum(awkLengthCollection(w)), 3);
  EXPECT_EQ(text(w), "[1, 2, 3]");
  w = awkValuePush(w, N(4));
  // Number pushes go to the native vector, not the boxed store, so the list keeps its native form.
  EXPECT_EQ(heldCollection(w)->list().listIntData, (std::vector<int64_t>{1, 2, 3, 4}));
  // A numeric type makes a number of a collection, as every store does.
  w = awkValuePush(w, L({N(5)}));
  EXPECT_EQ(text(w), "[1, 2, 3, 4, 0]");
  // A nested collection cannot be native: a string list leaves native storage.
  AwkValue s = awkTagCollectionNative(L({S("a")}), "str", "", "");
  EXPECT_EQ(heldCollection(s)->list().listNativeValueKind, nmvkString);
  s = awkValuePush(s, L({N(5)}));
  EXPECT_EQ(text(s), "[\"a\", [5]]");
  EXPECT_EQ(heldCollection(s)->list().listNativeValueKind, nmvkNone);
  // Retagged to a word without native form: the push is kept, boxed.
  int64_t one[] = {1};
  AwkValue r = wrap(newTypedIntListCollection("i64", "", one, 1));
  tagCollectionTyping(heldCollection(r), "number", "", "");
  r = awkValuePush(r, S("x"));
  // The 1 stored natively before the retagging has to survive the move to boxed elements.
  EXPECT_EQ(text(r), "[1, \"x\"]");
}

TEST(ValuePush, StrictTypingRefusesSharedOrNot) {
  // Both rounds expect the same error, because the type check has to come before any copy made for
  // a shared list.
  for (bool shared : {false, true}) {
    AwkValue l = cowShareValue(L({}));
    tagCollectionTyping(heldCollection(l), "u8", "", "strict");
    // keep is declared outside the if so that the second holder lives through the whole round.
    AwkValue keep;
    if (shared) keep = cowShareValue(l);
    int64_t before = valueCowCopies.load();
    // In eight bits 300 becomes 300 - 256 = 44. The unchanged counter afterwards shows that no
    // copy was made for a refused push.
    EXPECT_EQ(errorOf([&] { awkValuePush(l, N(300)); }),
              "ombrix: type error: value 300 loses information coercing to u8 (becomes 44)");
    EXPECT_EQ(valueCowCopies.load(), before);
    EXPECT_EQ(text(l), "[]");
    int64_t big[] = {1};
    AwkValue native = wrap(newTypedIntListCollection("u8", "strict", big, 1));
    if (shared) keep = cowShareValue(cowShareValue(native));
    // This number is larger than any 64-bit integer, so it must be refused before it is narrowed
    // for native storage.
    EXPECT_THROW(awkValuePush(native, newAwkValueFromField("99999999999999999999")), AwkFatalError);
    EXPECT_EQ(text(native), "[1]");
  }
}

TEST(Release, LongNestedChainsPrintAndFreeWithoutRecursion) {
  AwkValue head = L({N(0)});
  // One list wrapped 300000 times makes 300001 levels: as many opening brackets, the digit, and as
  // many closing ones. The digit is at index 300001, so the slice from 299998 shows three opening
  // brackets, the 0 and four closing ones.
  for (int i = 0; i < 300000; ++i) head = L({head});
  std::string printed = text(head);
  EXPECT_EQ(printed.size(), 2 * 300001u + 1);
  EXPECT_EQ(printed.substr(299998, 8), "[[[0]]]]");
  AwkValue d = D({S("k")}, {N(1)});
  for (int i = 0; i < 100000; ++i) d = D({S("k")}, {d});
  EXPECT_EQ(text(d).substr(0, 12), "{\"k\": {\"k\": ");
  AwkValue twin = L({N(0)}), other = L({N(1)});
  // other differs from head only in the innermost number, so the comparison must reach the bottom
  // before it can say no. One stack frame per level would risk overflowing the stack.
  for (int i = 0; i < 300000; ++i) {
    twin = L({twin});
    other = L({other});
  }
  EXPECT_TRUE(awkEqualValues(head, twin));
  EXPECT_FALSE(awkEqualValues(head, other));
  // Overwriting the outermost value releases the whole chain at once, which must not recurse once
  // per level.
  head = N(0);
  EXPECT_EQ(text(head), "0");
}

// Nested releases are queued by the outermost one; a thread that releases a
// nested collection and ends leaves nothing behind (the leak checker of
// sanitizer builds sees any queue it kept), and a later release on the same
// thread starts from an empty queue.
TEST(Release, NestedReleasesOnEndingThreadsKeepNothing) {
  for (int t = 0; t < 4; ++t) {
    std::thread th([] {
      // The second round releases on a thread that has already emptied its queue once.
      for (int round = 0; round < 2; ++round) {
        AwkValue v = L({L({N(1)}), D({S("k")}, {L({N(2)})})});
        EXPECT_EQ(text(v), "[[1], {\"k\": [2]}]");
        v = N(0);
      }
    });
    th.join();
  }
}

}  // namespace
}  // namespace ombrix
