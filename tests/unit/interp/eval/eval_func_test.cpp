// Tests of function bodies on the tree walker: the value of a body by its
// flow, errors for break/continue escaping a body with frames popped,
// staged tail-call arguments rebound into one pool row, and operator
// implementations called by name.
#include "interp/eval/eval_func.hpp"

#include <gtest/gtest.h>

#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::interpOf;

// The returned pointer is borrowed from the interpreter's function table, and an unknown name
// gives null. The tests pass the result on unchecked, so the name must be defined in the source
// given to interpOf.
Node* functionNamed(Interp& in, std::string_view name) {
  NodeRef* f = in.functions.find(name);
  return f ? f->get() : nullptr;
}

// Stands in for a call without arguments: it takes a pool row, gives it one slot per parameter and
// resets each slot to unset before the body runs. The frame carries the row's index, so the row
// has to stay held until the body has finished.
AwkValue runBody(Interp& in, Node* fn) {
  int64_t row = acquirePoolRow(in);
  sizePoolRow(in, row, int64_t(fn->fnParams().size()));
  for (size_t i = 0; i < fn->fnParams().size(); ++i) poolResetUnset(in, row, int64_t(i));
  Frame frame{fn, false, false, row};
  AwkValue out;
  try {
    runFunctionBodyTreeWalk(in, fn, frame, out);
  } catch (...) {
    // An error must give the row back too, or rows taken and released would no longer pair up for
    // the next body run on this interpreter.
    releasePoolRow(in);
    throw;
  }
  releasePoolRow(in);
  return out;
}

TEST(FunctionBody, ValueByFlow) {
  InterpRef in = interpOf(
      "function none() { }\nfunction three() { return 3 }\nfunction s() { return \"x\" }\n"
      "BEGIN { }");
  // A body that ends without a return yields a value that reads as both the empty string and 0.
  AwkValue v = runBody(*in, functionNamed(*in, "none"));
  EXPECT_EQ(v.strVal.view(), "");
  EXPECT_EQ(toNum(v), 0);
  EXPECT_EQ(toNum(runBody(*in, functionNamed(*in, "three"))), 3);
  EXPECT_EQ(runBody(*in, functionNamed(*in, "s")).strVal.view(), "x");
  EXPECT_TRUE(in->frames.empty());
}

TEST(FunctionBody, BreakEscapingTheBodyNamesTheFunctionLine) {
  InterpRef in = interpOf("BEGIN { }");
  // The break and continue nodes are made without a position, so the 4 and 9 in the messages can
  // only come from the function definitions or their blocks.
  NodeRef brk = newNode(nkBreak);
  NodeRef cont = newNode(nkContinue);
  NodeRef f1 = newFunctionDef("f", {}, newBlock({brk}, 4, 1), 4, 1, {}, nullptr, {}, "");
  NodeRef f2 = newFunctionDef("g", {}, newBlock({cont}, 9, 1), 9, 1, {}, nullptr, {}, "");
  try {
    runBody(*in, f1.get());
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "break used outside a loop (line 4)");
  }
  try {
    runBody(*in, f2.get());
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "continue used outside a loop (line 9)");
  }
  EXPECT_TRUE(in->frames.empty());
  EXPECT_EQ(in->callDepth, 0);
}

TEST(FunctionBody, ErrorsPopTheFrame) {
  // Subscripting s after it became a scalar raises the error in mid-body, with the frame still in
  // use.
  InterpRef in = interpOf("function bad() { s = 1; s[1] = 2 }\nBEGIN { }");
  EXPECT_THROW(runBody(*in, functionNamed(*in, "bad")), ValueError);
  EXPECT_TRUE(in->frames.empty());
}

TEST(RebindStagedArgs, PositionalAndMissing) {
  InterpRef in = interpOf("function f(a, b, c) { }\nBEGIN { }");
  Node* fn = functionNamed(*in, "f");
  int64_t row = acquirePoolRow(*in);
  // Two staged arguments for three parameters: a value, a shared cell, and nothing for c.
  std::vector<StagedArg> staged(2);
  staged[0].kind = takValue;
  staged[0].val = newAwkValue("first");
  CellRef shared = newScalarCell(newAwkValueNum(7), false);
  staged[1].kind = takCell;
  staged[1].cell = shared;
  NodeRef call = newCall("f", {}, false, 1, 1);
  rebindStagedArgsInto(*in, call.get(), fn, row, 2, staged);
  auto& slots = in->cellPool[size_t(row)];
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(cellGetValue(*slots[0]).strVal.view(), "first");
  // A staged cell is bound by identity, so slot 1 is the caller's own cell, and the ownership flag
  // of 0 records that the row does not own it.
  EXPECT_EQ(slots[1].get(), shared.get());
  EXPECT_EQ(in->cellPoolOwned[size_t(row)][1], 0);
  EXPECT_EQ(slots[2]->kind, ckUnset);
  releasePoolRow(*in);
}

TEST(RebindStagedArgs, UnknownNamedArgument) {
  InterpRef in = interpOf("function f(a) { }\nBEGIN { }");
  Node* fn = functionNamed(*in, "f");
  int64_t row = acquirePoolRow(*in);
  std::vector<StagedArg> staged(1);
  staged[0].val = newAwkValueNum(1);
  // The name list labels the single staged argument zz, while f only has a parameter a.
  NodeRef call = newCall("f", {}, false, 12, 1, {"zz"});
  try {
    rebindStagedArgsInto(*in, call.get(), fn, row, 1, staged);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "call to 'f': call has no parameter named 'zz' (line 12)");
  }
  releasePoolRow(*in);
}

TEST(CallOperatorImpl, FoundAndMissing) {
  // The body doubles instead of negating, so 10 from an argument of 5 proves that this function
  // ran.
  InterpRef in = interpOf("function __trait_dispatch_neg(x) { return x * 2 }\nBEGIN { }");
  AwkValue arg = newAwkValueNum(5);
  AwkValue out;
  EXPECT_TRUE(callOperatorImpl(*in, "__trait_dispatch_neg", &arg, 1, out));
  EXPECT_EQ(toNum(out), 10);
  EXPECT_EQ(in->callDepth, 0);
  EXPECT_FALSE(callOperatorImpl(*in, "__trait_dispatch_add", &arg, 1, out));
  // The result still held 10 from the first call, so flags of 0 show that a failed lookup resets
  // it.
  EXPECT_EQ(out.flags, 0);
}

}  // namespace
}  // namespace ombrix
