// Queries and whole-collection transforms: emptiness, keys, values, items,
// contains and index_of (native and boxed), sort order, reverse, merge,
// extend and slice with their bounds, and what results share.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// Builds a list over native int64 storage, so its boxed elements stay marked stale until something
// rebuilds them. The vector is taken by value to keep the buffer alive for the whole call.
AwkValue I64(std::vector<int64_t> xs, const char* mode = "") {
  return newAwkValue(newTypedIntListCollection("i64", mode, xs.data(), xs.size()).get());
}
AwkValue F64(std::vector<double> xs) {
  return newAwkValue(newTypedFloatListCollection("f64", "", xs.data(), xs.size()).get());
}

// Emptiness comes back as the number 1 or 0. A plain number is not empty even when it is 0, while
// an empty string is. The one-slot arrays exist only because C++ has no zero-length arrays; the
// counts passed are 0.
TEST(Query, IsEmpty) {
  Str none[1];
  NativeMapValue vals[1];
  AwkValue emptyNative =
      newAwkValue(newTypedDictStringCollection("int", "", none, 0, vals, 0).get());
  AwkValue range = newAwkValueBox(newRangeBox(5, 1, false).get(), vekRange, flagClassified);
  struct Case {
    AwkValue v;
    double want;
  } cases[] = {
      {emptyNative, 1}, {N(0), 0},      {S(""), 1},     {I64({1}), 0},
      {L({}), 1},       {Q({N(1)}), 0}, {D({}, {}), 1}, {range, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(awkIsEmpty(c.v).numVal, c.want) << text(c.v);
  // Index 3 is the I64({1}) row, so keep the table order. The streamed text in the loop above is
  // evaluated only when an expectation fails, so on a passing run nothing has printed the list
  // before this check.
  EXPECT_TRUE(C(cases[3].v).list().listDataDirty);  // counted without rebuilding
}

// Keys of an integer-keyed dictionary come back as strings, so 1 and 2 print quoted. A struct has
// keys, yet items gives it an empty list, as it does a plain list. Kinds that don't apply produce
// an empty list and raise nothing.
TEST(Query, KeysValuesItems) {
  int64_t ik[] = {1, 2};
  NativeMapValue iv[] = {NativeMapValue::ofInt(10), NativeMapValue::ofInt(20)};
  AwkValue intKeys = newAwkValue(newTypedDictIntCollection("int", "", ik, 2, iv, 2).get());
  struct Case {
    AwkValue got;
    const char* want;
  } cases[] = {
      {awkKeys(St({N(1), S("a")})), "[1, \"a\"]"},
      {awkKeys(L({N(1)})), "[]"},
      {awkKeys(intKeys), "[\"1\", \"2\"]"},
      {awkKeys(N(3)), "[]"},
      {awkValues(D({S("a"), S("b")}, {N(1), S("x")})), "[1, \"x\"]"},
      {awkValues(L({N(1)})), "[]"},
      {awkItems(D({S("a"), S("b")}, {N(1), L({N(2)})})), "[[\"a\", 1], [\"b\", [2]]]"},
      {awkItems(St({N(1)})), "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.got), c.want);
  AwkValue inner = L({N(1)});
  AwkValue vals = awkValues(D({S("k")}, {inner}));
  // Pointer equality proves that values hands out the nested list itself. A change made through
  // the result would therefore show in the source, unlike the results of extend, merge and slice,
  // which hold copies.
  EXPECT_EQ(C(vals).list().listData[0].collVal.get(), inner.extRef);  // shared
  EXPECT_EQ(cowOwners(C(inner)), 3);
  AwkValue typed = awkKeys(intKeys);
  EXPECT_TRUE(C(typed).elemType.empty());
}

// Dictionaries are searched by key, so the value 1 is not found. A typed list converts the needle
// first: "2.0" finds 2, but 2.5 does not, because a lossy conversion counts as a miss and raises
// nothing even in fail or strict mode. NaN never matches itself, -0.0 matches 0.0, and nested
// lists compare by content, not by their printed text.
TEST(Query, Contains) {
  AwkValue nan = N(std::nan(""));
  struct Case {
    AwkValue coll, needle;
    double want;
  } cases[] = {
      {D({S("a")}, {N(1)}), S("a"), 1},
      {D({S("a")}, {N(1)}), N(1), 0},
      {D({S("a")}, {N(1)}), L({}), 0},
      {I64({2}), S("2.0"), 1},
      {I64({2}), N(2.5), 0},
      {I64({2}, "fail"), N(2.5), 0},
      {I64({2}, "strict"), N(1e300), 0},
      {F64({nan.numVal}), nan, 0},
      {F64({0.0}), N(-0.0), 1},
      {L({L({N(1), N(2)})}), L({N(1), N(2)}), 1},
      {L({L({N(1), N(2)})}), S("[1, 2]"), 0},
      {L({N(1), S("b")}), F("1"), 1},
      {Q({N(4)}), N(4), 1},
      {N(5), N(5), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(awkContains(c.coll, c.needle).numVal, c.want)
        << text(c.coll) << " " << text(c.needle);
  int64_t ik[] = {7};
  NativeMapValue iv[] = {NativeMapValue::ofInt(1)};
  AwkValue intKeys = newAwkValue(newTypedDictIntCollection("int", "", ik, 1, iv, 1).get());
  // The text needle has to become the integer 7 before it can match a natively stored integer key.
  EXPECT_EQ(awkContains(intKeys, S("7")).numVal, 1);
  // The search leaves native storage as it is.
  AwkValue l = I64({1, 2});
  awkContains(l, N(2));
  EXPECT_TRUE(C(l).list().listDataDirty);
}

// Positions start at 0 and a miss gives -1. Unlike contains, the search does not convert "2.0" to
// match a native 2. Dictionaries and plain strings also give -1, so this is no substring search.
TEST(Query, IndexOf) {
  AwkValue q = Q({N(1), N(2), N(3)});
  // With 1 popped, the queue holds 2 and 3, so 3 must be reported at 1, counted from the current
  // front and not from its first storage slot.
  C(q).deque().dequeData.popFront();
  struct Case {
    AwkValue coll, needle;
    double want;
  } cases[] = {
      {L({S("a"), S("b")}), S("b"), 1},
      {I64({2}), S("2.0"), -1},
      {I64({5, 2}), N(2), 1},
      {q, N(3), 1},
      {D({S("a")}, {N(1)}), S("a"), -1},
      {S("abc"), S("b"), -1},
      {L({N(1)}), N(9), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(awkIndexOf(c.coll, c.needle).numVal, c.want);
}

// Strings compare byte by byte, so "10" comes before "9" and "B" (0x42) before "a" (0x61), with
// the two-byte letter starting at 0xC3 last. Field text that looks numeric compares as a number,
// giving 9 then 10. Collections sort after scalars. Sets and queues are sorted into lists;
// dictionaries and plain values give an empty list.
TEST(Query, SortOrder) {
  struct Case {
    AwkValue v;
    const char* want;
  } cases[] = {
      {L({N(10), N(9), N(100)}), "[9, 10, 100]"},
      {L({S("10"), S("9")}), "[\"10\", \"9\"]"},
      {L({F("10"), F("9")}), "[9, 10]"},
      {D({S("a")}, {N(1)}), "[]"},
      {L({L({N(1)}), S("b")}), "[\"b\", [1]]"},
      {St({N(3), N(1), N(2)}), "[1, 2, 3]"},
      {Q({S("b"), S("a"), S("c")}), "[\"a\", \"b\", \"c\"]"},
      {L({S("b"), S("B"), S("\xc3\xa9"), S("a")}), "[\"B\", \"a\", \"b\", \"\xc3\xa9\"]"},
      {N(4), "[]"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(awkSort(c.v)), c.want);
  // Input text "1" and the number 1 compare equal and keep their order.
  AwkValue one = F("1");
  AwkValue sorted = awkSort(L({N(2), one, N(1)}));
  const auto& d = C(sorted).list().listData;
  // The two equal elements print alike, so the field flag is what tells them apart. The field
  // value went in ahead of the number 1 and must come out ahead of it.
  EXPECT_EQ(d[0].scalarVal.flags & flagFromFieldSrc, flagFromFieldSrc);
  EXPECT_EQ(d[1].scalarVal.flags & flagFromFieldSrc, 0);
  // A long input keeps stability across many merge widths.
  std::vector<AwkValue> many;
  // The formula yields only the 11 values 0 to 10, in a scattered order that starts 0, 4, 8, 1, so
  // the input is full of duplicates.
  for (int i = 0; i < 300; ++i) many.push_back(N((i * 37) % 11));
  AwkValue big = awkSort(L(many));
  const auto& b = C(big).list().listData;
  for (size_t i = 1; i < b.size(); ++i) EXPECT_LE(b[i - 1].scalarVal.numVal, b[i].scalarVal.numVal);
}

TEST(Query, SortOfACollectionInsideItselfEnds) {
  AwkValue l = L({N(2), N(1)});
  DorrikinCollection* c = heldCollection(l);
  // The list now holds a reference to itself, so any code that walks nested elements without
  // tracking where it has been would never return.
  c->list().listData.push_back(CollectionVal::ofCollection(Ref<DorrikinCollection>(c)));
  // The scalars sort first and the nested list last. That inner list still prints as 2, 1 because
  // sorting left the source order alone, and its own reference back to itself prints as [...].
  EXPECT_EQ(text(awkSort(l)), "[1, 2, [2, 1, [...]]]");
  // Removing the element breaks the cycle; otherwise the list would keep itself alive after the
  // test.
  c->list().listData.clear();
}

// When both dictionaries have a key, merge takes the right-hand value but keeps the key's first
// position: a becomes 2 and still precedes b. An operand of the wrong kind contributes nothing, so
// merging two numbers gives an empty dictionary and extending a list by a dictionary leaves just
// the list's elements.
TEST(Query, ReverseMergeExtend) {
  AwkValue inner = L({N(2)});
  struct Case {
    AwkValue got;
    const char* want;
  } cases[] = {
      {awkReverse(L({N(1), S("a"), N(3)})), "[3, \"a\", 1]"},
      {awkReverse(D({S("a")}, {N(1)})), "[]"},
      {awkMerge(D({S("a")}, {N(1)}), D({S("a"), S("b")}, {N(2), N(3)})), "{\"a\": 2, \"b\": 3}"},
      {awkMerge(L({N(1)}), D({S("k")}, {N(1)})), "{\"k\": 1}"},
      {awkMerge(N(1), N(2)), "{}"},
      {awkExtend(L({N(1), inner}), D({S("k")}, {N(1)})), "[1, [2]]"},
      {awkExtend(Q({N(1)}), St({N(2)})), "[1, 2]"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.got), c.want);
  AwkValue ext = awkExtend(L({inner}), L({}));
  // Nested collections are copied even when the other operand adds nothing, so the result can be
  // changed without touching the input.
  EXPECT_NE(C(ext).list().listData[0].collVal.get(), inner.extRef);
  AwkValue merged = awkMerge(D({S("k")}, {inner}), N(0));
  EXPECT_NE(C(merged).dict().dictData.find(std::string_view("k"))->collVal.get(), inner.extRef);
  EXPECT_TRUE(C(awkReverse(I64({1, 2}))).elemType.empty());
}

TEST(Query, SliceBounds) {
  AwkValue five = L({N(0), N(1), N(2), N(3), N(4)});
  struct Case {
    AwkValue lo, hi;
    const char* want;
  } cases[] = {
      {N(-2), N(2), "[0, 1]"},
      {N(2), N(1), "[]"},
      {N(0), N(100), "[0, 1, 2, 3, 4]"},
      {N(1.9), N(3), "[1, 2]"},
      {N(0), N(std::nan("")), "[0, 1, 2, 3, 4]"},
      {N(0), N(-std::nan("")), "[]"},
      {N(1e19), N(5), "[]"},
      {N(-1e19), N(2), "[0, 1]"},
      {N(3), N(1e19), "[3, 4]"},
      {N(std::nan("")), N(5), "[]"},
      {N(-std::nan("")), N(1), "[0]"},
      {S("1"), S("2"), "[1]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text(awkSlice(five, c.lo, c.hi)), c.want) << c.lo.numVal << " " << c.hi.numVal;
  AwkValue inner = L({N(1)});
  AwkValue s = awkSlice(L({inner}), N(0), N(1));
  EXPECT_NE(C(s).list().listData[0].collVal.get(), inner.extRef);
  EXPECT_EQ(text(awkSlice(D({S("a")}, {N(1)}), N(0), N(9))), "[]");
}

}  // namespace
}  // namespace ombrix
