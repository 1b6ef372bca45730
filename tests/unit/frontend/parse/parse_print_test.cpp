// print and printf: argument lists, the parenthesised-list readings and the
// output redirections.
#include <gtest/gtest.h>

#include <string>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {
namespace {

ParseResult parseBody(const std::string& stmt) {
  return parseSource("BEGIN { " + stmt + " }", dlCommon2024, ".", false, "", false);
}

// The dump of the first statement of "BEGIN { stmt }", or the error message.
std::string stmtOf(const std::string& stmt) {
  ParseResult r = parseBody(stmt);
  if (!r.ok) return r.message;
  return dumpAst(r.program->items().at(0)->ruleAction()->blkStmts().at(0));
}

TEST(ParsePrint, ArgumentsAndRedirections) {
  const struct {
    const char* stmt;
    const char* dump;
  } cases[] = {
      {"print", "(print)"},
      {"print;", "(print)"},
      {"print > \"out\"", "(print > \"out\")"},
      {"print >> \"log\"", "(print >> \"log\")"},
      {"print | \"cmd\"", "(print | \"cmd\")"},
      {"print $1, $2", "(print ($ 1) ($ 2))"},
      {"print a b", "(print (concat a b))"},
      {"print a > \"f\"", "(print a > \"f\")"},
      {"print a > b c", "(print a > (concat b c))"},
      {"print a, b >> \"log\"", "(print a b >> \"log\")"},
      {"print (1, 2)", "(print 1 2)"},
      {"print (1, 2) > \"f\"", "(print 1 2 > \"f\")"},
      {"print (1) 2, 3", "(print (concat 1 2) 3)"},
      {"print (1, 2) in a", "(print (in (1 2) a))"},
      {"print (i, j) in a ? \"y\" : \"n\"", "(print (?: (in (i j) a) \"y\" \"n\"))"},
      {"print (i, j) in a && ok", "(print (&& (in (i j) a) ok))"},
      {"print (a) > \"f\"", "(print a > \"f\")"},
      {"print (a > b)", "(print (> a b))"},
      {"print (a) + 1, 2", "(print (+ a 1) 2)"},
      {"print (x) ? 1 : 2", "(print (?: x 1 2))"},
      {"print (a)(b)", "(print (concat a b))"},
      {"print (a) | \"sort\"", "(print a | \"sort\")"},
      {"print (a)^2, (b) * 3", "(print (^ a 2) (* b 3))"},
      {"print ($1)++", "(print (post++ ($ 1)))"},
      {"print (x)++ y", "(print (concat x (pre++ y)))"},
      {"print \"cmd\" | getline", "(print (getline pipe< \"cmd\"))"},
      {"printf(\"%d\", x)", "(printf \"%d\" x)"},
      {"printf \"%s %s\", a, b | \"sort\"", "(printf \"%s %s\" a b | \"sort\")"},
      {"printf(\"%s\", x) > \"/dev/stderr\"", "(printf \"%s\" x > \"/dev/stderr\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(stmtOf(c.stmt), c.dump) << c.stmt;
}

TEST(ParsePrint, FieldsOfThePrintNode) {
  ParseResult r = parseBody("print > \"out\"");
  ASSERT_TRUE(r.ok) << r.message;
  const Node& pr = *r.program->items().at(0)->ruleAction()->blkStmts().at(0);
  ASSERT_EQ(pr.kind(), nkPrint);
  EXPECT_TRUE(pr.prArgs().empty());
  EXPECT_EQ(pr.prRedirect(), rkFile);
  EXPECT_EQ(pr.line, 1);
  EXPECT_EQ(pr.col, 9);

  r = parseBody("print (1, 2) in a");
  ASSERT_TRUE(r.ok) << r.message;
  const Node& in = *r.program->items().at(0)->ruleAction()->blkStmts().at(0);
  ASSERT_EQ(in.prArgs().size(), 1u);
  EXPECT_EQ(in.prArgs()[0]->kind(), nkIn);
  EXPECT_EQ(in.prArgs()[0]->col, 16);  // at the first subscript
  EXPECT_EQ(in.prRedirect(), rkNone);
  EXPECT_FALSE(in.prTarget());

  r = parseBody("print (1) 2, 3");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.program->items().at(0)->ruleAction()->blkStmts().at(0)->prArgs().size(), 2u);
}

TEST(ParsePrint, Failures) {
  // An unclosed list is read again as one expression and fails there.
  std::string m = stmtOf("print (a, b");
  EXPECT_EQ(m.rfind("parse error: ", 0), 0u) << m;
  // printf has no empty form.
  m = stmtOf("printf");
  EXPECT_EQ(m.rfind("parse error: ", 0), 0u) << m;
  m = stmtOf("print (1, 2) in 3");
  EXPECT_EQ(m, "parse error: expected identifier at line 1, column 25 (found NUMBER(3))");
}

// An editor sends unfinished code: each unclosed `print (` is read as a
// list, then again as an expression, so without memory of the first failure
// 40 nested levels would take 2^40 parses. The error is the one a single
// level gives.
TEST(ParsePrint, NestedUnclosedListsParseOnce) {
  for (Dialect d : {dlCommon2024, dlDorrik}) {
    std::string src = "BEGIN {\n";
    for (int i = 0; i < 40; ++i) src += "print (lambda(x) {\n";
    ParseResult r = parseSource(src, d, ".", false, "", false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "parse error: expected '}' to close block at line 42, column 1 (found tkEof)")
        << int(d);
  }
  // Closed, the same nesting parses, as a list at every level.
  std::string src = "BEGIN {\n", tail;
  for (int i = 0; i < 40; ++i) {
    src += "print (lambda(x) {\n";
    tail += "}, 1)\n";
  }
  ParseResult r = parseSource(src + tail + "}", dlDorrik, ".", false, "", false);
  EXPECT_TRUE(r.ok) << r.message;
}

}  // namespace
}  // namespace ombrix
