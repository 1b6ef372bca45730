// Running chunks through runChunkToValue: the slice budget, the slot cache
// and the array slots' binding rules.
#include "interp/vm/vm_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../interp_test_util.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "interp/eval/cells.hpp"
#include "interp/eval/eval_expr.hpp"
#include "interp/exec/native_int.hpp"
#include "interp/vm/vm_compile.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

using testing::firstOfKind;

// The assignment to x.
Node* storeOfX(Interp& in) {
  Node* found = nullptr;
  walkPreOrder(in.program.get(), [&](Node* n) {
    if (!found && n->kind() == nkAssign && n->asgnTarget()->kind() == nkVar &&
        n->asgnTarget()->varName() == "x")
      found = n;
    return !found;
  });
  return found;
}

size_t loopBodyOps(const VmChunk& ch, VmOp op) {
  size_t n = 0;
  for (const VmInstr& i : ch.code) n += i.op == op;
  return n;
}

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

// An inner loop's iterations count toward the slice, which still ends only
// between iterations of the chunk's own loop: 11 jumps back per outer
// iteration, so a limit of 25 stops after the third.
TEST(VmRun, BudgetCountsInnerLoopsAndStopsBetweenOuterIterations) {
  InterpRef in =
      testing::interpOf("BEGIN { while (i < 100) { i++; for (j = 0; j < 10; j++) n++ } }");
  VmChunkRef chunk = compileLoopChunk(*in, firstOfKind(*in, nkWhile));
  ASSERT_TRUE(chunk);
  prepareChunkConsts(*in, *chunk);
  SliceBudget budget{25, false};
  AwkValue out;
  ExecFlow flow;
  ASSERT_TRUE(runChunkToValue(*in, *chunk, &budget, nullptr, &out, flow));
  EXPECT_TRUE(budget.stopped);
  EXPECT_EQ(cellGetNum(*globalCell(*in, "i")), 3);
  EXPECT_EQ(cellGetNum(*globalCell(*in, "n")), 30);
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

// A native integer stored from a read no integer rule types (a plain
// variable here; fields and NF take the same instruction): one instruction,
// and the integer, or the error, the tree walker's store gives, for numbers,
// strnums, text, the empty string, 2^53 and past, int64's limits and -0.
TEST(VmRun, NativeIntegerStoresOfUntypedReadsConvertAsTheTreeWalker) {
  const char* prog = "BEGIN { for (k = 0; k < 1; k++) x = y }";
  struct Row {
    const char* text;
    bool field;  // a strnum, as a field gives it
    double num;  // used when text is null
  };
  const Row rows[] = {
      {"12", true, 0},
      {"abc", true, 0},
      {"", true, 0},
      {" 7 ", true, 0},
      {"1e3", true, 0},
      {"-0", true, 0},
      {"+5", true, 0},
      {"-2.7", true, 0},
      {"0x1A", true, 0},
      {"9007199254740993", true, 0},
      {"9223372036854775807", true, 0},
      {"9223372036854775808", true, 0},
      {"-9223372036854775809", true, 0},
      {"1e30", true, 0},
      {"17", false, 0},
      {"3.9x", false, 0},
      {nullptr, false, 9007199254740993.0},
      {nullptr, false, -0.0},
      {nullptr, false, -3.5},
      {nullptr, false, 9223372036854775807.0},
      {nullptr, false, -9223372036854775808.0},
      {nullptr, false, 1e300},
      {nullptr, false, std::nan("")},
  };
  int stored = 0, raised = 0;
  for (const Row& r : rows) {
    const std::string label = r.text ? std::string(r.text) : std::to_string(r.num);
    AwkValue y = r.text ? (r.field ? newAwkValueFromField(r.text) : newAwkValue(r.text))
                        : newAwkValueNum(r.num);
    // The tree walker's store of the same assignment.
    InterpRef ref = testing::interpOf(prog, {}, dlDorrik);
    ref->nativeIntGlobals.insert("x");
    Cell* rx = globalCell(*ref, "x");
    storeNativeInt(*rx, 5);
    rx->kind = ckScalar;
    globalCell(*ref, "y")->kind = ckScalar;
    cellSetValue(*globalCell(*ref, "y"), y);
    std::string refErr;
    try {
      AwkValue out;
      evalExpr(*ref, storeOfX(*ref), out);
    } catch (const std::exception& e) {
      refErr = e.what();
    }
    InterpRef in = testing::interpOf(prog, {}, dlDorrik);
    in->nativeIntGlobals.insert("x");
    VmChunkRef chunk = compileLoopChunk(*in, firstOfKind(*in, nkForC));
    ASSERT_TRUE(chunk);
    ASSERT_EQ(loopBodyOps(*chunk, opStoreNativeIntVal), 1u);
    ASSERT_EQ(loopBodyOps(*chunk, opEvalNode), 0u);
    prepareChunkConsts(*in, *chunk);
    Cell* x = globalCell(*in, "x");
    storeNativeInt(*x, 5);
    x->kind = ckScalar;
    globalCell(*in, "y")->kind = ckScalar;
    cellSetValue(*globalCell(*in, "y"), y);
    std::string err;
    try {
      AwkValue out;
      ExecFlow flow;
      ASSERT_TRUE(runChunkToValue(*in, *chunk, nullptr, nullptr, &out, flow)) << label;
    } catch (const std::exception& e) {
      err = e.what();
    }
    EXPECT_EQ(err, refErr) << label;
    EXPECT_TRUE(x->isNativeInt) << label;
    EXPECT_EQ(x->nativeInt, rx->nativeInt) << label;
    if (label == "9007199254740993") {
      EXPECT_EQ(x->nativeInt, 9007199254740993);
    }
    if (label == "1e30") {
      EXPECT_NE(err.find("integer overflow"), std::string::npos);
    }
    stored += x->nativeInt != 5;
    raised += !err.empty();
  }
  EXPECT_EQ(raised, 3);  // "1e30", 2^63 and 1e300: past int64
  EXPECT_GT(stored, 15);
}

}  // namespace
}  // namespace ombrix
