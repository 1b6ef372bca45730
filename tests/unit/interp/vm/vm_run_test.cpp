// Running chunks through runChunkToValue: the slice budget, the slot cache
// and the array slots' binding rules.
#include "interp/vm/vm_run.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../interp_test_util.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "interp/eval/cells.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/vm/vm_compile.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

using testing::firstOfKind;

TEST(VmRun, BudgetStopsAtTheNthJumpBackAndResumes) {
  InterpRef in = testing::interpOf("BEGIN { while (i < 100) i++ }");
  VmChunkRef chunk = compileLoopChunk(*in, firstOfKind(*in, nkWhile));
  ASSERT_TRUE(chunk);
  prepareChunkConsts(*in, *chunk);
  SliceBudget budget{3, false};
  AwkValue out;
  ExecFlow flow;
  ASSERT_TRUE(runChunkToValue(*in, *chunk, &budget, nullptr, &out, flow));
  EXPECT_TRUE(budget.stopped);
  EXPECT_EQ(cellGetNum(*globalCell(*in, "i")), 3);
  EXPECT_EQ(out.flags, flagStrValid | flagNumValid | flagIsStr);  // the empty value
  // The next slice resumes at the condition with the same cells.
  ASSERT_TRUE(runChunkToValue(*in, *chunk, &budget, nullptr, &out, flow));
  EXPECT_EQ(cellGetNum(*globalCell(*in, "i")), 6);
  SliceBudget unlimited{0, false};
  ASSERT_TRUE(runChunkToValue(*in, *chunk, &unlimited, nullptr, &out, flow));
  EXPECT_FALSE(unlimited.stopped);
  EXPECT_EQ(cellGetNum(*globalCell(*in, "i")), 100);
}

TEST(VmRun, BudgetWaitsForEmptyStacks) {
  // The for-in frame is open at every jump back inside its body.
  InterpRef in = testing::interpOf("BEGIN { for (k in a) n++ }");
  Cell* a = globalCell(*in, "a");
  promoteToArray(*a);
  for (int i = 0; i < 10; ++i) a->arr->set(double(i), newAwkValueNum(i));
  VmChunkRef chunk = compileLoopChunk(*in, firstOfKind(*in, nkForIn));
  ASSERT_TRUE(chunk);
  prepareChunkConsts(*in, *chunk);
  SliceBudget budget{2, false};
  AwkValue out;
  ExecFlow flow;
  ASSERT_TRUE(runChunkToValue(*in, *chunk, &budget, nullptr, &out, flow));
  EXPECT_FALSE(budget.stopped);
  EXPECT_EQ(cellGetNum(*globalCell(*in, "n")), 10);
}

TEST(VmRun, ArraySlotsDeclineScalarsAndTheCacheIsCheckedAgain) {
  InterpRef in = testing::interpOf("BEGIN { while (i < 3) { i++; s += a[i] } }");
  VmChunkRef chunk = compileLoopChunk(*in, firstOfKind(*in, nkWhile));
  ASSERT_TRUE(chunk);
  prepareChunkConsts(*in, *chunk);
  SlotCache cache;
  AwkValue out;
  ExecFlow flow;
  Cell* a = globalCell(*in, "a");
  cellSetValue(*a, newAwkValueNum(1));
  a->kind = ckScalar;
  EXPECT_FALSE(runChunkToValue(*in, *chunk, nullptr, &cache, &out, flow));
  EXPECT_FALSE(cache.built);
  a->kind = ckUnset;
  ASSERT_TRUE(runChunkToValue(*in, *chunk, nullptr, &cache, &out, flow));
  EXPECT_TRUE(cache.built);
  EXPECT_EQ(a->kind, ckArray);
  EXPECT_EQ(cellGetNum(*globalCell(*in, "i")), 3);
  // The cached binding is refused once the name no longer holds an array.
  a->arr.reset();
  a->kind = ckScalar;
  globalCell(*in, "i")->word = wordOfDouble(0);
  EXPECT_FALSE(runChunkToValue(*in, *chunk, nullptr, &cache, &out, flow));
}

// A native integer counter keeps its cached binding from one run to the next
// (the check before each run takes what the first binding took), reads as
// its integer, and a native float is refused in its slot.
TEST(VmRun, NativeIntegerSlotsStayBoundAcrossRuns) {
  InterpRef in = testing::interpOf("BEGIN { for (i = 1; i <= 3; i++) s = s i }", {}, dlDorrik);
  in->nativeIntGlobals.insert("i");
  in->inferredNativeGlobals.insert("i");
  VmChunkRef chunk = compileLoopChunk(*in, firstOfKind(*in, nkForC));
  ASSERT_TRUE(chunk);
  prepareChunkConsts(*in, *chunk);
  SlotCache cache;
  AwkValue out;
  ExecFlow flow;
  Cell* i = globalCell(*in, "i");
  for (int run = 0; run < 2; ++run) {
    storeNativeInt(*i, 1);
    ASSERT_TRUE(runChunkToValue(*in, *chunk, nullptr, &cache, &out, flow)) << "run " << run;
    EXPECT_TRUE(i->isNativeInt);
    EXPECT_EQ(i->nativeInt, 4);
  }
  EXPECT_EQ(cellGetValue(*globalCell(*in, "s")).strVal.view(), "123123");
  setCellNativeFloat(*i, 1);
  EXPECT_FALSE(runChunkToValue(*in, *chunk, nullptr, &cache, &out, flow));
}

// The check before each cached run binds what the first binding binds: per
// slot kind, which cells it keeps.
TEST(VmRun, CachedSlotsKeepWhatTheirKindBinds) {
  enum State { kUnset, kPlain, kInt, kTypedInt, kFloat, kWasFloat, kStr, kTyped, kArray };
  auto cellIn = [](State s) {
    CellRef c =
        s == kUnset || s == kArray ? newUnsetCell() : newScalarCell(newAwkValueNum(2), false);
    switch (s) {
      case kInt:
        storeNativeInt(*c, 7);
        break;
      case kTypedInt:
        storeNativeInt(*c, 7);
        c->nativeType = Str("i64");
        break;
      case kFloat:
        setCellNativeFloat(*c, 1.5);
        break;
      case kWasFloat:
        c->nativeFloatSet = true;
        break;
      case kStr:
        c->isNativeStr = true;
        break;
      case kTyped:
        c->nativeType = Str("u8");
        break;
      case kArray:
        promoteToArray(*c);
        break;
      default:
        break;
    }
    return c;
  };
  struct Row {
    VmSlotKind kind;
    State state;
    bool kept;
  };
  const Row rows[] = {
      {kSlotPlain, kUnset, true},
      {kSlotPlain, kPlain, true},
      {kSlotPlain, kInt, false},
      {kSlotPlain, kTypedInt, false},
      {kSlotPlain, kFloat, false},
      {kSlotPlain, kWasFloat, false},
      {kSlotPlain, kStr, false},
      {kSlotPlain, kTyped, false},
      {kSlotPlain, kArray, false},
      {kSlotNativeInt, kUnset, true},
      {kSlotNativeInt, kPlain, true},
      {kSlotNativeInt, kInt, true},
      {kSlotNativeInt, kTypedInt, true},
      {kSlotNativeInt, kFloat, false},
      {kSlotNativeInt, kWasFloat, false},
      {kSlotNativeInt, kStr, false},
      {kSlotNativeInt, kTyped, true},
      {kSlotNativeFloat, kUnset, true},
      {kSlotNativeFloat, kPlain, true},
      {kSlotNativeFloat, kFloat, true},
      {kSlotNativeFloat, kWasFloat, true},
      {kSlotNativeFloat, kInt, false},
      {kSlotNativeFloat, kTypedInt, false},
      {kSlotNativeFloat, kStr, false},
      {kSlotNativeFloat, kTyped, false},
      {kSlotNativeFloat, kArray, false},
  };
  for (const Row& r : rows) {
    VmChunk chunk;
    // A plain first slot, so the row's slot is not the only one checked.
    CellRef first = newScalarCell(newAwkValueNum(1), false);
    CellRef c = cellIn(r.state);
    chunk.varNodes = {nullptr, nullptr};
    chunk.varNative = {kSlotPlain, uint8_t(r.kind)};
    Cell* slots[] = {first.get(), c.get()};
    EXPECT_EQ(chunkSlotsStillValid(chunk, slots), r.kept)
        << "slot kind " << int(r.kind) << ", cell state " << int(r.state);
  }
}

}  // namespace
}  // namespace ombrix
