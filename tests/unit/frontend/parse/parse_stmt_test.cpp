// Statement dispatcher, blocks, control flow and for loops, pinned through
// the tree dump of small programs.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {
namespace {

// The dump of the action block of "BEGIN { body }", or the error message.
std::string blockOf(const std::string& body, Dialect d = dlCommon2024) {
  ParseResult r = parseSource("BEGIN {\n" + body + "\n}", d, ".", false, "", false);
  if (!r.ok) return r.message;
  return dumpAst(r.program->items().back()->ruleAction());
}

// Parses the source as given, with no wrapping, so the lines and columns in a message count from
// the first character of `src`. The "ok: " prefix keeps a dump from being mistaken for an error,
// and lets a test check acceptance by the prefix alone.
std::string messageOf(const std::string& src, Dialect d = dlCommon2024) {
  ParseResult r = parseSource(src, d, ".", false, "", false);
  return r.ok ? "ok: " + dumpAst(r.program) : r.message;
}

// One row of the table below: `body` goes through blockOf in the given dialect, and `dump` must
// match the result exactly.
struct Case {
  const char* body;
  Dialect dialect;
  const char* dump;
};

// Stray `;` and newlines leave nothing in a block, but a lone `;` as the body of an `if` becomes
// an empty `(block)`, so the branch is not missing. Range loops become three-part loops, with
// `1..3` testing `<=` and `1..<3` testing `<`. In the `for k, v` row the hidden names are numbered
// in the order they are taken, not the order they are assigned: the index holds 5 and the values
// 6, although the values are assigned before the loop starts.
TEST(ParseStatement, StatementsDumpAsExpected) {
  const Case cases[] = {
      {"", dlCommon2024, "(block)"},
      {";;\n ;\n", dlCommon2024, "(block)"},
      {"x = 1; y = 2", dlCommon2024, "(block (= x 1) (= y 2))"},
      {"x = 1\n\n\ny = 2", dlCommon2024, "(block (= x 1) (= y 2))"},
      {"{ }", dlCommon2024, "(block (block))"},
      {"if (x) y = 1; else y = 2", dlCommon2024, "(block (if x (= y 1) else (= y 2)))"},
      {"if (x)\n  y = 1\nelse\n  y = 2", dlCommon2024, "(block (if x (= y 1) else (= y 2)))"},
      {"if (x) y\nz", dlCommon2024, "(block (if x y) z)"},
      {"if (x) { y } z", dlCommon2024, "(block (if x (block y)) z)"},
      {"if (x) ; else y", dlCommon2024, "(block (if x (block) else y))"},
      {"if (a) x; else if (b) y; else z", dlCommon2024, "(block (if a x else (if b y else z)))"},
      {"if (a) x\nelse if (b) y\nw", dlCommon2024, "(block (if a x else (if b y)) w)"},
      {"while (i < 3) i++", dlCommon2024, "(block (while (< i 3) (post++ i)))"},
      {"while (x) { y } z", dlCommon2024, "(block (while x (block y)) z)"},
      {"do x++ ; while (x < 3)", dlCommon2024, "(block (do (post++ x) while (< x 3)))"},
      {"do { x++ } while (x < 3)", dlCommon2024, "(block (do (block (post++ x)) while (< x 3)))"},
      {"delete a", dlCommon2024, "(block (delete a))"},
      {"delete a[i, j]", dlCommon2024, "(block (delete a i j))"},
      {"break; continue; next; nextfile", dlCommon2024, "(block break continue next nextfile)"},
      {"return", dlCommon2024, "(block (return nil))"},
      {"return; exit", dlCommon2024, "(block (return nil) (exit nil))"},
      {"return x + 1", dlCommon2024, "(block (return (+ x 1)))"},
      {"{ return }", dlCommon2024, "(block (block (return nil)))"},
      {"exit", dlCommon2024, "(block (exit nil))"},
      {"exit 1 + 2", dlCommon2024, "(block (exit (+ 1 2)))"},
      {"getline line < file", dlCommon2024, "(block (getline line < file))"},
      {"for (;;) x", dlCommon2024, "(block (for nil nil nil x))"},
      {"for (i = 0;\ni < 3;\ni++) s += i", dlCommon2024,
       "(block (for (= i 0) (< i 3) (post++ i) (+= s i)))"},
      {"for (k in a) print k", dlCommon2024, "(block (for-in k a (print k)))"},
      {"for (k in a) { n++ } m++", dlCommon2024,
       "(block (for-in k a (block (post++ n))) (post++ m))"},
      {"for x in 1..3 print x", dlDorrik, "(block (for (= x 1) (<= x 3) (= x (+ x 1)) (print x)))"},
      {"for x in 1..3\n  print x", dlDorrik,
       "(block (for (= x 1) (<= x 3) (= x (+ x 1)) (print x)))"},
      {"for x in 1..<3 print x", dlDorrik, "(block (for (= x 1) (< x 3) (= x (+ x 1)) (print x)))"},
      {"for k, v in d print k", dlCommon2024,
       "(block (block (= __ombrix_for_coll_1 d)"
       " (= __ombrix_for_len_2 (builtin:length __ombrix_for_coll_1))"
       " (= __ombrix_for_keys_3 (builtin:keys __ombrix_for_coll_1))"
       " (= __ombrix_for_isdict_4 (&& (== (builtin:length __ombrix_for_keys_3)"
       " __ombrix_for_len_2) (> __ombrix_for_len_2 0)))"
       " (= __ombrix_for_vals_6 (?: __ombrix_for_isdict_4 (builtin:values __ombrix_for_coll_1)"
       " __ombrix_for_coll_1))"
       " (for (= __ombrix_for_idx_5 0) (< __ombrix_for_idx_5 __ombrix_for_len_2)"
       " (= __ombrix_for_idx_5 (+ __ombrix_for_idx_5 1))"
       " (block (if __ombrix_for_isdict_4"
       " (= k (builtin:get_path __ombrix_for_keys_3 __ombrix_for_idx_5))"
       " else (= k __ombrix_for_idx_5))"
       " (= v (builtin:get_path __ombrix_for_vals_6 __ombrix_for_idx_5)) (print k)))))"},
  };
  // The body is streamed after the check so that a failure names its row; the loop goes on to the
  // remaining rows.
  for (const Case& c : cases) EXPECT_EQ(blockOf(c.body, c.dialect), c.dump) << c.body;
}

// Hidden names end in a running number, so an extra name taken early shifts those after it. With
// the key taking 1, the collection is 2, the dictionary test 5, the index 6 and the values 7, each
// one more than in the pair form. A change in the order in which names are taken breaks these
// strings even if the loops still work.
TEST(ParseStatement, CollectionLoopsLowerWithFreshHiddenNames) {
  // The single-variable form takes its hidden key first; the value is read
  // at the position, from the values of a keyed collection (a set's are its
  // members) or from the collection itself.
  std::string d = blockOf("for x in xs { print x }");
  // Substrings are searched for, so the rest of the lowering may change without touching this
  // test. The whole dump is printed on failure because `find` alone tells nothing about what was
  // there.
  EXPECT_NE(d.find("(= __ombrix_for_coll_2 xs)"), std::string::npos) << d;
  EXPECT_NE(d.find("(= __ombrix_for_vals_7 (?: __ombrix_for_isdict_5 (builtin:values "
                   "__ombrix_for_coll_2) __ombrix_for_coll_2))"),
            std::string::npos)
      << d;
  EXPECT_NE(d.find("(= x (builtin:get_path __ombrix_for_vals_7 __ombrix_for_idx_6))"),
            std::string::npos)
      << d;
  // A hidden name that the source already uses is skipped.
  d = blockOf("__ombrix_for_coll_1 = 0\nfor k, v in d print v");
  // The source assigns `__ombrix_for_coll_1` itself, so the collection moves on to number 2.
  // Reusing 1 would let the loop overwrite the program's own variable.
  EXPECT_NE(d.find("(= __ombrix_for_coll_2 d)"), std::string::npos) << d;
  // Two loops get distinct names; the parenthesised pair form lowers the same.
  d = blockOf("for (k, v in d) print v\nfor (k, v in e) print v");
  // The first loop uses up the numbers 1 to 6, so the collection of the second gets 7. The counter
  // runs on across loops of one source and does not restart.
  EXPECT_NE(d.find("__ombrix_for_coll_1 d"), std::string::npos) << d;
  EXPECT_NE(d.find("__ombrix_for_coll_7 e"), std::string::npos) << d;
}

// Some nodes made by the lowering carry a `desugared` flag and others do not, and the dump does
// not show which. The test therefore walks the tree by position and reads the flag on each node in
// question.
TEST(ParseStatement, LoweredLoopsCarryTheDesugaredFlagOnlyWhereDue) {
  ParseResult r = parseSource("BEGIN { for k, v in d print v; for i in 1..2 print i }", dlDorrik,
                              ".", false, "", false);
  // An ASSERT, because the lines below reach into `r.program` and would have no rule to look at
  // after a failed parse.
  ASSERT_TRUE(r.ok) << r.message;
  // A reference into the tree held by `r`; `r` has to stay alive while the nodes taken from it are
  // in use.
  const NodeList& stmts = r.program->items().back()->ruleAction()->blkStmts();
  ASSERT_EQ(stmts.size(), 2u);
  // The pair loop turns into a block of six statements: collection 0, length 1, keys 2, dictionary
  // test 3, values 4 and the loop itself 5. The indices used below follow that order.
  const Node& lowered = *stmts[0];
  ASSERT_EQ(lowered.kind(), nkBlock);
  const Node& loop = *lowered.blkStmts().at(5);
  EXPECT_EQ(loop.kind(), nkForC);
  EXPECT_TRUE(loop.desugared);
  EXPECT_TRUE(loop.fcBody()->blkStmts().at(0)->desugared);  // the key-selecting if
  const Node& vals = *lowered.blkStmts().at(4);             // the values-selecting choice
  EXPECT_TRUE(vals.desugared);
  // The flag sits both on the statement and on the `?:` inside it, reached through the expression
  // statement and the right side of its assignment.
  EXPECT_TRUE(vals.esExpr()->asgnValue()->desugared);
  // The dictionary test is generated as well but stays unmarked, as does the enclosing block, so
  // the flag cannot be read as "made by the lowering".
  EXPECT_FALSE(lowered.blkStmts().at(3)->desugared);
  EXPECT_FALSE(lowered.desugared);
  // The range loop stands directly in the rule's block with no wrapper around it, as it needs no
  // hidden names set up beforehand.
  EXPECT_EQ(stmts[1]->kind(), nkForC);
  EXPECT_FALSE(stmts[1]->desugared);  // a range loop is not marked
  // Generated nodes take the position of the source loop: "BEGIN { " is 8 characters long, so the
  // `for` is at column 9 and messages about the loop can point there.
  EXPECT_EQ(loop.line, 1);
  EXPECT_EQ(loop.col, 9);  // at the `for`
}

// Messages are compared whole, position included. Juxtaposed operands join into one expression, so
// in `while (x y }` the condition takes both names and the error falls on the `}` at column 20. A
// name followed by an assignment is not joined to the value before it, which is why `{ x = 1 y = 2
// }` fails at `y`, column 9. Dialect errors carry no "(found ...)" part.
TEST(ParseStatement, ErrorsNameTheConstructAndPosition) {
  // The rows hold complete sources, unlike those of Case, so that the columns can be counted
  // straight from the text.
  const struct {
    const char* src;
    Dialect dialect;
    const char* message;
  } cases[] = {
      {"{ x = 1 y = 2 }", dlCommon2024,
       "parse error: expected statement terminator ('\\n' or ';') or '}' at line 1, column 9 "
       "(found NAME(y))"},
      {"{ x = y = 1 z += 2 }", dlCommon2024,
       "parse error: expected statement terminator ('\\n' or ';') or '}' at line 1, column 13 "
       "(found NAME(z))"},
      {"BEGIN { x", dlCommon2024,
       "parse error: expected '}' to close block at line 1, column 10 (found tkEof)"},
      {"BEGIN { let x = 1 }", dlPosix2024,
       "parse error: 'let' is not valid in the posix dialect at line 1, column 9"},
      {"BEGIN { x : int }", dlPosix2024,
       "parse error: type annotations are not valid in the posix dialect at line 1, column 9"},
      {"BEGIN { for let x in y z }", dlPosix2024,
       "parse error: 'let' is not valid in the posix dialect at line 1, column 13"},
      {"BEGIN { namespace a { } }", dlPosix2024,
       "parse error: 'namespace' blocks are not valid in the posix dialect at line 1, column 9"},
      {"BEGIN { if x }", dlCommon2024,
       "parse error: expected '(' after if at line 1, column 12 (found NAME(x))"},
      {"BEGIN { while (x y }", dlCommon2024,
       "parse error: expected ')' to close while condition at line 1, column 20 (found tkRBrace)"},
      {"BEGIN { for (i = 0 i) x }", dlCommon2024,
       "parse error: expected ';' in for header at line 1, column 21 (found tkRParen)"},
      {"BEGIN { for (i in a b) x }", dlCommon2024,
       "parse error: expected ')' to close for-in header at line 1, column 21 (found NAME(b))"},
      {"BEGIN { for i x }", dlCommon2024,
       "parse error: expected '(' after for at line 1, column 13 (found NAME(i))"},
      {"BEGIN { for (k in a.b) x }", dlDorrik,
       "parse error: expected ')' to close for-in header at line 1, column 20 (found tkDot)"},
      {"BEGIN { for k, v x }", dlCommon2024,
       "parse error: expected 'in' in for-in pair iteration header at line 1, column 18 "
       "(found NAME(x))"},
      {"BEGIN { delete 1 }", dlCommon2024,
       "parse error: expected identifier at line 1, column 16 (found NUMBER(1))"},
      {"BEGIN { delete a[1 }", dlCommon2024,
       "parse error: expected ']' at line 1, column 20 (found tkRBrace)"},
      {"BEGIN { let x = 1 }", dlCommon2024, "ok: (program (rule BEGIN (block (let x 1))))"},
      // A compound statement whose unbraced body ends the statement still
      // needs a terminator before the next one; a braced body, an empty `;`
      // body or a do-while's condition does not.
      {"BEGIN { if (x) y = 1 z = 2 }", dlPosix2024,
       "parse error: expected statement terminator ('\\n' or ';') or '}' at line 1, column 22 "
       "(found NAME(z))"},
      {"BEGIN { while (x) x++ print x }", dlCommon2024,
       "parse error: expected statement terminator ('\\n' or ';') or '}' at line 1, column 23 "
       "(found tkPrint)"},
      {"BEGIN { if (x) { y = 1 } z = 2; for (;;) ; w = 1; do v++; while (v) u = 1 }", dlCommon2024,
       "ok: (program (rule BEGIN (block (if x (block (= y 1))) (= z 2) (for nil nil nil (block)) "
       "(= w 1) (do (post++ v) while v) (= u 1))))"},
  };
  for (const auto& c : cases) EXPECT_EQ(messageOf(c.src, c.dialect), c.message) << c.src;
}

// Only the start of the message is compared, up to the line number; the column and the token found
// are left open.
TEST(ParseStatement, DoLoopMustCloseWithWhile) {
  const std::string m = messageOf("BEGIN { do x++ until (x) }");
  // `rfind` with position 0 can match only at the very start, which makes it a prefix test that
  // does not scan the rest of the string.
  EXPECT_EQ(m.rfind("parse error: expected 'while' to close do-loop at line 1", 0), 0u) << m;
}

TEST(ParseStatement, DorrikStatementsAndStrayDirectives) {
  EXPECT_EQ(
      messageOf("function f() {\n:>else\n}", dlDorrik),
      "parse error: :>else without matching :>if at line 2, column 1 (found tkDirectiveElse)");
  const std::string m = messageOf("BEGIN { fallthrough }", dlDorrik);
  EXPECT_EQ(m.rfind("parse error: 'fallthrough' is only valid as the last statement of a "
                    "plain-value case arm at line 1, column 9",
                    0),
            0u)
      << m;
  // `select` and `with arena` are plain names outside dorrik.
  EXPECT_EQ(blockOf("select"), "(block select)");
  EXPECT_EQ(blockOf("with arena"), "(block (concat with arena))");
}

// The attribute leaves no statement of its own in the block, so the loop is found at index 0 even
// though a newline stands between the two.
TEST(ParseStatement, NoVectorizeAttributeMarksTheLoopThatFollows) {
  ParseResult r =
      parseSource("BEGIN { @no_vectorize\nwhile (x) y }", dlCommon2024, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const Node& loop = *r.program->items().back()->ruleAction()->blkStmts().at(0);
  // The dump reads the same as for an unmarked loop, so the mark has to be checked on the nodes.
  EXPECT_EQ(dumpAst(&loop), "(while x y)");
  EXPECT_TRUE(loop.noVectorize);
  // The body is marked too, not just the loop node.
  EXPECT_TRUE(loop.whBody()->noVectorize);
}

// Blocks are parsed by nested calls, so the depth of the input has to be bounded before the call
// stack runs out. The limit is 1000 levels, and both sides of it are pinned.
TEST(ParseStatement, HostileNestingFailsInsteadOfExhaustingTheStack) {
  // The first brace opens the action block and is not counted, so `nested(1001)` holds 1000 nested
  // blocks. "BEGIN " takes 6 columns, which puts the last brace of `nested(1002)` at column 1008,
  // where the error is expected.
  const auto nested = [](int n) { return "BEGIN " + std::string(n, '{') + std::string(n, '}'); };
  EXPECT_EQ(messageOf(nested(1001)).rfind("ok: ", 0), 0u);  // 1000 nested blocks
  EXPECT_EQ(messageOf(nested(1002)),
            "parse error: statements nested too deeply (more than 1000 levels) at line 1, "
            "column 1008 (found tkLBrace)");
  // Far past the limit the parser must stop at the same check; going on through 100000 levels is
  // what the limit prevents.
  EXPECT_EQ(messageOf(nested(100000)).rfind("parse error: statements nested too deeply", 0), 0u);

  // A long `else if` chain is no nesting.
  std::string chain = "BEGIN { ";
  // Builds 5000 links, five times the nesting limit, so the source parses only if an `else if`
  // does not count as a level.
  for (int i = 0; i < 5000; ++i) chain += "if (a" + std::to_string(i) + ") x; else ";
  chain += "y }";
  ParseResult r = parseSource(chain, dlCommon2024, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const Node& first = *r.program->items().back()->ruleAction()->blkStmts().at(0);
  EXPECT_EQ(first.kind(), nkIf);
  // The next `if` hangs directly on the `else` with no block between. Its column is 8 for "BEGIN {
  // ", plus 16 for "if (a0) x; else ", plus 1, which makes 25.
  EXPECT_EQ(first.ifElse()->kind(), nkIf);
  EXPECT_EQ(first.ifElse()->col, 25);  // the second `if`
}

// The directive and the bare keyword give the same node. The message is a full expression, so `"m"
// y` is a concatenation and not a trailing error, while a `)` after the condition is. That error
// names `:>assert` even when the source used the bare word.
TEST(ParseStatement, Assertions) {
  EXPECT_EQ(blockOf(":>assert x, \"m\"", dlDorrik), "(block (assert x \"m\"))");
  EXPECT_EQ(blockOf("assert x", dlDorrik), "(block (assert x))");
  EXPECT_EQ(blockOf("assert x, \"m\" y", dlDorrik), "(block (assert x (concat \"m\" y)))");
  EXPECT_EQ(
      messageOf("BEGIN { assert }", dlDorrik),
      "parse error: expected an expression after assert at line 1, column 16 (found tkRBrace)");
  EXPECT_EQ(messageOf("BEGIN { assert x, }", dlDorrik),
            "parse error: expected a message after ',' in assert at line 1, column 19 "
            "(found tkRBrace)");
  EXPECT_EQ(messageOf("BEGIN { assert x ) }", dlDorrik),
            "parse error: unexpected trailing content after :>assert at line 1, column 18 "
            "(found tkRParen)");
}

// Calls parseStatement on a hand-filled Parser instead of going through parseSource, because the
// position of the cursor afterwards is part of what is checked. Tokens and dialect are both set
// first, with the same dialect for the lexer and the parser.
TEST(ParseStatement, SemicolonAloneIsAnEmptyBlockAndLeavesTheCursorAfterIt) {
  Parser p;
  p.tokens = tokenize("; x", dlCommon2024, false, "");
  p.dialect = dlCommon2024;
  NodeRef s = parseStatement(p);
  EXPECT_EQ(dumpAst(s), "(block)");
  // The `;` belongs to the empty statement and is consumed with it; a caller that expected to skip
  // it again would find the `x`.
  EXPECT_EQ(currentKind(p), tkName);
}

// Two leading spaces put the brace at column 3, and the block takes that position and not the one
// of its first statement. The newlines around `x` add no statements, so the size is 1.
TEST(ParseStatement, BlockPositionIsTheOpeningBrace) {
  Parser p;
  p.tokens = tokenize("  {\n x\n }", dlCommon2024, false, "");
  NodeRef b = parseBlock(p);
  EXPECT_EQ(b->line, 1);
  EXPECT_EQ(b->col, 3);
  EXPECT_EQ(b->blkStmts().size(), 1u);
}

}  // namespace
}  // namespace ombrix
