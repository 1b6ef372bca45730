// Tests of assignment targets: fields, NF and $0 with their rebuild rules,
// special variables, plain, frozen and native variables, array elements, and
// the errors of targets that are not storage.
#include "interp/eval/lvalue.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/text/fields.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/structs.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::interpOfItems;
using testing::num;

// Splits the text straight into the interpreter's record state with a single-space separator,
// which in AWK means runs of blanks: "  lead  trail " gives two fields. No input is read, and FS
// is not consulted because the separator is passed in.
InterpRef withRecord(std::string_view text) {
  InterpRef in = interpOfItems({});
  splitRecord(in->rf, Str(text), " ", false, false);
  return in;
}

std::string record(Interp& in) { return std::string(currentRecordText(in).view()); }

AwkValue str(std::string_view s) { return newAwkValue(Str(s)); }

// The steps of a case run in order and the record is read once, after the last one. That lets a
// case show which OFS a join used: one set after the field store leaves "a x c", and a further
// field store joins again as "y-x-c".
TEST(Record, FieldAndNFAssignments) {
  struct Step {
    // Op 'n' ignores text and op 'o' ignores n, so the cases fill those slots with "" and 0.
    char op;  // 'f' field n = text, 'n' NF = n, 'o' OFS = text
    int64_t n;
    const char* text;
  };
  struct Case {
    const char* start;
    std::vector<Step> steps;
    const char* want;
    int64_t nf;
  };
  // Growing a record fills the gap with empty fields: storing $5 in "a b c" leaves $4 empty, hence
  // two separators before x. Shrinking NF to 1 and raising it to 3 does not bring old fields back,
  // so "a" is followed by two bare separators.
  const Case cases[] = {
      {"a b c", {{'f', 5, "x"}}, "a b c  x", 5},
      {"a b c", {{'n', 2, ""}}, "a b", 2},
      {"a b c", {{'o', 0, "-"}, {'n', 3, ""}}, "a-b-c", 3},
      {"a b c", {{'f', 2, "x"}, {'n', 1, ""}, {'n', 3, ""}}, "a  ", 3},
      {"a b c", {{'f', 2, "x"}, {'o', 0, "-"}}, "a x c", 3},  // OFS of the assignment
      {"a b c", {{'f', 2, "x"}, {'o', 0, "-"}, {'f', 1, "y"}}, "y-x-c", 3},
      {"  lead  trail ", {{'f', 1, "L"}}, "L trail", 2},
  };
  for (const Case& c : cases) {
    // A new interpreter for each case keeps an OFS set by one from reaching the next.
    InterpRef in = withRecord(c.start);
    for (const Step& s : c.steps) {
      if (s.op == 'f') assignField(*in, s.n, str(s.text));
      if (s.op == 'n') assignNF(*in, s.n);
      if (s.op == 'o') writeBuiltinScalar(*in, "OFS", str(s.text));
    }
    EXPECT_EQ(record(*in), c.want) << c.start;
    EXPECT_EQ(readNF(in->rf), c.nf) << c.start;
  }
}

// The text and NF are checked after both throws, so a refusal has to come before any change to the
// record. Zero is the lowest NF accepted, and it empties the record.
TEST(Record, NegativeFieldOrNFIsRefusedAndChangesNothing) {
  InterpRef in = withRecord("a b c");
  EXPECT_THROW(assignField(*in, -1, str("x")), AwkFieldError);
  EXPECT_THROW(assignNF(*in, -1), AwkFieldError);
  EXPECT_EQ(record(*in), "a b c");
  EXPECT_EQ(readNF(in->rf), 3);
  assignNF(*in, 0);
  EXPECT_EQ(record(*in), "");
}

TEST(Record, DollarZeroAssignmentSplitsLazily) {
  InterpRef in = withRecord("x");
  // This store leaves an edited record behind, so the $0 store that follows has something to
  // discard; without it the empty fieldOverride would prove nothing.
  assignField(*in, 2, str("y"));
  assignField(*in, 0, str("a b c"));
  // The pending split is checked before readNF, because counting the fields needs the new text to
  // be split.
  EXPECT_TRUE(in->rf.lazySplit);
  EXPECT_TRUE(in->fieldOverride.empty());
  EXPECT_FALSE(in->recordRebuilt);
  EXPECT_EQ(readNF(in->rf), 3);
  EXPECT_EQ(record(*in), "a b c");
}

// The number becomes text with the CONVFMT in force when the field is stored. 0.1234567 under
// "%.2f" gives 0.12; a conversion put off until the record is read would use "%.6g" and give
// 0.123457.
TEST(Record, NumbersJoinThroughTheConvfmtOfTheAssignment) {
  InterpRef in = withRecord("a b c");
  writeBuiltinScalar(*in, "CONVFMT", str("%.2f"));
  assignField(*in, 2, newAwkValueNum(0.1234567));
  writeBuiltinScalar(*in, "CONVFMT", str("%.6g"));
  EXPECT_EQ(record(*in), "a 0.12 c");
  EXPECT_EQ(interpGetField(*in, 2).numVal, 0.1234567);  // the field keeps its number
}

// Makes 2000 stores with no read of the record between them, then compares the whole text with one
// built independently: "1 2 3 ..." becomes "2 4 6 ...".
TEST(Record, AssigningEveryFieldOfALongRecord) {
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += (i > 1 ? " " : "") + std::to_string(i);
  InterpRef in = withRecord(text);
  for (int64_t i = 1; i <= 2000; ++i) assignField(*in, i, newAwkValueNum(double(i * 2)));
  std::string want;
  for (int i = 1; i <= 2000; ++i) want += (i > 1 ? " " : "") + std::to_string(i * 2);
  EXPECT_EQ(record(*in), want);
}

// The limit is inclusive: field 10000000 can be stored and raises NF to that number, with the
// skipped fields reading as empty, while 10000001 is refused both as a field number and as NF.
TEST(Record, FieldNumberLimit) {
  InterpRef in = withRecord("a");
  assignField(*in, 10000000, str("last"));
  EXPECT_EQ(readNF(in->rf), 10000000);
  EXPECT_EQ(interpGetField(*in, 10000000).strVal.view(), "last");
  EXPECT_TRUE(interpGetField(*in, 9999999).strVal.empty());
  // EXPECT_THROW checks just the type, so the message needs a try block. FAIL() records a failure
  // and returns from the test if nothing was thrown.
  try {
    assignField(*in, 10000001, str("x"));
    FAIL();
  } catch (const AwkFieldError& e) {
    EXPECT_STREQ(e.what(), "trying to access out of range field 10000001");
  }
  EXPECT_THROW(assignNF(*in, 10000001), AwkFieldError);
}

TEST(Specials, StoresAndConversions) {
  InterpRef in = withRecord("a:b");
  NodeRef fs = newVar("FS", 1, 1), nr = newVar("NR", 1, 1), nf = newVar("NF", 1, 1);
  AwkValue got = assignLvalue(*in, fs.get(), str(":"));
  EXPECT_EQ(got.strVal.view(), ":");
  EXPECT_EQ(readNF(in->rf), 1);  // the current record is not re-split
  // The value comes from field text, and the store has to turn "10" into the number held in awkNR.
  assignLvalue(*in, nr.get(), newAwkValueFromField("10"));
  EXPECT_EQ(in->awkNR, 10);
  // OFMT is held as text, so a number stored there is converted: 12 becomes "12".
  writeBuiltinScalar(*in, "OFMT", newAwkValueNum(12));
  EXPECT_EQ(in->awkOFMT.view(), "12");
  writeBuiltinScalar(*in, "CONVFMT", str("%.3g"));
  EXPECT_EQ(cmpConvfmt.view(), "%.3g");
  // cmpConvfmt is not a member of the interpreter, so the usual format is put back here rather
  // than left for other tests to meet.
  writeBuiltinScalar(*in, "CONVFMT", str("%.6g"));
  // NF truncates, so 2.9 becomes 2. The record was one field, "a:b", and gains an empty second
  // one, which is where the trailing space in the joined text comes from.
  assignLvalue(*in, nf.get(), newAwkValueNum(2.9));
  EXPECT_EQ(readNF(in->rf), 2);
  EXPECT_EQ(record(*in), "a:b ");
  AwkValue nfv = readLvalueVal(*in, nf.get());
  // NF reads as a pure number, with no string flag set.
  EXPECT_EQ(nfv.flags, flagNumValid | flagClassified);
  EXPECT_EQ(nfv.numVal, 2);
  // NR reads back the field it was given, a number string.
  AwkValue nrv = readLvalueVal(*in, nr.get());
  EXPECT_EQ(toNum(nrv), 10);
  try {
    // writeBuiltinScalar refuses NF; a store to it goes through assignLvalue or assignNF, which
    // also change the fields.
    writeBuiltinScalar(*in, "NF", str("1"));
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "not a builtin scalar: NF");
  }
}

TEST(Variables, StoreAndReadBack) {
  InterpRef in = interpOfItems({});
  NodeRef x = newVar("x", 1, 1);
  // A variable that was never assigned has a valid string and a valid number at the same time.
  EXPECT_EQ(readLvalueVal(*in, x.get()).flags, flagStrValid | flagNumValid | flagIsStr);
  AwkValue r = assignLvalue(*in, x.get(), str("hello"));
  EXPECT_EQ(r.strVal.view(), "hello");
  EXPECT_EQ(readLvalueVal(*in, x.get()).strVal.view(), "hello");
}

TEST(Variables, FrozenBindingRefusesAndKeepsItsValue) {
  InterpRef in = interpOfItems({});
  // The cell is prepared by hand, with the value stored before the frozen flag is set, so the
  // refusal tested is that of assignLvalue. The final read goes to the cell itself to show that 1
  // survived.
  CellRef k = lookupCell(*in, "k");
  promoteToScalar(*k);
  cellSetValue(*k, newAwkValueNum(1));
  k->frozen = true;
  NodeRef v = newVar("k", 1, 1);
  try {
    assignLvalue(*in, v.get(), newAwkValueNum(2));
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "ombrix: cannot reassign frozen scalar 'k' (slot is immutable)");
  }
  EXPECT_EQ(cellGetNum(*k), 1);
}

TEST(Variables, NativeIntGlobalTakesItsDeclaredType) {
  InterpRef in = interpOfItems({});
  // Both names are registered as native integers but just m gets a declared type, so n falls back
  // to i64. The stores convert: the string "42" becomes 42 and 7.9 is truncated to 7.
  in->nativeIntGlobals.insert("n");
  in->nativeIntGlobals.insert("m");
  in->nativeIntTypes.put("m", "u8");
  NodeRef n = newVar("n", 1, 1), m = newVar("m", 1, 1);
  assignLvalue(*in, n.get(), str("42"));
  assignLvalue(*in, m.get(), newAwkValueNum(7.9));
  Cell* cn = in->globals.find("n")->get();
  Cell* cm = in->globals.find("m")->get();
  EXPECT_TRUE(cn->isNativeInt);
  EXPECT_EQ(cn->nativeInt, 42);
  EXPECT_EQ(cn->nativeType.view(), "i64");
  EXPECT_EQ(cm->nativeInt, 7);
  EXPECT_EQ(cm->nativeType.view(), "u8");
}

TEST(Variables, NativeFloatGlobal) {
  InterpRef in = interpOfItems({});
  in->nativeFloatGlobals.insert("f");
  NodeRef f = newVar("f", 1, 1);
  assignLvalue(*in, f.get(), newAwkValueNum(2.5));
  Cell* c = in->globals.find("f")->get();
  EXPECT_TRUE(c->isNativeFloat);
  EXPECT_EQ(c->nativeFloat, 2.5);
  // A string does not fit a native float, so the cell drops its native form and holds the string
  // as an ordinary variable, instead of converting it or failing.
  assignLvalue(*in, f.get(), str("s"));
  EXPECT_FALSE(c->isNativeFloat);
  EXPECT_EQ(readLvalueVal(*in, f.get()).strVal.view(), "s");
}

TEST(Variables, ArrayUsedAsScalar) {
  InterpRef in = interpOfItems({});
  promoteToArray(*lookupCell(*in, "a"));
  NodeRef a = newVar("a", 1, 1);
  EXPECT_THROW(assignLvalue(*in, a.get(), str("x")), ValueError);
  EXPECT_THROW(readLvalueVal(*in, a.get()), ValueError);
}

// Stores and reads report different messages, and each names the line of the offending node. The
// nodes get distinct lines (7, 9 and 3) so that a wrong source for the number would show.
TEST(Targets, InvalidNodes) {
  InterpRef in = interpOfItems({});
  NodeRef call = newCall("f", {}, false, 7, 1);
  NodeRef slice = newNode(nkSlice);
  // newNode takes no position here, so the line the message should quote is set by hand.
  slice->line = 3;
  try {
    assignLvalue(*in, call.get(), str("x"));
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "invalid assignment target at line 7");
  }
  NodeRef lit = newNumber(1, "1", 9, 1);
  try {
    assignLvalue(*in, lit.get(), str("x"));
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "invalid assignment target at line 9");
  }
  try {
    readLvalueVal(*in, slice.get());
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "invalid lvalue at line 3");
  }
}

// Placement depends on the subscript: 5 goes to the packed part, while 300000000, the non-numeric
// "5x" and the pair 1,2 are hashed under their text. The pair's key joins its parts with the
// default SUBSEP, \x1c.
TEST(Elements, DenseAndHashedPlacement) {
  InterpRef in = interpOfItems({});
  auto store = [&](NodeList idx, AwkValue v) {
    NodeRef t = newIndex("a", std::move(idx), 1, 1);
    return assignLvalue(*in, t.get(), v);
  };
  store({num(5)}, str("five"));
  store({num(300000000)}, str("big"));
  store({newString("5x", 1, 1)}, str("odd"));
  store({num(1), num(2)}, str("pair"));
  AwkArray& a = *in->globals.find("a")->get()->arr;
  EXPECT_TRUE(a.packedElemPtr(5) != nullptr);
  EXPECT_TRUE(a.hashHolds("300000000"));
  EXPECT_TRUE(a.hashHolds("5x"));
  // The literal is split because a hex escape takes as many hex digits as follow it: written in
  // one piece, "\x1c2" would be a single escape, not \x1c and then 2.
  EXPECT_TRUE(
      a.hashHolds("1\x1c"
                  "2"));
  NodeRef read5 = newIndex("a", {num(5)}, 1, 1);
  EXPECT_EQ(readLvalueVal(*in, read5.get()).strVal.view(), "five");
  NodeRef absent = newIndex("a", {num(7)}, 1, 1);
  EXPECT_EQ(readLvalueVal(*in, absent.get()).flags, AwkArray::uninitElem().flags);
  EXPECT_TRUE(a.contains(7.0));  // reading created it
}

TEST(Elements, IntegerArraysStoreIntegralNumbers) {
  InterpRef in = interpOfItems({});
  in->nativeIntArrays.insert("ia");
  auto at = [&](NodeList idx) { return newIndex("ia", std::move(idx), 1, 1); };
  NodeRef three = at({num(3)}), key = at({newString("k", 1, 1)}), pair = at({num(1), num(2)});
  assignLvalue(*in, three.get(), newAwkValueNum(7));
  assignLvalue(*in, key.get(), newAwkValueFromField("12"));  // a numeric field text
  assignLvalue(*in, pair.get(), newAwkValueNum(-4));
  Cell* c = in->globals.find("ia")->get();
  // An ASSERT, since intArr is dereferenced further down and is meaningful just for this kind of
  // cell.
  ASSERT_EQ(c->kind, ckIntArray);
  AwkValue v = readLvalueVal(*in, three.get());
  EXPECT_EQ(v.flags, flagNumValid | flagClassified);
  EXPECT_EQ(v.numVal, 7);
  EXPECT_EQ(readLvalueVal(*in, key.get()).numVal, 12);
  EXPECT_EQ(readLvalueVal(*in, pair.get()).numVal, -4);
  EXPECT_EQ(evalIndexNum(*in, three.get()), 7);
  EXPECT_EQ(evalIndexNum(*in, pair.get()), -4);
  // Storing at 3 extends the dense part over 0, 1, 2 and 3, which makes four; the keys "k" and 1,2
  // add two more.
  EXPECT_EQ(c->intArr->len(), 6);  // dense slots 0..3 all count as elements
}

// A fraction or a string no lane keeps as it is: the array becomes an AWK
// array holding it, so every read gives what it would have given.
TEST(Elements, IntegerArraysTakeUnfitValuesAsAwkArrays) {
  InterpRef in = interpOfItems({});
  in->nativeIntArrays.insert("ia");
  auto at = [&](NodeList idx) { return newIndex("ia", std::move(idx), 1, 1); };
  NodeRef three = at({num(3)}), key = at({newString("k", 1, 1)});
  // This integer fits, so the array already holds an element when 7.9 forces the change of kind;
  // reading 5 back afterwards shows that existing elements are carried over.
  assignLvalue(*in, key.get(), newAwkValueNum(5));
  assignLvalue(*in, three.get(), newAwkValueNum(7.9));
  Cell* c = in->globals.find("ia")->get();
  ASSERT_EQ(c->kind, ckArray);
  EXPECT_EQ(evalIndexNum(*in, three.get()), 7.9);
  EXPECT_EQ(evalIndexNum(*in, key.get()), 5);
  // A string value stays a string even when it looks numeric, unlike the field text "12", which an
  // integer array stores as the number 12.
  assignLvalue(*in, key.get(), newAwkValue("12"));
  AwkValue s = readLvalueVal(*in, key.get());
  EXPECT_TRUE(s.flags & flagIsStr);
  EXPECT_EQ(s.strVal.view(), "12");
}

TEST(Elements, IndexingAScalar) {
  InterpRef in = interpOfItems({});
  NodeRef x = newVar("s", 1, 1);
  assignLvalue(*in, x.get(), str("v"));
  NodeRef t = newIndex("s", {num(1)}, 1, 1);
  try {
    readLvalueVal(*in, t.get());
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "can't assign to a scalar; it's used as an array");
  }
}

// Byte subscripts start at 0, so index 2 of "abc" is 'c'. A store keeps the low eight bits and
// returns what was kept: 65 + 256 = 321 gives 65. Index 9 is past the end and raises a fatal
// error, where an array would create the element.
TEST(Elements, BytesHeldInAVariableIndexByByte) {
  InterpRef in = interpOfItems({});
  NodeRef b = newVar("b", 1, 1);
  assignLvalue(*in, b.get(), newBytesValue(std::string_view("abc")));
  NodeRef at2 = newIndex("b", {num(2)}, 1, 1);
  EXPECT_EQ(readLvalueVal(*in, at2.get()).numVal, 'c');
  NodeRef at0 = newIndex("b", {num(0)}, 1, 1);
  AwkValue stored = assignLvalue(*in, at0.get(), newAwkValueNum(65 + 256));
  EXPECT_EQ(stored.numVal, 65);
  EXPECT_EQ(readLvalueVal(*in, at0.get()).numVal, 65);
  NodeRef at9 = newIndex("b", {num(9)}, 1, 1);
  EXPECT_THROW(readLvalueVal(*in, at9.get()), AwkFatalError);
}

// Integral subscripts ignore CONVFMT, so 1.0 and the integer 1 name the same element and 3 stays
// "3" under "%.2f". Fractions are formatted with the current setting: 0.1 is then stored under
// "0.10".
TEST(Elements, SubscriptValuesNameElementsByConvfmt) {
  InterpRef in = interpOfItems({});
  Cell& c = *promoteToArrayByName(*in, "a");
  writeArrayElem(*in, c, newAwkValueNum(1.0), str("one"));
  EXPECT_EQ(readArrayElem(*in, c, newAwkValue(int64_t(1))).strVal.view(), "one");
  writeArrayElem(*in, c, newAwkValueNum(0.5), str("half"));
  EXPECT_TRUE(c.arr->hashHolds("0.5"));
  writeBuiltinScalar(*in, "CONVFMT", str("%.2f"));
  writeArrayElem(*in, c, newAwkValueNum(0.1), str("tenth"));
  EXPECT_TRUE(c.arr->hashHolds("0.10"));
  writeArrayElem(*in, c, newAwkValueNum(3), str("three"));
  EXPECT_TRUE(c.arr->contains("3"));
  writeArrayElemKey(*in, c, Str("k"), str("kv"));
  EXPECT_EQ((*c.arr)["k"].strVal.view(), "kv");
  writeBuiltinScalar(*in, "CONVFMT", str("%.6g"));
}

TEST(Fields, ReadThroughTheTarget) {
  InterpRef in = withRecord("a b c");
  NodeRef f2 = newField(num(2), 1, 1);
  EXPECT_EQ(readLvalueVal(*in, f2.get()).strVal.view(), "b");
  assignLvalue(*in, f2.get(), newAwkValueNum(9));
  EXPECT_EQ(record(*in), "a 9 c");
}

TEST(StructFields, ReadAndAssignNamedFields) {
  // The last list marks the fields that are final: x may be reassigned, y may not.
  InterpRef in = interpOfItems({newStructDef("Pt", {"x", "y"}, 1, 1, {}, {}, {false, true})});
  const Str names[] = {Str("x"), Str("y")};
  const AwkValue vals[] = {newAwkValueNum(1), newAwkValueNum(2)};
  NodeRef p = newVar("p", 1, 1);
  assignLvalue(*in, p.get(), newStructValue("Pt", names, 2, vals, 2));
  NodeRef px = newFieldAccess(newVar("p", 1, 1), "x", 1, 1);
  EXPECT_EQ(readLvalueVal(*in, px.get()).numVal, 1);
  assignLvalue(*in, px.get(), newAwkValueNum(5));
  // The store went through a field access on p, so reading 5 back shows that it changed the struct
  // p holds and not a temporary copy.
  EXPECT_EQ(readLvalueVal(*in, px.get()).numVal, 5);
  NodeRef py = newFieldAccess(newVar("p", 1, 1), "y", 1, 1);
  EXPECT_THROW(assignLvalue(*in, py.get(), newAwkValueNum(9)), ValueError);  // final
  EXPECT_EQ(readLvalueVal(*in, py.get()).numVal, 2);
  NodeRef notStruct = newFieldAccess(newString("s", 1, 1), "x", 1, 1);
  EXPECT_THROW(assignLvalue(*in, notStruct.get(), newAwkValueNum(1)), ValueError);
}

// Reading a field of something that is no struct gives an empty, zero value without an error,
// whereas assigning to such a field throws.
TEST(StructFields, NonStructReadsUninitialised) {
  InterpRef in = interpOfItems({});
  NodeRef fa = newFieldAccess(newVar("p", 1, 1), "x", 1, 1);
  AwkValue v = readLvalueVal(*in, fa.get());
  EXPECT_TRUE(v.strVal.empty());
  EXPECT_EQ(v.numVal, 0);
}

TEST(SpecialNames, TheFourteen) {
  for (const char* n : {"NR", "NF", "FS", "RS", "FNR", "OFS", "ORS", "ARGC", "OFMT", "RSTART",
                        "SUBSEP", "RLENGTH", "CONVFMT", "FILENAME"})
    EXPECT_TRUE(isSpecialVarName(n)) << n;
  // The match is exact: other case, a prefix, a longer name and the empty string all fail, and so
  // do ARGV and ENVIRON, which are arrays in AWK.
  for (const char* n : {"ARGV", "ENVIRON", "nr", "N", "FSX", ""})
    EXPECT_FALSE(isSpecialVarName(n)) << n;
}

}  // namespace
}  // namespace ombrix
