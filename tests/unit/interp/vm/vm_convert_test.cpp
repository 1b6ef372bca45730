// The VM's value conversions: cells to values and numbers, interpreter cells
// to numbers, cell comparison and the in-place append.
#include "interp/vm/vm_convert.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "interp/eval/cells.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

VmCell intCell(int64_t i) {
  VmCell c;
  c.kind = vcInt;
  c.intVal = i;
  return c;
}
VmCell floatCell(double x) {
  VmCell c;
  c.kind = vcFloat;
  c.floatVal = x;
  return c;
}
VmCell strCell(std::string_view s) {
  VmCell c;
  c.kind = vcStr;
  c.strVal = Str(s);
  return c;
}

TEST(VmConvert, LargeIntegersKeepEveryDigit) {
  // 2^53 + 1 is the first positive integer a double cannot hold: double(big) rounds to
  // 9007199254740992. The text therefore has to come from the int64, while numVal carries the
  // rounded number.
  int64_t big = (int64_t(1) << 53) + 1;
  AwkValue v = vmCellToValue(intCell(big));
  EXPECT_EQ(std::string(toStr(v).view()), "9007199254740993");
  EXPECT_EQ(v.numVal, double(big));
  // INT64_MIN has no positive counterpart in int64_t, so formatting it by negating first would
  // overflow.
  AwkValue m = vmCellToValue(intCell(INT64_MIN));
  EXPECT_EQ(std::string(toStr(m).view()), "-9223372036854775808");
  AwkValue small = vmCellToValue(intCell(42));
  // The flags are compared whole, so a small integer must come back as a number with no string
  // form marked valid.
  EXPECT_EQ(small.flags, flagNumValid | flagClassified);
  EXPECT_EQ(small.numVal, 42);
}

TEST(VmConvert, StringCellsAreStringsAndReadTheirLeadingNumber) {
  AwkValue v = vmCellToValue(strCell("12abc"));
  // flagNumValid is absent here: the leading 12 is read by vmCellToNum below, not stored with the
  // value.
  EXPECT_EQ(v.flags, flagStrValid | flagIsStr | flagClassified);
  EXPECT_EQ(vmCellToNum(strCell("12abc")), 12);
  EXPECT_EQ(vmCellToNum(strCell("x")), 0);
  EXPECT_EQ(vmCellToNum(floatCell(2.5)), 2.5);
}

TEST(VmConvert, ComparisonTable) {
  struct Row {
    BinOp op;
    VmCell a, b;
    bool want;
  };
  // NaN makes all four ordering operators false, so boGe cannot be computed as the negation of
  // boLt; of the operators tried on it, boNe alone holds.
  double nan = std::nan("");
  const Row rows[] = {
      {boLt, intCell(3), intCell(4), true},
      {boGe, intCell(INT64_MAX), intCell(INT64_MAX - 1), true},
      {boLt, floatCell(nan), intCell(1), false},
      {boLe, floatCell(nan), intCell(1), false},
      {boGt, floatCell(nan), intCell(1), false},
      {boGe, floatCell(nan), intCell(1), false},
      {boEq, floatCell(nan), floatCell(nan), false},
      {boNe, floatCell(nan), intCell(1), true},
      {boEq, floatCell(2.0), intCell(2), true},
      // "10" is a string constant: it compares as text against 9.
      {boLt, strCell("10"), intCell(9), true},
      {boEq, strCell("a"), strCell("a"), true},
      {boAdd, intCell(1), intCell(1), false},
  };
  // The boAdd row pins the answer for an operator that is no comparison: false.
  for (const Row& r : rows) EXPECT_EQ(compareVmCells(r.op, r.a, r.b), r.want) << int(r.op);
}

TEST(VmConvert, InterpreterCellsReadWithoutBoxes) {
  CellRef c = newUnsetCell();
  c->kind = ckScalar;
  c->word = wordOfSmallInt(-5);
  EXPECT_EQ(cellToNum(*c), -5);
  c->word = kWordBool | 1;
  EXPECT_EQ(cellToNum(*c), 1);
  c->word = kWordBool;
  EXPECT_EQ(cellToNum(*c), 0);
  c->word = wordOfDouble(2.25);
  EXPECT_EQ(cellToNum(*c), 2.25);
  // The word still holds 2.25, so reading 0 shows that isNativeStr takes precedence over it.
  c->isNativeStr = true;
  c->nativeStr = Str();
  EXPECT_EQ(cellToNum(*c), 0);
  c->nativeStr = Str(std::string_view("7up"));
  EXPECT_EQ(cellToNum(*c), 7);
}

TEST(VmConvert, AppendConvertsNumbersWithConvfmt) {
  AwkValue two = newAwkValueNum(2);
  appendStrToValue(two, "x", "%.6g");
  EXPECT_EQ(std::string(two.strVal.view()), "2x");
  // The append must drop flagNumValid, or the old number 2 would still be read from a value whose
  // text is now "2x".
  EXPECT_EQ(two.flags, flagStrValid | flagIsStr | flagClassified);
  AwkValue pi = newAwkValueNum(3.14159265);
  appendStrToValue(pi, "!", "%.2f");
  EXPECT_EQ(std::string(pi.strVal.view()), "3.14!");
  // Text that is already a string is not reformatted, so "%.2f" leaves "ab" as it is.
  AwkValue s = newAwkValue(std::string_view("ab"));
  appendStrToValue(s, "c", "%.2f");
  EXPECT_EQ(std::string(s.strVal.view()), "abc");
}

}  // namespace
}  // namespace ombrix
