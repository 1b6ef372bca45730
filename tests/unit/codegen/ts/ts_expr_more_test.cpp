// Range and `?` values in the TypeScript back end, and the refusal of the
// kinds that exist only before the front end expands or lowers them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codegen/ts/generate_ts.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

class TsExprMore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
  // The module of `BEGIN { x = y }` with y's place given to what make
  // builds (after the analyses, as a later pass would leave it).
  static std::string emitWith(const std::function<NodeRef()>& make) {
    NodeRef program = parseSourceRaising("BEGIN { x = y }", dlDorrik, ".", false, "", false);
    AnalysisResult analysis;
    analyze(program.get(), dlDorrik, analysis);
    Node* begin = program->items().back()->ruleAction().get();
    begin->blkStmts()[0]->esExpr()->asgnValue() = make();
    return generateTs(program.get(), "node", "", analysis, {}, dlDorrik);
  }
  static std::string emit(const std::string& src) {
    NodeRef program = parseSourceRaising(src, dlDorrik, ".", false, "", false);
    AnalysisResult analysis;
    analyze(program.get(), dlDorrik, analysis);
    return generateTs(program.get(), "node", "", analysis, {}, dlDorrik);
  }
  static bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
  }
};

TEST_F(TsExprMore, RangesTakeTheirBoundsAsNumbers) {
  EXPECT_TRUE(has(emit("BEGIN { r = 1..3 }"), "r = rt_range(1, 3, false);"));
  EXPECT_TRUE(has(emit("BEGIN { r = 0..<n }"), "r = rt_range(0, rt_num(n), true);"));
}

TEST_F(TsExprMore, TryUnwrapsAtRunTime) {
  std::string t = emitWith([] { return newTry(newVar("y", 1, 1), 1, 1); });
  EXPECT_TRUE(has(t, "x = rt_share(rt_try(y));"));
}

TEST_F(TsExprMore, UnexpandedKindsAreRefused) {
  struct Case {
    std::function<NodeRef()> make;
    const char* msg;
  } cases[] = {
      {[] { return newUnquote(newVar("y", 3, 4), 3, 4); },
       "--emit-ts: nkUnquote must be folded/lowered before TypeScript emission (line 3)"},
      {[] { return newQuote(newVar("y", 0, 0), false, 0, 0); },
       "--emit-ts: nkQuote must be folded/lowered before TypeScript emission"},
  };
  for (const Case& c : cases) {
    std::string msg;
    try {
      emitWith(c.make);
    } catch (const TsEmitError& e) {
      msg = e.what();
    }
    EXPECT_EQ(msg, c.msg);
  }
}

}  // namespace
}  // namespace ombrix
