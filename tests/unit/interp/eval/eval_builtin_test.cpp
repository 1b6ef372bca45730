// Tests of the built-in fast paths: the one-argument shortcuts, bit
// operations with their shift and width rules, length in every form,
// substr/index/split and the classic AWK built-ins, with their evaluation
// orders and in-place targets.
#include "interp/eval/builtin_fast.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "unit/interp/eval_test_util.hpp"

namespace ombrix {
namespace {

using testing::EvalFixture;

// The value of call k answered by one family; fails when the family declines.
AwkValue viaFamily(const EvalFixture& f, bool (*family)(Interp&, Node*, AwkValue&), size_t k = 0) {
  // EXPECT_TRUE does not stop the test, so a declined call is reported and an empty value comes
  // back for the caller's own checks. Each call really evaluates the expression: its side effects
  // stay in the fixture's interpreter, and the order of calls within a test matters.
  AwkValue v;
  EXPECT_TRUE(family(*f.in, f.expr(k), v));
  return v;
}

// Shift counts outside 0 to 63 give 0, while a NaN count, made here by log(-1), acts as 0 and
// leaves 5. lshift(1, 63) sets only the sign bit, which reads as -2^63. rshift fills with zeros,
// so -1 shifted by 60 leaves four set bits, 15.
TEST(FastNum, BitOperations) {
  struct Case {
    const char* expr;
    double want;
  };
  const Case cases[] = {
      {"and(5, 3)", 1},
      {"or(5, 3)", 7},
      {"xor(5, 3)", 6},
      {"and(-1, 255)", 255},
      {"lshift(1, 63)", -9223372036854775808.0},
      {"lshift(1, 64)", 0},
      {"lshift(1, -1)", 0},
      {"lshift(5, log(-1))", 5},
      {"rshift(-1, 60)", 15},
      {"compl(0)", -1},
  };
  for (const Case& c : cases) {
    EvalFixture f(c.expr);
    AwkValue v = viaFamily(f, callBuiltinFastNum);
    EXPECT_EQ(v.numVal, c.want) << c.expr;
    // The flags are compared whole: the result must be a classified number with no string form
    // attached.
    EXPECT_EQ(v.flags, flagNumValid | flagClassified) << c.expr;
  }
}

// The width lives on the call node and is read at each evaluation, so one node can be tried with
// several widths. Width 8 keeps eight set bits, 255; width 0 keeps all 64, which read as a signed
// number are -1.
TEST(FastNum, ComplWidths) {
  EvalFixture f("compl(0)");
  const std::pair<int64_t, double> widths[] = {{8, 255}, {16, 65535}, {32, 4294967295.0}, {0, -1}};
  for (auto [w, want] : widths) {
    f.expr()->complWidth() = w;
    EXPECT_EQ(viaFamily(f, callBuiltinFastNum).numVal, want) << w;
  }
}

// The calls run in order on shared state, and length(arr) has to be asked before length(arr[9]),
// which adds an element to the same array.
TEST(FastNum, LengthForms) {
  EvalFixture f(
      "length()\nlength(arr)\nlength(never)\nlength($2)\nlength(arr[9])\nlength(\"abc\" 1)");
  // The accented letter takes two bytes, so the record has eight characters but nine bytes, and
  // the expected length() of 9 is a byte count.
  splitRecord(f.in->rf, Str("h\xc3\xa9llo wo"), " ", false, false);
  f.in->globals.put("arr", newScalarCell(AwkValue(), false));
  Cell* arr = f.in->globals.find("arr")->get();
  // The global is first stored as a scalar and then turned into an array in place, so the pointer
  // taken from globals still refers to the cell the interpreter will look up.
  destroyCell(*arr);
  promoteToArray(*arr);
  arr->arr->set("a", newAwkValueNum(1));
  arr->arr->set("b", newAwkValueNum(2));
  EXPECT_EQ(viaFamily(f, callBuiltinFastNum, 0).numVal, 9);
  EXPECT_EQ(viaFamily(f, callBuiltinFastNum, 1).numVal, 2);
  EXPECT_EQ(viaFamily(f, callBuiltinFastNum, 2).numVal, 0);
  EXPECT_EQ(viaFamily(f, callBuiltinFastNum, 3).numVal, 2);
  EXPECT_EQ(viaFamily(f, callBuiltinFastNum, 4).numVal, 0);
  EXPECT_EQ(arr->arr->len(), 3);  // reading the element created it
  // The argument is the concatenation "abc1", hence 4.
  EXPECT_EQ(viaFamily(f, callBuiltinFastNum, 5).numVal, 4);
}

// A family that declines must return false and leave the output untouched, so that another family
// can still be tried with the same value.
TEST(FastNum, DeclinesOtherNames) {
  EvalFixture f("substr(\"a\", 1)");
  AwkValue v;
  EXPECT_FALSE(callBuiltinFastNum(*f.in, f.expr(), v));
  EXPECT_FALSE(callBuiltinClassic(*f.in, f.expr(), v));
  EXPECT_EQ(v.flags, 0);
}

// int drops the fraction towards zero, so -3.9 gives -3, not -4.
TEST(FastUnary, Shortcuts) {
  EvalFixture f(
      "int(-3.9)\nsqrt(16)\ntoupper(\"abc\")\ntolower(\"ABC\")\nTypeName(1)\nTypeName(\"s\")");
  EXPECT_EQ(viaFamily(f, callBuiltinFastUnary, 0).numVal, -3);
  EXPECT_EQ(viaFamily(f, callBuiltinFastUnary, 1).numVal, 4);
  EXPECT_EQ(viaFamily(f, callBuiltinFastUnary, 2).strVal.view(), "ABC");
  EXPECT_EQ(viaFamily(f, callBuiltinFastUnary, 3).strVal.view(), "abc");
  EXPECT_EQ(viaFamily(f, callBuiltinFastUnary, 4).strVal.view(), "f64");
  EXPECT_EQ(viaFamily(f, callBuiltinFastUnary, 5).strVal.view(), "str");
}

// Calls 5 to 7 split into the same array one after another, so each check on parts has to come
// before the next split refills it. With no separator given, a run of blanks counts as one, so "x
// y" has two pieces.
TEST(StrFast, SubstrIndexSplit) {
  EvalFixture f(
      "substr(\"hello\", 2, 3)\nsubstr(\"hello\", 0)\nsubstr(s, 2)\nindex(\"hello\", \"ll\")\n"
      "index(\"abc\", \"z\")\nsplit(\"a:b:c\", parts, \":\")\nsplit(\"x  y\", parts)\n"
      "split(\"1a2b3\", parts, /[ab]/)\nsubstr(s, (s = \"xyz\") ? 1 : 1)\nsubstr($1, 2)\nindex($0, "
      "\"b\")");
  // A number is stored on purpose: substr has to work on its text, where "12345" from position 2
  // is "2345".
  f.in->globals.put("s", newScalarCell(newAwkValueNum(12345), false));
  splitRecord(f.in->rf, Str("abc def"), " ", false, false);
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 0).strVal.view(), "ell");
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 1).strVal.view(), "hello");
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 2).strVal.view(), "2345");
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 3).numVal, 3);
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 4).numVal, 0);
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 5).numVal, 3);
  // This can only be looked up after call 5, which creates parts. The reference is used again
  // after two more splits, so split must refill the existing array and not replace it.
  AwkArray& parts = *f.in->globals.find("parts")->get()->arr;
  EXPECT_EQ(parts[Str("2")].strVal.view(), "b");
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 6).numVal, 2);
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 7).numVal, 3);
  EXPECT_EQ(parts[Str("3")].strVal.view(), "3");
  // s is read before the start position assigns it, as other AWKs do.
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 8).strVal.view(), "12345");
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 9).strVal.view(), "bc");
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 10).numVal, 2);
}

// A variable that already holds a scalar is not turned into an array; split raises instead.
TEST(StrFast, SplitOfAScalarRaises) {
  EvalFixture f("split(\"a b\", s)");
  f.in->globals.put("s", newScalarCell(newAwkValueNum(1), false));
  AwkValue v;
  EXPECT_THROW(callBuiltinStrFast(*f.in, f.expr(), v), ValueError);
}

// int("12.9x") takes the leading number 12.9 and truncates it to 12. toupper changes the ASCII
// letter only and leaves both bytes of the accented one as they were.
TEST(Classic, MathsAndStrings) {
  EvalFixture f(
      "atan2(0, -1)\nsin(0)\ncos(0)\nexp(1)\nlog(1)\nsqrt(2)\nint(\"12.9x\")\n"
      "sprintf(\"%d-%s-%.2f\", 5, \"x\", 1.5)\ntoupper(\"aé\")");
  EXPECT_DOUBLE_EQ(viaFamily(f, callBuiltinClassic, 0).numVal, M_PI);
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 1).numVal, 0);
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 2).numVal, 1);
  EXPECT_DOUBLE_EQ(viaFamily(f, callBuiltinClassic, 3).numVal, M_E);
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 4).numVal, 0);
  EXPECT_DOUBLE_EQ(viaFamily(f, callBuiltinClassic, 5).numVal, std::sqrt(2.0));
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 6).numVal, 12);
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 7).strVal.view(), "5-x-1.50");
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 8).strVal.view(), "A\xc3\xa9");
}

// In "foobar" the first run of o starts at position 2 and is two long. A failed match overwrites
// both variables, with 0 and -1, so the first result has to be checked before the second call.
TEST(Classic, MatchSetsRstartAndRlength) {
  EvalFixture f("match(\"foobar\", /o+/)\nmatch(\"abc\", \"z\")");
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 0).numVal, 2);
  EXPECT_EQ(f.in->awkRSTART, 2);
  EXPECT_EQ(f.in->awkRLENGTH, 2);
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 1).numVal, 0);
  EXPECT_EQ(f.in->awkRSTART, 0);
  EXPECT_EQ(f.in->awkRLENGTH, -1);
}

// The uneven blanks show whether the record was rebuilt: joining the fields again with single
// blanks would give "a b b". They have to survive both the sub that matches nothing and the gsub
// that replaces twice. In the replacement, & stands for the matched text, so b becomes [b]. The
// last call names its own target and writes the result back into t.
TEST(Classic, SubWithoutMatchLeavesTheRecord) {
  EvalFixture f("sub(/x/, \"y\")\ngsub(/b/, \"[&]\")\ngsub(/o/, \"0\", t)");
  splitRecord(f.in->rf, Str("a  b   b"), " ", false, false);
  f.in->globals.put("t", newScalarCell(newAwkValue("foo"), false));
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 0).numVal, 0);
  EXPECT_EQ(toStr(interpGetField(*f.in, 0)).view(), "a  b   b");
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 1).numVal, 2);
  EXPECT_EQ(toStr(interpGetField(*f.in, 0)).view(), "a  [b]   [b]");
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 2).numVal, 2);
  EXPECT_EQ(cellGetValue(*f.in->globals.find("t")->get()).strVal.view(), "f00");
}

// In the first call fmt is still unset when the format is read, so the result is empty although
// the second argument then assigns "<%s>". The second call sees that assignment and gives "<w>".
TEST(Classic, SprintfEvaluatesTheFormatFirst) {
  EvalFixture f("sprintf(fmt, (fmt = \"<%s>\") ? \"v\" : \"\")\nsprintf(fmt, \"w\")");
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 0).strVal.view(), "");
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 1).strVal.view(), "<w>");
}

// Closing a name that was never opened reports -1 and does not raise, and fflush without arguments
// returns 0.
TEST(Classic, CloseOfAnUnknownNameAndFflush) {
  EvalFixture f("close(\"/no/such/stream\")\nfflush()\nrand(x = 1)");
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 0).numVal, -1);
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 1).numVal, 0);
  double r = viaFamily(f, callBuiltinClassic, 2).numVal;
  EXPECT_TRUE(r >= 0 && r < 1);
  EXPECT_EQ(f.in->globals.find("x"), nullptr);  // rand's argument is not evaluated
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

using testing::EvalFixture;

// The regex value is built by call 0 and bound to r before the other expressions run, since they
// all read r. Both separators count in "a,b;c", giving three pieces, and the semicolon in "xx;" is
// found at position 3.
TEST(StrFast, RegexValuesSplitAndMatchLikeLiterals) {
  EvalFixture f("regex(\"[,;]\")\nsplit(\"a,b;c\", parts, r)\nmatch(\"xx;\", r)\n\"q;\" ~ r");
  AwkValue rv = viaFamily(f, callBuiltinStrFast, 0);
  EXPECT_EQ(rv.extKind, vekRegex);
  f.in->globals.put("r", newScalarCell(rv, false));
  EXPECT_EQ(viaFamily(f, callBuiltinStrFast, 1).numVal, 3);
  EXPECT_EQ(viaFamily(f, callBuiltinClassic, 2).numVal, 3);
  EXPECT_TRUE(f.cond(3));
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// Each call parses but lacks an argument its built-in needs; gsub(/a/), for example, has no
// replacement. The family that owns the name must raise ValueError itself and not decline.
TEST(FastPaths, MissingArgumentsRaiseInsteadOfReadingPastTheList) {
  struct Case {
    const char* expr;
    bool (*family)(Interp&, Node*, AwkValue&);
  };
  const Case cases[] = {
      {"substr(\"abc\")", callBuiltinStrFast}, {"index(\"abc\")", callBuiltinStrFast},
      {"split(\"abc\")", callBuiltinStrFast},  {"and(1)", callBuiltinFastNum},
      {"atan2(1)", callBuiltinClassic},        {"gsub(/a/)", callBuiltinClassic},
      {"match(\"a\")", callBuiltinClassic},
  };
  for (const Case& c : cases) {
    testing::EvalFixture f(c.expr);
    AwkValue v;
    EXPECT_THROW(c.family(*f.in, f.expr(), v), ValueError) << c.expr;
  }
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// A slot is a direct reference to a stored value. $0 gets its own kind, while a negative index, a
// field past the last one and a subscripted scalar answer srNone without raising.
TEST(ElementSlotRef, Answers) {
  testing::EvalFixture f("$0\n$(-2)\n$2\n$9\nd[3]\nd[\"k\"]\ns[1]");
  splitRecord(f.in->rf, Str("a bb"), " ", false, false);
  EXPECT_EQ(elementSlotRef(*f.in, f.expr(0)).kind, srRecord);
  EXPECT_EQ(elementSlotRef(*f.in, f.expr(1)).kind, srNone);
  SlotRef two = elementSlotRef(*f.in, f.expr(2));
  ASSERT_EQ(two.kind, srValue);
  EXPECT_EQ(two.value->strVal.view(), "bb");
  EXPECT_EQ(elementSlotRef(*f.in, f.expr(3)).kind, srNone);
  SlotRef dense = elementSlotRef(*f.in, f.expr(4));
  ASSERT_EQ(dense.kind, srValue);
  // The test never sets up d: asking for the slot of d[3] made the variable an array and added the
  // element, so the lookup is valid only from here on.
  AwkArray& d = *f.in->globals.find("d")->get()->arr;
  EXPECT_TRUE(d.contains(3.0));  // created as reading would create it
  EXPECT_EQ(elementSlotRef(*f.in, f.expr(5)).kind, srValue);
  // The number key 3 and the string key "k" are the two elements, both created by asking for their
  // slots.
  EXPECT_EQ(d.len(), 2);
  f.in->globals.put("s", newScalarCell(newAwkValue("x"), false));
  EXPECT_EQ(elementSlotRef(*f.in, f.expr(6)).kind, srNone);
}

}  // namespace
}  // namespace ombrix
