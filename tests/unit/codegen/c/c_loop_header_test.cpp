// The for-header clauses and the loop facts of the C emitter: the exact C
// text of each clause form the compiled loops rely on, and the plans and
// sign facts that choose a loop's shape.
#include <gtest/gtest.h>

#include <string>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/loops/c_loop_facts.hpp"
#include "codegen/c/loops/c_loops.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// Declared by hand outside the unnamed namespace: inside it, the name would denote a separate
// local function and the call in load() would not link. The signature must stay in step with the
// definition.
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// Runs one program through parsing, analysis and slot assignment, then leaves its first for loop
// in forNode and a matching lowering context in cx. A test may load several programs in turn;
// init() and post() load afresh on each call.
class CLoopHeader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }

  // Call order matters: slots are assigned on the analyzed tree, and cx is rebuilt last because it
  // points into ctx. Each source must hold a C-style for loop, since the callers dereference
  // forNode without a check of their own.
  void load(const std::string& src) {
    ctx = CEmitCtx{};
    ctx.program = parseSourceRaising(src, dlCommon2024, ".", false, "", false);
    analyze(ctx.program.get(), dlCommon2024, ctx.analysis);
    cemitFreshState();
    cemitState().dialect = dlCommon2024;
    cgenResetState(ctx);
    cgenRegisterStructFinals(ctx);
    cgenAssignSlots(ctx);
    // Only cx itself starts over here. The lines, temps and nextSlot it points to keep their
    // contents from one load to the next within a test.
    cx = LowerCtx{};
    cx.lines = &lines;
    cx.tempCounter = &temps;
    cx.nextLocalSlot = &nextSlot;
    cx.varSlots = &ctx.varSlots;
    cx.arrSlots = &ctx.arrSlots;
    cx.userFuncDefs = &ctx.userFuncDefs;
    cx.analysis = &ctx.analysis;
    // The old pointer belongs to the previous tree, and a value left here would also make find()
    // return at once.
    forNode = nullptr;
    find(ctx.program.get());
    ASSERT_NE(forNode, nullptr);
  }
  // Visits a node before its children, so of two nested loops the outer one is taken. Once forNode
  // is set, the calls for the remaining siblings return immediately.
  void find(const Node* n) {
    if (!n || forNode) return;
    if (n->kind() == nkForC) {
      forNode = n;
      return;
    }
    forEachChild(n, [&](const Node* c) { find(c); });
  }
  // The init and update clause texts of the program's first for loop.
  std::string init(const std::string& src) {
    load(src);
    return emitForHeaderExpr(forNode->fcInit().get(), cx);
  }
  std::string post(const std::string& src) {
    load(src);
    return emitForHeaderExpr(forNode->fcPost().get(), cx);
  }
  // Gives the message of the refusal, or an empty string when the clause is emitted. It goes
  // through init(), so the expression under test must stand in the init clause; other exception
  // types pass through and fail the test.
  std::string refusal(const std::string& src) {
    try {
      init(src);
    } catch (const CEmitUnsupported& e) {
      return e.what();
    }
    return "";
  }

  CEmitCtx ctx;
  CLines lines;
  int temps = 0;
  int nextSlot = 0;
  LowerCtx cx;
  // Borrowed from the tree that ctx.program holds; stale once ctx is replaced.
  const Node* forNode = nullptr;
};

TEST_F(CLoopHeader, ClauseTexts) {
  struct Row {
    const char* src;
    bool isInit;
    const char* want;
  };
  // An empty END is enough to turn the same x from a C double into a runtime slot, which is why
  // that loop appears in both forms. For $2 ^= 2 the field index is held in __ombrix_fx, so the
  // read and the store use one evaluation of it.
  const Row rows[] = {
      {"BEGIN { for (;;) break }", true, ""},
      // A numeric global of a program that reads no input is a C double.
      {"BEGIN { for (x = 1; x < 3; x++) ; }", true, "(awk_gd_0_x = 1.0)"},
      {"BEGIN { for (x = 1; x < 3; x++) ; }", false, "(awk_gd_0_x += 1.0)"},
      {"BEGIN { for (x = 9; x > 3; x--) ; }", false, "(awk_gd_0_x -= 1.0)"},
      {"BEGIN { for (x = 1; x < 3; x++) ; } END { }", true, "ombrix_g_set_num(0, 1.0)"},
      {"BEGIN { for (x = 1; x < 3; x++) ; } END { }", false,
       "ombrix_g_set_num(0, ombrix_g_num(0) + 1.0)"},
      {"BEGIN { for (NF = 3; NF > 0; NF--) ; }", false,
       "ombrix_set_nf(ombrix_field_store_index(ombrix_nf() - 1.0))"},
      {"BEGIN { for (ARGC = 0; 0; ARGC++) ; }", false, "ombrix_set_argc(ombrix_argc() + 1.0)"},
      {"BEGIN { for (FS = \"x\"; 0; ) ; }", true, "ombrix_set_fs(\"x\")"},
      {"BEGIN { for (ARGC += 1; 0; ) ; }", true, "ombrix_set_argc((ombrix_argc() + (1.0)))"},
      {"BEGIN { for ($0 = \"a\"; 0; ) ; }", true, "ombrix_setfield_str(0, \"a\")"},
      {"BEGIN { for ($2 ^= 2; 0; ) ; }", true,
       "({ int __ombrix_fx = (2); ombrix_setfield_num(__ombrix_fx, "
       "pow(ombrix_field_num(__ombrix_fx), (2.0))); })"},
      {"BEGIN { for (; 0; $0++) ; }", false, "ombrix_field_incr(0, 1.0)"},
      {"BEGIN { for (a[\"k\"] = 2; 0; ) ; }", true, "ombrix_a_set(0, \"k\", ombrix_v_num(2.0))"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.isInit ? init(r.src) : post(r.src), r.want) << r.src;
}

// A header clause discards its value, so the old and the new value of x need no different code.
TEST_F(CLoopHeader, PrefixAndPostfixAgree) {
  EXPECT_EQ(post("BEGIN { for (; 0; ++x) ; }"), post("BEGIN { for (; 0; x++) ; }"));
  EXPECT_EQ(post("BEGIN { for (; 0; --x) ; }"), post("BEGIN { for (; 0; x--) ; }"));
}

TEST_F(CLoopHeader, CompoundStringSpecialStoresItsResult) {
  // OFS += 2 combines the number OFS reads as, then keeps the sum as a number.
  std::string t = init("BEGIN { for (OFS += 2; 0; ) ; }");
  // Searches for parts instead of comparing the whole text: the store must wrap a number, and the
  // operand must be read through the numeric accessor.
  EXPECT_NE(t.find("ombrix_special_set_v(1, ombrix_v_num("), std::string::npos) << t;
  EXPECT_NE(t.find("ombrix_special_num(1)"), std::string::npos) << t;
}

// 1e19 lies above the largest long long, about 9.22e18, so an integer key with an LL suffix could
// not hold it. The search would also trip on any other text containing LL, such as NULL.
TEST_F(CLoopHeader, HugeIntegerKeysKeepTheDoubleKey) {
  std::string t = init("BEGIN { for (b[1e19] = 1; 0; ) ; }");
  EXPECT_EQ(t.find("LL"), std::string::npos) << t;
}

TEST_F(CLoopHeader, Refusals) {
  EXPECT_EQ(refusal("BEGIN { for (s \"x\"; 0; ) ; }"),
            "unsupported expression in for header: nkConcat");
  EXPECT_EQ(refusal("BEGIN { for (NR = 1; 0; ) ; }"),
            "builtin variable is read-only in --emit-c: NR");
  EXPECT_EQ(refusal("BEGIN { for (FNR++; 0; ) ; }"),
            "builtin variable is read-only in --emit-c: FNR");
}

TEST_F(CLoopHeader, PositiveIntExpr) {
  load("BEGIN { for (i = 1; i < 3; i++) ; }");
  // Sets only the numeric value and no source text, so the checks below rest on numVal. The
  // temporary node lives until the end of each full expression, long enough for the call that
  // takes its raw pointer.
  auto num = [](double v) {
    NodeRef n(new Node(nkNumber));
    n->numVal() = v;
    return n;
  };
  EXPECT_FALSE(isPositiveIntExpr(num(1.5).get()));
  EXPECT_TRUE(isPositiveIntExpr(num(2.0).get()));
  EXPECT_FALSE(isPositiveIntExpr(num(0).get()));
  EXPECT_FALSE(isPositiveIntExpr(nullptr));
}

// Starting at 1 and counting up gives fact 2, starting at 0 gives 1, also with a step of 2. An
// unknown start, a step down or a store in the body gives no fact.
TEST_F(CLoopHeader, IndexSignFacts) {
  struct Row {
    const char* src;
    bool ok;
    int64_t fact;
  };
  const Row rows[] = {
      {"BEGIN { for (i = 1; i < 9; i++) s += i }", true, 2},
      {"BEGIN { for (i = 0; i < 9; i++) s += i }", true, 1},
      {"BEGIN { for (i = 0; i < 9; i += 2) s += i }", true, 1},
      {"BEGIN { for (i = n; i < 9; i++) s += i }", false, 0},
      {"BEGIN { for (i = 0; i < 9; i--) s += i }", false, 0},
      {"BEGIN { for (i = 0; i < 9; i++) i = -3 }", false, 0},
      // Anything that could store into the index keeps the fact away.
      {"function f() { i = -5 } BEGIN { for (i = 0; i < 9; i++) f() }", false, 0},
      {"BEGIN { for (i = 0; i < 9; i++) getline i }", false, 0},
  };
  for (const Row& r : rows) {
    load(r.src);
    IndexSignFact f = analyzeIndexSignFact(forNode, cx);
    EXPECT_EQ(f.ok, r.ok) << r.src;
    // The fact and the variable name are compared only when a fact was found; the 0 in the refused
    // rows is a filler.
    if (f.ok) {
      EXPECT_EQ(f.iv, "i");
      EXPECT_EQ(f.fact, r.fact) << r.src;
    }
  }
}

TEST_F(CLoopHeader, FieldMentions) {
  load("BEGIN { for (i = 0; i < NF + $1; i++) ; }");
  // binR is the right side of the comparison, here the loop's bound, so the counter on the left
  // plays no part.
  EXPECT_TRUE(mentionsFieldOrNF(forNode->fcCond()->binR().get()));
  load("BEGIN { for (i = 0; i < n + 1; i++) ; }");
  EXPECT_FALSE(mentionsFieldOrNF(forNode->fcCond()->binR().get()));
}

// b is read only inside another subscript, yet counts as indexed and not as written. An increment
// such as d[i]++ counts as a write, and a constant subscript such as e[1] still counts as indexed.
// The vectors are compared in order.
TEST_F(CLoopHeader, IndexedAndWrittenArrays) {
  load("BEGIN { for (i = 0; i < 3; i++) { a[b[i]] = c[i]; d[i]++; x = e[1] } }");
  std::vector<std::string> indexed, written;
  collectIndexedArrays(forNode->fcBody().get(), indexed);
  collectWrittenArrays(forNode->fcBody().get(), written);
  EXPECT_EQ(indexed, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(written, (std::vector<std::string>{"a", "d"}));
}

// Names match exactly, in lower case. split is out: it stores into an array.
TEST_F(CLoopHeader, LoopSafeBuiltins) {
  EXPECT_TRUE(isLoopSafeBuiltin("substr"));
  EXPECT_TRUE(isLoopSafeBuiltin("byte"));
  EXPECT_FALSE(isLoopSafeBuiltin("split"));
  EXPECT_FALSE(isLoopSafeBuiltin(""));
  EXPECT_FALSE(isLoopSafeBuiltin("SIN"));
}

TEST_F(CLoopHeader, UnsafeCallsAndMutators) {
  load("BEGIN { for (i = 0; i < 3; i++) x = substr(s, i) sqrt(i) }");
  EXPECT_FALSE(hasUnsafeLoopCall(forNode->fcBody().get(), ctx.analysis));
  load("BEGIN { for (i = 0; i < 3; i++) n = split(s, a) }");
  EXPECT_TRUE(hasUnsafeLoopCall(forNode->fcBody().get(), ctx.analysis));
  // A delete counts as a mutation although it assigns nothing; the plain element read below does
  // not.
  load("BEGIN { for (i = 0; i < 3; i++) delete a[i] }");
  EXPECT_TRUE(bodyMutatesArrays(forNode->fcBody().get()));
  load("BEGIN { for (i = 0; i < 3; i++) x += a[i] }");
  EXPECT_FALSE(bodyMutatesArrays(forNode->fcBody().get()));
}

}  // namespace
}  // namespace ombrix
