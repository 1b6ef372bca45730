// List entry points of compiled code: each fast path against the general path
// (in-range, negative and past-the-end positions, shared and frozen lists),
// integer wrapping in native storage, and the reads and length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/collections/coll_fast_list.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_boxes.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// The elements are kept as plain int64_t in listIntData, which several tests inspect directly. The
// type decides how a value wraps and the mode decides whether a loss is an error.
AwkValue intList(std::vector<int64_t> xs, const char* type = "int", const char* mode = "") {
  return newAwkValue(newTypedIntListCollection(type, mode, xs.data(), xs.size()).get());
}
AwkValue floatList(std::vector<double> xs, const char* type = "f64", const char* mode = "") {
  return newAwkValue(newTypedFloatListCollection(type, mode, xs.data(), xs.size()).get());
}
// A second holder of the same list, as binding to another variable makes it.
AwkValue bindTwice(AwkValue& v) {
  // The caller's own variable is replaced by the shared value too. Both holders then count as
  // shared, so a write through either one has to leave the other's elements untouched.
  v = cowShareValue(v);
  return cowShareValue(v);
}
// Kind and flags are compared as well as the number, so a value that merely prints the same does
// not pass.
bool isNumberValue(const AwkValue& v, double x) {
  return v.extKind == vekScalar && v.flags == 10 && v.numVal == x;
}

const std::string kFrozenAssign =
    "ombrix: cannot assign into a frozen collection (value is immutable)";
// Storing and appending fail with different verbs on a frozen list, so the tests need both texts.
const std::string kFrozenEnqueue =
    "ombrix: cannot enqueue onto a frozen collection (value is immutable)";

TEST(ListSetNum, PositionsOfAnUnsharedUntypedList) {
  // A position past the end, or none, is refused as the general store
  // refuses it; the list is left as it was.
  const std::string past = "ombrix: cannot assign into a List: position 4 is past its end";
  const std::string none = "ombrix: cannot assign into a List: the key names no position";
  struct Row {
    double index;
    std::string after;
    std::string error;
  };
  // The list has three elements. Position 3 equals the length and appends, and 4 would leave a gap
  // and is refused. Fractions are not rounded, so -0.5 does not mean 0; like -1, NaN and 1e300 it
  // names no position, which is a different error.
  const Row rows[] = {
      {0.0, "9 2 3", ""},   {2.0, "1 2 9", ""},     {3.0, "1 2 3 9", ""},
      {4.0, "1 2 3", past}, {-1.0, "1 2 3", none},  {1.5, "1 2 3", none},
      {NAN, "1 2 3", none}, {1e300, "1 2 3", none}, {-0.5, "1 2 3", none},
  };
  // A new list for each row keeps the append at 3.0 from shifting the positions of the later rows.
  for (const Row& r : rows) {
    AwkValue v = L({N(1), N(2), N(3)});
    if (r.error.empty())
      EXPECT_TRUE(isNumberValue(awkListSetNum(v, r.index, 9), 9)) << r.index;
    else
      EXPECT_EQ(errorOf([&] { awkListSetNum(v, r.index, 9); }), r.error) << r.index;
    EXPECT_EQ(elementsText(v), r.after) << r.index;
  }
}

TEST(ListSetNum, FastStoreMatchesTheGeneralStoreInRange) {
  for (double index : {0.0, 1.0, 2.0}) {
    // The element in the middle is text, so index 1 also covers replacing a string with a number.
    AwkValue fast = L({N(1), S("x"), N(3)});
    AwkValue general = L({N(1), S("x"), N(3)});
    awkListSetNum(fast, index, 2.5);
    awkSetPath1Num(general, index, N(2.5));
    EXPECT_EQ(elementsText(fast), elementsText(general));
  }
}

TEST(ListSetNum, ASharedListTakesTheGeneralPathAndIsCopied) {
  AwkValue a = L({N(1), N(2)});
  AwkValue b = bindTwice(a);
  // Cleared after the binding, so that the single copy counted below belongs to the write through
  // b.
  valueCowCopiesReset();
  awkListSetNum(b, 0.0, 7);
  EXPECT_EQ(elementsText(b), "7 2");
  EXPECT_EQ(elementsText(a), "1 2");
  EXPECT_EQ(toNum(awkValueCowCopies()), 1);
  // The general store knows no position 1.5: it refuses, nothing changes.
  AwkValue c = bindTwice(a);
  // The position is refused although the list is shared, and neither holder changes.
  EXPECT_EQ(errorOf([&] { awkListSetNum(c, 1.5, 7); }),
            "ombrix: cannot assign into a List: the key names no position");
  EXPECT_EQ(elementsText(c), "1 2");
  EXPECT_EQ(elementsText(a), "1 2");
}

TEST(ListSetNum, FrozenListFailsWhereverTheIndex) {
  // 5 and -1 are positions the store refuses on an unfrozen list. Getting the frozen error here
  // shows that the freeze is judged before the position.
  for (double index : {0.0, 5.0, -1.0}) {
    AwkValue v = L({N(1)});
    awkFreezeCollectionValue(v);
    EXPECT_EQ(errorOf([&] { awkListSetNum(v, index, 2); }), kFrozenAssign) << index;
    EXPECT_EQ(errorOf([&] { awkListSetFloat(v, int64_t(index), 2); }), kFrozenAssign);
    EXPECT_EQ(errorOf([&] { awkListSetInt(v, int64_t(index), 2); }), kFrozenAssign);
    EXPECT_EQ(elementsText(v), "1");
  }
}

TEST(ListSetNum, TypedBoxedListIsCoercedByTheGeneralStore) {
  // Tagging the list int leaves the fast path unable to store a raw 2.7. The store has to convert
  // it to 2, and both the answer and the elements must match those of the general store.
  AwkValue v = awkTagCollection(L({N(1), N(5)}), "int", "", "");
  AwkValue general = awkTagCollection(L({N(1), N(5)}), "int", "", "");
  AwkValue got = awkListSetNum(v, 1.0, 2.7);
  EXPECT_EQ(text(got), text(awkSetPath1Num(general, 1.0, N(2.7))));
  EXPECT_EQ(elementsText(v), elementsText(general));
  EXPECT_EQ(elementsText(v), "1 2");
}

TEST(ListSetNum, NativeFloatListStoresInPlace) {
  AwkValue v = floatList({1.5, 2.5});
  // The result says whether the fast path did the work. False means that the list was not touched
  // and the caller has to use the general store. With two elements, 2.0 is the length and appends;
  // by the time of 4.0 the length is 3, so that position is past the end.
  EXPECT_TRUE(awkListFastNumSet(v, 1.0, 8));
  EXPECT_FALSE(awkListFastNumSet(v, 1.9, 7));  // no position: the general store refuses
  EXPECT_TRUE(awkListFastNumSet(v, 2.0, 9));
  EXPECT_FALSE(awkListFastNumSet(v, 4.0, 9));
  EXPECT_FALSE(awkListFastNumSet(v, -1.0, 9));
  // The native array is checked first and the text after it, so both views of the list are known
  // to agree.
  EXPECT_EQ(C(v).list().listFloatData, (std::vector<double>{1.5, 8, 9}));
  EXPECT_EQ(elementsText(v), "1.5 8 9");
  // Writing in place clears this mark as well.
  EXPECT_FALSE(C(v).jsonPure);
}

TEST(ListFastPaths, RefuseWhatTheyCannotWriteInPlace) {
  // One value for each reason to refuse: frozen, held twice, aliased, an element type that needs
  // conversion, a native array of integers, and a Dict. A write in place would break the freeze,
  // reach another holder or store an element of the wrong form.
  AwkValue frozen = L({N(1)});
  awkFreezeCollectionValue(frozen);
  AwkValue shared = L({N(1)});
  AwkValue other = bindTwice(shared);
  AwkValue aliased = cowAliasValue(L({N(1)}));
  AwkValue typed = awkTagCollection(L({N(1)}), "str", "", "");
  AwkValue nativeInt = intList({1});
  AwkValue dict = awkValueDict(nullptr, 0, nullptr, 0);
  for (const AwkValue* v : {&frozen, &shared, &aliased, &typed, &nativeInt, &dict}) {
    EXPECT_FALSE(awkListFastNumSet(*v, 0.0, 5));
    EXPECT_FALSE(awkListFastNumPush(*v, 5));
  }
  EXPECT_FALSE(awkListFastNumPush(N(3), 5));
  EXPECT_EQ(elementsText(shared), "1");
  // The element type "number" does not stop the fast path, since a double needs no conversion
  // there.
  AwkValue number = awkTagCollection(L({N(1)}), "number", "", "");
  EXPECT_TRUE(awkListFastNumPush(number, 5));
  EXPECT_EQ(elementsText(number), "1 5");
}

TEST(ListPushNum, FastAndGeneralAppendAlike) {
  AwkValue fast = L({N(1)});
  AwkValue general = L({N(1)});
  EXPECT_TRUE(isNumberValue(awkListPushNum(fast, 0.5), 0.5));
  awkEnqueue(general, N(0.5));
  EXPECT_EQ(elementsText(fast), elementsText(general));
  AwkValue frozen = L({});
  awkFreezeCollectionValue(frozen);
  // The list is empty, so the error comes from the append itself and not from an element it would
  // replace.
  EXPECT_EQ(errorOf([&] { awkListPushNum(frozen, 1); }), kFrozenEnqueue);
  EXPECT_EQ(errorOf([&] { awkListPushFloat(frozen, 1); }), kFrozenEnqueue);
  EXPECT_EQ(errorOf([&] { awkListPushInt(frozen, 1); }), kFrozenEnqueue);
}

TEST(ListPushInt, NativeStorageWrapsToTheElementType) {
  struct Row {
    const char* type;
    int64_t n;
    int64_t stored;
  };
  // The stored value keeps the low bits of the type: 300 gives 44 in u8, -1 gives 65535 in u16,
  // 200 gives -56 in i8, and 2^32 gives 0 in i32. A u64 element shares the int64_t storage, so -1
  // keeps its bits and still reads as -1.
  const Row rows[] = {
      {"u8", 300, 44},       {"u16", -1, 65535}, {"i8", 200, -56},
      {"i32", 1LL << 32, 0}, {"int", -7, -7},    {"u64", -1, -1},
  };
  for (const Row& r : rows) {
    AwkValue v = intList({}, r.type);
    // In place, the answer is the stored value and not n. The set that follows replaces the same
    // element, so the array ends with one entry.
    EXPECT_EQ(awkListPushInt(v, r.n), r.stored) << r.type;
    EXPECT_EQ(awkListSetInt(v, 0, r.n), r.stored) << r.type;
    EXPECT_EQ(C(v).list().listIntData, (std::vector<int64_t>{r.stored})) << r.type;
  }
}

// In place or not, a value the type cannot hold is judged by the list's
// mode, as the interpreter's store judges it; one that fits stays quiet.
TEST(ListPushInt, StrictModeComplainsInPlaceAndThroughTheGeneralPath) {
  const std::string loss =
      "ombrix: type error: value 300 loses information coercing to u8 (becomes 44)";
  for (const char* mode : {"strict", "fail"}) {
    AwkValue v = intList({1}, "u8", mode);
    EXPECT_EQ(errorOf([&] { awkListPushInt(v, 300); }), loss) << mode;
    EXPECT_EQ(errorOf([&] { awkListSetInt(v, 0, 300); }), loss) << mode;
    EXPECT_EQ(awkListPushInt(v, 255), 255) << mode;
    // With a second holder the push can no longer happen in place. It takes the general path,
    // which must report the loss in the same words.
    AwkValue other = bindTwice(v);
    EXPECT_EQ(errorOf([&] { awkListPushInt(other, 300); }), loss) << mode;
    // Just the 255 was added; none of the three refused writes left anything behind.
    EXPECT_EQ(C(v).list().listIntData, (std::vector<int64_t>{1, 255})) << mode;
  }
}

TEST(ListPushInt, LargeIntegersKeepEveryDigitInBoxedStorage) {
  // 2^53 + 1 is the first positive integer a double cannot hold. The push, the text and the
  // integer read keep it exact, while the float read rounds it to 9007199254740992.
  const int64_t big = (int64_t(1) << 53) + 1;
  AwkValue v = L({});
  EXPECT_EQ(awkListPushInt(v, big), big);
  EXPECT_EQ(elementsText(v), "9007199254740993");
  EXPECT_EQ(awkListGetInt(v, 0), big);
  EXPECT_EQ(awkListGetFloat(v, 0), 9007199254740992.0);
}

TEST(ListPushInt, SharedTypedListStaysNativeThroughTheGeneralPath) {
  AwkValue a = intList({1, 2}, "u8");
  AwkValue b = bindTwice(a);
  // The answer differs from the path in place: it is 300 as given, although the element becomes
  // 44.
  EXPECT_EQ(awkListSetInt(b, 1, 300), 300);  // the general store's answer is n
  // The copy made for b keeps its native integer storage instead of falling back to boxed
  // elements.
  EXPECT_EQ(C(b).list().listNativeValueKind, nmvkInt);
  EXPECT_EQ(elementsText(b), "1 44");
  EXPECT_EQ(elementsText(a), "1 2");
}

TEST(ListSetInt, PositionsOfBoxedAndNativeLists) {
  struct Row {
    int64_t i;
    int64_t ret;
    std::string after;
    std::string error;
  };
  // With two elements, position 2 appends, 3 is past the end and -1 names no position. Boxed and
  // native lists have to agree on all four rows, errors included.
  const Row rows[] = {
      {0, 5, "5 2", ""},
      {2, 5, "1 2 5", ""},
      {3, 5, "1 2", "ombrix: cannot assign into a List: position 3 is past its end"},
      {-1, 5, "1 2", "ombrix: cannot assign into a List: the key names no position"}};
  for (const Row& r : rows) {
    AwkValue boxed = L({N(1), N(2)});
    AwkValue native = intList({1, 2});
    if (r.error.empty()) {
      EXPECT_EQ(awkListSetInt(boxed, r.i, 5), r.ret);
      EXPECT_EQ(awkListSetInt(native, r.i, 5), r.ret);
    } else {
      EXPECT_EQ(errorOf([&] { awkListSetInt(boxed, r.i, 5); }), r.error) << r.i;
      EXPECT_EQ(errorOf([&] { awkListSetInt(native, r.i, 5); }), r.error) << r.i;
    }
    EXPECT_EQ(elementsText(boxed), r.after) << r.i;
    EXPECT_EQ(elementsText(native), r.after) << r.i;
  }
}

TEST(ListPushFloat, TypedIntListIsCoercedByEnqueue) {
  AwkValue boxed = awkTagCollection(L({}), "int", "", "");
  AwkValue native = intList({});
  AwkValue general = awkTagCollection(L({}), "int", "", "");
  // The answer is the number pushed, 2.7, and not the element the int list made of it.
  EXPECT_EQ(awkListPushFloat(boxed, 2.7), 2.7);
  EXPECT_EQ(awkListPushFloat(native, 2.7), 2.7);
  awkEnqueue(general, N(2.7));
  EXPECT_EQ(elementsText(boxed), elementsText(general));
  EXPECT_EQ(elementsText(native), elementsText(general));
  // A float pushed onto a native integer list does not change the kind of its storage.
  EXPECT_EQ(C(native).list().listNativeValueKind, nmvkInt);
}

TEST(ListPushFloat, NativeF32ListStoresWhatTheGeneralStoreStores) {
  // A value single precision holds stays on the fast path; any other goes
  // through the element conversion, as the interpreter's store does.
  AwkValue v = floatList({}, "f32", "coerce");
  // 0.5 is exact in single precision, whereas 0.1 is not and is stored as the nearest float
  // widened back to double.
  EXPECT_EQ(awkListPushFloat(v, 0.5), 0.5);
  awkListPushFloat(v, 0.1);
  // The list holds two elements here, so position 2 appends the third.
  awkListSetFloat(v, 2, 0.2);
  EXPECT_EQ(errorOf([&] { awkListSetFloat(v, 5, 0.3); }),
            "ombrix: cannot assign into a List: position 5 is past its end");
  // Replaces the 0.5 at the front and answers with the converted value. The list is now 0.3, 0.1,
  // 0.2, the order in which the general list below is filled.
  EXPECT_TRUE(isNumberValue(awkListSetNum(v, 0, 0.3), double(0.3f)));
  AwkValue general = floatList({}, "f32", "coerce");
  for (double x : {0.3, 0.1, 0.2}) awkEnqueue(general, N(x));
  EXPECT_EQ(elementsText(v), elementsText(general));
  EXPECT_EQ(awkListGetFloat(v, 1), double(0.1f));
  // Without the coerce mode a lossy value stops the run there.
  AwkValue strict = floatList({}, "f32");
  EXPECT_NE(errorOf([&] { awkListPushFloat(strict, 0.1); }), "");
}

TEST(ListGet, ReadsAgreeWithTheGeneralRead) {
  AwkValue nested = L({N(1)});
  // The elements cover text with a leading number ("12abc" gives 12), a nested list (0), numeric
  // text, a fraction (-3.9 gives -3 as an integer) and text with no number (0). Positions 5 and -1
  // lie outside the list and also read as 0.
  AwkValue v = L({S("12abc"), nested, S("42"), N(-3.9), S("x")});
  struct Row {
    int64_t i;
    int64_t asInt;
    double asFloat;
  };
  const Row rows[] = {{0, 12, 12}, {1, 0, 0}, {2, 42, 42}, {3, -3, -3.9},
                      {4, 0, 0},   {5, 0, 0}, {-1, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(awkListGetInt(v, r.i), r.asInt) << r.i;
    EXPECT_EQ(awkListGetFloat(v, r.i), r.asFloat) << r.i;
  }
}

TEST(ListGet, NativeListsAndOtherValues) {
  AwkValue ints = intList({5, -6});
  EXPECT_EQ(awkListGetInt(ints, 1), -6);
  EXPECT_EQ(awkListGetFloat(ints, 1), -6.0);  // through the general read
  EXPECT_EQ(awkListGetInt(ints, 2), 0);
  AwkValue floats = floatList({2.5});
  EXPECT_EQ(awkListGetInt(floats, 0), 2);
  EXPECT_EQ(awkListGetFloat(floats, 0), 2.5);
  // A range is read by position without being a list: position 2 from 10 is 12, and position 9 is
  // beyond its end and gives 0.
  AwkValue range = newAwkValueBox(newRangeBox(10, 13, false).get(), vekRange, 0);
  EXPECT_EQ(awkListGetInt(range, 2), 12);
  EXPECT_EQ(awkListGetFloat(range, 9), 0);
  EXPECT_EQ(awkListGetInt(N(4), 0), 0);
}

TEST(ListGet, ANativeListIsReadFromItsNativeArrayAfterFastWrites) {
  AwkValue v = awkTagCollectionNative(L({S("1"), S("2")}), "str", "", "");
  // Stops the test if the list is not stored natively, since the reads below would then prove
  // nothing about the native array.
  ASSERT_EQ(C(v).list().listNativeValueKind, nmvkString);
  elementsText(v);  // the boxed form is now current
  // After this write the boxed form made by the line above is out of date. A read taken from it
  // would give 1 instead of 77.
  awkSetPath1Num(v, 0, S("77"));
  EXPECT_EQ(awkListGetInt(v, 0), 77);
  EXPECT_EQ(awkListGetFloat(v, 0), 77);
}

TEST(ListLen, ListsAndOtherValues) {
  AwkValue ks[] = {S("a"), S("b"), S("c")};
  AwkValue vs[] = {N(1), N(2), N(3)};
  struct Row {
    AwkValue v;
    int64_t want;
  };
  // A Dict answers with its number of entries. The text has five characters but six bytes, since
  // its second character takes two, and the bytes are counted. The range from 1 to 4 is built
  // without its end, so it holds 1, 2 and 3.
  const Row rows[] = {
      {L({N(1), N(2)}), 2},    {floatList({}), 0},
      {intList({1, 2, 3}), 3}, {awkValueDict(ks, 3, vs, 3), 3},
      {S("h\xc3\xa9llo"), 6},  {newAwkValueBox(newRangeBox(1, 4, true).get(), vekRange, 0), 3},
  };
  for (const Row& r : rows) EXPECT_EQ(awkListLen(r.v), r.want) << text(r.v);
}

TEST(ListFastPaths, AFastWriteMarksTheListNoLongerAsRead) {
  AwkValue v = L({N(1)});
  // Set by hand so that its clearing can be seen, and set again before the push because the first
  // write has already cleared it.
  C(v).jsonPure = true;
  awkListSetNum(v, 0, 2);
  EXPECT_FALSE(C(v).jsonPure);
  C(v).jsonPure = true;
  awkListPushInt(v, 3);
  EXPECT_FALSE(C(v).jsonPure);
}

}  // namespace
}  // namespace ombrix
