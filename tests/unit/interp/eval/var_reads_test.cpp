// Tests of reads from interpreter state: fields with overrides and the lazy
// split, special variables, NF, and array elements named by index nodes
// (dense placement, parameters, subscript keys, numeric reads).
#include "interp/eval/var_reads.hpp"

#include <gtest/gtest.h>

#include "runtime/value/bytes.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::enterCall;
using testing::interpOfItems;
using testing::leaveCall;
using testing::num;

// Checks what reads of interpreter state yield, both the value and its flag bits, by calling the
// read functions directly rather than running a program. The field tests start from withRecord,
// which hands a record to splitRecord with a single space as separator; the pieces are cut later,
// when a field read needs them. The element tests build index nodes by hand and evaluate them
// against global cells, a parameter row or bare arrays. No interpreter is shared between tests, so
// assignments and splits in one cannot reach another.
InterpRef withRecord(std::string_view text) {
  InterpRef in = interpOfItems({});
  splitRecord(in->rf, Str(text), " ", false, false);
  return in;
}

TEST(Fields, RecordAndFieldValues) {
  InterpRef in = withRecord("a b c");
  AwkValue whole = interpGetField(*in, 0);
  EXPECT_EQ(whole.strVal.view(), "a b c");
  EXPECT_EQ(whole.flags, flagStrValid | flagIsStr | flagFromFieldSrc);
  EXPECT_TRUE(in->rf.lazySplit);  // $0 alone never splits
  // This read has to follow the checks on $0, because asking for $2 is what performs the split and
  // clears lazySplit.
  AwkValue b = interpGetField(*in, 2);
  EXPECT_EQ(b.strVal.view(), "b");
  EXPECT_EQ(b.flags, flagStrValid | flagIsStr | flagFromFieldSrc);
  EXPECT_FALSE(in->rf.lazySplit);
}

TEST(Fields, NegativeNumbersAreOutOfRange) {
  InterpRef in = withRecord("a b c");
  // INT64_MIN joins -1 because it has no positive counterpart: code that negated the index before
  // checking it would overflow.
  for (int64_t n : {int64_t(-1), INT64_MIN}) {
    try {
      interpGetField(*in, n);
      ADD_FAILURE() << n;
    } catch (const AwkFieldError& e) {
      EXPECT_EQ(std::string(e.what()), "trying to access out of range field " + std::to_string(n));
    }
  }
}

TEST(Fields, BeyondNFAndTheLimit) {
  InterpRef in = withRecord("a b c");
  // Field 8 of a three-field record reads as empty, and the NF check after it shows that reading
  // past the end does not raise NF.
  EXPECT_TRUE(interpGetField(*in, 3 + 5).strVal.empty());
  EXPECT_EQ(readNF(in->rf), 3);
  // The limit is inclusive: field 10000000 is merely empty, while 10000001 raises the error
  // although neither exists in the record.
  EXPECT_TRUE(interpGetField(*in, 10000000).strVal.empty());
  try {
    interpGetField(*in, 10000001);
    FAIL();
  } catch (const AwkFieldError& e) {
    EXPECT_STREQ(e.what(), "trying to access out of range field 10000001");
  }
}

TEST(Fields, AssignedFieldAndRebuiltRecord) {
  InterpRef in = withRecord("a b c");
  assignField(*in, 2, newAwkValueNum(7));
  AwkValue f2 = interpGetField(*in, 2);
  EXPECT_EQ(f2.flags, flagNumValid | flagClassified);  // a number stays a number
  EXPECT_EQ(f2.numVal, 7);
  // Reading $0 after the assignment joins the fields again with the output separator, so the 7
  // appears in the text.
  EXPECT_EQ(interpGetField(*in, 0).strVal.view(), "a 7 c");
  splitRecord(in->rf, Str("next record"), " ", false, false);
  // splitRecord is given only in->rf, while the rebuilt mark and the overrides live on the
  // interpreter. Both are reset by hand here, otherwise the 7 stored for field 2 would still stand
  // beside the new record.
  in->recordRebuilt = false;
  in->fieldOverride.clear();
  EXPECT_EQ(interpGetField(*in, 0).strVal.view(), "next record");
  EXPECT_EQ(interpGetField(*in, 2).strVal.view(), "record");
}

TEST(Fields, RaisedNFReadsEmptyFields) {
  InterpRef in = withRecord("a");
  // Raising NF from 1 to 4 adds three empty fields, so the rebuilt $0 is "a" followed by three
  // separators.
  assignNF(*in, 4);
  EXPECT_TRUE(interpGetField(*in, 3).strVal.empty());
  EXPECT_EQ(interpGetField(*in, 0).strVal.view(), "a   ");
}

TEST(Specials, Table) {
  InterpRef in = interpOfItems({});
  in->awkNR = 3;
  in->awkFILENAME = Str("f.txt");
  struct Case {
    const char* name;
    bool isNum;
    const char* str;
    double num;
  };
  // Numeric rows leave str null and text rows leave num at 0; isNum picks which one is compared.
  // ARGC is 1 with no operands because the program name counts as ARGV[0].
  const Case cases[] = {
      {"FS", false, " ", 0},      {"OFS", false, " ", 0},          {"ORS", false, "\n", 0},
      {"RS", false, "\n", 0},     {"SUBSEP", false, "\x1c", 0},    {"CONVFMT", false, "%.6g", 0},
      {"OFMT", false, "%.6g", 0}, {"FILENAME", false, "f.txt", 0}, {"NR", true, nullptr, 3},
      {"FNR", true, nullptr, 0},  {"RSTART", true, nullptr, 0},    {"RLENGTH", true, nullptr, 0},
      {"ARGC", true, nullptr, 1},
  };
  for (const Case& c : cases) {
    AwkValue v = readBuiltinScalar(*in, c.name);
    if (c.isNum) {
      EXPECT_EQ(v.flags, flagNumValid | flagClassified) << c.name;
      EXPECT_EQ(v.numVal, c.num) << c.name;
    } else {
      EXPECT_EQ(v.flags, flagStrValid | flagIsStr | flagClassified) << c.name;
      EXPECT_EQ(v.strVal.view(), c.str) << c.name;
    }
  }
  try {
    // NF is refused here because its value depends on the record split; the field tests read it
    // through readNF instead.
    readBuiltinScalar(*in, "NF");
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "not a builtin scalar: NF");
  }
}

TEST(Elements, LiteralSubscriptsFollowTheDensityRule) {
  InterpRef in = interpOfItems({});
  NodeRef five = newIndex("a", {num(5)}, 1, 1);
  // Neither the array nor the element exists yet. The read creates both, and index 5 lands in the
  // dense part, which must then span slots 0 to 5, hence a length of at least 6 and an empty hash.
  EXPECT_EQ(evalIndexNum(*in, five.get()), 0);
  AwkArray& a = *in->globals.find("a")->get()->arr;
  EXPECT_GE(a.packedLen(), 6);
  EXPECT_EQ(a.hashCount(), 0u);

  InterpRef in2 = interpOfItems({});
  Cell& b = *promoteToArrayByName(*in2, "b");
  // With only 1 to 3 stored, index 100000 is too far away to extend the dense part, so the read
  // below puts the element in the hash under its decimal text and marks the dense part as
  // stranded.
  for (int i = 1; i <= 3; ++i) b.arr->set(double(i), newAwkValueNum(i));
  NodeRef far = newIndex("b", {num(100000)}, 1, 1);
  EXPECT_EQ(evalIndexNum(*in2, far.get()), 0);
  EXPECT_TRUE(b.arr->hashHolds("100000"));
  EXPECT_TRUE(b.arr->denseStranded());
}

TEST(Elements, NumericReadsOfStoredValues) {
  InterpRef in = interpOfItems({});
  Cell& a = *promoteToArrayByName(*in, "a");
  a.arr->set(2.0, newAwkValueFromField("3.5"));
  a.arr->set("k", newAwkValue("12abc"));
  // The key is written as two adjacent literals because a hex escape takes every hex digit after
  // it: "\x1c2" would be read as one escape, not as the separator followed by 2.
  a.arr->set(
      "1\x1c"
      "2",
      newAwkValueNum(8));
  NodeRef i2 = newIndex("a", {num(2)}, 1, 1);
  NodeRef ik = newIndex("a", {newString("k", 1, 1)}, 1, 1);
  NodeRef pair = newIndex("a", {num(1), num(2)}, 1, 1);
  EXPECT_EQ(evalIndexNum(*in, i2.get()), 3.5);
  EXPECT_EQ(evalIndexNum(*in, ik.get()), 12);
  EXPECT_EQ(evalIndexNum(*in, pair.get()), 8);
}

TEST(Elements, SubscriptKeys) {
  InterpRef in = interpOfItems({});
  NodeList none;
  EXPECT_EQ(subscriptKey(*in, 0, none.data()).view(), "");
  NodeList two{num(1), num(2)};
  EXPECT_EQ(subscriptKey(*in, 2, two.data()).view(),
            "1\x1c"
            "2");
  NodeList half{num(0.5)};
  EXPECT_EQ(subscriptKey(*in, 1, half.data()).view(), "0.5");
  // CONVFMT applies to fractions only: 0.1 becomes "0.10" under "%.2f", but the integer 3 below
  // stays "3" rather than "3.00".
  in->awkCONVFMT = Str("%.2f");
  NodeList tenth{num(0.1)};
  EXPECT_EQ(subscriptKey(*in, 1, tenth.data()).view(), "0.10");
  NodeList three{num(3)};
  EXPECT_EQ(subscriptKey(*in, 1, three.data()).view(), "3");
  NodeList empty{newString("", 1, 1)};
  // The nodes stay owned by the list; this array only borrows them, to show that subscriptKey
  // accepts plain pointers as well as owning references.
  Node* raw[] = {empty[0].get()};
  EXPECT_EQ(subscriptKey(*in, 1, raw).view(), "");
}

TEST(Elements, ParameterNameReadsTheCallersArray) {
  NodeRef f = newFunctionDef("f", {"arr"}, newBlock({}, 1, 1), 1, 1);
  InterpRef in = interpOfItems({f});
  Cell& global = *promoteToArrayByName(*in, "g");
  global.arr->set(1.0, newAwkValueNum(42));
  // A global with the parameter's own name holds -1, so a lookup that ignored the binding would
  // show up as -1 instead of 42.
  Cell& sameName = *promoteToArrayByName(*in, "arr");
  sameName.arr->set(1.0, newAwkValueNum(-1));

  int64_t row = enterCall(*in, f.get());
  poolBindShared(*in, row, 0, &global);
  NodeRef inside = newIndex("arr", {num(1)}, 1, 1);
  EXPECT_EQ(evalIndexNum(*in, inside.get()), 42);
  // The node remembers where its name was found: parameter 0 is recorded as 1, and a global as -1
  // further down.
  EXPECT_EQ(inside->idxSlot(), 1);
  leaveCall(*in);

  // A new node is needed, since the first one has already recorded a parameter slot that means
  // nothing once the call has been left.
  NodeRef outside = newIndex("arr", {num(1)}, 1, 1);
  EXPECT_EQ(evalIndexNum(*in, outside.get()), -1);
  EXPECT_EQ(outside->idxSlot(), -1);
}

TEST(Elements, ScalarBaseIsAnError) {
  InterpRef in = interpOfItems({});
  CellRef s = lookupCell(*in, "s");
  promoteToScalar(*s);
  cellSetValue(*s, newAwkValue("v"));
  NodeRef t = newIndex("s", {num(0)}, 1, 1);
  EXPECT_THROW(evalIndexNum(*in, t.get()), ValueError);
  // The same node that makes the numeric read throw gives an empty value through readIndexBase, so
  // the two entry points differ on a scalar base.
  EXPECT_TRUE(readIndexBase(*in, t.get()).strVal.empty());
}

TEST(Elements, NumericReadOfAByte) {
  InterpRef in = interpOfItems({});
  CellRef b = lookupCell(*in, "b");
  promoteToScalar(*b);
  cellSetValue(*b, newBytesValue(std::string_view("xyz")));
  NodeRef t = newIndex("b", {num(2)}, 1, 1);
  // Bytes are indexed from 0, so index 2 of "xyz" is the third byte, returned as its character
  // code.
  EXPECT_EQ(evalIndexNum(*in, t.get()), 'z');
}

TEST(Elements, LiteralDenseIndex) {
  uint32_t i = 0;
  // The temporary node lives until the end of the full expression, so the borrowed pointer is
  // valid for the call. Only a number literal that is whole, not negative and within the dense
  // limit is accepted; 200000000 fits a uint32_t but is still refused, as is the text "7".
  EXPECT_TRUE(literalDenseIndex(num(7).get(), i));
  EXPECT_EQ(i, 7u);
  EXPECT_FALSE(literalDenseIndex(num(7.5).get(), i));
  EXPECT_FALSE(literalDenseIndex(num(200000000).get(), i));
  EXPECT_FALSE(literalDenseIndex(num(-1).get(), i));
  EXPECT_FALSE(literalDenseIndex(newString("7", 1, 1).get(), i));
  EXPECT_FALSE(literalDenseIndex(nullptr, i));
}

TEST(Elements, SlotsCreateAbsentElements) {
  Ref<AwkArray> arr = newAwkArray();
  AwkArray& a = *arr;
  AwkValue& s = arrayElemSlot(a, "12");
  EXPECT_EQ(s.flags, AwkArray::uninitElem().flags);
  // s refers to the slot inside the array, so assigning through it stores the element. The text
  // key "12" and the number 12.0 then name the same element.
  s = newAwkValueNum(1);
  EXPECT_TRUE(a.contains(12.0));
  denseElemSlot(a, 3) = newAwkValueNum(9);
  EXPECT_EQ(a[3.0].numVal, 9);
}

}  // namespace
}  // namespace ombrix
