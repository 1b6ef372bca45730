// Integer inference of functions and parameters: the tables it fills and the
// marks it sets, for declared and for inferred integers.
#include "frontend/infer/int_infer.hpp"

#include "infer_test_util.hpp"

namespace ombrix {
namespace {

using infertest::analysed;
using infertest::firstOf;

TEST(IntInfer, DeclaredReturnTypesThatCount) {
  const struct {
    const char* type;
    bool isInt;
  } cases[] = {{"int", true},   {"bool", true}, {"i32", true},    {"u8", true},   {"u64", false},
               {"uint", false}, {"byte", true}, {"float", false}, {"f64", false}, {"str", false}};
  for (const auto& c : cases) {
    auto a = analysed(std::string("function f(x): ") + c.type + " { return 1 } BEGIN { f(1) }",
                      dlDorrik);
    EXPECT_EQ(a.res.intFuncs.contains("f"), c.isInt) << c.type;
  }
}

TEST(IntInfer, DeclaredIntParameterIsMarkedEverywhere) {
  auto a = analysed("function f(s, n: int) { n++; n += 2; return n } BEGIN { print f(\"a\", 1) }",
                    dlDorrik);
  ASSERT_TRUE(a.res.intParams.find("f"));
  EXPECT_EQ(*a.res.intParams.find("f"), (std::set<int64_t>{1}));
  EXPECT_TRUE(a.res.nativeIntParams.contains(std::string("f") + '\0' + "n"));
  Node* fn = firstOf(a.program.get(), nkFunctionDef);
  EXPECT_TRUE(fn->fnHasIntParams());
  EXPECT_EQ(fn->fnIntParams(), (BoolList{false, true}));
  Node* incr = firstOf(fn, nkPostIncr);
  EXPECT_TRUE(incr->incrIsIntTarget());
  EXPECT_EQ(incr->incrIntSlot(), 1);
  Node* asg = firstOf(fn, nkAssign);
  EXPECT_TRUE(asg->asgnIsIntTarget());
  Node* ret = firstOf(fn, nkReturn);
  EXPECT_TRUE(ret->retVal()->varIsIntParam());
  EXPECT_EQ(ret->retVal()->varIntSlot(), 1);
  EXPECT_EQ(ret->retVal()->varSlot(), 2);
  Node* call = firstOf(a.program->items().back().get(), nkCall);
  EXPECT_TRUE(call->callHasIntParams());
  EXPECT_EQ(call->callIntParams(), (BoolList{false, true}));
}

// posix and kelso keep a declared integer parameter dynamic in the tree.
TEST(IntInfer, KelsoFillsTheTablesWithoutMarks) {
  auto a = analysed("function f(n: int) { return n * n * n } BEGIN { print f(3000000) }");
  ASSERT_TRUE(a.res.intParams.find("f"));
  EXPECT_TRUE(a.res.nativeIntParams.contains(std::string("f") + '\0' + "n"));
  Node* fn = firstOf(a.program.get(), nkFunctionDef);
  EXPECT_FALSE(fn->fnHasIntParams());
  EXPECT_FALSE(firstOf(fn, nkVar)->varIsIntParam());
}

TEST(IntInfer, SpecialNamesAndLambdasAreNeverMarked) {
  auto a =
      analysed("function f(NR: int, k: int) { g = lambda() { k++ }; return NR } BEGIN { f(1, 2) }",
               dlDorrik);
  Node* fn = firstOf(a.program.get(), nkFunctionDef);
  EXPECT_EQ(*a.res.intParams.find("f"), (std::set<int64_t>{0, 1}));
  Node* ret = firstOf(fn, nkReturn);
  EXPECT_FALSE(ret->retVal()->varIsIntParam());
  Node* incr = firstOf(fn, nkPostIncr);
  ASSERT_TRUE(incr);
  EXPECT_FALSE(incr->incrIsIntTarget());
}

TEST(IntInfer, CallMarksFollowTheArgumentList) {
  auto a = analysed("function f(a: int, b) { return a } BEGIN { f(1, \"s\", 3); f(1) }", dlDorrik);
  Node* begin = a.program->items().back().get();
  std::vector<Node*> calls;
  walkPreOrder(begin, [&](Node* n) {
    if (n->kind() == nkCall) calls.push_back(n);
    return true;
  });
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]->callIntParams(), (BoolList{true, false, false}));
  EXPECT_EQ(calls[1]->callIntParams(), (BoolList{true}));
}

// Named arguments bind through the binder, so the mark goes with the name.
TEST(IntInfer, NamedArgumentsCarryTheirParametersMark) {
  auto a =
      analysed("function f(a, b: int) { return b } BEGIN { print f(b: 2, a: \"x\") }", dlDorrik);
  Node* call = firstOf(a.program->items().back().get(), nkCall);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->callIntParams(), (BoolList{true, false}));
}

// A duplicated parameter name binds its first position, as calls bind it.
TEST(IntInfer, DuplicateParameterNameUsesTheFirstPosition) {
  auto a = analysed("function f(n: int, n) { return n } BEGIN { f(1, 2) }", dlDorrik);
  Node* fn = firstOf(a.program.get(), nkFunctionDef);
  Node* ret = firstOf(fn, nkReturn);
  ASSERT_TRUE(ret && ret->retVal());
  EXPECT_TRUE(ret->retVal()->varIsIntParam());
  EXPECT_EQ(ret->retVal()->varIntSlot(), 0);
}

// Inferred parameters merge into the tables but take marks of their own:
// the declared marks would give them int64 semantics.
TEST(IntInfer, InferredParametersAreMarkedButNotNative) {
  for (Dialect d : {dlCommon2024, dlDorrik}) {
    auto a = analysed("function f(n) { return n + 1 } BEGIN { print f(1) + f(2) }", d);
    applyIntInference(a.program.get(), a.res);
    ASSERT_TRUE(a.res.inferredIntParams.find("f"));
    EXPECT_TRUE(a.res.intParams.find("f"));
    EXPECT_TRUE(a.res.nativeIntParams.empty());
    Node* fn = firstOf(a.program.get(), nkFunctionDef);
    EXPECT_EQ(fn->fnInferredInts(), 1u);
    EXPECT_FALSE(fn->fnHasIntParams());
    Node* v = firstOf(firstOf(fn, nkReturn), nkVar);
    EXPECT_TRUE(v->varIsInferredInt());
    EXPECT_EQ(v->varIntSlot(), 0);
    EXPECT_FALSE(v->varIsIntParam());
    EXPECT_TRUE(a.res.intFuncs.contains("f"));
    Node* call = firstOf(a.program->items().back().get(), nkCall);
    EXPECT_FALSE(call->callIsIntTarget());
    EXPECT_FALSE(call->callHasIntParams());
  }
}

// Every use of an inferred parameter is marked, written or read; a lambda's
// body, whose names are its own, is not.
TEST(IntInfer, InferredMarksCoverEveryUseButLambdaBodies) {
  auto a = analysed(
      "function f(n) { n = n + 1; g = lambda(n) { return n * 2 }; return n }"
      " BEGIN { print f(1) + f(2) }",
      dlDorrik);
  Node* fn = firstOf(a.program.get(), nkFunctionDef);
  ASSERT_EQ(fn->fnInferredInts(), 1u);
  size_t marked = 0, unmarked = 0;
  walkPreOrder(fn->fnBody().get(), [&](Node* n) {
    if (n->kind() == nkVar && n->varName() == "n") ++(n->varIsInferredInt() ? marked : unmarked);
    return true;
  });
  EXPECT_EQ(marked, 3u);    // the target, the read beside it, the return
  EXPECT_EQ(unmarked, 1u);  // the lambda's own parameter
}

// kelso keeps a declared integer parameter dynamic: applying what
// inference proved marks none of its declared ones.
TEST(IntInfer, ApplyingInferredIntsLeavesKelsoDeclaredParametersDynamic) {
  auto a = analysed(
      "function g(m: int) { return m * m * m } function f(n) { return n + 1 }"
      " BEGIN { print f(1) + f(2), g(3000000) }");
  applyIntInference(a.program.get(), a.res);
  for (const NodeRef& item : a.program->items())
    if (item && item->kind() == nkFunctionDef && item->fnName() == "g") {
      EXPECT_FALSE(item->fnHasIntParams());
      EXPECT_EQ(item->fnInferredInts(), 0u);
      EXPECT_FALSE(firstOf(item.get(), nkVar)->varIsIntParam());
      EXPECT_FALSE(firstOf(item.get(), nkVar)->varIsInferredInt());
    }
}

// The analysis itself applies what inference proved, in every dialect, and
// leaves the declared marks, with their int64 semantics, alone.
TEST(IntInfer, AnalysisAppliesInferredIntsWithTheirOwnMarks) {
  for (Dialect d : {dlCommon2024, dlDorrik}) {
    auto a = analysed("function f(n) { return n + 1 } BEGIN { print f(1) + f(2) }", d);
    EXPECT_TRUE(a.res.inferredIntFuncs.contains("f"));
    EXPECT_TRUE(a.res.inferredIntParams.find("f"));
    EXPECT_TRUE(a.res.intFuncs.contains("f"));
    EXPECT_TRUE(a.res.intParams.find("f"));
    Node* fn = firstOf(a.program.get(), nkFunctionDef);
    EXPECT_FALSE(fn->fnHasIntParams());
    EXPECT_EQ(fn->fnInferredInts(), 1u);
  }
}

TEST(IntInfer, NothingInferredLeavesTheTreeAlone) {
  auto a = analysed("function f(s) { return s \"x\" } BEGIN { print f(\"a\") }");
  EXPECT_TRUE(a.res.intParams.empty());
  EXPECT_FALSE(firstOf(a.program.get(), nkFunctionDef)->fnHasIntParams());
}

}  // namespace
}  // namespace ombrix
