// Keyword lambdas: parameters with types and defaults, return types, the
// implicit return of dorrik bodies, the named form and parameter scoping.
#include <gtest/gtest.h>

#include "frontend/parse/arg_binding.hpp"
#include "unit/frontend/expr_test_util.hpp"

namespace ombrix {
namespace {

using namespace exprtest;

TEST(ParseLambda, Forms) {
  const Case cases[] = {
      {"lambda() { 1 }", D, "(lambda () (block (return 1)))"},
      {"lambda(x) { x * 2 }", D, "(lambda (x) (block (return (* x 2))))"},
      {"lambda(x) { x * 2 }", K, "(lambda (x) (block (* x 2)))"},
      {"lambda(x) { f(x) }", D, "(lambda (x) (block (call:f x)))"},
      {"lambda(x) { x; x }", D, "(lambda (x) (block x x))"},
      {"lambda(x) { o.f }", D, "(lambda (x) (block (return (. o f))))"},
      {"lambda sq(x) { return x }", D, "(= sq (lambda (x) (block (return x))))"},
      // POSIX AWK leaves the name free: a variable, or a call of a function.
      {"lambda(x: int) { x }", P,
       "expected ')' to close call arguments at line 1, column 9 (found tkColon)"},
      {"lambda(x)", P, "(call:lambda x)"},
      {"lambda + 1", P, "(+ lambda 1)"},
      {"lambda(1) { }", D, "expected identifier at line 1, column 8 (found NUMBER(1))"},
      {"lambda x { }", D,
       "expected '(' for lambda parameters at line 1, column 10 (found tkLBrace)"},
      {"lambda(a b) { }", D,
       "expected ')' to close lambda parameters at line 1, column 10 (found NAME(b))"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseExpr(c.src, c.dialect), c.expected) << c.src;
}

TEST(ParseLambda, ParameterListsStayParallel) {
  NodeRef none = exprNode("lambda() { }", D);
  EXPECT_TRUE(none->lamParams().empty());
  EXPECT_TRUE(none->lamDefaults().empty());
  EXPECT_TRUE(none->lamParamTypes().empty());

  NodeRef lam = exprNode("lambda(a, b: List[int] = 3): str { }", D);
  ASSERT_EQ(lam->lamParams(), (StrList{"a", "b"}));
  ASSERT_EQ(lam->lamDefaults().size(), 2u);
  EXPECT_FALSE(lam->lamDefaults()[0]);
  EXPECT_EQ(lam->lamDefaults()[1]->numText(), "3");
  ASSERT_EQ(lam->lamParamTypes().size(), 2u);
  EXPECT_FALSE(lam->lamParamTypes()[0]);
  EXPECT_EQ(typeExprText(lam->lamParamTypes()[1]), "List[int]");
  EXPECT_EQ(typeExprText(lam->lamRetType()), "str");
  EXPECT_EQ(lam->col, 1);
}

TEST(ParseLambda, ParametersShadowNamespacesInTheBodyOnly) {
  Parser p;
  NodeRef lam = exprNode("lambda(ns) { ns.f(1) }", D, withNamespaces({"ns"}), &p);
  const Node* call = lam->lamBody()->blkStmts()[0]->esExpr().get();
  EXPECT_TRUE(call->nsPath().empty());
  EXPECT_TRUE(call->callFromMethodSugar());
  EXPECT_TRUE(p.lambdaTable.empty());
  NodeRef after = exprNode("lambda(ns) { } ns.f(1)", D, withNamespaces({"ns"}));
  EXPECT_EQ(after->kind(), nkConcat);
  EXPECT_EQ(after->catR()->nsPath(), StrList{"ns"});
}

TEST(ParseLambda, KelsoNameToken) {
  EXPECT_EQ(programDump("BEGIN { f = lambda(x) { return x + 1 } }", K),
            "(program (rule BEGIN (block (= f (lambda (x) (block (return (+ x 1))))))))");
  EXPECT_NE(programDump("BEGIN { f = (a, b) -> a + b }", D)
                .find("(rule BEGIN (block (= f (lambda (a, b) (block (return (+ a b)))))))"),
            std::string::npos);
}

}  // namespace
}  // namespace ombrix
