// The native-form queries on real programs: which expressions are C
// numbers, which comparisons go to the boxed-slot comparison, and the
// element types Dict and List annotations give per scope.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

// Slots 0, 1, 2 ... in the order given.
SlotMap slotsOf(std::initializer_list<const char*> names) {
  SlotMap m;
  int i = 0;
  for (const char* n : names) m.put(n, i++);
  return m;
}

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
  // Prepares the program and points cx at the body of its function fn:
  // its parameters at their positions, then its lets.
  const Node* functionBody(const std::string& src, const std::string& fn,
                           Dialect dialect = dlCommon2024) {
    firstExpr(src, dialect);
    const Node* def = ctx.userFuncDefs.find(fn)->get();
    cx.fnName = fn;
    cx.localSlots = SlotMap();
    for (size_t i = 0; i < def->fnParams().size(); ++i)
      cx.localSlots.put(def->fnParams()[i], static_cast<int>(i));
    registerLetSlots(def->fnBody().get(), cx.localSlots);
    return def->fnBody().get();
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
      {"BEGIN { x = 1 }", true},  // a numeric global of a program that reads no input
      {"{ x = 1 }", false},       // operands and -v may store into it: boxed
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
    // As in a record rule, whose record read has moved NR on.
    cx.afterRecordRead = true;
    if (e->kind() != nkAssign || e->asgnTarget()->kind() != nkIndex) {
      // The copy row: its element store is the second statement.
      for (const NodeRef& it : ctx.program->items())
        if (it && it->kind() == nkRule) e = it->ruleAction()->blkStmts()[1]->esExpr().get();
    }
    EXPECT_EQ(isTypedNumElemStore(e, cx), r.typed) << r.src;
  }
  // Elsewhere NR may be the text an operand or -v gave: a key of its own.
  EXPECT_FALSE(isTypedNumElemStore(firstExpr("BEGIN { a[NR] = 1.5 }"), cx));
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
  // A parameter binds what it is given: its element types make no native map.
  EXPECT_EQ(nativeMapTypes("d", "f", ctx.analysis), (Pair{}));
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

// Integer storage is the interpreter's: dorrik runs with inference on,
// arrays whose structure nothing observes, never a -v name.
TEST_F(CNative, IntegerArrayVerdicts) {
  const char* fill =
      "function fill(n,   i) { for (i = 0; i < n; i++) sq[i] = i + 1 }\n"
      "BEGIN { fill(3); t = sq[1] + 0; print t }";
  struct Row {
    std::string src;
    Dialect dialect;
    bool native;
  };
  const Row rows[] = {
      {fill, dlDorrik, true},
      {fill, dlCommon2024, false},  // kelso keeps every array general
      {std::string(fill) + " END { for (k in sq) print k }", dlDorrik, false},
      {std::string(fill) + " END { delete sq[1] }", dlDorrik, false},
      {std::string(fill) + " END { print (1 in sq) }", dlDorrik, false},
      {std::string(fill) + " END { print length(sq) }", dlDorrik, false},
      {std::string(fill) + " END { sq[2] = \"x\" }", dlDorrik, false},
  };
  for (const Row& r : rows) {
    firstExpr(r.src, r.dialect);
    EXPECT_EQ(isNativeIntArray("sq", "", ctx.analysis, SlotMap{}), r.native) << r.src;
    EXPECT_FALSE(isNativeIntArray("sq", "fill", ctx.analysis, slotsOf({"sq"})));  // a local
    EXPECT_FALSE(isU8ArrayVar("sq", "", ctx.analysis, SlotMap{}));
    std::string init = cgenGlobalInit(ctx);
    EXPECT_EQ(init.find("ombrix_a_set_int_array(") != std::string::npos, r.native) << r.src;
  }
  setenv("DORRIK_INT_INFER", "0", 1);
  firstExpr(fill, dlDorrik);
  EXPECT_FALSE(isNativeIntArray("sq", "", ctx.analysis, SlotMap{}));
  unsetenv("DORRIK_INT_INFER");
}

TEST_F(CNative, RawSetsOfBodies) {
  struct Row {
    const char* extra;  // appended to the reading function's body
    bool raw;
  };
  const Row rows[] = {
      {"", true},
      {"for (k in sq) s++", false},
      {"delete sq[0]", false},
      {"if (0 in sq) s++", false},
      {"s += sq[0, 1]", false},
      {"other(sq)", false},  // passed by name
      {"grow()", false},     // the callee writes the array
      {"sq[0]++", false},    // a store: read set only without one
  };
  for (const Row& r : rows) {
    std::string src =
        "function fill(n,   i) { for (i = 0; i < n; i++) sq[i] = i + 1 }\n"
        "function grow() { sq[1000] = 1 }\n"
        "function other(a) { return 1 }\n"
        "function sum(n,   i, s) { for (i = 0; i < n; i++) s += sq[i]; " +
        std::string(r.extra) + "; return s }\n" + "BEGIN { fill(3); print sum(3) }";
    firstExpr(src, dlDorrik);
    const Node* body = ctx.userFuncDefs.find("sum")->get()->fnBody().get();
    SlotMap locals = slotsOf({"n", "i", "s"});
    NameSet reads = rawReadArraysOf(body, "sum", ctx.analysis, locals, ctx.userFuncDefs);
    EXPECT_EQ(reads.contains("sq"), r.raw) << r.extra;
  }
  firstExpr(
      "function fill(n,   i) { for (i = 0; i < n; i++) sq[i] = i + 1 }\n"
      "BEGIN { fill(3); t = sq[1] + 0; print t }",
      dlDorrik);
  const Node* body = ctx.userFuncDefs.find("fill")->get()->fnBody().get();
  SlotMap locals = slotsOf({"n", "i"});
  NameSet writes = rawWriteArraysOf(body, "fill", ctx.userFuncDefs, ctx.analysis, locals,
                                    ctx.varSlots, ctx.arrSlots);
  EXPECT_TRUE(writes.contains("sq"));
}

TEST_F(CNative, NativeFunctionSelection) {
  struct Row {
    const char* src;
    int kind;  // 0 general form, 1 numeric result, 2 no result
  };
  const Row rows[] = {
      {"function f(n) { return n * 2 + 1 } BEGIN { print f(3) }", 1},
      {"function f(n) { return n < 2 ? n : f(n - 1) + f(n - 2) } BEGIN { print f(20) }", 1},
      {"function f(n, k) { if (k == 0 || k == n) return 1; return f(n - 1, k - 1) + f(n - 1, k) }"
       " BEGIN { print f(10, 5) }",
       1},
      {"function f(n,   i, s) { s = 0; for (i = 0; i < n; i++) s += i; return s }"
       " BEGIN { print f(9) }",
       1},
      // f(0) returns s unset, which prints as "": s stays boxed, so does f.
      {"function f(n,   i, s) { for (i = 0; i < n; i++) s += i; return s } BEGIN { print f(9) }",
       0},
      {"function f(n) { if (n > 0) return 1 } BEGIN { print f(3) }", 0},  // may end without one
      {"function f(n) { return \"a\" n } BEGIN { print f(3) }", 0},
      {"function f(n) { print n; return n } BEGIN { print f(3) }", 0},
      {"function f(n) { return substr(\"abc\", n) } BEGIN { print f(2) }", 0},
      {"function f(n) { return g(n) + 1 } function g(n) { return n * 3 } BEGIN { print f(2) }", 1},
      {"function f(n) { if (n <= 0) return 0.5; return g(n - 1) * 2 }"
       " function g(n) { if (n <= 0) return 1.5; return f(n - 1) + 1 } BEGIN { print f(4) }",
       1},
      {"function f(n) { if (n <= 0) return 0.5; return g(n - 1) * 2 }"
       " function g(n) { print n; if (n <= 0) return 1.5; return f(n - 1) + 1 }"
       " BEGIN { print f(4) }",
       0},  // its partner prints
      {"function f(a, n,   i, s) { s = 0; for (i = 1; i <= n; i++) s += a[i]; return s }"
       " BEGIN { for (i = 1; i <= 3; i++) v[i] = i * 1.5; print f(v, 3) }",
       1},
      {"function f(n,   i) { for (i = 0; i < n; i++) ; } BEGIN { f(3); print 1 }", 2},
      {"function f(s) { return s + 1 } BEGIN { print f(\"x\") }", 0},  // a string argument
      // An inferred integer result is an AWK number: a C double.
      {"function f(m, n) { if (m == 0) return n + 1; if (n == 0) return f(m - 1, 1);"
       " return f(m - 1, f(m, n - 1)) } BEGIN { print f(2, 3) }",
       1},
  };
  for (const Row& r : rows) {
    firstExpr(r.src);
    const CEmitState& st = cemitState();
    int kind = st.nativePureFuncs.contains("f") ? 1 : st.nativeOtherFuncs.contains("f") ? 2 : 0;
    EXPECT_EQ(kind, r.kind) << r.src;
    EXPECT_FALSE(st.nativePureFuncs.contains("f") && st.nativeOtherFuncs.contains("f"));
  }
  // The second pass, which recursion and array parameters need, can be
  // switched off.
  setenv("OMBRIX_POOLARR_OFF", "1", 1);
  firstExpr(rows[1].src);
  EXPECT_FALSE(isNativeFunc("f"));
  firstExpr(rows[0].src);
  EXPECT_TRUE(isNativeFunc("f"));
  unsetenv("OMBRIX_POOLARR_OFF");
  // A native function's C form: doubles in, a double out.
  firstExpr(rows[1].src);
  const Node* def = ctx.userFuncDefs.find("f")->get();
  EXPECT_EQ(cgenFuncSignature("f", def, ctx.analysis).find("double "), 0u)
      << cgenFuncSignature("f", def, ctx.analysis);
  firstExpr(std::end(rows)[-1].src);
  def = ctx.userFuncDefs.find("f")->get();
  EXPECT_TRUE(ctx.analysis.inferredIntFuncs.contains("f"));
  EXPECT_FALSE(isNativeIntFunc("f", ctx.analysis));
  // m only ever holds integers: a C integer. n takes the inner call's
  // result, a double, so it stays one rather than be converted per call.
  EXPECT_EQ(cgenFuncSignature("f", def, ctx.analysis), "double awk_f(long long _a0, double _a1)");
}

TEST_F(CNative, NativeStatements) {
  struct Row {
    const char* stmt;  // the first statement of f's body
    bool inLoop;
    bool native;
  };
  const Row rows[] = {
      {"s = n * 2", false, true},
      {"s += n / 3", false, true},
      {"s++", false, true},
      {"{ }", false, true},
      {"s = \"a\"", false, false},
      {"print s", false, false},
      {"s", false, false},  // a bare variable as a statement
      {"n < s", false, false},
      {"if (n < 3) s = 1; else s = 2", false, true},
      {"if (n < 3) return \"x\"", false, false},
      {"while (s < n) { s++; if (s == 4) break }", false, true},
      {"return", false, true},
      {"return", true, false},  // a loop body's return
      {"if (s > n) { s = 0; return s }", true, true},
      {"if (s > n) { while (1) break; return s }", true, false},
      {"s = length(\"ab\")", false, false},
      {"s = int(n / 2) + sqrt(n)", false, true},
      {"for (s = 0; s < n; s++) ;", false, true},
  };
  for (const Row& r : rows) {
    std::string src = std::string("function f(n,   s) { ") + r.stmt +
                      "; s = s + n * 0.5; return s + 0 } BEGIN { print f(4) }";
    const Node* body = functionBody(src, "f");
    const Node* s = body->blkStmts().front().get();
    EXPECT_EQ(isNativeStmt(s, cx, !r.inLoop, r.inLoop), r.native) << r.stmt;
  }
}

TEST_F(CNative, ReturningBranches) {
  struct Row {
    const char* stmt;
    bool ends;
  };
  const Row rows[] = {
      {"return 1", true},
      {"{ s = 1; return s }", true},
      {"{ { return } }", true},
      {"{ }", false},
      {"{ return 1; s = 2 }", false},
      {"{ while (1) break; return 1 }", false},
      {"{ if (s) return 1 }", false},  // an if at the end is not looked into
  };
  for (const Row& r : rows) {
    std::string src =
        std::string("function f(n,   s) { if (n) ") + r.stmt + "; return 0 } BEGIN { print f(1) }";
    const Node* body = functionBody(src, "f");
    const Node* branch = body->blkStmts().front()->ifThen().get();
    EXPECT_EQ(endsInReturnWithoutJumps(branch), r.ends) << r.stmt;
  }
}

TEST_F(CNative, ScalarReplacedStructs) {
  struct Row {
    const char* body;
    bool replaced;  // the let p is held as one C variable per field
  };
  const Row rows[] = {
      {"let p = P(n, 0.5); p.x += 2; p.y = p.x * 3; p.x++; return p.x + p.y", true},
      {"let p = P(n, 0.5); p = P(1, 2); return p.x", true},  // the same struct again
      {"let p = P(n, 0.5); print p; return 1", false},       // the whole value
      {"let p = P(n, 0.5); return g(p)", false},
      {"let p = P(n, 0.5); p = Q(1); return p.x", false},  // another struct
      {"let p = P(n, 0.5); p = n; return p.x", false},
      {"let p = P(n, 0.5); return p.z", false},  // no such field
      {"let p = P(n, 0.5); sub(/1/, \"2\", p.x); return p.x", false},
      {"let p = P(n, 0.5); return h(p.x)", false},  // a user call's argument
      {"let p = P(n, 0.5); t = () -> p.x; return p.x", false},
      {"let p = S(\"a\"); return length(p.s)", false},  // a string field
      {"let p = I(n); return p.i", false},  // integer fields convert as the runtime's do
  };
  for (const Row& r : rows) {
    std::string src = std::string(
                          "struct P { x: f64, y: f64 }\nstruct Q { x: f64 }\n"
                          "struct S { s: str }\nstruct I { i: int }\n"
                          "function g(v) { return 1 }\nfunction h(v) { return v }\n"
                          "function f(n,   q, t) { ") +
                      r.body + " }\nBEGIN { print f(3) }";
    functionBody(src, "f", dlDorrik);
    const Node* def = ctx.userFuncDefs.find("f")->get();
    OrderedTable<std::string> got = scalarReplacedStructs(def, "f", cx.localSlots);
    // Lets are renamed apart per scope: p is the only candidate.
    EXPECT_EQ(got.size() == 1, r.replaced) << r.body;
  }
  // Lets are renamed apart per scope: an inner p is a local of its own.
  functionBody(
      "struct P { x: f64 }\nfunction f(n) { let p = P(n); if (n) { let p = P(1); n = p.x }"
      " return p.x + n }\nBEGIN { print f(3) }",
      "f", dlDorrik);
  EXPECT_EQ(scalarReplacedStructs(ctx.userFuncDefs.find("f")->get(), "f", cx.localSlots).size(),
            2u);
  // A parameter holds what its caller passed, even one no call passes.
  functionBody(
      "struct P { x: f64 }\nfunction f(n,   p) { p = P(n); return p.x }\n"
      "BEGIN { print f(3) }",
      "f", dlDorrik);
  EXPECT_TRUE(scalarReplacedStructs(ctx.userFuncDefs.find("f")->get(), "f", cx.localSlots).empty());
}

TEST_F(CNative, InferredLets) {
  struct Row {
    const char* lets;
    bool intLet;  // the first let is an inferred int64
    bool strLet;  // ... a native string
    Dialect dialect = dlCommon2024;
  };
  const Row rows[] = {
      {"let t = 0; for (i = 0; i < k; i++) t += 3; return t", true, false},
      {"let t = 0; for (i = 0; i < k; i++) t += 0.5; return t", false, false},
      {"let t = 9007199254740993; return t + 1", false, false},  // exact only boxed
      {"let t = substr(\"abc\", k); return t", false, true, dlDorrik},
      {"let t = substr(\"abc\", k); return t", false, false},
      {"let t = k; return t", true, false},  // every call passes an integer
  };
  for (const Row& r : rows) {
    std::string src = std::string("function f(k,   i) { ") + r.lets + " }\nBEGIN { print f(2) }";
    const Node* body = functionBody(src, "f", r.dialect);
    std::string let;
    walkPreOrder(body, [&](const Node* n) {
      if (n->kind() == nkLet && let.empty()) let = n->declName();
      return let.empty();
    });
    const AnalysisResult& an = ctx.analysis;
    EXPECT_EQ(isInferredIntLet(let, an, cx.localSlots), r.intLet) << r.lets;
    EXPECT_EQ(isIntLet(let, an, cx.localSlots), r.intLet) << r.lets;
    EXPECT_EQ(isNativeStrLet(let, an, cx.localSlots), r.strLet) << r.lets;
    if (!r.intLet) continue;
    // Switched off, and for a name a lambda captures, it stays boxed.
    setenv("DORRIK_INT_INFER", "0", 1);
    EXPECT_FALSE(isInferredIntLet(let, an, cx.localSlots)) << r.lets;
    unsetenv("DORRIK_INT_INFER");
    cemitState().forcedBoxed.insert(let);
    EXPECT_FALSE(isIntLet(let, an, cx.localSlots)) << r.lets;
    cemitState().forcedBoxed.clear();
    // Read from its C variable; as an operand it types no integer sum.
    EXPECT_TRUE(isNativeIntExpr(body->blkStmts().back()->retVal().get(), "f", an, cx.localSlots));
  }
}

TEST_F(CNative, NativeNumberLocals) {
  functionBody(
      "function f(n, t,   s, u) { s = n * 2; u = t; return s + n }"
      " BEGIN { print f(1, \"x\") }",
      "f");
  const AnalysisResult& an = ctx.analysis;
  EXPECT_TRUE(isNativeNumLocal("n", "f", an, cx.localSlots));
  EXPECT_TRUE(isNativeNumLocal("s", "f", an, cx.localSlots));
  EXPECT_FALSE(isNativeNumLocal("t", "f", an, cx.localSlots));   // passed a string
  EXPECT_FALSE(isNativeNumLocal("u", "f", an, cx.localSlots));   // copies it
  EXPECT_FALSE(isNativeNumLocal("zz", "f", an, cx.localSlots));  // no such local
  EXPECT_FALSE(isNativeNumLocal("n", "", an, cx.localSlots));    // outside the function
  cemitState().forcedBoxed.insert("n");
  EXPECT_FALSE(isNativeNumLocal("n", "f", an, cx.localSlots));
  cemitState().forcedBoxed.clear();
  // Loop conditions native code evaluates alone.
  struct Row {
    const char* cond;
    bool native;
  };
  const Row rows[] = {
      {"s < n", true},
      {"s < n && n > 0", true},
      {"!(s < n)", true},
      {"s", true},
      {"t", false},
      {"t < n", true},  // a boxed local against a native double: the slot
                        // comparison
      {"s < n + 1", true},
      {"\"a\"", true},
      {"s ~ /x/", false},
  };
  for (const Row& r : rows) {
    std::string src = std::string("function f(n, t,   s, u) { while (") + r.cond +
                      ") s++; s = n * 2; u = t; return s + n } BEGIN { print f(1, \"x\") }";
    const Node* body = functionBody(src, "f");
    EXPECT_EQ(isNativeLoopExpr(body->blkStmts().front()->whCond().get(), cx), r.native) << r.cond;
  }
}

}  // namespace
}  // namespace ombrix
