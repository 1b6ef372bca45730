// Tests of the static expression tests: int64 expressions over native-int
// bindings and integer literals, int() of a division, the switch of the
// integer reading of %, and side-effect freedom.
#include "interp/eval/static_tests.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/tree/ast_queries.hpp"
#include "interp/eval/int_facts.hpp"
#include "unit/interp/eval_test_util.hpp"

namespace ombrix {
namespace {

using testing::EvalFixture;

struct ShapeCase {
  const char* expr;
  bool want;
};

TEST(IsIntExpr, OverNativeIntGlobals) {
  unsetenv("DORRIK_INT_INFER");
  const ShapeCase cases[] = {
      {"10", true},     {"10.0", false},   {"1e3", false},       {"1.5", false},
      {"a + 1", true},  {"a / 2", false},  {"int(a / 2)", true}, {"a % 3", true},
      {"-a", true},     {"+a", true},      {"!a", false},        {"a++", true},
      {"p++", false},   {"a = 3", true},   {"p + 1", false},     {"a * (a - 2)", true},
      {"a ^ 2", false}, {"a \"\"", false}, {"$1", false},        {"a < 2", false},
      {"-5", true},     {"-0", false},     {"-(0)", false},
  };
  for (const ShapeCase& c : cases) {
    EvalFixture f(c.expr);
    // Only a is native here: p stays the plain global it is without it.
    f.in->nativeIntGlobals.clear();
    f.in->inferredNativeGlobals.clear();
    f.in->nativeIntGlobals.insert("a");
    EXPECT_EQ(isIntExpr(*f.in, f.expr()), c.want) << c.expr;
  }
  EXPECT_FALSE(isIntExpr(*EvalFixture("1").in, nullptr));
}

TEST(IsIntExpr, RemainderFollowsTheInferenceSwitch) {
  // The switch is read once, as the run starts: one interpreter per setting.
  for (bool on : {false, true}) {
    EvalFixture f("a % 3\nint(a / 2)");
    f.in->nativeIntGlobals.insert("a");
    f.in->intInferOn = on;
    EXPECT_EQ(isIntExpr(*f.in, f.expr(0)), on);
    EXPECT_EQ(isIntExpr(*f.in, f.expr(1)), on);
  }
  // A remainder over integer literals alone keeps its exact digits either
  // way; one over anything else follows the switch.
  const struct {
    const char* expr;
    bool on, off;
  } literalCases[] = {
      {"9007199254740993 % 10", true, true},
      {"-(9007199254740993 % 10)", true, true},
      {"(7 * 3 - 1) % -4 + a", true, true},
      {"-(5 % 3 % 2)", true, true},
      {"(a + 1) % 3", true, false},
      {"7 % a", true, false},
      {"7 % -0", false, false},
      {"7 % 2.5", false, false},
      {"7 % !1", false, false},
      {"7 % (8 / 2)", false, false},
  };
  for (const auto& c : literalCases)
    for (bool on : {false, true}) {
      EvalFixture f(c.expr);
      f.in->nativeIntGlobals.insert("a");
      f.in->intInferOn = on;
      EXPECT_EQ(isIntExpr(*f.in, f.expr()), on ? c.on : c.off) << c.expr << " on=" << on;
    }
  setenv("DORRIK_INT_INFER", "0", 1);
  EvalFixture off("a % 3");
  unsetenv("DORRIK_INT_INFER");
  EXPECT_FALSE(off.in->intInferOn);
}

TEST(IsIntExpr, DecidedOncePerNodeAndInterpreter) {
  EvalFixture f("int(7 / 2)\n7 % 3.5");
  Node* e = f.expr(0);
  EXPECT_EQ(e->intFacts.load(), 0u);
  EXPECT_TRUE(isIntExpr(*f.in, e));
  EXPECT_NE(e->intFacts.load(), 0u);
  EXPECT_TRUE(isIntExpr(*f.in, e));
  EXPECT_FALSE(isIntExpr(*f.in, f.expr(1)));
  EXPECT_FALSE(isIntExpr(*f.in, f.expr(1)));
  // Another interpreter (another stamp) with the switch off decides anew;
  // the first one's facts do not answer for it.
  const uint32_t first = f.in->bindStamp;
  f.in->bindStamp = nextBindStamp();
  f.in->intInferOn = false;
  EXPECT_FALSE(isIntExpr(*f.in, e));
  f.in->bindStamp = first;
  f.in->intInferOn = true;
  EXPECT_TRUE(isIntExpr(*f.in, e));
}

TEST(IsIntExpr, AnswersRestingOnTheNativeSetsAreNotKept) {
  // Let bindings and the native sets change while the program runs (an
  // operand assignment takes a global out): such answers are asked again.
  EvalFixture f("a + 1\n2 * 3");
  f.in->nativeIntGlobals.insert("a");
  EXPECT_TRUE(isIntExpr(*f.in, f.expr(0)));
  EXPECT_EQ(f.expr(0)->intFacts.load() & intfacts::kIntExprKnown, 0u);
  EXPECT_TRUE(isIntExpr(*f.in, f.expr(1)));
  EXPECT_NE(f.expr(1)->intFacts.load() & intfacts::kIntExprKnown, 0u);
}

// A run of signs is decided once for all of them: each sign's answer is
// the operand's (a `!` or `-0` deciding it from there up), stored down the
// run unless it rests on the native sets.
TEST(IsIntExpr, SignRunsDecidedOnceAlongTheRun) {
  struct Case {
    const char* expr;
    bool want;
    bool kept;
  };
  const Case cases[] = {
      {"- - - - 7", true, true},    {"- + - 7.5", false, true}, {"- ! - 7", false, true},
      {"- - - -0", false, true},    {"- - - a", true, false},   {"- ! - a", false, true},
      {"- - (a + 1)", true, false},
  };
  for (const Case& c : cases) {
    EvalFixture f(c.expr);
    f.in->nativeIntGlobals.insert("a");
    Node* top = f.expr();
    EXPECT_EQ(isIntExpr(*f.in, top), c.want) << c.expr;
    EXPECT_EQ((top->intFacts.load() & intfacts::kIntExprKnown) != 0, c.kept) << c.expr;
    // Asked again from the next sign down, as evaluation does: the same.
    Node* next = top->unOperand().get();
    if (next->kind() == nkUnary && next->unOp() != uoNot) {
      EXPECT_EQ(isIntExpr(*f.in, next), c.want) << c.expr;
    }
  }
  std::string run;
  for (int i = 0; i < 200000; ++i) run += "- ";
  EvalFixture f(run + "1");
  EXPECT_TRUE(isIntExpr(*f.in, f.expr()));
}

// Without inference the comparison gate counts remainders: answers that
// rest on the tree alone are stored as isIntExpr's are, the others asked
// again.
TEST(IsIntExprCountingRemainders, StoredWhereTheTreeDecides) {
  const struct {
    const char* expr;
    bool want;
    bool kept;
  } cases[] = {
      {"a % 3", true, false},
      {"(a + 1) % 3 * a", true, false},
      {"9007199254740993 % 10", true, true},
      {"7 % 2.5", false, true},
      {"a < 2", false, true},
      {"a % 3 + (a < 2)", false, true},
      {"p % 3", false, false},
  };
  for (const auto& c : cases) {
    EvalFixture f(c.expr);
    f.in->nativeIntGlobals.clear();
    f.in->inferredNativeGlobals.clear();
    f.in->nativeIntGlobals.insert("a");
    f.in->intInferOn = false;
    Node* e = f.expr();
    EXPECT_EQ(isIntExprCountingRemainders(*f.in, e), c.want) << c.expr;
    EXPECT_EQ((e->intFacts.load() & intfacts::kIntExprRemKnown) != 0, c.kept) << c.expr;
    EXPECT_EQ(isIntExprCountingRemainders(*f.in, e), c.want) << c.expr;
  }
}

// The remainder test of the comparison gate gives the tree's answer and
// stores it on every operator node below, so comparisons nested in each
// other's operands walk each node once; a long chain takes no native stack.
TEST(StepsHoldRemainderCached, AnswersAsTheTreeTestAndStoresBelow) {
  const char* const exprs[] = {
      "a % 3", "a + 1", "-(a % 2)", "(a % 2 == a) + 1", "a < b", "$1 % 2 * 3", "!(4 - a)", "a",
  };
  for (const char* x : exprs) {
    EvalFixture f(x);
    EXPECT_EQ(stepsHoldRemainderCached(*f.in, f.expr()), stepsHoldRemainder(f.expr())) << x;
  }
  EvalFixture f("((a % 2 == a) + 1 == a) + 2");
  Node* top = f.expr();
  EXPECT_TRUE(stepsHoldRemainderCached(*f.in, top));
  Node* inner = top->binL().get()->binL().get();
  ASSERT_EQ(inner->kind(), nkBinary);
  EXPECT_NE(inner->intFacts.load() & intfacts::kStepsRemKnown, 0u);
  EXPECT_NE(inner->intFacts.load() & intfacts::kStepsRem, 0u);
  EXPECT_TRUE(stepsHoldRemainderCached(*f.in, inner));
  std::string chain = "a % 2";
  for (int i = 0; i < 200000; ++i) chain += " + 1";
  EvalFixture g(chain);
  EXPECT_TRUE(stepsHoldRemainderCached(*g.in, g.expr()));
  EXPECT_FALSE(stepsHoldRemainderCached(*g.in, g.expr()->binR().get()));
}

TEST(MatchIntOfDiv, OnlyIntOfADivision) {
  EvalFixture f("int(a / b)\nint(a * b)\nsqrt(a / b)");
  Node* d = matchIntOfDiv(f.expr(0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->binOp(), boDiv);
  EXPECT_EQ(matchIntOfDiv(f.expr(1)), nullptr);
  EXPECT_EQ(matchIntOfDiv(f.expr(2)), nullptr);
  EXPECT_EQ(matchIntOfDiv(nullptr), nullptr);
}

TEST(IsPureExpr, Table) {
  const ShapeCase cases[] = {
      {"a[i + 1]", true}, {"a[f()]", false},       {"$(i++)", false}, {"$(i + 1)", true},
      {"x y", true},      {"c ? 1 : \"s\"", true}, {"-x", true},      {"x = 1", false},
      {"/re/", false},    {"\"s\" ~ /re/", false},
  };
  for (const ShapeCase& c : cases) {
    EvalFixture f(c.expr);
    EXPECT_EQ(isPureExpr(f.expr()), c.want) << c.expr;
  }
  EXPECT_FALSE(isPureExpr(nullptr));
}

TEST(IntTypeNames, TheElevenNames) {
  for (const char* t :
       {"i8", "u8", "i16", "i32", "i64", "int", "u16", "u32", "u64", "uint", "byte"})
    EXPECT_TRUE(isIntTypeName(t)) << t;
  for (const char* t : {"float", "f64", "string", "", "bool", "i128"})
    EXPECT_FALSE(isIntTypeName(t)) << t;
}

TEST(CollElemIntType, PlainVariablesHaveNone) {
  EvalFixture f("v\nd[1]");
  EXPECT_TRUE(varCollElemIntType(*f.in, f.expr(0)).empty());
  EXPECT_TRUE(indexCollElemIntType(*f.in, f.expr(1)).empty());
}

}  // namespace
}  // namespace ombrix
