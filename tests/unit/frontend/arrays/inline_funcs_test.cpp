// Inline candidates: which functions qualify, and the node counts that the
// budget is measured in.
#include "frontend/arrays/inline_funcs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Declared by hand, so the parameter types and their order must match the definition; a mismatch
// is not caught by the compiler here and ends as an unresolved symbol at link time. It stays
// outside the anonymous namespace, which would make it a different function.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

struct Analysed {
  NodeRef program;
  AnalysisResult res;
};

// Parses, prepares and analyzes in that order. The analysis gets the root that preparation stored
// in prepared.program, not the one the parser returned, and the same root is handed back with the
// result.
Analysed analysed(const std::string& src) {
  NodeRef p = parseSourceRaising(src, dlDorrik, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), dlDorrik, "", "", prepared);
  Analysed a{prepared.program, {}};
  analyze(a.program.get(), dlDorrik, a.res);
  return a;
}

class InlineFuncs : public ::testing::Test {
 protected:
  // GoogleTest runs this once before the suite's first test, so the analyzer is set up before any
  // program is analyzed.
  static void SetUpTestSuite() { initAnalyzer(); }
};

// Arithmetic on parameters, sqrt and an if with returns qualify. Reading a global, calling length,
// subscripting a parameter or returning a string constant disqualifies f.
TEST_F(InlineFuncs, Candidates) {
  struct Case {
    const char* src;
    bool inlined;
  };
  const Case cases[] = {
      {"function f(a, b) { return a + b } BEGIN { print f(1, 2) }", true},
      {"function f(a) { return a + g } BEGIN { g = 1; print f(1) }", false},
      {"function f(a) { return sqrt(a) } BEGIN { print f(4) }", true},
      {"function f(a) { return length(a) } BEGIN { print f(4) }", false},
      {"function f(a) { return a[1] } BEGIN { x[1] = 1; print f(x) }", false},
      {"function f(a) { return \"s\" } BEGIN { print f(1) }", false},
      {"function f(a, t) { t = a * 2; if (t > 3) return t; return -t } BEGIN { print f(1) }", true},
      // a store into an inout parameter reaches the caller's variable
      {"function f(inout a) { a = a + 1; return a } BEGIN { x = 1; print f(x) }", false},
  };
  for (const Case& c : cases) {
    Analysed a = analysed(c.src);
    EXPECT_EQ(a.res.inlineFuncs.contains("f"), c.inlined) << c.src;
    const FuncInfo* info = a.res.functions.find("f");
    if (c.inlined && info) {
      EXPECT_TRUE(info->isSmallPure) << c.src;
    }
  }
}

// The number of nodes the check of a function's body visits.
int64_t bodyNodes(const std::string& fnSrc) {
  Analysed a = analysed(fnSrc + " BEGIN { }");
  for (const NodeRef& item : a.program->items())
    if (item && item->kind() == nkFunctionDef) {
      // Only the parameters are allowed names, so a body that reads a global would fail the check
      // below.
      std::unordered_set<std::string> allowed(item->fnParams().begin(), item->fnParams().end());
      int64_t counter = 0;
      EXPECT_TRUE(isSmallPureBody(item->fnBody().get(), counter, 400, allowed)) << fnSrc;
      return counter;
    }
  // No node count can be -1, so a source without a function definition fails the caller's
  // comparison.
  return -1;
}

TEST_F(InlineFuncs, NodeCounts) {
  // Block, return, +, a and b make 5.
  EXPECT_EQ(bodyNodes("function f(a, b) { return a + b }"), 5);
  EXPECT_EQ(bodyNodes("function f(x) { x++ }"), 4);           // block, statement, ++, x
  EXPECT_EQ(bodyNodes("function f(x, y) { x = y + 1 }"), 7);  // block + 6
}

// Counted as in NodeCounts, each long assignment has 16 nodes: statement, =, target, six +, a and
// six constants. With the block and the two nodes of the return, six of them give 99, which is
// accepted, and seven give 115, which is refused.
TEST_F(InlineFuncs, BudgetOfLongBodies) {
  std::string seven = "function f(a) {";
  for (int i = 0; i < 6; ++i) seven += " a = a + 1 + 1 + 1 + 1 + 1 + 1;";
  seven += " return a }";
  EXPECT_TRUE(analysed(seven + " BEGIN { print f(1) }").res.inlineFuncs.contains("f"));
  std::string eight = "function f(a) {";
  for (int i = 0; i < 7; ++i) eight += " a = a + 1 + 1 + 1 + 1 + 1 + 1;";
  eight += " return a }";
  EXPECT_FALSE(analysed(eight + " BEGIN { print f(1) }").res.inlineFuncs.contains("f"));
}

}  // namespace
}  // namespace ombrix
