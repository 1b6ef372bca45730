// What the chunk compilers emit: self calls, native integers and record
// constructs, the forms the runner's fast paths depend on, and the
// fallbacks that keep the tree walker's meaning.
#include "interp/vm/vm_compile.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../interp_test_util.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "interp/vm/vm_run.hpp"

namespace ombrix {
namespace {

using testing::firstOfKind;

size_t countOp(const VmChunk& ch, VmOp op) {
  return size_t(
      std::count_if(ch.code.begin(), ch.code.end(), [op](const VmInstr& i) { return i.op == op; }));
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
  // One return per ternary branch: the variable n, read by the return, and
  // the sum as a number.
  std::vector<int32_t> returns;
  for (const VmInstr& i : ch->code)
    if (i.op == opReturn && i.target != 0) returns.push_back(i.aux);
  EXPECT_EQ(returns, (std::vector<int32_t>{2, 1}));
}

TEST(VmCompile, SelfCallsWithVariableArgumentsUseTheBinder) {
  InterpRef in = testing::interpOf(
      "function f(a, n) { if (n == 0) return 0; return f(a, n - 1) + 1 } BEGIN { f(x, 3) }");
  VmChunkRef ch = compileFunctionChunk(*in, in->functions.find("f")->get());
  ASSERT_TRUE(ch);
  ASSERT_EQ(countOp(*ch, opCallSelf), 1u);
  for (const VmInstr& i : ch->code)
    if (i.op == opCallSelf) {
      EXPECT_EQ(i.aux, kSelfArgsUnbound);
    }
}

std::string shape(const VmChunk& ch);
std::string loopBody(const VmChunk& ch);

// A parameter used only as an array gets an array slot bound to the call's
// parameter cell; one used both ways keeps the function on the tree walker.
TEST(VmCompile, ArrayParametersTakeArraySlots) {
  InterpRef in = testing::interpOf(
      "function sum(a, n,   i, s) { s = 0; for (i = 1; i <= n; i++) s += a[i]; delete a[0]; "
      "return s }\n"
      "function mix(a, k) { if (k) return a + 1; a[1] = 1 }\n"
      "BEGIN { print sum(x, 3), mix(y, 0) }");
  VmChunkRef ch = compileFunctionChunk(*in, in->functions.find("sum")->get());
  ASSERT_TRUE(ch);
  EXPECT_EQ(ch->arrNames, std::vector<std::string>{"a"});
  EXPECT_EQ(ch->arrayParams, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(countOp(*ch, opEvalNode), 0u) << shape(*ch);
  EXPECT_FALSE(compileFunctionChunk(*in, in->functions.find("mix")->get()));
}

// A return of integer-typed arithmetic is one instruction that hands the
// expression to the tree walker with the call's frame; read as a number, a
// call of such a function goes to the tree walker's numeric route.
TEST(VmCompile, IntegerTypedReturnsGoBackAsTheirExpression) {
  InterpRef in = testing::interpOf(
      "function g(n: int, m: int) { if (n < 0) return 0; return n * 2 % m }\n"
      "BEGIN { for (i = 0; i < 9; i++) { s = g(i, 7) + 1; t = g(i, 7) \"\" } }",
      {}, dlDorrik);
  VmChunkRef g = compileFunctionChunk(*in, in->functions.find("g")->get());
  ASSERT_TRUE(g);
  std::vector<NodeKind> handed;
  for (const VmInstr& i : g->code)
    if (i.op == opReturn && i.aux == kReturnByCaller)
      handed.push_back(g->consts[size_t(i.redirTarget)]->kind());
  EXPECT_EQ(handed, std::vector<NodeKind>{nkBinary}) << shape(*g);
  VmChunkRef loop = compileLoopChunk(*in, firstOfKind(*in, nkForC));
  ASSERT_TRUE(loop);
  // g read as a number (s), g as a value (t).
  std::vector<std::string> calls;
  for (const VmInstr& i : loop->code) {
    if (i.op == opEvalNode && i.aux == 2 && loop->consts[size_t(i.target)]->kind() == nkCall)
      calls.push_back("num " + loop->consts[size_t(i.target)]->callName());
    if (i.op == opCallOther) calls.push_back("value " + loop->consts[size_t(i.target)]->callName());
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"num g", "value g"})) << shape(*loop);
}

// Integer parameters: reads and comparisons take the integer-parameter
// forms, arithmetic over them goes back whole, self calls use the binder.
TEST(VmCompile, IntegerParametersLoadAndCompareNatively) {
  InterpRef in = testing::interpOf(
      "function fib(n: int, m: int) { if (n < m) return 1; return n < 2 ? n : fib(n - 1, m) + "
      "fib(n - 2, m) } BEGIN { print fib(3, 0) }",
      {}, dlDorrik);
  Node* fn = in->functions.find("fib")->get();
  ASSERT_TRUE(fn->fnHasIntParams());
  VmChunkRef ch = compileFunctionChunk(*in, fn);
  ASSERT_TRUE(ch);
  EXPECT_EQ(countOp(*ch, opJumpIfIntParamCmpFalsy), 1u);       // n < m
  EXPECT_EQ(countOp(*ch, opJumpIfIntParamConstCmpFalsy), 1u);  // n < 2
  EXPECT_EQ(countOp(*ch, opLoadIntParam), 1u);                 // return n
  // Every parameter is an integer: the calls bind their int64 arguments.
  ASSERT_EQ(countOp(*ch, opCallSelf), 2u);
  for (const VmInstr& i : ch->code)
    if (i.op == opCallSelf) {
      EXPECT_EQ(i.aux, 3 | kSelfIntArgs | kSelfResultNum);
    }
  EXPECT_EQ(countOp(*ch, opEvalNode), 0u) << shape(*ch);
}

// Integer parameters updated and passed on: the updates work on the call's
// integer row, the arguments are computed in int64 (raising on overflow as
// the binder does), and an expression over an untyped parameter keeps the
// binder.
TEST(VmCompile, IntegerParameterUpdatesAndSelfCalls) {
  InterpRef in = testing::interpOf(
      "function f(n: int, m: int) { n += m * 2; m++; --n; n = 5; a = n - m; if (n * 2 > m) "
      "return 1; return f(n - 1, 3) }\n"
      "function g(n: int, x) { n -= 1; return g(n - 1, x + 1) }\n"
      "BEGIN { print f(3, 0), g(1, 2) }",
      // The operand keeps `a` a plain global (an inferred native integer
      // would take the native store).
      {"a=0"}, dlDorrik);
  EXPECT_FALSE(in->nativeIntGlobals.contains("a"));
  VmChunkRef f = compileFunctionChunk(*in, in->functions.find("f")->get());
  ASSERT_TRUE(f);
  EXPECT_EQ(countOp(*f, opAssignIntParam), 2u) << shape(*f);  // n += m * 2, n = 5
  EXPECT_EQ(countOp(*f, opIncrIntParam), 2u) << shape(*f);    // m++, --n
  EXPECT_EQ(countOp(*f, opClampInt), 1u);                     // a = n - m
  EXPECT_EQ(countOp(*f, opEvalNode), 0u);
  for (const VmInstr& i : f->code) {
    if (i.op == opCallSelf) {
      EXPECT_EQ(i.aux, 3 | kSelfIntArgs);
    }
  }
  // The argument's arithmetic raises where it runs; a stored value's
  // overflow is left to the store's fallback.
  std::vector<int32_t> arith;
  for (const VmInstr& i : f->code)
    if (i.op == opIntArith) arith.push_back(i.aux);
  // m * 2 and n * 2 read the parameter themselves (8); n - 1 raises (2).
  EXPECT_EQ(arith, (std::vector<int32_t>{1 | 8, 1, 1 | 8, 2 | 8}));
  VmChunkRef g = compileFunctionChunk(*in, in->functions.find("g")->get());
  ASSERT_TRUE(g);
  for (const VmInstr& i : g->code)
    if (i.op == opCallSelf) {
      EXPECT_EQ(i.aux, kSelfArgsUnbound);
    }
  EXPECT_EQ(countOp(*g, opAssignIntParam), 1u);
}

// Elements stored at an integer parameter: one instruction each for a
// value that mentions no integer parameter, another parameter, and an
// element at one; a value that mentions the key's parameter keeps the
// general order (key first).
TEST(VmCompile, IntegerParameterElementStores) {
  struct Row {
    const char* body;
    VmOp op;
    size_t general;  // opStoreArr instructions
  };
  const Row rows[] = {
      {"a[p] = i * 2", opStoreArrIntParam, 0}, {"a[p] = \"x\" i", opStoreArrIntParam, 0},
      {"a[p] = q", opStoreArrIntParamVar, 0},  {"a[p] = b[q]", opCopyArrIntParam, 0},
      {"a[p] = a[p]", opCopyArrIntParam, 0},   {"a[p] = q + 1", opStoreArrIntParam, 1},
      {"a[p, q] = 1", opStoreArrIntParam, 1},
  };
  for (const Row& r : rows) {
    std::string src =
        std::string("function f(p: int, q: int) { ") + r.body + " } BEGIN { f(1, 2) }";
    InterpRef in = testing::interpOf(src, {}, dlDorrik);
    VmChunkRef ch = compileFunctionChunk(*in, in->functions.find("f")->get());
    ASSERT_TRUE(ch) << r.body;
    EXPECT_EQ(countOp(*ch, r.op), r.general ? 0u : 1u) << r.body << ": " << shape(*ch);
    EXPECT_EQ(countOp(*ch, opStoreArr), r.general) << r.body << ": " << shape(*ch);
  }
}

// An integer parameter assigned an element at another one or at a literal
// key in one instruction; other keys and other updates keep their forms.
TEST(VmCompile, IntegerParameterAssignedAnElement) {
  struct Row {
    const char* body;
    size_t byParam, byLiteral;
  };
  const Row rows[] = {
      {"p = a[q]", 1, 0},  {"p = a[3]", 0, 1},     {"p = a[2147483647]", 0, 1},
      {"p = a[-1]", 0, 0}, {"p = a[1.5]", 0, 0},   {"p = a[q, 1]", 0, 0},
      {"p += a[q]", 0, 0}, {"p = a[q] + 1", 0, 0}, {"p = a[p]; q = a[0]", 1, 1},
  };
  for (const Row& r : rows) {
    std::string src =
        std::string("function f(p: int, q: int) { ") + r.body + " } BEGIN { f(1, 2) }";
    InterpRef in = testing::interpOf(src, {}, dlDorrik);
    VmChunkRef ch = compileFunctionChunk(*in, in->functions.find("f")->get());
    if (!ch) {
      EXPECT_EQ(r.byParam + r.byLiteral, 0u) << r.body;
      continue;
    }
    EXPECT_EQ(countOp(*ch, opAssignIntParamArr), r.byParam) << r.body << ": " << shape(*ch);
    EXPECT_EQ(countOp(*ch, opAssignIntParamArrK), r.byLiteral) << r.body << ": " << shape(*ch);
  }
}

// A compound assignment's right side is read as a number: integer
// parameters there are loaded as doubles onto the number stack; a plain
// assignment and a comparison keep their integer forms.
TEST(VmCompile, IntegerParametersReadAsNumbers) {
  struct Row {
    const char* body;
    size_t numLoads;
  };
  const Row rows[] = {
      {"s += n * 0.5", 1},   {"s -= n - m * 2", 2}, {"s += n", 1},
      {"s *= 1 + n % 3", 1}, {"t = n * 0.5", 0},    {"if (n < m) s = 1", 0},
  };
  for (const Row& r : rows) {
    std::string src =
        std::string("function f(n: int, m: int) { ") + r.body + " } BEGIN { f(1, 2) }";
    // The operands keep s and t plain globals (not inferred natives).
    InterpRef in = testing::interpOf(src, {"s=0", "t=0"}, dlDorrik);
    ASSERT_FALSE(in->nativeIntGlobals.contains("s") || in->nativeFloatGlobals.contains("s"));
    VmChunkRef ch = compileFunctionChunk(*in, in->functions.find("f")->get());
    ASSERT_TRUE(ch) << r.body;
    EXPECT_EQ(countOp(*ch, opLoadIntParamNum), r.numLoads) << r.body << ": " << shape(*ch);
    if (r.numLoads) {
      EXPECT_EQ(countOp(*ch, opEvalNode), 0u) << r.body << ": " << shape(*ch);
    }
  }
}

// Native integer globals in any expression: int64 loads, arithmetic and
// comparisons; mixed arithmetic reads the integer's value; division and
// other updates go back whole.
TEST(VmCompile, NativeIntegerExpressionShapes) {
  struct Row {
    const char* body;
    const char* code;
  };
  const Row rows[] = {
      {"x += i * 2", "opIntArith opNativeIntCompound"},
      {"x = x + i", "opLoadVarNum opLoadVarNum opIntArith opNativeIntCompound"},
      {"y = x - 1", "opIntArith opClampInt opStoreVar opPop"},
      {"if (x * 2 > 6) z++", "opIntArith opConstInt opJumpIfNumCmpFalsy opPostVar"},
      {"y = x * 0.5", "opLoadVarNum opClampInt opConst opBinaryNum opStoreVar opPop"},
      {"x++", "opNativeIntPost"},
      // Read as a number, integer-typed arithmetic is floating point on the
      // tree walker: the integer is read, the arithmetic is float.
      {"y += x * 2", "opLoadVarNum opClampInt opConst opBinaryNum opCompoundVar"},
      // Remainders are int64 too; a remainder by zero has the tree walker's
      // value (NaN for the whole value), so its consumer hands it back.
      {"y = x % 3", "opIntArith opClampInt opStoreVar opPop"},
      {"y = i % x * 2",
       "opLoadVarNum opLoadVarNum opIntArith opConstInt opIntArith opClampInt "
       "opStoreVar opPop"},
      {"x %= i", "opEvalNode"},
      {"if (x % 4 == 1) z++", "opIntArith opConstInt opJumpIfNumCmpFalsy opPostVar"},
      // Integer arithmetic the chunk does not compute goes back whole.
      {"x = x / 2", "opEvalNode"},
      // A plain variable's value is converted by the native store.
      {"x = y", "opLoadVar opStoreNativeIntVal"},
  };
  for (const Row& r : rows) {
    // The operands keep y and z the plain variables the shapes show.
    InterpRef in = testing::interpOf(std::string("BEGIN { while (i < 9) { ") + r.body + " } }",
                                     {"y=0", "z=0"});
    in->nativeIntGlobals.insert("x");
    in->nativeIntGlobals.insert("i");
    VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkWhile));
    ASSERT_TRUE(ch) << r.body;
    std::string s = shape(*ch);
    // i < 9 in one instruction: the native integer against the literal.
    const std::string head = "opJumpIfNumCmpFalsy ";
    const std::string tail = " opJump opHalt";
    ASSERT_EQ(s.rfind(head, 0), 0u) << s;
    EXPECT_EQ(ch->code[0].aux & 3, 3);
    EXPECT_EQ(s.substr(head.size(), s.size() - head.size() - tail.size()), r.code) << r.body;
  }
}

// A native integer stored from a read no integer rule types: the read in
// the chunk, then one store that converts it; reads that may raise or have
// effects, and literals, keep the whole assignment on the tree walker.
TEST(VmCompile, NativeIntegerStoresOfUntypedReads) {
  struct Row {
    const char* body;
    bool stored;
  };
  const Row rows[] = {
      {"x = NF", true},         {"x = $0", true},
      {"x = $3", true},         {"x = $NF", true},
      {"x = y", true},          {"x = length", true},
      {"x = length($2)", true}, {"x += $1", true},
      {"x -= NF", true},        {"x = $k", false},
      {"x = $(-1)", false},     {"x = length(y)", false},
      {"x = \"7\"", false},     {"x = substr($1, 2)", false},
      {"x = NR", false},        {"x = y \"\"", false},
  };
  for (const Row& r : rows) {
    // The operands keep y and k the plain variables the rows read.
    InterpRef in = testing::interpOf(std::string("BEGIN { while (i < 9) { ") + r.body + " } }",
                                     {"y=0", "k=1"});
    in->nativeIntGlobals.insert("x");
    in->nativeIntGlobals.insert("i");
    VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkWhile));
    ASSERT_TRUE(ch) << r.body;
    EXPECT_EQ(countOp(*ch, opStoreNativeIntVal), r.stored ? 1u : 0u)
        << r.body << ": " << shape(*ch);
    EXPECT_EQ(countOp(*ch, opEvalNode), r.stored ? 0u : 1u) << r.body << ": " << shape(*ch);
  }
}

TEST(VmCompile, NativeIntegerUpdatesTakeTheNativeForms) {
  InterpRef in = testing::interpOf(
      "BEGIN { while (i < 10) { i++; x += 3; x++; x = x * 2; x = 7; x = y; x /= 2; x += y } }",
      {"i=0"});
  in->nativeIntGlobals.insert("x");
  Node* loop = firstOfKind(*in, nkWhile);
  ASSERT_TRUE(loop);
  VmChunkRef ch = compileLoopChunk(*in, loop);
  ASSERT_TRUE(ch);
  EXPECT_EQ(countOp(*ch, opNativeIntCompound), 3u);  // x += 3, x = x * 2, x = 7
  EXPECT_EQ(countOp(*ch, opNativeIntPost), 1u);      // x++
  EXPECT_EQ(countOp(*ch, opStoreNativeIntVal), 2u);  // x = y, x += y
  EXPECT_EQ(countOp(*ch, opEvalNode), 1u);           // x /= 2
  EXPECT_EQ(ch->nativeHandled, (std::vector<std::string>{"x"}));
  // x = x * 2 records the assignment, so a fallback stores its result.
  for (const VmInstr& i : ch->code)
    if (i.op == opNativeIntCompound && i.asgnOp == aoMul) {
      EXPECT_EQ(ch->consts[size_t(i.redirTarget)]->kind(), nkAssign);
    }
  // i stays a plain variable.
  EXPECT_EQ(countOp(*ch, opPostVar), 1u);
}

TEST(VmCompile, NativeFloatGlobalsStoreNumbersAndHandOtherStoresBack) {
  InterpRef in = testing::interpOf(
      "BEGIN { while (i < 10) { i++; s += i * 0.5; s = s / 3; s++; s = \"7x\"; s = s t; "
      "s = length(t); s += $2; s = NF; s -= a[i]; if (s > 2) n++ } }",
      {"i=0", "n=0"});
  in->nativeFloatGlobals.insert("s");
  Node* loop = firstOfKind(*in, nkWhile);
  ASSERT_TRUE(loop);
  VmChunkRef ch = compileLoopChunk(*in, loop);
  ASSERT_TRUE(ch);
  EXPECT_EQ(countOp(*ch, opCompoundVarNumFast), 2u);  // s += i * 0.5, s += $2
  EXPECT_EQ(countOp(*ch, opStoreVarNum), 1u);         // s = s / 3
  EXPECT_EQ(countOp(*ch, opStoreVar), 0u);
  EXPECT_EQ(countOp(*ch, opAppendVarStr), 0u);
  EXPECT_EQ(countOp(*ch, opEvalNode), 2u);  // s = "7x", s = s t
  // A call, NF and an element, each read as a number: the assignment
  // stores it, the update subtracts it.
  std::vector<int> readStores;
  for (const VmInstr& i : ch->code)
    if (i.op == opCompoundVar) readStores.push_back(int(i.asgnOp));
  EXPECT_EQ(readStores, (std::vector<int>{aoAssign, aoAssign, aoSub}));
  // The field's number onto the number stack, for the update.
  ASSERT_EQ(countOp(*ch, opLoadField), 1u);
  std::vector<uint8_t> kinds;
  for (size_t k = 0; k < ch->varNames.size(); ++k)
    if (ch->varNames[k] == "s") kinds.push_back(ch->varNative[k]);
  EXPECT_EQ(kinds, (std::vector<uint8_t>{kSlotNativeFloat}));
  EXPECT_TRUE(ch->nativeHandled.empty());
}

// Fields into a native float global: inside numeric arithmetic, or alone,
// a field is read as a number where it lies, onto the number stack
// (opLoadField with a negative aux), and the float store takes it; a boxed
// target keeps the value route, and right sides that are not plain number
// reads still take the general one.
TEST(VmCompile, FieldsIntoNativeFloatGlobalsAreReadAsNumbers) {
  struct Row {
    const char* body;
    const char* code;
    int32_t fieldAux;  // each opLoadField's aux
  };
  const Row rows[] = {
      {"s += $2", "opLoadField opCompoundVarNumFast", kFieldNumAt},
      {"s -= $3", "opLoadField opCompoundVarNumFast", kFieldNumAt},
      {"s *= $1", "opLoadField opCompoundVarNumFast", kFieldNumAt},
      {"s /= $4", "opLoadField opCompoundVarNumFast", kFieldNumAt},
      {"s = $2", "opLoadField opStoreVarNum", kFieldNumAt},
      {"s += $0", "opLoadField opCompoundVarNumFast", kFieldNumAt},
      {"s += $i", "opLoadVarNum opLoadField opCompoundVarNumFast", kFieldNumOfTop},
      {"s += $(i + 1)", "opBinaryNumFast opLoadField opCompoundVarNumFast", kFieldNumOfTop},
      {"s += $2 * 0.5", "opLoadField opConstNum opBinaryNumFast opCompoundVarNumFast", kFieldNumAt},
      {"s /= $2 - $3", "opLoadField opLoadField opBinaryNumFast opCompoundVarNumFast", kFieldNumAt},
      {"s += -$2", "opLoadField opNegNum opCompoundVarNumFast", kFieldNumAt},
      {"s = $2 + 1", "opLoadField opConstNum opBinaryNumFast opStoreVarNum", kFieldNumAt},
      // Not number reads the chunk makes in place: the field's value.
      {"s += $NF", "opLoadNF opLoadField opCompoundVar", 0},
      {"s += length($2)", "opCallBuiltin opCompoundVar", 0},
      {"s += $2 \"\"", "opEvalNode", 0},
      // A boxed target and the operators handed back keep their routes.
      {"t += $2", "opLoadField opCompoundVar", 1},
      {"s %= $2", "opEvalNode", 0},
  };
  for (const Row& r : rows) {
    InterpRef in = testing::interpOf("BEGIN { while (i < 9) { " + std::string(r.body) + " } }");
    in->nativeFloatGlobals.insert("s");
    VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkWhile));
    ASSERT_TRUE(ch) << r.body;
    EXPECT_EQ(loopBody(*ch), r.code) << r.body;
    for (const VmInstr& i : ch->code)
      if (i.op == opLoadField) {
        EXPECT_EQ(i.aux, r.fieldAux) << r.body;
      }
  }
}

// A native float global updated from integer parameters: the tree walker's
// float store reads the right side as a number, each parameter as its
// double, so the chunk computes it on the number stack and stores it with
// the float store, in a function chunk and in a loop run inside the call.
// Other operators and string values still go back whole.
TEST(VmCompile, NativeFloatGlobalsTakeIntegerParametersAsNumbers) {
  struct Row {
    const char* body;
    size_t numLoads;
    VmOp store;  // opEvalNode: handed back whole
  };
  const Row rows[] = {
      {"s += n * 0.5", 1, opCompoundVarNumFast},
      {"s = s + n", 1, opStoreVarNum},
      {"s += n", 1, opCompoundVarNumFast},
      {"s -= n * 2", 1, opCompoundVarNumFast},
      {"s = n - m * 0.5", 2, opStoreVarNum},
      {"s *= 1 + n % 3", 1, opCompoundVarNumFast},
      {"s /= n + 1", 0, opEvalNode},
      {"s = n \"\"", 0, opEvalNode},
  };
  for (const Row& r : rows) {
    std::string src = std::string("function f(n: int, m: int) { ") + r.body +
                      " }\nfunction g(n: int, m: int) { for (j = 0; j < 9; j++) " + r.body +
                      " }\nBEGIN { f(1, 2); g(1, 2) }";
    // The operand keeps s out of the inference; the test makes it a float.
    InterpRef in = testing::interpOf(src, {"s=0"}, dlDorrik);
    in->nativeFloatGlobals.insert("s");
    VmChunkRef f = compileFunctionChunk(*in, in->functions.find("f")->get());
    ASSERT_TRUE(f) << r.body;
    Node* g = in->functions.find("g")->get();
    testing::enterCall(*in, g);
    VmChunkRef loop = compileLoopChunk(*in, firstOfKind(*in, nkForC));
    testing::leaveCall(*in);
    ASSERT_TRUE(loop) << r.body;
    for (const VmChunk* ch : {f.get(), loop.get()}) {
      EXPECT_EQ(countOp(*ch, opLoadIntParamNum), r.numLoads) << r.body << ": " << shape(*ch);
      EXPECT_EQ(countOp(*ch, r.store), 1u) << r.body << ": " << shape(*ch);
      if (r.store != opEvalNode) {
        EXPECT_EQ(countOp(*ch, opEvalNode), 0u) << r.body;
      }
    }
  }
}

TEST(VmCompile, NativeFloatParametersKeepTheFunctionOnTheTreeWalker) {
  InterpRef in = testing::interpOf("function f(x) { x += 1; return x } BEGIN { print f(1) }");
  Node* fn = firstOfKind(*in, nkFunctionDef);
  ASSERT_TRUE(fn);
  EXPECT_TRUE(compileFunctionChunk(*in, fn));
  in->nativeFloatBindings.insert(fnVarKey("f", "x"));
  EXPECT_FALSE(compileFunctionChunk(*in, fn));
}

TEST(VmCompile, InferredIntegerCountersLoadAsBoxedOnes) {
  // The field loop compiles to the boxed shape: the counter is loaded by
  // opLoadVar (as its integer), only its update takes the native form.
  const char* prog = "{ for (i = 1; i <= NF; i++) c[$i]++ }";
  // The operand keeps the reference's counter boxed.
  InterpRef boxed = testing::interpOf(prog, {"i=0"}, dlDorrik);
  ASSERT_FALSE(boxed->nativeIntGlobals.contains("i"));
  VmChunkRef b = compileLoopChunk(*boxed, firstOfKind(*boxed, nkForC));
  ASSERT_TRUE(b);
  InterpRef in = testing::interpOf(prog, {}, dlDorrik);
  in->nativeIntGlobals.insert("i");
  in->inferredNativeGlobals.insert("i");
  VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkForC));
  ASSERT_TRUE(ch);
  EXPECT_EQ(shape(*b),
            "opLoadVar opLoadNF opJumpIfCmpFalsy opLoadVar opLoadField opPostArr opPostVar opJump "
            "opHalt");
  EXPECT_EQ(shape(*ch),
            "opLoadVar opLoadNF opJumpIfCmpFalsy opLoadVar opLoadField opPostArr opNativeIntPost "
            "opJump opHalt");
  for (const VmInstr& i : ch->code)
    if (i.op == opLoadVar) {
      EXPECT_EQ(i.aux, 3);
    }
}

TEST(VmCompile, LiteralPrependsRunInTheChunk) {
  // t = "lit" ... t: one instruction, the joined prefix the constant after
  // the assignment's; a native integer target still hands back whole.
  InterpRef in = testing::interpOf(
      "BEGIN { for (i = 0; i < 9; i++) { t = \"ab\" \"c\" t; u = \"x\" u; n = \"y\" n } }", {},
      dlDorrik);
  in->nativeIntGlobals.insert("n");
  VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkForC));
  ASSERT_TRUE(ch);
  prepareChunkConsts(*in, *ch);
  std::vector<std::string> prefixes;
  for (const VmInstr& i : ch->code) {
    if (i.op != opAppendVarStr) continue;
    EXPECT_EQ(i.aux, 1);
    EXPECT_EQ(ch->consts[size_t(i.redirTarget)]->kind(), nkAssign);
    prefixes.push_back(std::string(ch->constVals[size_t(i.redirTarget) + 1].strVal.view()));
  }
  EXPECT_EQ(prefixes, (std::vector<std::string>{"abc", "x"}));
  EXPECT_EQ(countOp(*ch, opEvalNode), 1u);  // n = "y" n
}

TEST(VmCompile, NativeIntFastSettingZeroHandsUpdatesBack) {
  InterpRef in = testing::interpOf("BEGIN { while (i < 10) { i++; x += 3; x++ } }", {"i=0"});
  in->nativeIntGlobals.insert("x");
  setenv("OMBRIX_NATIVE_INT_FAST", "0", 1);
  VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkWhile));
  unsetenv("OMBRIX_NATIVE_INT_FAST");
  ASSERT_TRUE(ch);
  EXPECT_EQ(countOp(*ch, opNativeIntCompound) + countOp(*ch, opNativeIntPost), 0u);
  EXPECT_EQ(countOp(*ch, opEvalNode), 2u);
}

std::string shape(const VmChunk& ch) {
  std::string s;
  for (const VmInstr& i : ch.code) {
    if (!s.empty()) s += ' ';
    s += opcodeName(i.op);
  }
  return s;
}

// A loop chunk whose condition is `i < 9`: only the part between the fused
// test and the back jump is shown.
std::string loopBody(const VmChunk& ch) {
  std::string s = shape(ch);
  const std::string head = "opJumpIfNumCmpFalsy ";
  const std::string tail = " opJump opHalt";
  if (s.rfind(head, 0) == 0 && s.size() > head.size() + tail.size() &&
      s.compare(s.size() - tail.size(), tail.size(), tail) == 0)
    return s.substr(head.size(), s.size() - head.size() - tail.size());
  return s;
}

// The body of such a while loop, compiled as a loop chunk.
std::string bodyShape(const std::string& body) {
  // The operands keep the counters the plain variables the shapes show.
  InterpRef in =
      testing::interpOf("BEGIN { while (i < 9) { " + body + " } }", {"i=0", "j=0", "x=0", "n=0"});
  VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkWhile));
  if (!ch) return "declined";
  return loopBody(*ch);
}

TEST(VmCompile, RecordConstructShapes) {
  struct Row {
    const char* body;
    const char* code;
  };
  const Row rows[] = {
      {"x = $3", "opLoadField opStoreVar opPop"},
      {"x = $i", "opLoadVar opLoadField opStoreVar opPop"},
      {"$2 = x", "opLoadVar opConst opStoreField opPop"},
      {"n = NF", "opLoadNF opStoreVar opPop"},
      {"a[i] = x", "opLoadVar opLoadVar opStoreArr"},
      {"a[i, j] += 2", "opLoadVar opLoadVar opJoinKey opConst opCompoundArr"},
      {"a[i]++", "opLoadVar opPostArr"},
      {"++a[i]", "opLoadVar opConst opCompoundArr"},
      {"a[i] = a[i] \"x\"", "opConst opLoadVar opAppendArrStr"},
      {"s = s \"x\" i", "opConst opLoadVar opConcat opAppendVarStr"},
      {"x = (i in a)", "opLoadVar opInArr opStoreVar opPop"},
      {"delete a[i]", "opLoadVar opDeleteKey"},
      {"delete a", "opDeleteArr"},
      {"x = i \"-\" j", "opLoadVar opConst opConcat opLoadVar opConcat opStoreVar opPop"},
      {"x = length(s)", "opCallBuiltin opStoreVar opPop"},
      {"print i + 1, x", "opLoadVar opConst opBinaryNum opLoadVar opPrint"},
      // The tree walker's print reads literal fields straight from the record.
      {"print $1, x", "opEvalNode"},
      // The right side of && is a condition, with the tree walker's rules.
      {"x = i && j",
       "opLoadVar opJumpIfFalsy opMatch opJumpIfFalsy opConst opJump opConst "
       "opStoreVar opPop"},
      // The substring-key increment keeps the tree walker's slice road.
      {"a[substr(s, 1, 2)]++", "opEvalNode"},
  };
  for (const Row& r : rows) EXPECT_EQ(bodyShape(r.body), r.code) << r.body;
}

TEST(VmCompile, ForInLoopShape) {
  InterpRef in = testing::interpOf("BEGIN { for (k in a) { if (k == 3) break; n++ } }", {"n=0"});
  VmChunkRef ch = compileLoopChunk(*in, firstOfKind(*in, nkForIn));
  ASSERT_TRUE(ch);
  EXPECT_EQ(shape(*ch),
            "opForInInit opForInNext opForInStoreVar opJumpIfNumCmpFalsy opJump opPostVar opJump "
            "opForInPop opHalt");
  // break and exhaustion both land on opForInPop.
  EXPECT_EQ(ch->code[1].target, 7);
  EXPECT_EQ(ch->code[4].target, 7);
  EXPECT_EQ(ch->maxForIn, 1);
}

TEST(VmCompile, NamesUsedBothWaysAndSpecialArraysDecline) {
  EXPECT_EQ(bodyShape("x = a[i]; a = 1"), "declined");
  EXPECT_EQ(bodyShape("x = ENVIRON[i]"), "opEvalNode opStoreVar opPop");
}

TEST(VmCompile, FunctionChunksBindGlobalArraysAndArrayParameters) {
  InterpRef in = testing::interpOf(
      "function memo(n) { if (n in fm) return fm[n]; fm[n] = memo(n - 1) + 1; return fm[n] }\n"
      "function walk(d,  k) { for (k in g) walk(d - 1) }\n"
      "function put(arr, k) { arr[k] = 1 }\n"
      "BEGIN { memo(3); walk(1); put(q, 1) }");
  VmChunkRef memo = compileFunctionChunk(*in, in->functions.find("memo")->get());
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->arrNames, (std::vector<std::string>{"fm"}));
  EXPECT_EQ(memo->varNodes.size(), 1u);
  EXPECT_EQ(countOp(*memo, opStoreArr), 1u);
  EXPECT_EQ(countOp(*memo, opLoadArr), 2u);
  VmChunkRef walk = compileFunctionChunk(*in, in->functions.find("walk")->get());
  ASSERT_TRUE(walk);
  EXPECT_EQ(walk->maxForIn, 1);
  VmChunkRef put = compileFunctionChunk(*in, in->functions.find("put")->get());
  ASSERT_TRUE(put);
  EXPECT_EQ(put->arrayParams, (std::vector<uint8_t>{1, 0}));
}

}  // namespace
}  // namespace ombrix
