// Namespace blocks: recognition by dialect, the name checks, the sorting of
// the body's items into functions, nested nodes, start-up rules and the
// actor node, the three lowerings and the body's error paths.
#include <gtest/gtest.h>

#include <string>

#include "frontend/modules/parse_namespace.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "unit/frontend/modules/ns_test_util.hpp"

namespace ombrix {
namespace {

using nstest::joined;
using nstest::parseError;
using nstest::parseItems;
using nstest::refsText;

// The kinds of the items, each with its namespace path where it has one.
std::string shape(const NodeList& items) {
  // Turns the items into one line that can be compared, such as "fn:a.f rule@a actor:a(1)". The
  // number in parentheses counts the rules inside the actor node, and an unexpected kind shows up
  // as "other" instead of vanishing.
  std::string out;
  for (const NodeRef& n : items) {
    if (!out.empty()) out += " ";
    switch (n->kind()) {
      case nkFunctionDef:
        out += "fn:" + joined(n->fnNsRename()) + "." + n->fnName();
        break;
      case nkRule:
        out += "rule@" + joined(n->ruleNsOrigin());
        break;
      case nkNamespaceActor:
        out += "actor:" + joined(n->nsActorPath()) + "(" +
               std::to_string(n->nsActorItems().size()) + ")";
        break;
      default:
        out += "other";
        break;
    }
  }
  return out;
}

// The result does not follow source order: a block's own functions come before those of a nested
// namespace, and start-up rules come before the actor node. `init()` alone is a statement and
// becomes a start-up rule, but `init() { print }` is a pattern rule and goes to the actor. Without
// such rules there is no actor node, so an empty block gives nothing. A declaration without a
// value, `z: int`, still gets its start-up rule.
TEST(NamespaceBlock, ItemsAndTheirOrder) {
  struct Case {
    const char* src;
    const char* shape;
  } cases[] = {
      {"namespace a { }", ""},
      {"namespace length { function f() { } }", "fn:length.f"},
      {"namespace a { BEGIN { x = 1 } function f() { } }", "fn:a.f rule@a"},
      {"namespace a { namespace b { function f() {} } function g() {} }", "fn:a.g fn:a.b.f"},
      {"namespace a { /x/ { print } function f() { } }", "fn:a.f actor:a(1)"},
      {"namespace w { HATCH { } BEGIN { } }", "rule@w actor:w(1)"},
      {"namespace a { init()\n init() { print } }", "rule@a actor:a(1)"},
      {"namespace a { let x = 1; y: int = 2; z: int }", "rule@a rule@a rule@a"},
      {"namespace a { export n = 3 }", "rule@a"},
      {"namespace a { export function f() { } }", "fn:a.f"},
      {"namespace a { namespace b { /y/ } /x/ }", "actor:a.b(1) actor:a(1)"},
      // The items need no separator between them.
      {"namespace a { function f() { } function g() { } }", "fn:a.f fn:a.g"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape(parseItems(c.src)), c.shape) << c.src;
}

TEST(NamespaceBlock, KelsoRecognisesTheWordBeforeANameAndBrace) {
  // Here dlCommon2024 reads the block just as the default dialect does. The second check accepts
  // whatever failure message comes, because parseError returns "ok" for success and the wording is
  // not the point.
  EXPECT_EQ(shape(parseItems("namespace m { function f() { } }", dlCommon2024)), "fn:m.f");
  // In dorrikin the word starts no block: it is read as a rule.
  EXPECT_NE(parseError("namespace m { function f() { } }", dlDorrikin), "ok");
}

// Four statements become four separate start-up rules, in source order. The type of `x: int = 2`
// does not show in the dump, which reads like that of a plain assignment.
TEST(NamespaceBlock, Lowerings) {
  NodeList items = parseItems("namespace a { let x = 1\n x: int = 2\n init()\n n = 4 }");
  ASSERT_EQ(items.size(), 4u);
  const char* dumps[] = {
      "(rule BEGIN (block (= x 1)))",
      "(rule BEGIN (block (= x 2)))",
      "(rule BEGIN (block (call:init)))",
      "(rule BEGIN (block (= n 4)))",
  };
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(dumpAst(items[i]), dumps[i]);
    // The generated BEGIN must stay distinguishable from one written in the source.
    EXPECT_FALSE(items[i]->rulePattern()->patBeginExplicit());
  }
  // Declarations bind the namespace's private variable; bare assignments don't.
  const Node* declTarget = items[0]->ruleAction()->blkStmts()[0]->esExpr()->asgnTarget().get();
  EXPECT_TRUE(declTarget->nsPrivate());
  EXPECT_EQ(joined(declTarget->varNsScope()), "a");
  const Node* typed = items[1]->ruleAction()->blkStmts()[0]->esExpr()->asgnTarget().get();
  EXPECT_TRUE(typed->nsPrivate());
  const Node* bare = items[3]->ruleAction()->blkStmts()[0]->esExpr()->asgnTarget().get();
  EXPECT_FALSE(bare->nsPrivate());

  // An export stays an export node, the only statement of a start-up block.
  NodeList ex = parseItems("namespace a {\n  export n = 3 }");
  ASSERT_EQ(ex.size(), 1u);
  const Node* stmt = ex[0]->ruleAction()->blkStmts()[0].get();
  EXPECT_EQ(stmt->kind(), nkExport);
  // The generated rule takes the position of the `export` word, two spaces into the second line.
  EXPECT_EQ(ex[0]->line, 2);
  EXPECT_EQ(ex[0]->col, 3);
}

// A HATCH rule goes into the actor node rather than becoming a start-up rule, so it is reached
// through nsActorItems. Names in its body still carry the namespace, hence `x@w`.
TEST(NamespaceBlock, HatchRuleHasNoParameters) {
  NodeList items = parseItems("namespace w { HATCH { print x } }");
  ASSERT_EQ(items.size(), 1u);
  const Node* rule = items[0]->nsActorItems()[0].get();
  EXPECT_EQ(rule->rulePattern()->kind(), nkPatHatch);
  EXPECT_TRUE(rule->rulePattern()->hatchParams().empty());
  EXPECT_EQ(refsText(rule->ruleAction().get()), "x@w");
}

// Errors about the name point at the token after `namespace`, column 11, even when that token is
// the brace. In the posix dialects the block itself is refused, so the position is that of the
// word `namespace`: column 1 at the top level and column 9 inside BEGIN.
TEST(NamespaceBlock, Errors) {
  nstest::expectParseErrors({
      {"namespace _x { }",
       "parse error: invalid namespace: namespace name '_x' must not start with '_' (reserved) "
       "at line 1, column 11 (found NAME(_x))"},
      {"namespace builtins { }",
       "parse error: invalid namespace: 'builtins' is a reserved namespace at line 1, column 11 "
       "(found NAME(builtins))"},
      {"namespace { }",
       "parse error: namespace requires a name at line 1, column 11 (found tkLBrace)"},
      {"namespace a  function f() { } }",
       "parse error: expected '{' after namespace name at line 1, column 14 (found tkFunction)"},
      {"namespace a { function f() { }\n",
       "parse error: expected '}' to close namespace block at line 2, column 1 (found tkEof)"},
      {"namespace a { HATCH(a) { } }",
       "parse error: HATCH takes no parameter list; move init parameters to "
       "`on_hatch(params)` (spawn args bind to it by name) at line 1, column 20 (found tkLParen)"},
      {"namespace a { local x }",
       "parse error: `local`/`static` are function-scoped and are not valid at a namespace's "
       "top level at line 1, column 15 (found tkLocal)"},
      {"namespace a {\n:>cmd x\n}",
       "parse error: :>cmd has been removed; use procedural macros (macro <name>(...) / fn) "
       "instead at line 2, column 1 (found tkDirectiveCmd)"},
      {"namespace a { }",
       "parse error: 'namespace' blocks are not valid in the posix dialect at line 1, column 1",
       dlPosix2024},
      {"BEGIN { namespace a { } }",
       "parse error: 'namespace' blocks are not valid in the posix dialect at line 1, column 9",
       dlPosix2018},
  });
}

// None of the 5000 blocks is closed, so without a depth limit the end of input would give a
// missing-brace message instead. The test searches for a phrase and does not fix the depth, so the
// limit may change as long as it stays below 5000.
TEST(NamespaceBlock, HostileNestingFailsCleanly) {
  std::string src;
  for (int i = 0; i < 5000; ++i) src += "namespace n {";
  const std::string msg = parseError(src);
  EXPECT_NE(msg.find("nested too deeply"), std::string::npos) << msg;
}

}  // namespace
}  // namespace ombrix
