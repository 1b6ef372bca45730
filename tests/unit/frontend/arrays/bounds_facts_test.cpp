// The bounds facts queries and the certificates the prover's walk gives
// one-index subscripts: facts of a variable end wherever it may be written.
#include "frontend/arrays/bounds_facts.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

LinForm form(int64_t c, std::unordered_map<std::string, int64_t> terms = {}) {
  return LinForm{c, std::move(terms)};
}

TEST(BoundsQueries, CoverAndShift) {
  std::vector<LinForm> uppers{form(3, {{"n", 1}})};
  EXPECT_TRUE(certsCover(uppers, form(3, {{"n", 1}})));
  EXPECT_TRUE(certsCover(uppers, form(5, {{"n", 1}})));
  EXPECT_FALSE(certsCover(uppers, form(2, {{"n", 1}})));
  EXPECT_FALSE(certsCover(uppers, form(3, {{"n", 2}})));
  EXPECT_FALSE(certsCover(uppers, form(3)));
  EXPECT_FALSE(certsCover({}, form(3)));
  EXPECT_FALSE(shiftLinForm(form(INT64_MAX), 1).has_value());
  EXPECT_EQ(shiftLinForm(form(INT64_MAX, {{"n", 1}}), -1), form(INT64_MAX - 1, {{"n", 1}}));
  BoundsFacts f;
  const IndexCert& none = f.certOf(nullptr);
  EXPECT_FALSE(none.nonNeg);
  EXPECT_FALSE(none.hasLo);
  EXPECT_TRUE(none.uppers.empty());
}

// The lower bound certified for each one-index subscript, in source order;
// "-" where there is no certificate.
std::vector<std::string> lowerBounds(const std::string& src) {
  NodeRef p = parseSourceRaising(src, dlDorrik, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), dlDorrik, "", "", prepared);
  AnalysisResult r;
  analyze(prepared.program.get(), dlDorrik, r);
  Ref<BoundsFacts> facts = proveBounds(prepared.program.get(), r, false);
  std::vector<const Node*> subs;
  std::vector<const Node*> work{prepared.program.get()};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    if (n->kind() == nkIndex) subs.push_back(n);
    std::vector<const Node*> kids;
    forEachChild(n, [&kids](const Node* c) { kids.push_back(c); });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back(*it);
  }
  std::sort(subs.begin(), subs.end(), [](const Node* a, const Node* b) {
    return a->line != b->line ? a->line < b->line : a->col < b->col;
  });
  std::vector<std::string> out;
  for (const Node* s : subs) {
    const IndexCert& c = facts->certOf(s);
    out.push_back(c.hasLo ? std::to_string(c.lo) : "-");
  }
  return out;
}

class BoundsWalk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

TEST_F(BoundsWalk, FactsEndWhereAVariableMayBeWritten) {
  struct Case {
    const char* src;
    std::vector<std::string> lows;
  };
  const Case cases[] = {
      {"BEGIN { i = 1; a[i] = 2; a[i + 2] = 3; a[i - 1] = 4 }", {"1", "3", "0"}},
      {"BEGIN { a[1, 2] = 1 }", {"-"}},
      {"BEGIN { i = 1; while (n < 3) { a[i] = 1; i++ } }", {"-"}},
      {"BEGIN { i = 1; while (n < 3) { a[i] = 1; n++ } }", {"1"}},
      {"BEGIN { i = 1; if (x) i = 5; a[i] = 1 }", {"1"}},
      {"BEGIN { i = 1; if (x) i = y; a[i] = 1 }", {"-"}},
      {"function f() { i = 0 } BEGIN { i = 1; f(); a[i] = 1 }", {"-"}},
      {"BEGIN { i = 1; a[i++] = 1 }", {"-"}},
      {"BEGIN { i = 1; getline i; a[i] = 1 }", {"-"}},
      {"BEGIN { i = 1; sub(/1/, \"0\", i); a[i] = 1 }", {"-"}},
      {"BEGIN { i = 1; a[(i = 0)] = 1; a[i] = 2 }", {"-", "-"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lowerBounds(c.src), c.lows) << c.src;
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

// The two-pointer verdict of the first while loop of the program: "lo,hi"
// or "" when the loop has not the shape.
std::string twoPtrOf(const std::string& src) {
  NodeRef p = parseSourceRaising(src, dlDorrik, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), dlDorrik, "", "", prepared);
  std::vector<const Node*> work{prepared.program.get()};
  while (!work.empty()) {
    const Node* n = work.back();
    work.pop_back();
    if (!n) continue;
    if (n->kind() == nkWhile) {
      auto tp = twoPointerOf(n->whCond().get(), n->whBody().get());
      return tp ? tp->loVar + "," + tp->hiVar : "";
    }
    forEachChild(n, [&work](const Node* c) { work.push_back(c); });
  }
  return "no loop";
}

TEST(TwoPointer, Shapes) {
  struct Case {
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {"while (lo < hi) { t = a[lo]; a[lo] = a[hi]; a[hi] = t; lo++; hi-- }", "lo,hi"},
      {"while (lo < hi) { lo += 1; hi -= 1 }", "lo,hi"},
      {"while (lo < hi) { if (a[lo] > 0) lo++; else hi-- ; }", "lo,hi"},
      {"while (lo < hi) { lo += 2; hi-- }", ""},
      {"while (lo <= hi) { lo++; hi-- }", ""},
      {"while (lo < hi) { if (c) lo++; else lo++; hi-- }", ""},
      {"while (lo < hi) { while (c) { lo++ }; hi-- }", ""},
      {"while (lo < hi) { n = length(a); lo++; hi-- }", ""},
      {"while (i < i) { i++ }", ""},
      {"while (lo < hi) { lo--; hi-- }", ""},
      {"while (lo < hi) { lo++; hi = hi - 1 }", ""},
      {"while (lo < hi) { lo++; hi--; getline lo }", ""},
      // a closure invocation may write either (the literal shape test sees
      // no call here), and a step inside a lambda body is no step of the loop
      {"while (lo < hi) { lo++; hi--; f.(1) }", ""},
      {"while (lo < hi) { lo++; hi--; g = lambda() { lo++ } }", ""},
  };
  for (const Case& c : cases) {
    std::string src = std::string("BEGIN { lo = 0; hi = 9; ") + c.body + " }";
    std::string got;
    try {
      got = twoPtrOf(src);
    } catch (const std::exception& e) {
      got = std::string("parse: ") + e.what();
    }
    EXPECT_EQ(got, c.want) << src;
  }
}

}  // namespace
}  // namespace ombrix
