// Element typing: type words, coercion by mode (silent, warn, strict), exact
// large integers, native slots and their boxed forms, rebuilding stale boxed
// forms, and switching lists, sets and dictionaries to native storage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// Type words are case-sensitive, so "Str" has no native kind while "str" does. Unknown or empty
// words map to nmvkNone, which keeps elements boxed.
TEST(Typing, TypeWords) {
  struct Case {
    const char* word;
    NativeMapValueKind kind;
  } cases[] = {{"i8", nmvkInt},      {"uint", nmvkInt},    {"byte", nmvkInt},   {"int", nmvkInt},
               {"f32", nmvkFloat},   {"float", nmvkFloat}, {"str", nmvkString}, {"Str", nmvkNone},
               {"number", nmvkNone}, {"", nmvkNone}};
  for (const Case& c : cases) EXPECT_EQ(nativeMapValueKind(c.word), c.kind) << c.word;
  EXPECT_TRUE(nativeMapKeyIsInt("u16"));
  EXPECT_FALSE(nativeMapKeyIsInt("str"));
}

// The mode "strict_not" is no known mode word and behaves as silent coercion, so lossy rows
// convert without raising. For u8, 300 wraps to 300 - 256 = 44, while 1e20 clamps to the largest
// i64. Unknown types such as "Point" leave the value alone.
TEST(Typing, CoercionCases) {
  struct Case {
    AwkValue v;
    const char* type;
    const char* want;
  } cases[] = {
      {F("9007199254740993"), "int", "9007199254740993"},
      {F("1e20"), "i64", "9223372036854775807"},
      {S("abc"), "str", "abc"},
      {S("abc"), "number", "abc"},
      {S("abc"), "Point", "abc"},
      {S("abc"), "int", "0"},
      {N(2.7), "i32", "2"},
      {N(300), "u8", "44"},
      {N(0.1), "f64", "0.1"},
      {N(5), "", "5"},
  };
  for (const Case& c : cases) {
    AwkValue r = coerceValForCollection(c.v, c.type, "strict_not");
    EXPECT_EQ(text(r), c.want) << c.type;
  }
  AwkValue exact = coerceValForCollection(F("9007199254740993"), "int", "strict");
  // 9007199254740993 is 2^53 + 1, which a double rounds to ...992. The result therefore carries
  // text as well as a number, and the exact conversion below relies on that text.
  EXPECT_EQ(exact.flags, flagStrValid | flagNumValid | flagClassified);
  EXPECT_EQ(awkValToInt64Exact(exact), 9007199254740993);
  // A large text that is no exact integer saturates as a number would: the
  // mode sees the loss, so strict refuses what coerce stores.
  for (const char* t : {"1e20", "99999999999999999999"}) {
    EXPECT_THROW(coerceValForCollection(F(t), "i64", "strict"), AwkFatalError) << t;
    // Storing into a native slot must refuse the same values as boxed coercion, or a list's
    // behavior would depend on its storage form. The mode "fail" raises just as "strict" does.
    EXPECT_THROW(nativeMapSlot(F(t), "int", "fail"), AwkFatalError) << t;
    EXPECT_EQ(text(coerceValForCollection(F(t), "i64", "")), "9223372036854775807") << t;
  }
}

TEST(Typing, ModesOnALossyValue) {
  // Each capture has to be read back before the next one starts, since googletest allows one
  // stderr capture at a time.
  testing::internal::CaptureStderr();
  AwkValue w = coerceValForCollection(N(300), "u8", "warn");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ombrix: warning: value 300 loses information coercing to u8 (becomes 44)\n");
  EXPECT_EQ(w.numVal, 44);
  for (const char* mode : {"strict", "fail"}) {
    try {
      coerceValForCollection(N(300), "u8", mode);
      // Reached only if the coercion returned without raising.
      ADD_FAILURE() << mode;
    } catch (const AwkFatalError& e) {
      EXPECT_STREQ(e.what(),
                   "ombrix: type error: value 300 loses information coercing to u8 (becomes 44)");
    }
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(coerceValForCollection(N(300), "u8", "").numVal, 44);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Text is read as far as it forms an integer: "12abc" gives 12, and "1_000" accepts an underscore
// between digits, but a leading one gives 0. Fractions drop toward zero, so -2.9 becomes -2. NaN
// gives 0, and numbers out of range saturate at the int64 limits.
TEST(Typing, ExactIntegers) {
  struct Case {
    AwkValue v;
    int64_t want;
  } cases[] = {
      {S("-12"), -12},      {S("+7"), 7},
      {S("1_000"), 1000},   {S("_1"), 0},
      {S("12abc"), 12},     {N(std::nan("")), 0},
      {N(1e19), INT64_MAX}, {N(-1e19), INT64_MIN},
      {N(-2.9), -2},        {S("-9223372036854775808"), INT64_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(awkValToInt64Exact(c.v), c.want) << text(c.v);
}

TEST(Typing, SlotsAndTheirValues) {
  EXPECT_EQ(nativeMapSlot(N(3.9), "i16", "").intValue, 3);
  EXPECT_EQ(nativeMapSlot(F("9007199254740993"), "i64", "strict").intValue, 9007199254740993);
  EXPECT_EQ(nativeMapSlot(N(2), "str", "").stringValue.view(), "2");
  // A type word without a native kind yields an empty slot, which tells callers to keep the value
  // boxed.
  EXPECT_EQ(nativeMapSlot(N(2), "bool", "").kind, nmvkNone);
  // A narrow type sees the loss of a large integer text in strict mode.
  EXPECT_THROW(nativeMapSlot(F("99999999999999999999"), "u8", "strict"), AwkFatalError);
  AwkValue i = nativeMapSlotValue(NativeMapValue::ofInt(-12));
  EXPECT_EQ(text(i), "-12");
  // An integer slot becomes a value with both text and number, so large integers keep their
  // digits; a float slot carries only the number, and an empty slot reads back as an empty string.
  EXPECT_EQ(i.flags, flagStrValid | flagNumValid | flagClassified);
  AwkValue f = nativeMapSlotValue(NativeMapValue::ofFloat(0.5));
  EXPECT_EQ(f.flags, flagNumValid | flagClassified);
  AwkValue none = nativeMapSlotValue(NativeMapValue());
  EXPECT_EQ(none.flags, flagStrValid | flagIsStr | flagClassified);
  EXPECT_EQ(text(none), "");
}

TEST(Typing, ListsGoNativeOnceAndOnlyWhenEveryElementConverts) {
  AwkValue l = L({N(1), S("2"), N(3.5)});
  tagCollectionTypingNative(heldCollection(l), "i64", "", "");
  ListStore& s = C(l).list();
  EXPECT_EQ(s.listNativeValueKind, nmvkInt);
  EXPECT_EQ(s.listIntData, (std::vector<int64_t>{1, 2, 3}));
  // After the switch the native vector holds the truth and the boxed elements are stale until a
  // sync rebuilds them.
  EXPECT_TRUE(s.listDataDirty);
  // Enabling again, dirty or mirrored, never duplicates.
  enableNativeSequence(C(l));
  ensureSequenceDataSynced(heldCollection(l));
  enableNativeSequence(C(l));
  EXPECT_EQ(s.listIntData, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(listNativeLen(C(l)), 3);
  EXPECT_EQ(text(l), "[1, 2, 3]");
  EXPECT_EQ(listNativeLen(C(l)), 3);
  EXPECT_EQ(listNativeSlot(C(l), 1).intValue, 2);

  AwkValue nested = L({N(1), L({N(2)})});
  awkTagCollectionNative(nested, "f64", "", "");
  // One nested list is enough to keep the whole list boxed, since no f64 slot can hold it. The
  // type word is still recorded.
  EXPECT_EQ(C(nested).list().listNativeValueKind, nmvkNone);
  EXPECT_EQ(C(nested).elemType.view(), "f64");

  AwkValue strs = awkTagCollectionNative(L({N(1), N(0.5)}), "str", "", "");
  EXPECT_EQ(text(strs), "[\"1\", \"0.5\"]");

  AwkValue strict = L({N(1), N(300)});
  EXPECT_THROW(awkTagCollectionNative(strict, "u8", "", "strict"), AwkFatalError);
  // The 1 converts before 300 raises, so the switch must be committed only after every element
  // succeeds; a half-built vector must not replace the boxed data.
  EXPECT_EQ(C(strict).list().listNativeValueKind, nmvkNone);
  EXPECT_EQ(text(strict), "[1, 300]");
}

// As boxed values, 1 and the string "1.0" differ, so the set starts with three elements. Converted
// to int both are 1, and the set must drop the second to stay free of duplicates.
TEST(Typing, SetsDropDuplicatesMadeByConversion) {
  std::vector<AwkValue> xs{N(1), S("1.0"), N(2)};
  AwkValue s = newAwkValue(newSetCollection(xs.data(), 3).get());
  EXPECT_EQ(C(s).set().setData.size(), 3u);
  awkTagCollectionNative(s, "int", "", "");
  EXPECT_EQ(toNum(awkLengthCollection(s)), 2);
  EXPECT_EQ(text(s), "[1, 2]");
}

TEST(Typing, DictionariesGoNativeByKeyType) {
  AwkValue boxed = D({S("a")}, {N(1)});
  // The key word "bool" has no native form, so the dictionary stays boxed even though its value
  // type does.
  awkTagCollectionNative(boxed, "int", "bool", "");
  EXPECT_EQ(C(boxed).dict().dictNativeValueKind, nmvkNone);

  AwkValue d = D({S("7"), S("abc"), S("7.9")}, {N(1), N(2), N(3)});
  // Keys convert to integers as well: "7.9" is cut to 7 and "abc" becomes 0. The later entry
  // overwrites the value at key 7, giving 3, while the key keeps its first position.
  awkTagCollectionNative(d, "int", "i64", "");
  DictStore& s = C(d).dict();
  EXPECT_TRUE(s.dictNativeKeyInt);
  EXPECT_TRUE(s.dictDataDirty);
  EXPECT_EQ(s.dictIntNativeData.size(), 2u);  // "7" and "7.9" meet at key 7
  EXPECT_EQ(text(d), "{\"7\": 3, \"0\": 2}");
  EXPECT_TRUE(C(d).dict().dictData.contains(std::string_view("7")));

  AwkValue failing = D({S("a"), S("b")}, {N(1), N(300)});
  EXPECT_THROW(awkTagCollectionNative(failing, "u8", "str", "strict"), AwkFatalError);
  EXPECT_EQ(C(failing).dict().dictNativeValueKind, nmvkNone);
  // The entry for "a" had already converted when 300 raised, and it must not linger in native
  // storage, where a later switch could pick it up.
  EXPECT_TRUE(C(failing).dict().dictStrNativeData.empty());
  EXPECT_EQ(text(failing), "{\"a\": 1, \"b\": 300}");

  AwkValue nested = D({S("a"), S("b")}, {N(1), L({N(2)})});
  awkTagCollectionNative(nested, "int", "str", "");
  EXPECT_EQ(C(nested).dict().dictNativeValueKind, nmvkNone);
  EXPECT_EQ(text(nested), "{\"a\": 1, \"b\": [2]}");

  // Switching a native Dict to another mode starts from its current entries.
  AwkValue again = D({S("x")}, {N(2.5)});
  awkTagCollectionNative(again, "f64", "str", "");
  awkTagCollectionNative(again, "i64", "str", "");
  EXPECT_EQ(text(again), "{\"x\": 2}");
}

TEST(Typing, TaggingOnlySetsTheStrings) {
  AwkValue l = L({N(1)});
  AwkValue r = awkTagCollection(l, "u8", "", "warn");
  // Tagging works in place and returns the same collection, so other holders of it see the new
  // type word too. Elements are neither converted nor moved to native storage, and a plain value
  // passes through unchanged.
  EXPECT_EQ(r.extRef, l.extRef);
  EXPECT_EQ(C(l).elemType.view(), "u8");
  EXPECT_EQ(C(l).list().listNativeValueKind, nmvkNone);
  EXPECT_EQ(text(awkTagCollection(N(4), "u8", "", "")), "4");
  std::vector<AwkValue> xs{N(1)};
  AwkValue q = newAwkValue(newQueueCollection(xs.data(), 1).get());
  awkTagCollectionNative(q, "i64", "", "");
  EXPECT_EQ(C(q).elemType.view(), "i64");
}

}  // namespace
}  // namespace ombrix
