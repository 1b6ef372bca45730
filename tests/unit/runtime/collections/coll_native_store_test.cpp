// Native element stores: integer wrapping by element type, the list element
// stores over native and boxed storage, and the native Dict slot stores with
// their key saturation, frozen test and copy-on-write detach.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_native_store.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// The result is a List with native int storage, and the type word decides how later stores are
// converted. The default "int" does not narrow, while "u8" does.
AwkValue intList(std::vector<int64_t> xs, const char* type = "int") {
  return newAwkValue(newTypedIntListCollection(type, "", xs.data(), xs.size()).get());
}
AwkValue floatList(std::vector<double> xs) {
  return newAwkValue(newTypedFloatListCollection("f64", "", xs.data(), xs.size()).get());
}
// Keys and values pair up by position. Passing two empty vectors gives an empty Dict that is still
// native, which the slot stores need: they leave a boxed Dict alone.
AwkValue intDict(std::vector<int64_t> ks, std::vector<int64_t> vs, const char* type = "int") {
  std::vector<NativeMapValue> slots;
  for (int64_t v : vs) slots.push_back(NativeMapValue::ofInt(v));
  return newAwkValue(
      newTypedDictIntCollection(type, "", ks.data(), ks.size(), slots.data(), slots.size()).get());
}
// The counterpart with string keys. Its values are declared "int", though the slot stores do not
// hold later values to that.
AwkValue strDict(std::vector<const char*> ks, std::vector<int64_t> vs) {
  std::vector<Str> keys;
  for (const char* k : ks) keys.emplace_back(k);
  std::vector<NativeMapValue> slots;
  for (int64_t v : vs) slots.push_back(NativeMapValue::ofInt(v));
  return newAwkValue(
      newTypedDictStringCollection("int", "", keys.data(), keys.size(), slots.data(), slots.size())
          .get());
}

// Lists the keys in Dict order, so a comparison checks positions as well as contents. valuesText
// does the same for the values.
std::string keysText(const AwkValue& d) { return elementsText(awkKeys(d)); }
std::string valuesText(const AwkValue& d) { return elementsText(awkValues(d)); }

const std::string kFrozenModify = "ombrix: cannot modify a frozen collection (value is immutable)";

// Narrow types keep the low bits of the number. For u8, 300 - 256 = 44; for i8, 200 - 256 = -56
// and -129 + 256 = 127; for i16, 40000 - 65536 = -25536.
TEST(IntNormalize, WrapsToTheElementWidth) {
  struct Row {
    int64_t n;
    const char* type;
    int64_t want;
  };
  // The 64-bit unsigned types leave -5 as it is, because the result is an int64_t with the same
  // bits. "int", "number" and the empty name do not narrow either.
  const Row rows[] = {
      {300, "u8", 44},
      {-1, "u16", 65535},
      {200, "i8", -56},
      {-129, "i8", 127},
      {256, "byte", 0},
      {-1, "u32", 4294967295},
      {int64_t(1) << 40, "i32", 0},
      {0x80000000LL, "i32", -2147483648LL},
      {40000, "i16", -25536},
      {INT64_MIN, "i64", INT64_MIN},
      {-5, "u64", -5},
      {-5, "uint", -5},
      {123456789012345LL, "int", 123456789012345LL},
      {7, "number", 7},
      {-7, "", -7},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ombrixIntNormalize(r.n, r.type), r.want) << r.n << " " << r.type;
}

// The slot passed in must already have the kind of the list's storage, since this store writes
// straight into the matching array. Converting awk values is the job of listStoreAt.
TEST(ListNativeSet, ReplacesOneElementOfEachNativeKind) {
  AwkValue ints = intList({1, 2, 3});
  listNativeSet(C(ints), 1, NativeMapValue::ofInt(20));
  EXPECT_EQ(C(ints).list().listIntData, (std::vector<int64_t>{1, 20, 3}));

  AwkValue floats = floatList({1.5, 2.5});
  listNativeSet(C(floats), 0, NativeMapValue::ofFloat(-0.25));
  EXPECT_EQ(C(floats).list().listFloatData, (std::vector<double>{-0.25, 2.5}));

  AwkValue strs = awkTagCollectionNative(L({newAwkValue("a"), newAwkValue("b")}), "str", "", "");
  // The string list starts boxed and is moved to native storage by its tag. Without that move the
  // store below would not be testing the string array.
  ASSERT_EQ(C(strs).list().listNativeValueKind, nmvkString);
  listNativeSet(C(strs), 1, NativeMapValue::ofString(Str("zz")));
  EXPECT_EQ(elementsText(strs), "a zz");
}

TEST(ListStoreAt, NativeIntListReplacesAppendsAndIgnoresPastTheEnd) {
  AwkValue v = intList({1, 2, 3});
  // The list has three elements, so position 1 replaces and position 3 appends. It then has four,
  // which puts 5 beyond the end, and -1 names no position. Both of those are ignored without an
  // error.
  listStoreAt(C(v), 1, N(9));
  listStoreAt(C(v), 3, N(4));  // the length: appends
  listStoreAt(C(v), 5, N(7));  // beyond: nothing
  listStoreAt(C(v), -1, N(7));
  EXPECT_EQ(C(v).list().listNativeValueKind, nmvkInt);
  EXPECT_EQ(C(v).list().listIntData, (std::vector<int64_t>{1, 9, 3, 4}));
  // The stores went to the int array alone, so the boxed form is marked stale. Reading the
  // elements afterwards must still show the new values.
  EXPECT_TRUE(C(v).list().listDataDirty);
  EXPECT_EQ(elementsText(v), "1 9 3 4");
}

TEST(ListStoreAt, NativeStoreConvertsByElementType) {
  // The element type converts the value on its way in: 300 wraps to 44 for u8, and the text "2.5"
  // becomes the number 2.5 in a float list.
  AwkValue v = intList({1, 2}, "u8");
  listStoreAt(C(v), 0, N(300));
  EXPECT_EQ(C(v).list().listIntData[0], 44);
  AwkValue f = floatList({1, 2});
  listStoreAt(C(f), 1, newAwkValue("2.5"));
  EXPECT_EQ(C(f).list().listFloatData[1], 2.5);
}

// A collection cannot live in an int array, so this store boxes the entire list first. The
// neighbours 1 and 3 have to be carried over, or they would be lost with the array.
TEST(ListStoreAt, NestedListTurnsANativeListBoxedAndKeepsEveryElement) {
  AwkValue v = intList({1, 2, 3});
  AwkValue inner = L({N(7), N(8)});
  listStoreAt(C(v), 1, inner);
  const ListStore& s = C(v).list();
  EXPECT_EQ(s.listNativeValueKind, nmvkNone);
  ASSERT_EQ(s.listData.size(), 3u);
  EXPECT_EQ(s.listData[1].kind, cvkCollection);
  // The list holds the very collection that inner refers to, not a copy of it.
  EXPECT_EQ(s.listData[1].collVal.get(), heldCollection(inner));
  EXPECT_EQ(text(toAwkValue(s.listData[0])), "1");
  EXPECT_EQ(text(toAwkValue(s.listData[2])), "3");
}

// Boxed storage follows the same position rule: with two elements, position 2 appends, and
// position 4 is then beyond the new length of 3 and is ignored.
TEST(ListStoreAt, BoxedListReplacesAppendsAndIgnoresPastTheEnd) {
  AwkValue v = L({N(1), newAwkValue("x")});
  listStoreAt(C(v), 0, newAwkValue("a"));
  listStoreAt(C(v), 2, N(3));
  listStoreAt(C(v), 4, N(5));
  EXPECT_EQ(elementsText(v), "a x 3");
}

TEST(ListStoreAt, ARetaggedNativeListTakesTheValueBoxed) {
  AwkValue v = intList({1, 2});
  // Setting the word directly, without a tagging call, leaves the int array in place under a type
  // that does not match it. The store has to notice this and box the list, keeping the 2.
  C(v).elemType = Str("str");  // no longer names the int array
  listStoreAt(C(v), 0, newAwkValue("a"));
  EXPECT_EQ(C(v).list().listNativeValueKind, nmvkNone);
  EXPECT_EQ(elementsText(v), "a 2");
}

TEST(ListStoreAt, AnAliasedListMarksANestedCollectionAliased) {
  AwkValue list = cowAliasValue(L({N(1)}));
  // cowShareValue binds the inner list first, so the checks below can show that marking it as
  // aliased also takes the bound mark away.
  AwkValue inner = cowShareValue(L({N(2)}));
  listStoreAt(C(list), 7, inner);  // marked before the position test
  EXPECT_TRUE(C(inner).cowAliased);
  EXPECT_FALSE(C(inner).cowBound);
  EXPECT_EQ(elementsText(list), "1");
}

TEST(SetDictIntNative, FloatKeysSaturateAndTruncate) {
  struct Row {
    double key;
    int64_t stored;
  };
  const Row rows[] = {
      {2.9, 2},           {-2.9, -2},          {NAN, 0},
      {1e300, INT64_MAX}, {-1e300, INT64_MIN}, {INFINITY, INT64_MAX},
  };
  for (const Row& r : rows) {
    AwkValue d = intDict({}, {});
    setDictIntNative(d, r.key, NativeMapValue::ofInt(5));
    // The lookup goes to the native table with the expected integer key, so no conversion on the
    // reading side can hide a wrongly stored key.
    const NativeMapValue* s = C(d).dict().dictIntNativeData.find(r.stored);
    ASSERT_NE(s, nullptr) << r.key;
    EXPECT_EQ(s->intValue, 5);
  }
}

TEST(SetDictIntNative, PresentKeyKeepsItsPlaceAndTheBoxedFormFollows) {
  AwkValue d = intDict({1, 2}, {10, 20});
  // The answer is the Dict that was passed in, so calls can be chained. Key 1 gets the value 11
  // but stays in front of key 2.
  AwkValue r = setDictIntNative(d, 1, NativeMapValue::ofInt(11));
  EXPECT_EQ(r.extRef, d.extRef);
  setDictIntNative(d, 3, NativeMapValue::ofString(Str("t")));  // kind not checked
  // The boxed form is now stale, and the reads below must rebuild it from the native slots, the
  // mixed-in string included.
  EXPECT_TRUE(C(d).dict().dictDataDirty);
  EXPECT_EQ(keysText(d), "1 2 3");
  EXPECT_EQ(valuesText(d), "11 20 t");
}

// A double cannot hold 2^53 + 1 and rounds it to 2^53, so the two keys would fall together in
// setDictIntNative. The exact form takes an int64_t and keeps two entries.
TEST(SetDictIntNative, ExactKeysBeyondTwoTo53StayApart) {
  AwkValue d = intDict({}, {});
  int64_t k = (int64_t(1) << 53) + 1;
  setDictIntNativeExact(d, k, NativeMapValue::ofInt(1));
  setDictIntNativeExact(d, k - 1, NativeMapValue::ofInt(2));
  EXPECT_EQ(C(d).dict().dictIntNativeData.size(), 2u);
  EXPECT_EQ(C(d).dict().dictIntNativeData.find(k)->intValue, 1);
}

TEST(SetDictStringNative, StoresUnderTheKeyAsGiven) {
  AwkValue d = strDict({"a", "b"}, {1, 2});
  setDictStringNative(d, "c", NativeMapValue::ofInt(3));
  // The existing "a" keeps its first place and takes a float slot, although the Dict was declared
  // with int values.
  setDictStringNative(d, "a", NativeMapValue::ofFloat(0.5));
  EXPECT_EQ(keysText(d), "a b c");
  EXPECT_EQ(valuesText(d), "0.5 2 3");
  EXPECT_FALSE(C(d).jsonPure);
}

// These stores act just when the native storage has their own key form. A boxed Dict, a Dict with
// the other key form and a number all come back unchanged and without an error.
TEST(SlotStores, LeaveEverythingButNativeDictsOfTheirKeyFormAlone) {
  AwkValue boxed = awkValueDict(nullptr, 0, nullptr, 0);
  AwkValue str = strDict({"a"}, {1});
  AwkValue ints = intDict({1}, {1});
  AwkValue scalar = N(4);
  EXPECT_EQ(setDictIntNative(boxed, 1, NativeMapValue::ofInt(1)).extRef, boxed.extRef);
  EXPECT_EQ(setDictStringNative(boxed, "k", NativeMapValue::ofInt(1)).extRef, boxed.extRef);
  setDictIntNative(str, 1, NativeMapValue::ofInt(9));
  // The text "1" is not turned into the integer key 1, so the int-keyed Dict keeps its old value.
  setDictStringNative(ints, "1", NativeMapValue::ofInt(9));
  EXPECT_EQ(text(setDictIntNative(scalar, 1, NativeMapValue::ofInt(1))), "4");
  EXPECT_EQ(collectionCount(C(boxed)), 0);
  EXPECT_EQ(valuesText(str), "1");
  EXPECT_EQ(valuesText(ints), "1");
}

TEST(SlotStores, FrozenNativeDictFailsFrozenBoxedDictIsLeftQuietly) {
  AwkValue d = intDict({1}, {1});
  AwkValue s = strDict({"a"}, {1});
  awkFreezeCollectionValue(d);
  awkFreezeCollectionValue(s);
  EXPECT_EQ(errorOf([&] { setDictIntNative(d, 1, NativeMapValue::ofInt(2)); }), kFrozenModify);
  EXPECT_EQ(errorOf([&] { setDictStringNative(s, "a", NativeMapValue::ofInt(2)); }), kFrozenModify);
  EXPECT_EQ(valuesText(d), "1");
  EXPECT_EQ(valuesText(s), "1");
  // A boxed Dict is passed over before the frozen flag is looked at, so the same store that fails
  // on a native Dict is no error here, even though it is frozen.
  AwkValue boxed = awkValueDict(nullptr, 0, nullptr, 0);
  awkFreezeCollectionValue(boxed);
  EXPECT_EQ(errorOf([&] { setDictStringNative(boxed, "a", NativeMapValue::ofInt(2)); }),
            "(no error)");
}

// Storing through b must give it a buffer of its own and leave a with 10 and 20. Unlike the detach
// made by enqueue, this one does not raise the copy counter.
TEST(DetachNativeMapForWrite, ASharedDictGetsItsOwnBufferWithoutCounting) {
  AwkValue a = cowShareValue(intDict({1, 2}, {10, 20}));
  AwkValue b = cowShareValue(a);
  ASSERT_TRUE(C(b).cowShared);
  ASSERT_EQ(cowOwners(C(a)), 2);
  valueCowCopiesReset();
  // The raw pointer serves just to compare addresses after the store. The old buffer stays alive
  // meanwhile because a still owns it.
  RtObject* oldBuffer = C(b).cowBuffer.get();
  setDictIntNative(b, 1, NativeMapValue::ofInt(99));
  EXPECT_NE(C(b).cowBuffer.get(), oldBuffer);
  EXPECT_EQ(cowOwners(C(b)), 1);
  EXPECT_EQ(cowOwners(C(a)), 1);
  EXPECT_FALSE(C(b).cowShared);
  EXPECT_TRUE(C(b).cowBound);
  EXPECT_EQ(toNum(awkValueCowCopies()), 0);
  EXPECT_EQ(valuesText(b), "99 20");
  EXPECT_EQ(valuesText(a), "10 20");
}

TEST(DetachNativeMapForWrite, SoleOwnerOrNoneChangesNothing) {
  // A null collection is accepted and ignored.
  detachNativeMapForWrite(nullptr);
  // Marked shared while its buffer has one owner left: nothing to leave.
  AwkValue a = cowShareValue(strDict({"a"}, {1}));
  // The mark is set by hand to part it from the owner count. The count decides: with one owner
  // there is no copy, and the mark is left standing.
  C(a).cowShared = true;
  ValueCowBuffer* buf = asCowBuffer(C(a).cowBuffer.get());
  ASSERT_EQ(buf->owners, 1);
  detachNativeMapForWrite(&C(a));
  EXPECT_EQ(C(a).cowBuffer.get(), buf);
  EXPECT_TRUE(C(a).cowShared);
}

// The path stores now go through these stores: the general path and the slot
// store agree on key and value.
TEST(SlotStores, AgreeWithThePathStore) {
  AwkValue viaPath = intDict({}, {});
  AwkValue viaSlot = intDict({}, {});
  // Each number serves as both key and value, so the fraction, sign and range rules are compared
  // on both sides at once. 2.9 is stored under key 2 in either Dict.
  for (double k : {2.9, -2.9, 7.0, 1e300}) {
    awkSetPath1Num(viaPath, k, N(k));
    setDictIntNative(viaSlot, k, nativeMapSlot(N(k), "int", ""));
  }
  EXPECT_EQ(keysText(viaPath), keysText(viaSlot));
  EXPECT_EQ(valuesText(viaPath), valuesText(viaSlot));
}

}  // namespace
}  // namespace ombrix
