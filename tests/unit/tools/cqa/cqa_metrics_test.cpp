// The four routine measures, and a lowered `case` counted by its arms.
#include "tools/cqa/cqa_metrics.hpp"

#include <gtest/gtest.h>

#include "frontend/parse/parser.hpp"

namespace ombrix {
namespace {

// One row of expected or measured values, in the order cc, cog, depth, stmts that the table below
// relies on. The equality lets EXPECT_EQ compare whole rows.
struct Measures {
  std::int64_t cc, cog, depth, stmts;
  bool operator==(const Measures& o) const {
    return cc == o.cc && cog == o.cog && depth == o.depth && stmts == o.stmts;
  }
};

// GoogleTest finds this operator and prints a failing row by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Measures& m) {
  return os << "cc=" << m.cc << " cog=" << m.cog << " depth=" << m.depth << " stmts=" << m.stmts;
}

NodeRef parseFunction(const std::string& body) {
  ParseResult r = parseSource("function f(a, b, c, n, ok) {\n" + body + "\n}\n", dlDorrik, "",
                              false, "t", true);
  EXPECT_TRUE(r.ok) << r.message;
  if (r.ok)
    for (const NodeRef& item : r.program->items())
      if (item->kind() == nkFunctionDef) return item;
  return NodeRef();
}

Measures measure(const std::string& body) {
  NodeRef fn = parseFunction(body);
  // A failed parse gives all zeros. No table row expects a cc of 0, as even the empty body has 1,
  // so such a failure cannot pass as a match.
  if (!fn) return {};
  return {cyclomaticComplexity(fn.get()), cognitiveComplexity(fn.get()),
          nestingDepth(fn.get()).depth, statementCount(fn.get())};
}

TEST(CqaMetrics, Table) {
  // For `a && b || c` in an `if`, cc is 1 + 1 for the `if` + 2 operators = 4, and cog is 1 + 2
  // operator sequences = 3. An `else if` stays at depth 1, while an `if` inside `else { }` reaches
  // depth 2 and costs one more in cog.
  const std::vector<std::pair<std::string, Measures>> cases = {
      {"", {1, 0, 0, 0}},
      {"if (a && b || c) g()", {4, 3, 1, 2}},
      {"if (a) x = 1; else if (b) x = 2; else x = 3", {3, 2, 1, 5}},
      {"while (a) { if (b) g() }", {3, 3, 2, 3}},
      {"if (a) { x = 1 } else { if (b) { x = 2 } }", {3, 3, 2, 4}},
      {"do { x++ } while (a || b)", {3, 2, 1, 2}},
      {"for (i = 0; i < n && ok; i++) x++", {3, 2, 1, 2}},
      {"while (c) { x = a ? 1 : 2 }", {3, 3, 1, 2}},
      {"g(lambda (v) { if (v) return 1; return 2 })", {2, 2, 1, 4}},
      // A case: one decision per arm but none for default; its flags and
      // generated tests are no statements (the subject's temporary, its
      // declarations and the arms' statements are).
      {"case a { 1: print \"one\"\n2: print \"two\" }", {3, 2, 1, 6}},
      {"case a { 1: print \"one\"\ndefault: print \"other\" }", {2, 2, 1, 6}},
  };
  for (const auto& [body, want] : cases) EXPECT_EQ(measure(body), want) << body;
}

TEST(CqaMetrics, DeepestNodeIsTheFirstReached) {
  NodeRef fn = parseFunction("while (a) {\n  while (b) x++\n}\nwhile (c) {\n  while (n) x++\n}");
  NestingResult r = nestingDepth(fn.get());
  EXPECT_EQ(r.depth, 2);
  ASSERT_NE(r.deepest, nullptr);
  EXPECT_EQ(r.deepest->line, 3);
  EXPECT_EQ(nestingDepth(parseFunction("x = 1").get()).deepest, nullptr);
}

TEST(CqaMetrics, BoolSequences) {
  NodeRef fn = parseFunction("x = a && b && c\ny = a && b || c\nz = a || (b && c)");
  const NodeList& stmts = fn->fnBody()->blkStmts();
  std::vector<std::int64_t> got;
  // Every statement in the body must be an assignment, since its value is taken without a check. A
  // run of one operator counts once, and each change of operator, also into parentheses, adds one.
  for (const NodeRef& s : stmts) got.push_back(boolSequences(s->esExpr()->asgnValue().get(), -1));
  EXPECT_EQ(got, (std::vector<std::int64_t>{1, 2, 2}));
}

}  // namespace
}  // namespace ombrix
