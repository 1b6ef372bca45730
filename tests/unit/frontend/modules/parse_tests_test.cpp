// Test blocks and fixtures: dropped outside a test run, start-up
// registrations of the body as a lambda in a test run, tags as a list
// literal, and the tag-list errors in both modes.
#include <gtest/gtest.h>

#include <string>

#include "frontend/modules/parse_tests.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "unit/frontend/expr_test_util.hpp"
#include "unit/frontend/modules/ns_test_util.hpp"

namespace ombrix {
namespace {

using nstest::dumpItems;
using nstest::parseItems;

// The parser is driven directly first, because the token position and hasTests cannot be seen
// through parseItems. A dropped block must still be consumed up to its closing brace; otherwise
// its rest would be read as ordinary code.
TEST(TestBlocks, OutsideATestRunTheyAreDropped) {
  Parser p = exprtest::makeParser("test \"a\" { x = 1 }", dlDorrik);
  NodeList items;
  parseTestBlock(p, items);
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(p.hasTests);
  EXPECT_EQ(currentKind(p), tkEof);
  EXPECT_EQ(dumpItems(parseItems("test \"a\" { x = 1 }\nsetup { }\nteardown { }")), "");
}

// A block becomes a call that receives its body as a lambda, with a test's name in front. The tags
// follow as a list argument when `tags` is written: `tags()` passes an empty list, while leaving
// it out passes no such argument. Tag entries are expressions and stay unevaluated, as `1 + 1`
// shows.
TEST(TestBlocks, InATestRunTheyRegister) {
  struct Case {
    const char* src;
    const char* dump;
  } cases[] = {
      {"test \"a\" { x = 1 }",
       "(rule BEGIN (block (call:test \"a\" (lambda () (block (= x 1))))))"},
      {"test \"a\" tags(\"slow\", 1 + 1) { }",
       "(rule BEGIN (block (call:test \"a\" (lambda () (block)) (coll-ckList \"slow\" (+ 1 1)))))"},
      {"test \"a\" tags() { }",
       "(rule BEGIN (block (call:test \"a\" (lambda () (block)) (coll-ckList))))"},
      {"setup { init() }",
       "(rule BEGIN (block (call:tally_setup (lambda () (block (call:init))))))"},
      {"teardown { }", "(rule BEGIN (block (call:tally_teardown (lambda () (block)))))"},
  };
  for (const Case& c : cases) {
    NodeList items = parseItems(c.src, dlDorrik, true);
    // The test runner rule closes the program.
    ASSERT_EQ(items.size(), 2u) << c.src;
    EXPECT_EQ(dumpAst(items[0]), c.dump) << c.src;
    EXPECT_EQ(dumpAst(items[1]), "(rule BEGIN (block (exit (call:tally_run))))") << c.src;
    const Node* rule = items[0].get();
    EXPECT_FALSE(rule->rulePattern()->patBeginExplicit());
    const Node* call = rule->ruleAction()->blkStmts()[0]->esExpr().get();
    // The registering call must not be bound as a built-in, and it takes the position of the
    // block's first word.
    EXPECT_FALSE(call->callIsBuiltin());
    EXPECT_EQ(call->line, 1);
    EXPECT_EQ(call->col, 1);
  }
}

TEST(TestBlocks, SeveralInSourceOrder) {
  NodeList items =
      parseItems("setup { }\ntest \"a\" { }\ntest \"b\" { }\nteardown { }", dlDorrik, true);
  // Four registrations and the runner rule make five items. The loop below stops at four because
  // the last rule holds an exit statement, not a call.
  ASSERT_EQ(items.size(), 5u);
  const char* names[] = {"tally_setup", "test", "test", "tally_teardown"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(items[i]->ruleAction()->blkStmts()[0]->esExpr()->callName(), names[i]);
  EXPECT_EQ(items[2]->line, 3);
}

TEST(TestBlocks, Errors) {
  // Outside a test run the same errors stop the parse.
  for (bool testMode : {false, true}) {
    // The third row shows that a body is parsed in full even when it will be dropped, so a syntax
    // error cannot hide until the next test run.
    nstest::expectParseErrors(
        {
            {"test \"a\" tags(\"x\"; \"y\") { }",
             "parse error: expected ')' to close tags(...) at line 1, column 18 (found "
             "tkSemicolon)"},
            {"test \"a\" tags \"x\" { }",
             "parse error: expected '(' after tags at line 1, column 15 (found STRING(x))"},
            {"test \"a\" { x = }",
             "parse error: unexpected token; expected an expression at line 1, column 16 "
             "(found tkRBrace)"},
        },
        testMode);
  }
}

// In these dialects `test "a"` is an expression pattern in front of an action, and `setup` is a
// plain variable pattern. The single item also shows that no runner rule is added, although
// testMode is on.
TEST(TestBlocks, OtherDialectsReadOrdinaryNames) {
  NodeList kelso = parseItems("test \"a\" { x = 1 }", dlCommon2024, true);
  ASSERT_EQ(kelso.size(), 1u);
  EXPECT_EQ(kelso[0]->kind(), nkRule);
  EXPECT_EQ(kelso[0]->rulePattern()->kind(), nkPatExpr);
  EXPECT_EQ(dumpItems(parseItems("setup { }", dlDorrikin, true)), "(rule setup (block))");
}

}  // namespace
}  // namespace ombrix
