// Namespace owner resolution: scoped variables move to the namespace whose
// start-up code assigns them, calls to the namespace that defines the
// function, relative qualified calls to the nested or sibling namespace.
#include <gtest/gtest.h>

#include <string>

#include "frontend/modules/namespace_owner.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "unit/frontend/modules/ns_test_util.hpp"

namespace ombrix {
namespace {

using nstest::parseItems;
using nstest::refsText;

TEST(NamespaceOwner, ResolvedReferences) {
  nstest::expectBodyRefs({
      // a's start-up code owns n: a.b's reading of n refers to a's variable...
      {"namespace a { n = 1\n namespace b { function f() { return n } } }", "f", "n@a"},
      // ...unless a.b assigns n too.
      {"namespace a { n = 1\n namespace b { n = 2\n function f() { return n } } }", "f", "n@a.b"},
      // Nobody assigns it: the block's own scope stays.
      {"namespace a { namespace b { function f() { return n } } }", "f", "n@a.b"},
      // Assignments in functions make no owner.
      {"namespace a { function g() { n = 1 }\n namespace b { function f() { return n } } }", "f",
       "n@a.b"},
      // Array owners come from element assignments.
      {"namespace a { t[1] = 1\n namespace b { function f() { return t[1] + (1 in t) } } }", "f",
       "t[]@a t[]@a"},
      // A call of a function of the enclosing namespace.
      {"namespace a { function tidy() { }\n namespace b { function f() { tidy() } } }", "f",
       "a::tidy()"},
      // A call of a function no namespace defines stays plain.
      {"namespace a { namespace b { function f() { nowhere() } } }", "f", "nowhere()"},
      // Relative qualified calls: a.b.c defines f.
      {"namespace a { namespace b { namespace c { function h() { } }\n"
       " function f() { c.h() } } }",
       "f", "a.b.c::h()"},
      // Only the top-level c defines h.
      {"namespace c { function h() { } }\nnamespace a { namespace b { function f() { c.h() } } }",
       "f", "c::h()"},
      // Both a.c and c define h: the absolute c wins.
      {"namespace c { function h() { } }\nnamespace a { namespace c { function h() { } }\n"
       " namespace b { function f() { c.h() } } }",
       "f", "c::h()"},
      // Only a.c: found relative to the enclosing namespace.
      {"namespace a { namespace c { function h() { } }\n namespace b { function f() { c.h() } } }",
       "f", "a.c::h()"},
  });
}

TEST(NamespaceOwner, RulesAndActorsAreRewritten) {
  NodeList items = parseItems(
      "namespace a { n = 1\n function g() { }\n namespace b { BEGIN { print n; g() }\n"
      " /x/ { print n } } }");
  // a.g, a.b's BEGIN, a.b's actor, a's start-up rule.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(refsText(items[1]->ruleAction().get()), "n@a a::g()");
  ASSERT_EQ(items[2]->kind(), nkNamespaceActor);
  EXPECT_EQ(refsText(items[2]->nsActorItems()[0]->ruleAction().get()), "n@a");
}

TEST(NamespaceOwner, PathLookups) {
  NsNameTable t;
  addVarOwner(t, {"a"}, "n");
  addVarOwner(t, {"a", "b", "c"}, "m");
  addVarOwner(t, {"c"}, "m");
  EXPECT_EQ(findOwnerUpward({"a", "b"}, "n", t), (StrList{"a"}));
  EXPECT_EQ(findOwnerUpward({"a", "b"}, "z", t), StrList{});
  EXPECT_EQ(findOwnerUpward({}, "n", t), StrList{});
  EXPECT_EQ(findOwnerRelative({"a", "b"}, {"c"}, "m", t), (StrList{"a", "b", "c"}));
  EXPECT_EQ(findOwnerRelative({"x"}, {"c"}, "m", t), (StrList{"c"}));
  EXPECT_EQ(findOwnerRelative({"x"}, {"d"}, "m", t), StrList{});
  // Segments compare whole: "a.b" is not the path a, b.
  addVarOwner(t, {"a.b"}, "q");
  EXPECT_EQ(findOwnerUpward({"a", "b"}, "q", t), StrList{});
}

TEST(NamespaceOwner, ProgramsWithoutNamespacesAreLeftAlone) {
  NodeList items;
  resolveNamespaceOwners(items);
  NodeRef v = newVar("n", 1, 1);
  v->varNsScope() = {"x"};
  NodeList stmts;
  stmts.push_back(newExprStmt(v));
  items.push_back(newRule(newPatBegin(1, 1, false), newBlock(std::move(stmts), 1, 1), 1, 1));
  resolveNamespaceOwners(items);
  EXPECT_EQ(refsText(items[0].get()), "n@x");
}

}  // namespace
}  // namespace ombrix
