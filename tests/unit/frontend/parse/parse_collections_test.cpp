// Collection literals: openers and tags, dictionary keys, line breaks,
// trailing commas, the unknown-tag error and its tool-mode warning.
#include <gtest/gtest.h>

#include "unit/frontend/expr_test_util.hpp"

namespace ombrix {
namespace {

using namespace exprtest;

// Rows are compared for equality, so an error row pins the whole message with its position and
// found token. In `{a 1}` the key is read as an expression, so `a 1` joins by juxtaposition and
// the missing colon is noticed only at the brace in column 5. An unclosed `{a: 1` reports column
// 6, one past its five characters. Duplicates in `@Set[1, 2, 2]` stay in the tree.
TEST(ParseCollections, Literals) {
  const Case cases[] = {
      {"[]", K, "(coll-ckList)"},
      {"{}", D, "(coll-ckDict)"},
      {"{}", DI, "(coll-ckDict)"},
      {"@Set[1, 2, 2]", D, "(coll-ckSet 1 2 2)"},
      {"@deq[1]", D, "(coll-ckDeque 1)"},
      {"@DEQUE[1]", D, "(coll-ckDeque 1)"},
      {"@q[1]", K, "(coll-ckQueue 1)"},
      {"@L[x]", D, "(coll-ckList x)"},
      {"@D[k: v]", D, "(coll-ckDict \"k\":v)"},
      {"{a: 1, \"b\": 2}", D, "(coll-ckDict \"a\":1 \"b\":2)"},
      {"{f(x): 1}", D, "(coll-ckDict (call:f x):1)"},
      {"{length: 1}", D, "(coll-ckDict \"length\":1)"},
      {"[1, 2,]", D, "(coll-ckList 1 2)"},
      {"[\n1,\n2\n]", D, "(coll-ckList 1 2)"},
      {"{\na:\n1,\nb: 2\n}", D, "(coll-ckDict \"a\":1 \"b\":2)"},
      {"[[1], {k: 2}]", D, "(coll-ckList (coll-ckList 1) (coll-ckDict \"k\":2))"},
      {"[1 2]", D, "(coll-ckList (concat 1 2))"},  // juxtaposition concatenates
      {"[1 }", D, "expected ']' at line 1, column 4 (found tkRBrace)"},
      {"{a 1}", D,
       "expected ':' in dict literal key-value pair at line 1, column 5 (found tkRBrace)"},
      {"{a: 1", D, "expected '}' at line 1, column 6 (found tkEof)"},
      {"@Foo[1]", D,
       "unknown collection tag '@Foo' (valid: List/L, Dict/D, Set/S, Queue/Q, Deque/Deq) at line "
       "1, "
       "column 1 (found tkAtTagLBracket)"},
      {"[1]", P,
       "bare collection literals (`[...]` / `{...}`) require the dorrik, dorrikin or kelso "
       "dialect; "
       "use @List[...] / @Dict[...] otherwise at line 1, column 1 (found tkLBracket)"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseExpr(c.src, c.dialect), c.expected) << c.src;
}

// In tool mode the unknown tag is recorded as a warning and the literal falls back to a list,
// where the table above expects an error for the same source.
TEST(ParseCollections, UnknownTagWarnsInToolMode) {
  Parser p;
  NodeRef lit = exprNode(
      "@Foo[1]", D, [](Parser& q) { q.toolMode = true; }, &p);
  EXPECT_EQ(lit->collKind(), ckList);
  ASSERT_EQ(p.warnings.size(), 1u);
  // The warning text has no position suffix, because the column is kept in its own field.
  EXPECT_EQ(p.warnings[0].msg,
            "unknown collection tag '@Foo' (valid: List/L, Dict/D, Set/S, Queue/Q, Deque/Deq)");
  EXPECT_EQ(p.warnings[0].col, 1);

  // The same tag through the entry point, with the last argument true: the parse succeeds and the
  // one warning must reach the program node.
  ParseResult r = parseSource("BEGIN { x = @Foo[1] }", D, "", false, "", true);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.program->compileWarnings().size(), 1u);
}

TEST(ParseCollections, PositionsAndBareKeys) {
  NodeRef lit = exprNode("{ab: 1}", D);
  EXPECT_EQ(lit->line, 1);
  EXPECT_EQ(lit->col, 1);
  // The bare name `ab` becomes a string key that keeps the position of the name, column 2.
  EXPECT_EQ(lit->collKeys()[0]->kind(), nkString);
  EXPECT_EQ(lit->collKeys()[0]->col, 2);
  EXPECT_TRUE(lit->collElements().empty());
}

// The literal takes its position from the token passed in, 3:7, and not from its elements, which
// both sit at 1:1.
TEST(ParseCollections, ListLiteralFromNodes) {
  Token at;
  at.line = 3;
  at.col = 7;
  NodeRef lit = newListLiteral(NodeList{newNumber(1, "1", 1, 1), newString("x", 1, 1)}, at);
  EXPECT_EQ(dumpAst(lit), "(coll-ckList 1 \"x\")");
  EXPECT_EQ(lit->line, 3);
  EXPECT_EQ(lit->col, 7);
}

}  // namespace
}  // namespace ombrix
