// Dictionary entry points of compiled code: slot reads and their conversions,
// typed writers with key saturation and integer conversion by the mode, and
// what they do to shared, frozen and boxed Dicts; reads checked against the
// general read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/collections/coll_fast_dict.hpp"
#include "runtime/collections/coll_inplace.hpp"
#include "runtime/collections/coll_native_store.hpp"
#include "runtime/collections/coll_paths.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

AwkValue intDict(const char* type = "int") {
  return newAwkValue(newTypedDictIntCollection(type, "", nullptr, 0, nullptr, 0).get());
}
AwkValue strDict(const char* type = "int") {
  return newAwkValue(newTypedDictStringCollection(type, "", nullptr, 0, nullptr, 0).get());
}
// Holds one entry, "a" with the number 5, in the boxed form. The tests use it to show that the
// native entry points do not see this entry although the general read finds it.
AwkValue boxedDict() {
  AwkValue k = newAwkValue("a");
  AwkValue v = newAwkValueNum(5);
  return awkValueDict(&k, 1, &v, 1);
}

// The tests compare the whole message, so a change of wording in the runtime has to be made here
// too.
const std::string kFrozenModify = "ombrix: cannot modify a frozen collection (value is immutable)";

TEST(DictReaders, ConvertWhateverSlotTheyFind) {
  struct Row {
    NativeMapValue slot;
    int64_t asInt;
    double asFloat;
    std::string asText;
  };
  // Each row gives the slot and what the three kinds of read make of it. Integer reads cut toward
  // zero (-2.9 gives -2) and clamp (1e300 gives INT64_MAX). -9007199254740993 is one step beyond
  // what a double holds exactly, so the float read gives -9007199254740992 while the integer and
  // text reads keep every digit. Text is read as a number where it is one, and "x" gives 0.
  const Row rows[] = {
      {NativeMapValue::ofInt(5), 5, 5.0, "5"},
      {NativeMapValue::ofInt(-9007199254740993LL), -9007199254740993LL, -9007199254740992.0,
       "-9007199254740993"},
      {NativeMapValue::ofFloat(2.0), 2, 2.0, "2"},
      {NativeMapValue::ofFloat(0.5), 0, 0.5, "0.5"},
      {NativeMapValue::ofFloat(-2.9), -2, -2.9, "-2.9"},
      {NativeMapValue::ofFloat(1e300), INT64_MAX, 1e300, text(newAwkValueNum(1e300))},
      {NativeMapValue::ofString(Str("42")), 42, 42, "42"},
      {NativeMapValue::ofString(Str("4.9")), 4, 4.9, "4.9"},
      {NativeMapValue::ofString(Str("x")), 0, 0, "x"},
  };
  for (const Row& r : rows) {
    AwkValue d = intDict();
    AwkValue s = strDict();
    // These setters keep the slot in the kind it came in, although the Dict is typed int: the 0.5
    // row still reads back as "0.5". The conversions under test therefore happen on reading.
    setDictIntNative(d, 1, r.slot);
    setDictStringNative(s, "k", r.slot);
    EXPECT_EQ(getDictIntV(d, 1.0), r.asInt) << r.asText;
    EXPECT_EQ(getDictIntNativeV(d, 1), r.asInt) << r.asText;
    EXPECT_EQ(getDictStringIntV(s, "k"), r.asInt) << r.asText;
    EXPECT_EQ(getDictIntFloatV(d, 1.0), r.asFloat) << r.asText;
    EXPECT_EQ(getDictIntFloatNativeV(d, 1), r.asFloat) << r.asText;
    EXPECT_EQ(getDictStringFloatV(s, "k"), r.asFloat) << r.asText;
    EXPECT_EQ(text(getDictIntStringV(d, 1.0)), r.asText);
    EXPECT_EQ(text(getDictStringStringV(s, "k")), r.asText);
    // The general read sees the same entry.
    EXPECT_EQ(text(awkGetPath1Num(d, 1.0)), r.asText);
    // Agreement with the general read matters because both kinds of access can meet in one Dict; a
    // fast write has to be visible to code that reads by path.
    EXPECT_EQ(text(awkGetPath1Str(s, "k")), r.asText);
  }
}

TEST(DictReaders, AbsentKeysAndOtherValuesReadAsNothing) {
  AwkValue d = intDict();
  AwkValue s = strDict();
  AwkValue boxed = boxedDict();
  // Each reader meets an empty Dict of its own key form, a Dict of the other key form and a boxed
  // Dict. All three give the zero or empty text of the type read, with no error.
  for (const AwkValue* v : {&d, &s, &boxed}) {
    EXPECT_EQ(getDictIntV(*v, 3.0), 0);
    EXPECT_EQ(getDictIntFloatV(*v, 3.0), 0.0);
    EXPECT_EQ(text(getDictIntStringV(*v, 3.0)), "");
    EXPECT_EQ(getDictIntNativeV(*v, 3), 0);
    EXPECT_EQ(getDictStringIntV(*v, "a"), 0);  // the boxed Dict holds "a"
    EXPECT_EQ(getDictStringFloatV(*v, "a"), 0.0);
    EXPECT_EQ(text(getDictStringStringV(*v, "a")), "");
  }
  // The typed readers cannot tell a missing entry from a stored 0. The slot read can, because
  // absence has its own kind, nmvkNone, and a value that is no Dict answers the same way.
  EXPECT_EQ(getDictIntNative(d, 1).kind, nmvkNone);
  EXPECT_EQ(getDictStringNative(newAwkValueNum(1), "a").kind, nmvkNone);
}

TEST(DictReaders, AnIntegerElementAsAValueIsUnsetWhenAbsentAndNeverMade) {
  AwkValue d = intDict();
  AwkValue s = strDict();
  // The value lies beyond 2^53, so a path through a double would show up as ...992 in the text
  // compared below.
  setDictIntIntNativeV(d, 1, -9007199254740993LL);
  setDictStringIntNativeV(s, "k", 7);
  EXPECT_EQ(text(getDictIntIntValueV(d, 1)), "-9007199254740993");
  EXPECT_EQ(text(getDictStringIntValueV(s, "k")), "7");
  EXPECT_TRUE(isUnsetValue(getDictIntIntValueV(d, 2)));
  EXPECT_TRUE(isUnsetValue(getDictStringIntValueV(s, "zz")));
  EXPECT_TRUE(isUnsetValue(getDictStringIntValueV(boxedDict(), "a")));  // no native Dict
  // The misses on 2 and "zz" came before this count. A read that created its key would make the
  // lengths 2.
  EXPECT_EQ(toNum(awkLengthCollection(d)), 1);
  EXPECT_EQ(toNum(awkLengthCollection(s)), 1);
}

TEST(DictWriters, FloatKeysAndValuesSaturate) {
  AwkValue d = intDict();
  // Key and value are both cut toward zero: 2.9 becomes key 2 and 7.8 becomes 7. The value is
  // converted before it is stored, so the text read also gives "7" and not "7.8".
  AwkValue r = setDictIntIntV(d, 2.9, 7.8);
  // The writer hands back the Dict it was given. With a single holder the write needs no new
  // collection, so both values refer to the same one.
  EXPECT_EQ(r.extRef, d.extRef);
  EXPECT_EQ(getDictIntV(d, 2.0), 7);
  EXPECT_EQ(text(getDictIntStringV(d, 2.0)), "7");
  // A key that is not a number becomes 0, and a key too large for 64 bits becomes INT64_MAX. Two
  // different huge keys would therefore share one entry.
  setDictIntIntV(d, NAN, 1);
  setDictIntIntV(d, 1e300, 1e300);
  EXPECT_EQ(getDictIntNativeV(d, 0), 1);
  EXPECT_EQ(getDictIntNativeV(d, INT64_MAX), INT64_MAX);
  // The slot read saturates its key like the writer does, so 1e300 finds the entry stored under
  // INT64_MAX.
  EXPECT_EQ(getDictIntNative(d, 1e300).intValue, INT64_MAX);
}

TEST(DictWriters, ExactInt64KeysBeyondTwoTo53) {
  AwkValue d = intDict();
  // k is 9007199254740993. As doubles, k and k - 1 would both be 9007199254740992 and the second
  // write would replace the first; the size of 2 at the end shows that the native entry points
  // keep the keys apart.
  const int64_t k = (int64_t(1) << 53) + 1;
  setDictIntIntNativeV(d, k, 1);
  setDictIntFloatNativeV(d, k - 1, 2.5);
  EXPECT_EQ(getDictIntNativeV(d, k), 1);
  EXPECT_EQ(getDictIntFloatNativeV(d, k - 1), 2.5);
  EXPECT_EQ(C(d).dict().dictIntNativeData.size(), 2u);
}

TEST(DictWriters, NativeIntWritersWrapToTheElementType) {
  AwkValue d = intDict("u8");
  AwkValue s = strDict("i8");
  // Wrapping keeps the low bits of the element type: 300 - 256 = 44 for u8, and 200 - 256 = -56
  // for i8.
  setDictIntIntNativeV(d, 1, 300);
  setDictStringIntNativeV(s, "a", 200);
  EXPECT_EQ(getDictIntNativeV(d, 1), 44);
  EXPECT_EQ(getDictStringIntV(s, "a"), -56);
  setDictIntIntV(d, 2, 300);  // the float writers do not wrap
  EXPECT_EQ(getDictIntNativeV(d, 2), 300);
}

// A value the element type cannot hold is judged by the Dict's mode, as the
// interpreter's store judges it; one that fits is stored quietly.
TEST(DictWriters, NativeIntWritersJudgeALossByTheMode) {
  const std::string loss =
      "ombrix: type error: value 300 loses information coercing to u8 (becomes 44)";
  // The two modes give the same error for this loss, and the int-keyed and string-keyed writers
  // word it alike.
  for (const char* mode : {"fail", "strict"}) {
    AwkValue d = newAwkValue(newTypedDictIntCollection("u8", mode, nullptr, 0, nullptr, 0).get());
    AwkValue s =
        newAwkValue(newTypedDictStringCollection("u8", mode, nullptr, 0, nullptr, 0).get());
    EXPECT_EQ(errorOf([&] { setDictIntIntNativeV(d, 1, 300); }), loss) << mode;
    EXPECT_EQ(errorOf([&] { setDictStringIntNativeV(s, "a", 300); }), loss) << mode;
    // 255 is the largest u8, so it is stored without complaint even after the failed write to the
    // same Dict.
    setDictIntIntNativeV(d, 2, 255);
    EXPECT_EQ(getDictIntNativeV(d, 2), 255) << mode;
    EXPECT_EQ(getDictIntNativeV(d, 1), 0) << mode;  // nothing stored
  }
  AwkValue w = newAwkValue(newTypedDictIntCollection("u8", "warn", nullptr, 0, nullptr, 0).get());
  setDictIntIntNativeV(w, 1, 300);  // warns, then stores the wrapped value
  EXPECT_EQ(getDictIntNativeV(w, 1), 44);
}

TEST(DictWriters, AFloatSlotInAnIntDictIsKeptAsAFloat) {
  AwkValue d = intDict("i64");
  // The float writer does not coerce to the element type. The slot stays a float, the integer read
  // cuts 2.75 to 2 on the way out, and the text read still shows the fraction.
  setDictIntFloatV(d, 1, 2.75);
  EXPECT_EQ(getDictIntNative(d, 1).kind, nmvkFloat);
  EXPECT_EQ(getDictIntV(d, 1), 2);
  EXPECT_EQ(text(getDictIntStringV(d, 1)), "2.75");
}

TEST(DictWriters, StringWritersAndTheBoxedFormInInsertionOrder) {
  AwkValue s = strDict("str");
  setDictStringStringV(s, "b", "two");
  // 1.9 is cut to 1 by the integer writer, which is why the values below read "0.5 1".
  setDictStringIntV(s, "a", 1.9);
  setDictStringFloatV(s, "b", 0.5);  // present: keeps its place
  EXPECT_EQ(elementsText(awkKeys(s)), "b a");
  EXPECT_EQ(elementsText(awkValues(s)), "0.5 1");
  AwkValue d = intDict("str");
  setDictIntStringV(d, 3, "c");
  setDictIntStringV(d, 1, "a");
  // Integer keys come out in the order they were written, 3 before 1, and are not sorted.
  EXPECT_EQ(elementsText(awkKeys(d)), "3 1");
  EXPECT_EQ(text(getDictIntStringV(d, 1)), "a");
}

TEST(DictWriters, BoxedOrWrongKeyFormDictsAreLeftAlone) {
  AwkValue boxed = boxedDict();
  // A boxed Dict is not an error for a native writer. It returns its argument with the entry still
  // 5, so a caller cannot tell from the result that nothing was written.
  AwkValue r = setDictStringIntV(boxed, "a", 9);
  EXPECT_EQ(r.extRef, boxed.extRef);
  EXPECT_EQ(text(awkGetPath1Str(boxed, "a")), "5");
  AwkValue s = strDict();
  // The key form has to match as well: integer keys on a string-keyed Dict, and "1" on an
  // int-keyed one, add nothing. The counts of 0 below check this.
  setDictIntIntV(s, 1, 1);
  setDictIntIntNativeV(s, 1, 1);
  AwkValue d = intDict();
  setDictStringIntV(d, "1", 1);
  setDictStringIntNativeV(d, "1", 1);
  EXPECT_EQ(collectionCount(C(s)), 0);
  EXPECT_EQ(collectionCount(C(d)), 0);
  // A value that is no collection comes back as it was.
  EXPECT_EQ(text(setDictIntIntV(newAwkValue("x"), 1, 1)), "x");
}

TEST(DictWriters, FrozenNativeDictsFailFrozenBoxedDictsDoNot) {
  AwkValue d = intDict();
  setDictIntIntV(d, 1, 1);
  AwkValue s = strDict();
  setDictStringIntV(s, "a", 1);
  // The entries are written before the freeze, so that the reads after the failed writers can show
  // that the old values of 1 survived.
  awkFreezeCollectionValue(d);
  awkFreezeCollectionValue(s);
  const std::vector<std::function<void()>> intWriters = {
      [&] { setDictIntIntV(d, 1, 2); },         [&] { setDictIntFloatV(d, 1, 2); },
      [&] { setDictIntStringV(d, 1, "2"); },    [&] { setDictIntIntNativeV(d, 1, 2); },
      [&] { setDictIntFloatNativeV(d, 1, 2); },
  };
  const std::vector<std::function<void()>> strWriters = {
      [&] { setDictStringIntV(s, "a", 2); },
      [&] { setDictStringFloatV(s, "a", 2); },
      [&] { setDictStringStringV(s, "a", "2"); },
      [&] { setDictStringIntNativeV(s, "a", 2); },
  };
  for (const auto& w : intWriters) EXPECT_EQ(errorOf(w), kFrozenModify);
  for (const auto& w : strWriters) EXPECT_EQ(errorOf(w), kFrozenModify);
  EXPECT_EQ(getDictIntV(d, 1), 1);
  EXPECT_EQ(getDictStringIntV(s, "a"), 1);
  AwkValue boxed = boxedDict();
  awkFreezeCollectionValue(boxed);
  // These writers leave a boxed Dict alone, so there is no change for the freeze to forbid.
  EXPECT_EQ(errorOf([&] { setDictStringStringV(boxed, "a", "z"); }), "(no error)");
  EXPECT_EQ(errorOf([&] { setDictIntIntV(boxed, 1, 1); }), "(no error)");
}

TEST(DictWriters, ASharedDictIsDetachedBeforeTheWrite) {
  AwkValue a = strDict("f64");
  setDictStringFloatV(a, "k", 1.5);
  a = cowShareValue(a);
  AwkValue b = cowShareValue(a);
  // The count starts from zero here, so the check below covers just the write through b.
  valueCowCopiesReset();
  setDictStringFloatV(b, "k", 2.5);
  EXPECT_EQ(getDictStringFloatV(b, "k"), 2.5);
  EXPECT_EQ(getDictStringFloatV(a, "k"), 1.5);
  // The write through b gave it storage of its own, and the old storage went back to a single
  // owner, a.
  EXPECT_EQ(cowOwners(C(a)), 1);
  EXPECT_EQ(cowOwners(C(b)), 1);
  EXPECT_EQ(toNum(awkValueCowCopies()), 0);  // the detach is no copy
  setDictIntIntV(a, 1, 1);                   // a was no int-keyed Dict: nothing
  // Now a writes in its turn. b staying at 2.5 shows that the separation holds in both directions.
  setDictStringFloatV(a, "k", 3.5);
  EXPECT_EQ(getDictStringFloatV(b, "k"), 2.5);
}

}  // namespace
}  // namespace ombrix
