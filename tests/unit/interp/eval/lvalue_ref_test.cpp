// Targets resolved once: the field number and the subscripts of a target
// run a single time, and the read and the store address the place they named.
#include "interp/eval/lvalue_ref.hpp"

#include <gtest/gtest.h>

#include <string>

#include "frontend/tree/node.hpp"
#include "interp/eval/lvalue.hpp"
#include "interp/exec/main_input.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/eval_test_util.hpp"

namespace ombrix {
namespace {

using testing::EvalFixture;

double global(EvalFixture& f, const char* name) {
  CellRef* c = f.in->globals.find(name);
  return c ? cellGetNum(**c) : -1;
}

TEST(LvalueRef, FieldNumberRunsOnce) {
  EvalFixture f("i = 2\n$(i++)");
  f.run(0);
  installRecord(*f.in, Str("a 5 c"));
  LvalueRef r = resolveLvalue(*f.in, f.expr(1));
  EXPECT_EQ(r.kind, lrkField);
  EXPECT_EQ(r.field, 2);
  EXPECT_EQ(global(f, "i"), 3);
  EXPECT_EQ(toStr(readLvalueRef(*f.in, r)).view(), "5");
  assignLvalueRef(*f.in, r, newAwkValueNum(7));
  EXPECT_EQ(global(f, "i"), 3);
  EXPECT_EQ(toStr(interpGetField(*f.in, 0)).view(), "a 7 c");
}

TEST(LvalueRef, SubscriptsRunOnce) {
  EvalFixture f("i = 1\na[i++]\nb[i++, \"k\"]");
  f.run(0);
  LvalueRef one = resolveLvalue(*f.in, f.expr(1));
  EXPECT_EQ(one.kind, lrkArraySub);
  assignLvalueRef(*f.in, one, newAwkValueNum(toNum(readLvalueRef(*f.in, one)) + 4));
  LvalueRef two = resolveLvalue(*f.in, f.expr(2));
  EXPECT_EQ(two.kind, lrkArrayKey);
  assignLvalueRef(*f.in, two, newAwkValue(Str("v")));
  EXPECT_EQ(global(f, "i"), 3);
  AwkValue a1 = readLvalueVal(*f.in, f.expr(1));  // i is 3 now: a[3], not a[1]
  EXPECT_TRUE(toStr(a1).empty());
  EXPECT_EQ(toStr(readLvalueRef(*f.in, one)).view(), "4");
  EXPECT_EQ(toStr(readLvalueRef(*f.in, two)).view(), "v");
}

TEST(LvalueRef, VariablesGoByTheirNode) {
  EvalFixture f("x = 2\nx");
  f.run(0);
  LvalueRef r = resolveLvalue(*f.in, f.expr(1));
  EXPECT_EQ(r.kind, lrkNode);
  assignLvalueRef(*f.in, r, newAwkValueNum(9));
  EXPECT_EQ(global(f, "x"), 9);
}

}  // namespace
}  // namespace ombrix
