// What the chunk compilers emit for self calls and native integers: the
// forms the runner's fast paths depend on, and the fallbacks that keep the
// tree walker's meaning.
#include "interp/vm/vm_compile.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../interp_test_util.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {
namespace {

size_t countOp(const VmChunk& ch, VmOp op) {
  return size_t(
      std::count_if(ch.code.begin(), ch.code.end(), [op](const VmInstr& i) { return i.op == op; }));
}

Node* firstOfKind(Interp& in, NodeKind k) {
  Node* found = nullptr;
  walkPreOrder(in.program.get(), [&](Node* n) {
    if (found) return false;
    if (n->kind() == k) found = n;
    return !found;
  });
  return found;
}

TEST(VmCompile, SelfCallsEvaluateArgumentsAndReturnNumbers) {
  InterpRef in = testing::interpOf(
      "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) } BEGIN { print fib(3) }");
  Node* fn = in->functions.find("fib")->get();
  VmChunkRef ch = compileFunctionChunk(*in, fn);
  ASSERT_TRUE(ch);
  EXPECT_EQ(ch->paramSlots, 1);
  EXPECT_EQ(ch->varNames[0], "n");
  ASSERT_EQ(countOp(*ch, opCallSelf), 2u);
  for (const VmInstr& i : ch->code) {
    if (i.op != opCallSelf) continue;
    EXPECT_NE(i.aux, kSelfArgsUnbound);
    EXPECT_EQ(i.aux, 1 | kSelfResultNum) << "n - 1 on the number stack, the result a number";
  }
  // One return per ternary branch: the value of n, and the sum as a number.
  std::vector<int32_t> returns;
  for (const VmInstr& i : ch->code)
    if (i.op == opReturn && i.target == 1) returns.push_back(i.aux);
  EXPECT_EQ(returns, (std::vector<int32_t>{0, 1}));
}

TEST(VmCompile, SelfCallsWithVariableArgumentsUseTheBinder) {
  InterpRef in = testing::interpOf(
      "function f(a, n) { if (n == 0) return 0; return f(a, n - 1) + 1 } BEGIN { f(x, 3) }");
  VmChunkRef ch = compileFunctionChunk(*in, in->functions.find("f")->get());
  ASSERT_TRUE(ch);
  ASSERT_EQ(countOp(*ch, opCallSelf), 1u);
  for (const VmInstr& i : ch->code)
    if (i.op == opCallSelf) EXPECT_EQ(i.aux, kSelfArgsUnbound);
}

TEST(VmCompile, NativeIntegerUpdatesTakeTheNativeForms) {
  InterpRef in = testing::interpOf(
      "BEGIN { while (i < 10) { i++; x += 3; x++; x = x * 2; x = 7; x = y; x /= 2; x += y } }");
  in->nativeIntGlobals.insert("x");
  Node* loop = firstOfKind(*in, nkWhile);
  ASSERT_TRUE(loop);
  VmChunkRef ch = compileLoopChunk(*in, loop);
  ASSERT_TRUE(ch);
  EXPECT_EQ(countOp(*ch, opNativeIntCompound), 3u);  // x += 3, x = x * 2, x = 7
  EXPECT_EQ(countOp(*ch, opNativeIntPost), 1u);      // x++
  EXPECT_EQ(countOp(*ch, opEvalNode), 3u);           // x = y, x /= 2, x += y
  EXPECT_EQ(ch->nativeHandled, (std::vector<std::string>{"x"}));
  // x = x * 2 records the assignment, so a fallback stores its result.
  for (const VmInstr& i : ch->code)
    if (i.op == opNativeIntCompound && i.asgnOp == aoMul)
      EXPECT_EQ(ch->consts[size_t(i.redirTarget)]->kind(), nkAssign);
  // i stays a plain variable.
  EXPECT_EQ(countOp(*ch, opPostVar), 1u);
}

TEST(VmCompile, NativeIntFastSettingZeroHandsUpdatesBack) {
  InterpRef in = testing::interpOf("BEGIN { while (i < 10) { i++; x += 3; x++ } }");
  in->nativeIntGlobals.insert("x");
  setenv("OMBRIX_NATIVE_INT_FAST", "0", 1);
  VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkWhile));
  unsetenv("OMBRIX_NATIVE_INT_FAST");
  ASSERT_TRUE(ch);
  EXPECT_EQ(countOp(*ch, opNativeIntCompound) + countOp(*ch, opNativeIntPost), 0u);
  EXPECT_EQ(countOp(*ch, opEvalNode), 2u);
}

}  // namespace
}  // namespace ombrix
