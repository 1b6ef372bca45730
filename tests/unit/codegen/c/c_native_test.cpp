// The native-form queries on real programs: which expressions are C
// numbers, which comparisons go to the boxed-slot comparison, and the
// element types Dict and List annotations give per scope.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/c/c_analysis.hpp"
#include "codegen/c/c_native.hpp"
#include "codegen/c/cemit_state.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

class CNative : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  // Prepares the program as generateC does and returns the expression of
  // the first statement of its first rule.
  const Node* firstExpr(const std::string& src, Dialect dialect = dlCommon2024) {
    ctx = CEmitCtx();
    ctx.program = parseSourceRaising(src, dialect, ".", false, "", false);
    analyze(ctx.program.get(), dialect, ctx.analysis);
    cemitFreshState();
    cemitState().dialect = dialect;
    cgenResetState(ctx);
    cgenRegisterStructFinals(ctx);
    cgenAssignSlots(ctx);
    temps = 0;
    nextLocal = 0;
    cx = LowerCtx();
    cx.lines = &lines;
    cx.tempCounter = &temps;
    cx.varSlots = &ctx.varSlots;
    cx.arrSlots = &ctx.arrSlots;
    cx.nextLocalSlot = &nextLocal;
    cx.userFuncDefs = &ctx.userFuncDefs;
    cx.analysis = &ctx.analysis;
    for (const NodeRef& it : ctx.program->items()) {
      if (!it || it->kind() != nkRule || !it->ruleAction()) continue;
      const Node* s = it->ruleAction()->blkStmts().front().get();
      return s->kind() == nkExprStmt ? s->esExpr().get() : s;
    }
    return nullptr;
  }
  CEmitCtx ctx;
  CLines lines;
  int temps = 0;
  int nextLocal = 0;
  LowerCtx cx;
};

TEST_F(CNative, NumberExpressions) {
  struct Row {
    const char* src;
    bool native;
  };
  const Row rows[] = {
      {"BEGIN { 1 + 2 * 3 }", true},
      {"BEGIN { NR % 2 }", true},
      {"BEGIN { -NF }", true},
      {"BEGIN { !s }", true},          // logical not yields 0 or 1 whatever s is
      {"BEGIN { a < b }", true},       // so does a comparison
      {"BEGIN { x + 1 }", false},      // a boxed global
      {"BEGIN { \"3\" + 1 }", false},  // a string operand
      {"BEGIN { $1 * 2 }", false},
      {"BEGIN { x = 1 }", false},  // the target is boxed
      {"BEGIN { NR ? 1 : 2 }", true},
      {"BEGIN { NR ? 1 : \"a\" }", false},
      {"BEGIN { length(s) }", true},
      {"BEGIN { substr(s, 1) }", false},
      {"BEGIN { a[1] }", false},  // an element of a general array
  };
  for (const Row& r : rows) EXPECT_EQ(isNativeNumExpr(firstExpr(r.src), cx), r.native) << r.src;
}

TEST_F(CNative, DoubleSlotCompares) {
  struct Row {
    const char* src;
    bool matched;
    int op;
  };
  const Row rows[] = {
      {"BEGIN { x < 10 }", true, 2},  // the double goes left: 10 > x
      {"BEGIN { 10 <= x }", true, 1},     {"BEGIN { x == NR + 1 }", true, 4},
      {"BEGIN { x != 0.5 }", true, 5},    {"BEGIN { x < y }", false, 0},  // two boxed scalars
      {"BEGIN { x < n++ }", false, 0},     // an effect on the double side
      {"BEGIN { NR < \"a\" }", false, 0},  // no boxed scalar
      {"BEGIN { FS == 1 }", false, 0},     // the runtime holds FS
  };
  for (const Row& r : rows) {
    DoubleSlotCompare m = matchDoubleSlotCompare(firstExpr(r.src), cx);
    EXPECT_EQ(m.matched, r.matched) << r.src;
    if (m.matched) {
      EXPECT_EQ(m.op, r.op) << r.src;
      EXPECT_FALSE(m.slot.isLocal) << r.src;
    }
  }
}

TEST_F(CNative, TypedElementStores) {
  struct Row {
    const char* src;
    bool typed;
  };
  // `a` is a numeric array in every row; the value decides.
  const Row rows[] = {
      {"BEGIN { a[NR] = 1.5 }", true},
      {"BEGIN { a[NR] = NR * 2 }", true},
      {"BEGIN { a[NR] += x }", true},                 // compound operators compute a double
      {"BEGIN { a[NR] = 9007199254740993 }", false},  // keeps every digit
      {"BEGIN { a[NR] = -9007199254740993 }", false},
      {"BEGIN { x = 2; a[NR] = x }", false},  // a copy may hold an exact integer
  };
  for (const Row& r : rows) {
    const Node* e = firstExpr(r.src);
    if (e->kind() != nkAssign || e->asgnTarget()->kind() != nkIndex) {
      // The copy row: its element store is the second statement.
      for (const NodeRef& it : ctx.program->items())
        if (it && it->kind() == nkRule) e = it->ruleAction()->blkStmts()[1]->esExpr().get();
    }
    EXPECT_EQ(isTypedNumElemStore(e, cx), r.typed) << r.src;
  }
}

TEST_F(CNative, DeclaredElementTypesByScope) {
  firstExpr(
      "function f(d: Dict[str, int]) { let m: Dict[int, f64] = {}; return 1 }\n"
      "BEGIN { let m: Dict[str, str] = {}; let xs: List[i32] = [] }",
      dlDorrik);
  // Lets are renamed apart; the declarations name them.
  std::vector<std::string> lets;
  walkPreOrder(ctx.program.get(), [&](const Node* n) {
    if (n->kind() == nkLet) lets.push_back(n->declName());
    return true;
  });
  ASSERT_EQ(lets.size(), 3u);
  ctx.analysis.nativeMapsEnabled = true;
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(nativeMapTypes("d", "f", ctx.analysis), (Pair{"str", "int"}));
  EXPECT_EQ(nativeMapTypes(lets[0], "f", ctx.analysis), (Pair{"int", "f64"}));
  EXPECT_EQ(nativeMapTypes(lets[1], "", ctx.analysis), (Pair{"str", "str"}));
  EXPECT_EQ(nativeMapTypes(lets[1], "g", ctx.analysis), (Pair{"str", "str"}));  // the global entry
  EXPECT_EQ(nativeMapTypes("d", "", ctx.analysis), (Pair{}));
  EXPECT_EQ(nativeListElemType(lets[2], "", ctx.analysis), "i32");
  EXPECT_EQ(nativeListElemType("zs", "", ctx.analysis), "");
  ctx.analysis.nativeMapsEnabled = false;
  EXPECT_EQ(nativeMapTypes("d", "f", ctx.analysis), (Pair{}));
  EXPECT_EQ(nativeListElemType(lets[2], "", ctx.analysis), "");
}

}  // namespace
}  // namespace ombrix
