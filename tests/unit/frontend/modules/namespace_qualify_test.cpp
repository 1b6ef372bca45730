// Namespace member qualification: sibling calls become namespaced calls,
// free variables and arrays take the block's path, locals, parameters and
// special variables stay plain, rule names get the path, and the on_hatch rule.
#include <gtest/gtest.h>

#include <string>

#include "frontend/modules/namespace_qualify.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "unit/frontend/modules/ns_test_util.hpp"

namespace ombrix {
namespace {

using nstest::findFunction;
using nstest::joined;
using nstest::parseError;
using nstest::parseItems;
using nstest::refsText;

TEST(NamespaceQualify, FunctionBodies) {
  nstest::expectBodyRefs({
      {"namespace m { function f() { g() } function g() { return n } }", "f", "m::g()"},
      {"namespace m { function f() { g() } function g() { return n } }", "g", "n@m"},
      // Only functions of the same block are siblings.
      {"namespace m { function f() { h() } namespace k { function h() { } } }", "f", "h()"},
      {"namespace m { function f(p) { local l; let q = 1; return p + l + q + r } }", "f",
       "p l q r@m"},
      {"namespace m { function f() { return NR + FS + ENVIRON[\"x\"] + NF } }", "f",
       "NR FS ENVIRON[] NF"},
      {"namespace m { function f(k) { a[k] = 1; if (k in a) delete a[k] } }", "f",
       "a[]@m k a[]@m k a[]@m k"},
      {"namespace m { function f() { return length(s) } }", "f", "length() s@m"},
      // A for-in's key and array are references like the others.
      {"namespace m { function f() { for (k in a) n++ } }", "f", "for(k@m in a[]@m) n@m"},
      {"namespace m { function f(a) { local k; for (k in a) ; } }", "f", "for(k in a[])"},
      {"namespace m { function f() { for (NR in ENVIRON) ; } }", "f", "for(NR in ENVIRON[])"},
      {"namespace m { function f() { g(g(1)) } function g(x) { } }", "f", "m::g() m::g()"},
      {"namespace other { function g() { } }\nnamespace m { function f() { return other.g() } "
       "function g() { } }",
       "f", "other::g()"},
      // Lambda parameters are local to the lambda body only.
      {"namespace m { function f() { h = lambda(x) { x + y }; return x } }", "f", "h@m x y@m x@m"},
  });
}

TEST(NamespaceQualify, QualifiedCallFields) {
  NodeList items = parseItems("namespace m { function f() { g() } function g() { } }");
  Node* f = findFunction(items, "f");
  EXPECT_EQ(joined(f->fnNsRename()), "m");
  const Node* call = f->fnBody()->blkStmts()[0]->esExpr().get();
  EXPECT_EQ(call->callName(), "");
  EXPECT_EQ(call->nsFunc(), "g");
  EXPECT_EQ(joined(call->nsPath()), "m");
  EXPECT_EQ(joined(findFunction(items, "g")->fnNsRename()), "m");
}

TEST(NamespaceQualify, RulesAndRuleNames) {
  NodeList items = parseItems(
      "namespace m { namespace n {\n#/r/\n/x/ { print y; go() } } BEGIN { z = 1 } "
      "function go() { } }");
  // m.go, then the nested block's actor, then m's BEGIN rule.
  ASSERT_EQ(items.size(), 3u);
  const Node* actor = items[1].get();
  ASSERT_EQ(actor->kind(), nkNamespaceActor);
  const Node* rule = actor->nsActorItems()[0].get();
  EXPECT_EQ(rule->ruleName(), "m.n.r");
  EXPECT_EQ(joined(rule->ruleNsOrigin()), "m.n");
  // go() is not a sibling of block m.n: the parse leaves it to owner resolution,
  // which finds it in the enclosing namespace m.
  EXPECT_EQ(refsText(rule->ruleAction().get()), "y@m.n m::go()");
  EXPECT_EQ(refsText(items[2]->ruleAction().get()), "z@m");
  EXPECT_EQ(joined(items[2]->ruleNsOrigin()), "m");
}

TEST(NamespaceQualify, PatternsQualifyVariablesButNotCalls) {
  NodeList items = parseItems("namespace m { x > limit() { print } function limit() { } }");
  const Node* rule = items.back()->nsActorItems()[0].get();
  EXPECT_EQ(refsText(rule->rulePattern().get()), "x@m limit()");
}

TEST(NamespaceQualify, DuplicateRuleNamesInOneBlock) {
  EXPECT_EQ(parseError("namespace m {\n#/r/\nBEGIN { }\n#/r/\n/x/ }\nx = 1"),
            "parse error: duplicate pattern name 'r' in namespace 'm' at line 6, column 1 "
            "(found tkNewline)");
  EXPECT_EQ(parseError("namespace m {\n#/r/\n/x/ }\nnamespace n {\n#/r/\n/y/ }"), "ok");
}

TEST(NamespaceQualify, OnHatchRule) {
  NodeList items = parseItems(
      "namespace w { function on_hatch(a, b) { } function on_hatch(c) { } HATCH { print x } }");
  const Node* actor = items.back().get();
  ASSERT_EQ(actor->kind(), nkNamespaceActor);
  ASSERT_EQ(actor->nsActorItems().size(), 2u);
  EXPECT_EQ(refsText(actor->nsActorItems()[0]->ruleAction().get()), "x@w");
  const Node* hatch = actor->nsActorItems()[1].get();
  EXPECT_EQ(hatch->rulePattern()->kind(), nkPatHatch);
  EXPECT_EQ(joined(hatch->ruleNsOrigin()), "w");
  EXPECT_EQ(refsText(hatch->ruleAction().get()), "w::on_hatch() _dk_hatch_arg_1 _dk_hatch_arg_2");
  // A block whose only member is on_hatch still becomes an actor.
  NodeList only = parseItems("namespace v { function on_hatch() { } }");
  ASSERT_EQ(only.size(), 2u);
  EXPECT_EQ(only[1]->kind(), nkNamespaceActor);
}

TEST(NamespaceQualify, WalkersOnHandBuiltTrees) {
  ParserNameSet locals;
  collectDeclaredNames(nullptr, locals);
  qualifyNamespaceVars(nullptr, {"m"}, locals);
  qualifyNamespaceCalls(nullptr, {"m"}, locals);
  EXPECT_TRUE(locals.empty());
  EXPECT_TRUE(isNsSpecialVar("SUBSEP"));
  EXPECT_FALSE(isNsSpecialVar("NRX"));
  EXPECT_EQ(joinNsPath({"a", "b", "c"}), "a.b.c");
  EXPECT_EQ(joinNsPath({}), "");
}

TEST(NamespaceQualify, LongChainsDoNotExhaustTheStack) {
  std::string body = "x = 0";
  for (int i = 0; i < 20000; ++i) body += " + x";
  NodeList items = parseItems("namespace m { function f() { " + body + " } }");
  EXPECT_EQ(joined(findFunction(items, "f")->fnNsRename()), "m");
}

}  // namespace
}  // namespace ombrix
