// Hatch expressions: targets with and without arguments, carrier words and
// options, the stack warning, namespaces as targets and refused forms.
#include <gtest/gtest.h>

#include "unit/frontend/expr_test_util.hpp"

namespace ombrix {
namespace {

using namespace exprtest;

struct HatchView {
  std::string ns;
  bool isFn;
  std::size_t args;
  std::string carrier;
  std::int64_t stack;
};

HatchView view(const char* src, const ParserSetup& setup = nullptr, Parser* out = nullptr) {
  NodeRef h = exprNode(src, D, setup, out);
  EXPECT_EQ(h->kind(), nkHatch) << src;
  return {h->hatchNs(), h->hatchIsFn(), h->hatchArgs().size(), h->hatchCarrier(),
          h->hatchStackMiB()};
}

TEST(ParseHatch, TargetsAndCarriers) {
  struct Row {
    const char* src;
    const char* ns;
    std::size_t args;
    const char* carrier;
    std::int64_t stack;
  };
  const Row rows[] = {
      {"hatch worker", "worker", 0, "", 0},
      {"hatch worker()", "worker", 0, "", 0},
      {"hatch worker(1, 2)", "worker", 2, "", 0},
      {"hatch secure job(x)", "job", 1, "contained", 0},
      {"hatch thread job", "job", 0, "thread", 0},
      {"hatch coop(stack=8) job()", "job", 0, "coop", 8},
      {"hatch coop (stack=2) job()", "job", 0, "coop", 2},
      {"hatch coop", "coop", 0, "", 0},
  };
  for (const Row& r : rows) {
    HatchView v = view(r.src);
    EXPECT_EQ(v.ns, r.ns) << r.src;
    EXPECT_TRUE(v.isFn) << r.src;
    EXPECT_EQ(v.args, r.args) << r.src;
    EXPECT_EQ(v.carrier, r.carrier) << r.src;
    EXPECT_EQ(v.stack, r.stack) << r.src;
  }
}

TEST(ParseHatch, StackWarning) {
  Parser q = makeParser("hatch thread(stack=4) job()", D);
  NodeRef h = parseExpression(q);
  EXPECT_EQ(h->hatchStackMiB(), 4);
  ASSERT_EQ(q.warnings.size(), 1u);
  EXPECT_EQ(
      q.warnings[0].msg,
      "hatch thread(stack=4) has no effect: only the 'coop' carrier uses the coroutine stack");
  EXPECT_EQ(q.warnings[0].line, 1);
  EXPECT_EQ(q.warnings[0].col, 1);
  Parser c = makeParser("hatch coop(stack=4) job()", D);
  parseExpression(c);
  EXPECT_TRUE(c.warnings.empty());

  ParseResult r = parseSource("BEGIN { t = hatch thread(stack=4) job() }", D, "", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.program->compileWarnings().size(), 1u);
}

TEST(ParseHatch, NamespaceTargets) {
  EXPECT_FALSE(view("hatch svc", withNamespaces({"svc"})).isFn);
  EXPECT_TRUE(view("hatch other", withNamespaces({"svc"})).isFn);
}

TEST(ParseHatch, Errors) {
  const Case cases[] = {
      {"hatch \"x\"", D,
       "hatch expects a namespace or function name at line 1, column 7 (found STRING(x))"},
      {"hatch thread(stack=0) job()", D,
       "hatch carrier option: stack must be >= 1 (MiB) at line 1, column 20"},
      {"hatch coop(size=1) job()", D,
       "hatch carrier option: unknown option 'size' (only 'stack' is supported) at line 1, column "
       "16 "
       "(found tkAssign)"},
      // The node keeps no argument names: they must not bind by position.
      {"hatch f(y: 1)", D, "named arguments are not supported for hatch f() at line 1, column 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseExpr(c.src, c.dialect), c.expected) << c.src;
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

using namespace exprtest;

// A speculative subscript-list parse that backs off takes its warnings back.
TEST(ParseHatch, BackedOffGroupDropsItsWarnings) {
  Parser p = makeParser("(hatch thread(stack=4) f())", D);
  EXPECT_TRUE(tryGroupedExprList(p).empty());
  EXPECT_EQ(p.pos, 0);
  EXPECT_TRUE(p.warnings.empty());
  Parser q = makeParser("(hatch thread(stack=4) f(), )", D);
  EXPECT_TRUE(tryGroupedExprList(q).empty());
  EXPECT_TRUE(q.warnings.empty());
  Parser r = makeParser("(hatch thread(stack=4) f(), 2) in arr", D);
  NodeRef in = parseExpression(r);
  EXPECT_EQ(in->kind(), nkIn);
  EXPECT_EQ(r.warnings.size(), 1u);
}

}  // namespace
}  // namespace ombrix
