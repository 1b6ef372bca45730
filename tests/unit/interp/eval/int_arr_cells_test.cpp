// Tests of integer-array cells: which values a lane keeps, the demotion to an
// AWK array, and every statement and expression on an array held as an
// integer array, on the tree walker and in promoted chunks alike.
#include "interp/eval/int_arr_cells.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "interp/vm/vm_hooks.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

AwkValue fieldText(std::string_view s) { return newAwkValueFromField(s); }

AwkValue classified(std::string_view s, double x, bool isStr) {
  AwkValue v;
  v.strVal = Str(s);
  v.numVal = x;
  v.flags = flagStrValid | flagNumValid | flagClassified | (isStr ? flagIsStr : 0);
  return v;
}

TEST(IntLane, ValuesALaneKeeps) {
  struct Case {
    AwkValue v;
    bool keeps;
    double x;
  };
  const double big = 9223372036854775808.0;  // 2^63
  const Case kCases[] = {
      {newAwkValueNum(42), true, 42},
      {newAwkValueNum(-7), true, -7},
      {newAwkValueNum(0), true, 0},
      {newAwkValueNum(-big), true, -big},
      {newAwkValueNum(big), false, 0},
      {newAwkValueNum(1e300), false, 0},
      {newAwkValueNum(2.5), false, 0},
      {newAwkValueNum(-0.0), false, 0},
      {newAwkValueNum(std::numeric_limits<double>::quiet_NaN()), false, 0},
      {newAwkValueNum(std::numeric_limits<double>::infinity()), false, 0},
      // An integer value (number and its exact text), a strnum, a numeric
      // field text not classified yet.
      {classified("12", 12, false), true, 12},
      {classified("1.0", 1, false), true, 1},
      {fieldText("17"), true, 17},
      {fieldText(" 3 "), true, 3},
      {fieldText("3.5"), false, 0},
      // Text is text: a string, a non-numeric field, the uninitialised value.
      {newAwkValue(Str("5")), false, 0},
      {classified("abc", 0, true), false, 0},
      {fieldText("abc"), false, 0},
      {fieldText(""), false, 0},
      {AwkValue(), false, 0},
  };
  for (const Case& c : kCases) {
    double x = -1;
    EXPECT_EQ(intLaneValue(c.v, x), c.keeps) << toStr(c.v).view();
    if (c.keeps) {
      EXPECT_EQ(x, c.x) << toStr(c.v).view();
    }
  }
}

TEST(IntLane, DemotionKeepsEveryElementAndItsOrder) {
  CellRef c = newIntArrayCell();
  c->intArr->setIntKey(0, 5);
  c->intArr->setIntKey(3, -2);  // slots 1 and 2 are elements holding 0
  c->intArr->set("z", 9);
  c->intArr->set("a", 4);
  demoteIntArray(*c);
  ASSERT_EQ(c->kind, ckArray);
  ASSERT_TRUE(c->arr);
  EXPECT_FALSE(c->intArr);
  std::string keys;
  int64_t cursor = 0;
  Str k;
  while (c->arr->nextKeyLive(cursor, k)) keys += std::string(k.view()) + " ";
  EXPECT_EQ(keys, "0 1 2 3 z a ");
  EXPECT_EQ(toNum((*c->arr)["3"]), -2);
  EXPECT_EQ(toNum((*c->arr)["z"]), 9);
  // Any other cell is left as it is.
  CellRef u = newUnsetCell();
  demoteIntArray(*u);
  EXPECT_EQ(u->kind, ckUnset);
}

TEST(IntLane, StoresThatNoLaneHoldsDemote) {
  CellRef c = newIntArrayCell();
  intArrStoreNum(*c, 2, {}, 6);
  intArrStoreNum(*c, -1, "k", -3);
  EXPECT_EQ(c->kind, ckIntArray);
  intArrStoreNum(*c, 1, {}, 0.25);
  ASSERT_EQ(c->kind, ckArray);
  EXPECT_EQ(toNum((*c->arr)["1"]), 0.25);
  EXPECT_EQ(toNum((*c->arr)["2"]), 6);
  intArrStoreNum(*c, -1, "k", 1e30);  // an AWK array takes it as it is
  EXPECT_EQ(toNum((*c->arr)["k"]), 1e30);
}

// A program run with `a` held as an integer array (as the analyses would
// make it), on the tree walker or with promotion on: what it prints, then
// "int" or "awk" for the kind `a` ends with.
std::string runWithIntArray(std::string_view src, bool promote) {
  InterpRef in = testing::interpOf(src, {}, dlDorrik);
  in->nativeIntArrays.insert("a");
  Ref<VmHookState> hooks;
  if (promote) hooks = installVmHooks(*in, true);
  testing::captureOutput(*in);
  std::string out;
  try {
    runProgram(*in);
    out = testing::capturedOutput();
  } catch (const std::exception& e) {
    out = testing::capturedOutput() + "error: " + e.what() + "\n";
  }
  const CellRef* a = in->globals.find("a");
  out += !a ? "none" : (*a)->kind == ckIntArray ? "int" : (*a)->kind == ckArray ? "awk" : "other";
  return out;
}

struct ProgramCase {
  const char* program;
  const char* output;  // printed output, then the kind of `a`
};

// Element reads, stores and updates give what an AWK array gives.
TEST(IntArrayPrograms, ElementsReadAndUpdateAsNumbers) {
  const ProgramCase kCases[] = {
      {"BEGIN { for (i = 0; i < 100; i++) a[i] = i * 2; for (i = 0; i < 100; i++) s += a[i]\n"
       "  printf \"%d %d %d\\n\", s, a[7], a[1000] }",
       "9900 14 0\nint"},
      {"BEGIN { for (i = 0; i < 100; i++) { a[i % 10] += i; a[i % 7]++; --a[i % 3] }\n"
       "  printf \"%d %d %d %d\\n\", a[0], a[1], a[2], a[9] }",
       "431 442 451 540\nint"},
      {"BEGIN { for (i = 0; i < 100; i++) { x = a[i % 5]++; y = ++a[7]; z = a[8]--; w = --a[9] }\n"
       "  printf \"%d %d %d %d %d\\n\", x, y, z, w, a[4] }",
       "19 100 -99 -100 20\nint"},
      {"BEGIN { for (i = 0; i < 100; i++) { a[\"k\" (i % 4)] += 2; a[i, i % 2] = i }\n"
       "  printf \"%d %d %d %d\\n\", a[\"k0\"], a[\"k3\"], a[9, 1], a[9, 0] }",
       "50 50 9 0\nint"},
      {"BEGIN { for (i = 0; i < 100; i++) { a[i] = i; a[i] -= 1; a[i] *= 3; a[i] %= 5 }\n"
       "  printf \"%d %d %d\\n\", a[0], a[1], a[99] }",
       "-3 0 4\nint"},
      {"BEGIN { for (i = 0; i < 100; i++) if (i % 3) a[i] = 1; for (i = 0; i < 100; i++) if (a[i]) "
       "c++\n  printf \"%d\\n\", c }",
       "66\nint"},
      {"BEGIN { s = \"hello\"; for (i = 0; i < 60; i++) { a[substr(s, 2, 2)] += 3; "
       "a[substr(s, 1, 1)]++ }\n  printf \"%d %d\\n\", a[\"el\"], a[\"h\"] }",
       "180 60\nint"},
      {"function f(arr, k) { arr[k] += 7; return arr[1] }\n"
       "BEGIN { a[1] = 4; for (i = 0; i < 60; i++) t += f(a, 2); printf \"%d %d\\n\", t, a[2] }",
       "240 420\nint"},
  };
  for (const ProgramCase& c : kCases) {
    EXPECT_EQ(runWithIntArray(c.program, false), c.output) << c.program;
    EXPECT_EQ(runWithIntArray(c.program, true), c.output) << "promoted: " << c.program;
  }
}

// Membership, delete, for-in and length see the integer array's own
// structure: every slot below the dense length is an element.
TEST(IntArrayPrograms, StructureOfTheDenseLanes) {
  const ProgramCase kCases[] = {
      {"BEGIN { a[5] = 1; print (3 in a), (5 in a), (6 in a), (\"x\" in a), length(a) }",
       "1 1 0 0 6\nint"},
      {"BEGIN { a[0] = 1; a[1] = 2; a[2] = 3; delete a[1]; print (1 in a), a[1] + 0, length(a) }",
       "1 0 3\nint"},
      {"BEGIN { a[\"x\"] = 4; a[9000] = 2; delete a[\"x\"]; delete a[9000]; delete a[5]\n"
       "  print (\"x\" in a), (9000 in a), length(a) }",
       "0 0 0\nint"},
      {"BEGIN { for (i = 0; i < 100; i++) a[i] = i; delete a; print length(a), a[3] + 0; a[2] = 1; "
       "print length(a) }",
       "0 0\n3\nint"},
      {"BEGIN { a[3] = 1; a[\"z\"] = 2; a[1] = 3; a[\"b\"] = 4\n"
       "  for (k in a) printf \"%s=%d \", k, a[k]; print \"\" }",
       "0=0 1=3 2=0 3=1 z=2 b=4 \nint"},
      {"BEGIN { for (i = 0; i < 60; i++) a[i] = i; n = 0\n"
       "  for (k in a) { if (k == 2) delete a[50]; n += a[k] }; print n, length(a) }",
       "1720 60\nint"},
      {"BEGIN { for (i = 0; i < 60; i++) { for (k in a) n++; a[i] = 1 }; print n }", "1770\nint"},
  };
  for (const ProgramCase& c : kCases) {
    EXPECT_EQ(runWithIntArray(c.program, false), c.output) << c.program;
    EXPECT_EQ(runWithIntArray(c.program, true), c.output) << "promoted: " << c.program;
  }
}

// A store the proof did not foresee turns the array into an AWK array that
// holds the value as it is, with every element kept.
TEST(IntArrayPrograms, UnfitStoresDemote) {
  const ProgramCase kCases[] = {
      {"BEGIN { a[1] = 2; a[2] = 0.5; print a[1] + a[2], a[2] }", "2.5 0.5\nawk"},
      {"BEGIN { a[1] = 2; a[2] = \"abc\"; print a[1], a[2], length(a[2]) }", "2 abc 3\nawk"},
      {"BEGIN { for (i = 0; i < 100; i++) a[i] = i; a[50] = a[50] / 4; s = 0\n"
       "  for (i = 0; i < 100; i++) s += a[i]; print s }",
       "4912.5\nawk"},
      {"BEGIN { for (i = 0; i < 100; i++) { a[i] = i; a[i] /= 8 }; print a[1], a[8], a[99] }",
       "0.125 1 12.375\nawk"},
      {"BEGIN { a[1] = 2 ^ 62; a[1] *= 4; print (a[1] > 2 ^ 63) }", "1\nawk"},
      {"BEGIN { a[\"k\"] = 2 ^ 62; for (i = 0; i < 60; i++) a[substr(\"k\", 1)] += 2 ^ 61; "
       "print (a[\"k\"] > 2 ^ 63) }",
       "1\nawk"},
      {"BEGIN { a[1] = 3; a[1] = a[1] \"x\"; print a[1] }", "3x\nawk"},
      {"BEGIN { a[1] = 5; n = split(\"x y z\", a); print n, a[1], a[3], length(a) }",
       "3 x z 3\nawk"},
      {"BEGIN { a[1] = -0; a[2] = 7; print a[1] + a[2] }", "7\nawk"},
  };
  for (const ProgramCase& c : kCases) {
    EXPECT_EQ(runWithIntArray(c.program, false), c.output) << c.program;
    EXPECT_EQ(runWithIntArray(c.program, true), c.output) << "promoted: " << c.program;
  }
}

}  // namespace
}  // namespace ombrix
