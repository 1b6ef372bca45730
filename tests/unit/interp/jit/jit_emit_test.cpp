// The C text of JIT units per node kind, the refusals with their reasons,
// and emitted units compiled by tcc, cc and clang, loaded and called: loop
// units over scalars and arrays, function units over recursion, array
// growth and the depth budget, both over the maths calls.
#include "interp/jit/jit_emit.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../interp_test_util.hpp"
#include "interp/jit/jit.hpp"
#include "interp/jit/jit_compile.hpp"
#include "interp/jit/jit_runtime.hpp"

namespace ombrix {
namespace {

// The first statement of the BEGIN action of `src`.
NodeRef firstStmt(const std::string& src, NodeRef& keep) {
  initAnalyzer();
  keep = parseSourceRaising(src, dlCommon2024, "", false, "", false);
  for (const NodeRef& it : keep->items())
    if (it && it->kind() == nkRule) return it->ruleAction()->blkStmts()[0];
  return nullptr;
}

NodeRef functionNamed(const std::string& src, const std::string& name, NodeRef& keep) {
  initAnalyzer();
  keep = parseSourceRaising(src, dlCommon2024, "", false, "", false);
  for (const NodeRef& it : keep->items())
    if (it && it->kind() == nkFunctionDef && it->fnName() == name) return it;
  return nullptr;
}

struct StmtCase {
  const char* stmt;
  const char* text;
};

TEST(JitEmit, LoopStatementTextsPerKind) {
  const StmtCase cases[] = {
      {"x = y + 1", "(v0 = (v1 + 1.0));\n"},
      {"x += y * 2", "(v0 += (v1 * 2.0));\n"},
      {"x %= 3", "(v0 = ombrix_jit_mod(v0, 3.0));\n"},
      {"x ^= 2", "(v0 = pow(v0, 2.0));\n"},
      {"x++", "(v0++);\n"},
      {"--x", "(--v0);\n"},
      {"x = -y", "(v0 = (-(v1)));\n"},
      {"x = !y", "(v0 = ((double)!(v1 != 0.0)));\n"},
      {"x = y < 2", "(v0 = ((double)(v1 < 2.0)));\n"},
      {"x = y <= 2", "(v0 = ((double)!(v1 > 2.0)));\n"},
      {"x = y >= 2", "(v0 = ((double)!(v1 < 2.0)));\n"},
      {"x = y && x", "(v0 = ((double)((v1 != 0.0) && (v0 != 0.0))));\n"},
      {"x = y ? 1 : 2", "(v0 = ((v1 != 0.0) ? (1.0) : (2.0)));\n"},
      {"x = sqrt(y)", "(v0 = sqrt(v1));\n"},
      {"x = atan2(y, 1)", "(v0 = atan2(v1, 1.0));\n"},
      {"x = int(y)", "(v0 = ombrix_jit_int(v1));\n"},
      {"if (x) y = 1", "if (v0 != 0.0) {\n(v1 = 1.0);\n}\n\n"},
      {"if (x) y = 1; else y = 2", "if (v0 != 0.0) {\n(v1 = 1.0);\n}\n else {\n(v1 = 2.0);\n}\n\n"},
      {"while (x < 3) x++", "while (((double)(v0 < 3.0)) != 0.0) {\n(v0++);\n}\n"},
      {"do x++; while (x < 3)", "do {\n(v0++);\n} while (((double)(v0 < 3.0)) != 0.0);\n"},
      {"for (;;) break", "for (; ; ) {\nbreak;\n}\n"},
      {"x = (y++) + y",
       "({ double _jq = ({ double _jl = (v1++); double _jq = v1; (_jl + _jq); }); v0 = _jq; });\n"},
  };
  for (const StmtCase& c : cases) {
    NodeRef keep;
    NodeRef s = firstStmt(std::string("BEGIN { ") + c.stmt + " }", keep);
    JitEmitCtx cx;
    cx.names = {"x", "y"};
    EXPECT_EQ(genStmt(s.get(), cx), c.text) << c.stmt;
  }
}

TEST(JitEmit, ArrayElementTexts) {
  NodeRef keep;
  NodeRef s = firstStmt("BEGIN { x = a[y] }", keep);
  JitEmitCtx cx;
  cx.names = {"x", "y"};
  cx.arrayNames = {"a"};
  EXPECT_EQ(genStmt(s.get(), cx), "(v0 = ({ " + jitIndexGuard("v1", 0) + "double _jv = a0[_ji]; " +
                                      jitHoleGuard("_jv") + "_jv; }));\n");
}

struct RefusalCase {
  const char* stmt;
  const char* reason;
};

TEST(JitEmit, LoopRefusalsCarryTheirReasons) {
  const RefusalCase cases[] = {
      {"print x", "print/printf is not JIT-marshallable"},
      {"x = \"s\"", "string literal is not marshallable across the float64 JIT boundary"},
      {"x = z", "variable not in marshaled set: z"},
      {"x = length(y)", "unsupported call in JIT-C: length"},
      {"x = b[1]", "array is not marshaled: b"},
      {"x = $1", "unsupported expression kind: nkField"},
      {"x += y++", "side effect in a compound assignment's value"},
      {"delete a", "unsupported statement kind: nkDelete"},
  };
  for (const RefusalCase& c : cases) {
    NodeRef keep;
    NodeRef s = firstStmt(std::string("BEGIN { ") + c.stmt + " }", keep);
    JitEmitCtx cx;
    cx.names = {"x", "y"};
    try {
      genStmt(s.get(), cx);
      ADD_FAILURE() << c.stmt << " was emitted";
    } catch (const CEmitJitUnsupported& e) {
      EXPECT_STREQ(e.what(), c.reason) << c.stmt;
    }
  }
}

TEST(JitEmit, EntryChecksItsArguments) {
  NodeRef keep;
  NodeRef s = firstStmt("BEGIN { x = 1 }", keep);
  AnalysisResult a;
  EXPECT_THROW(emitJitEntryC(s.get(), a, {}, {}, "", {}), CEmitJitUnsupported);
  std::vector<std::string> nine(9, "a");
  EXPECT_THROW(emitJitEntryC(s.get(), a, {"x"}, nine, "", {}), CEmitJitUnsupported);
  EXPECT_THROW(emitJitEntryC(s.get(), a, {"x"}, {}, "", {"q"}), CEmitJitUnsupported);
  std::string t = emitJitEntryC(s.get(), a, {"x"}, {}, "", {});
  EXPECT_NE(t.find("  (void)arr_ptrs;\n  (void)arr_lens;\n"), std::string::npos);
  EXPECT_NE(t.find("  return 0;\n}\n"), std::string::npos);
  EXPECT_EQ(t.find("fflush"), std::string::npos) << "units never print";
}

TEST(JitEmit, FunctionUnitsRefuseWhatTheyCannotReturn) {
  const RefusalCase cases[] = {
      {"function f(x) { x = x + 1 }", "function may end without a return"},
      {"function f(x) { if (x) return 1 }", "function may end without a return"},
      {"function f(x) { return }", "return without a value"},
      {"function f(x) { print x; return 1 }", "unsupported function statement: nkPrint"},
      {"function f(x) { return length(x) }", "non-self user call: length"},
  };
  for (const RefusalCase& c : cases) {
    NodeRef keep;
    NodeRef fn = functionNamed(c.stmt, "f", keep);
    ASSERT_TRUE(fn) << c.stmt;
    try {
      emitJitFunctionExtC(fn.get(), AnalysisResult(), {}, {}, kJitIncludePrelude);
      ADD_FAILURE() << c.stmt << " was emitted";
    } catch (const CEmitJitUnsupported& e) {
      EXPECT_STREQ(e.what(), c.reason) << c.stmt;
    }
  }
}

// A unit's link names the maths library only when the unit calls into it:
// int() and the arithmetic operators are the unit's own code.
TEST(JitEmit, UnitsNameTheMathsLibraryOnlyWhenTheyCallIt) {
  struct Case {
    const char* stmt;
    bool libm;
  } cases[] = {
      {"s = sin(x)", true},
      {"s = cos(x)", true},
      {"s = atan2(x, 2)", true},
      {"s = exp(x)", true},
      {"s = log(x)", true},
      {"s = sqrt(x)", true},
      {"s = x % 0.7", true},
      {"s = x ^ 1.5", true},
      {"s = x * 2 + int(x) - x / 3", false},
      {"s = x < 1 ? -x : x", false},
      {"while (x < 10) x++", false},
  };
  for (const Case& c : cases) {
    NodeRef keep;
    NodeRef stmt = firstStmt(std::string("BEGIN { ") + c.stmt + " }", keep);
    const std::string text =
        emitJitEntryC(stmt.get(), AnalysisResult(), {"x", "s"}, {}, kJitIncludePrelude, {});
    EXPECT_EQ(jitUnitCallsLibm(text), c.libm) << c.stmt;
  }
  NodeRef keep;
  NodeRef fib =
      functionNamed("function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }", "fib", keep);
  EXPECT_FALSE(jitUnitCallsLibm(
      emitJitFunctionExtC(fib.get(), AnalysisResult(), {}, {}, kJitIncludePrelude)));
  EXPECT_FALSE(jitUnitCallsLibm(kJitIncludePrelude));
}

// Units compiled by a real compiler into a private directory, loaded and
// called.
class JitCompiled : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string cc = GetParam();
    std::string probe = "command -v " + cc + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) GTEST_SKIP() << cc << " is not installed";
    ::setenv("OMBRIX_JIT_CC", cc.c_str(), 1);
    loadJitSettings();
    ::unsetenv("OMBRIX_JIT_CC");
  }

  // ombrix removes its JIT directory on the way out; a test process has no
  // such exit, so the suite removes it.
  static void TearDownTestSuite() { removeJitTempDir(); }

  void* build(const std::string& text, const char* symbol) {
    PendingCompile pc;
    if (!startJitCompile(text, jitUnitBase(), pc)) return nullptr;
    void* lib = nullptr;
    return loadJitUnit(pc, symbol, lib);
  }

  static std::string jitUnitBase() {
    static int n = 0;
    return std::string("test_") + std::to_string(++n) + "_" + std::to_string(::getpid());
  }
};

using LoopFn = int (*)(double*, double*, double**, int*, long long);
using UnitFn = double (*)(double*, int, double**, long long**, unsigned char**, int*, int*, int*,
                          int*, int*, double**, int, int*);

TEST_P(JitCompiled, LoopUnitRunsAndBails) {
  NodeRef keep;
  NodeRef loop = firstStmt("BEGIN { while (i < n) { s += a[i] * 2; i++ } }", keep);
  std::string text =
      emitJitEntryC(loop.get(), AnalysisResult(), {"i", "n", "s"}, {"a"}, kJitIncludePrelude, {});
  auto f = reinterpret_cast<LoopFn>(build(text, "ombrixJitEntry"));
  ASSERT_TRUE(f);
  std::vector<double> a = {1, 2, 3, 4};
  double* ptrs[1] = {a.data()};
  int lens[1] = {4};
  double vals[3] = {0, 4, 0};
  EXPECT_EQ(f(vals, nullptr, ptrs, lens, 1), 0);
  EXPECT_EQ(vals[0], 4);
  EXPECT_EQ(vals[2], 20);
  // A hole bails out and leaves vals as they were.
  a[2] = std::bit_cast<double>(JitHoleBits);
  double again[3] = {0, 4, 0};
  EXPECT_EQ(f(again, nullptr, ptrs, lens, 1), 1);
  EXPECT_EQ(again[2], 0);
  // Past the array's length: a bail too.
  double past[3] = {0, 9, 0};
  a[2] = 3;
  EXPECT_EQ(f(past, nullptr, ptrs, lens, 1), 1);
}

// One statement over the integer array `a` (scalars i, n, s), run once
// over lanes `in` in a buffer of capacity `cap`.
struct IntArrayCase {
  const char* stmt;
  bool narrow;
  std::vector<double> in;
  int cap;
  double n;
  int result;               // 0 done, 1 give up, 2 needs room
  std::vector<double> out;  // the lanes after a finished run (length = len)
  int growths;              // growths the run made
  double s;                 // s after a finished run
  int needs;                // with result 2: the capacity asked for
};

TEST_P(JitCompiled, LoopUnitOverIntegerArrays) {
  std::vector<double> zerosThenOne(4096, 0.0);
  zerosThenOne[4095] = 1;
  const IntArrayCase cases[] = {
      // Appends from empty, one growth each.
      {"for (i = 0; i < n; i++) a[i] = i * i", false, {}, 4, 4, 0, {0, 1, 4, 9}, 4, 0, 0},
      // Past the buffer: more room, and how much.
      {"for (i = 0; i < n; i++) a[i] = i * i", false, {}, 4, 6, 2, {}, 0, 0, 5},
      // A read past the length answers 0 and creates nothing.
      {"for (i = 0; i < n; i++) s += a[i]", false, {5, 6, 7}, 3, 10, 0, {5, 6, 7}, 0, 18, 0},
      // A store past the length grows the array with zeros between.
      {"a[n] = 7", false, {1}, 8, 5, 0, {1, 0, 0, 0, 0, 7}, 1, 0, 0},
      // Within the density limit (4096 slots from empty), not beyond it.
      {"a[n] = 1", false, {}, 4096, 4095, 0, zerosThenOne, 1, 0, 0},
      {"a[n] = 1", false, {}, 8192, 4096, 1, {}, 0, 0, 0},
      // Values no lane holds exactly, and keys looked up by text, give up.
      {"a[0] = n / 2", false, {4}, 4, 3, 1, {}, 0, 0, 0},
      {"a[0] = -n * 0", false, {4}, 4, 3, 1, {}, 0, 0, 0},
      {"a[0] = n * 1e16", false, {4}, 4, 3, 1, {}, 0, 0, 0},
      {"s = a[-n]", false, {4}, 4, 1, 1, {}, 0, 0, 0},
      {"s = a[n]", false, {4}, 4, 0.5, 1, {}, 0, 0, 0},
      {"s = a[n]", false, {4}, 4, 2e8, 1, {}, 0, 0, 0},
      // Increments and compound stores over absent slots start at 0.
      {"for (i = 0; i < n; i++) a[i % 3]++", false, {}, 4, 7, 0, {3, 2, 2}, 3, 0, 0},
      {"for (i = 0; i < n; i++) s = a[2] += i", false, {}, 4, 4, 0, {0, 0, 6}, 1, 6, 0},
      // Byte lanes keep the low 8 bits; the expression's value is the number.
      {"s = a[1] = n", true, {9, 9}, 2, 300, 0, {9, 44}, 0, 300, 0},
      {"s = a[0]--", true, {0}, 1, 0, 0, {255}, 0, 0, 0},
  };
  for (const IntArrayCase& c : cases) {
    NodeRef keep;
    NodeRef stmt = firstStmt(std::string("BEGIN { ") + c.stmt + " }", keep);
    std::string text =
        emitJitEntryC(stmt.get(), AnalysisResult(), {"i", "n", "s"}, {"a"}, kJitIncludePrelude, {},
                      false, {uint8_t(c.narrow ? jakByte : jakInt)});
    auto f = reinterpret_cast<LoopFn>(build(text, "ombrixJitEntry"));
    ASSERT_TRUE(f) << c.stmt;
    std::vector<double> buf(size_t(c.cap), 0.0);
    std::copy(c.in.begin(), c.in.end(), buf.begin());
    double* ptrs[1] = {buf.data()};
    int lens[1 + kJitIntArrWords] = {c.cap, int(c.in.size()), 0, 0};
    double vals[3] = {0, c.n, 0};
    ASSERT_EQ(f(vals, nullptr, ptrs, lens, 1), c.result) << c.stmt;
    if (c.result == kJitLoopNeedsRoom) {
      EXPECT_EQ(lens[1 + kJitIntArrNeeds], c.needs) << c.stmt;
    }
    if (c.result != 0) {
      EXPECT_EQ(vals[2], 0) << c.stmt << ": nothing written back";
      continue;
    }
    ASSERT_EQ(lens[1 + kJitIntArrLen], int(c.out.size())) << c.stmt;
    EXPECT_EQ(std::vector<double>(buf.begin(), buf.begin() + long(c.out.size())), c.out) << c.stmt;
    EXPECT_EQ(lens[1 + kJitIntArrGrowths], c.growths) << c.stmt;
    EXPECT_EQ(vals[2], c.s) << c.stmt;
  }
}

// Loop units with stored flags (x, k, y; the flags after the values): in,
// whether a value has no text; out, whether the unit stored into it.
struct FlagCase {
  const char* stmt;
  double kNoText;  // the flag k comes in with
  int result;
  double xStored, yStored;
};

TEST_P(JitCompiled, LoopUnitStoredFlags) {
  const FlagCase cases[] = {
      // A subscript variable with text gives the run up; without, it reads.
      {"x = a[k]", 0, 1, 0, 0},
      {"x = a[k]", 1, 0, 1, 0},
      // A copy keeps the text: given up while the copied value has one.
      {"y = k", 0, 1, 0, 0},
      {"y = k + 0", 0, 0, 0, 1},
      // A store not taken leaves the flag clear; one taken sets it, even of
      // the value the slot came in with.
      {"if (k < 0) x = 1", 0, 0, 0, 0},
      {"x = 0", 0, 0, 1, 0},
      {"x++", 0, 0, 1, 0},
  };
  for (const FlagCase& c : cases) {
    NodeRef keep;
    NodeRef stmt = firstStmt(std::string("BEGIN { ") + c.stmt + " }", keep);
    std::string text = emitJitEntryC(stmt.get(), AnalysisResult(), {"x", "k", "y"}, {"a"},
                                     kJitIncludePrelude, {}, false, {}, true);
    auto f = reinterpret_cast<LoopFn>(build(text, "ombrixJitEntry"));
    ASSERT_TRUE(f) << c.stmt;
    std::vector<double> a = {4, 5};
    double* ptrs[1] = {a.data()};
    int lens[1] = {2};
    double vals[6] = {0, 1, 0, 1, c.kNoText, 1};
    ASSERT_EQ(f(vals, nullptr, ptrs, lens, 1), c.result) << c.stmt;
    if (c.result != 0) continue;
    EXPECT_EQ(vals[3], c.xStored) << c.stmt;
    EXPECT_EQ(vals[5], c.yStored) << c.stmt;
  }
}

// The prelude declares the maths functions itself: every one a unit may
// call, in a loop unit and in a function unit, answers as the library does.
TEST_P(JitCompiled, UnitsCallEveryMathsFunction) {
  const char* sum = "sin(x) + cos(x) + atan2(x, 2) + exp(x) + log(x) + sqrt(x) + x % 0.7 + x ^ 1.5";
  const double x = 0.8;
  const double want = std::sin(x) + std::cos(x) + std::atan2(x, 2.0) + std::exp(x) + std::log(x) +
                      std::sqrt(x) + std::fmod(x, 0.7) + std::pow(x, 1.5);
  NodeRef keep;
  NodeRef stmt = firstStmt(std::string("BEGIN { s = ") + sum + " }", keep);
  auto loop = reinterpret_cast<LoopFn>(
      build(emitJitEntryC(stmt.get(), AnalysisResult(), {"x", "s"}, {}, kJitIncludePrelude, {}),
            "ombrixJitEntry"));
  ASSERT_TRUE(loop);
  double vals[2] = {x, 0};
  ASSERT_EQ(loop(vals, nullptr, nullptr, nullptr, 1), 0);
  EXPECT_DOUBLE_EQ(vals[1], want);

  NodeRef keep2;
  NodeRef fn = functionNamed(std::string("function m(x) { return ") + sum + " }", "m", keep2);
  auto f = reinterpret_cast<UnitFn>(build(
      emitJitFunctionExtC(fn.get(), AnalysisResult(), {}, {}, kJitIncludePrelude), "ombrixJitFn"));
  ASSERT_TRUE(f);
  double args[1] = {x};
  int status[3] = {0, 0, 100};
  EXPECT_DOUBLE_EQ(f(args, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, 0, status),
                   want);
  EXPECT_EQ(status[0], 0);
}

// A unit's remainder is fmod's bit for bit, whether integer division or
// the maths library computes it.
TEST_P(JitCompiled, RemainderIsFmodBitForBit) {
  NodeRef keep;
  NodeRef stmt = firstStmt("BEGIN { s = x % y }", keep);
  const std::string text =
      emitJitEntryC(stmt.get(), AnalysisResult(), {"x", "y", "s"}, {}, kJitIncludePrelude, {});
  EXPECT_TRUE(jitUnitCallsLibm(text));
  auto f = reinterpret_cast<LoopFn>(build(text, "ombrixJitEntry"));
  ASSERT_TRUE(f);
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[][2] = {
      {7, 3},
      {-7, 3},
      {7, -3},
      {-8, 4},
      {-0.0, 5},
      {5.5, 2},
      {-5, 0.75},
      {7, 0},
      {1e300, 7},
      {9007199254740993.0, 10},
      {-9223372036854775808.0, -1},
      {inf, 3},
      {3, -inf},
      {1, -1},
  };
  for (const auto& c : cases) {
    double vals[3] = {c[0], c[1], 0};
    ASSERT_EQ(f(vals, nullptr, nullptr, nullptr, 1), 0);
    const double want = std::fmod(c[0], c[1]);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(vals[2])) << c[0] << " % " << c[1];
      continue;
    }
    EXPECT_EQ(vals[2], want) << c[0] << " % " << c[1];
    EXPECT_EQ(std::signbit(vals[2]), std::signbit(want)) << c[0] << " % " << c[1];
  }
}

TEST_P(JitCompiled, FunctionUnitRecursesAndGrowsArrays) {
  NodeRef keep;
  NodeRef fib =
      functionNamed("function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }", "fib", keep);
  auto f = reinterpret_cast<UnitFn>(build(
      emitJitFunctionExtC(fib.get(), AnalysisResult(), {}, {}, kJitIncludePrelude), "ombrixJitFn"));
  ASSERT_TRUE(f);
  double args[1] = {24};
  int status[3] = {0, 0, 100000};
  EXPECT_EQ(f(args, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, 0, status),
            46368);
  EXPECT_EQ(status[0], 0);

  NodeRef keep2;
  NodeRef fill = functionNamed(
      "function fill(a, n) { if (n < 0) return 0; a[n] = n * n; return fill(a, n - 1) }", "fill",
      keep2);
  auto g = reinterpret_cast<UnitFn>(
      build(emitJitFunctionExtC(fill.get(), AnalysisResult(), {"a"}, {}, kJitIncludePrelude),
            "ombrixJitFn"));
  ASSERT_TRUE(g);
  std::vector<double> d(4, 0.0);
  std::vector<unsigned char> pres(4, 0);
  double* dp[1] = {d.data()};
  unsigned char* pp[1] = {pres.data()};
  int kinds[1] = {0}, lens[1] = {0}, caps[1] = {4}, needs[1] = {0}, grows[1] = {0};
  double fa[2] = {0, 10};
  int st[3] = {0, 0, 100000};
  g(fa, 2, dp, nullptr, pp, kinds, lens, caps, needs, grows, nullptr, 0, st);
  EXPECT_EQ(st[0], kJitFnNeedsRoom);
  EXPECT_EQ(needs[0], 11);
  d.assign(11, 0.0);
  pres.assign(11, 0);
  dp[0] = d.data();
  pp[0] = pres.data();
  caps[0] = 11;
  lens[0] = 0;
  needs[0] = 0;
  int st2[3] = {0, 0, 100000};
  g(fa, 2, dp, nullptr, pp, kinds, lens, caps, needs, grows, nullptr, 0, st2);
  EXPECT_EQ(st2[0], 0);
  EXPECT_EQ(lens[0], 11);
  EXPECT_EQ(d[10], 100);
  EXPECT_EQ(pres[10], 2);
}

TEST_P(JitCompiled, DepthBudgetGivesUpOnAnEightMegabyteStack) {
  NodeRef keep;
  NodeRef fn = functionNamed("function d(n) { return n == 0 ? 0 : 1 + d(n - 1) }", "d", keep);
  auto f = reinterpret_cast<UnitFn>(build(
      emitJitFunctionExtC(fn.get(), AnalysisResult(), {}, {}, kJitIncludePrelude), "ombrixJitFn"));
  ASSERT_TRUE(f);
  int status = -1;
  double result = -1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 << 20);
  struct Run {
    UnitFn f;
    int* status;
    double* result;
  } run{f, &status, &result};
  pthread_t t;
  ASSERT_EQ(pthread_create(
                &t, &attr,
                [](void* p) -> void* {
                  Run& r = *static_cast<Run*>(p);
                  double args[1] = {1e6};
                  int st[3] = {0, 0, jitDepthBudget()};
                  *r.result = r.f(args, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, 0, st);
                  *r.status = st[0];
                  return nullptr;
                },
                &run),
            0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(status, kJitFnTooDeep);
  EXPECT_EQ(result, 0);
}

INSTANTIATE_TEST_SUITE_P(Compilers, JitCompiled, ::testing::Values("tcc", "cc", "clang"));

TEST(JitRuntime, RemovalFollowsNoLink) {
  char outside[] = "/tmp/jit_keep_XXXXXX";
  char tree[] = "/tmp/jit_tree_XXXXXX";
  ASSERT_TRUE(::mkdtemp(outside));
  ASSERT_TRUE(::mkdtemp(tree));
  std::string keep = std::string(outside) + "/keep";
  FILE* f = std::fopen(keep.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  std::string sub = std::string(tree) + "/sub";
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(outside, (sub + "/link").c_str()), 0);
  removeTreeNoFollow(tree);
  EXPECT_NE(::access(tree, F_OK), 0);
  EXPECT_EQ(::access(keep.c_str(), F_OK), 0);
  ::unlink(keep.c_str());
  ::rmdir(outside);
}

volatile sig_atomic_t gHeldTerms = 0;

// A fatal signal raised while held arrives once the hold ends, not lost.
TEST(JitRuntime, HeldSignalArrivesAfterTheHold) {
  struct sigaction sa {
  }, old{};
  sa.sa_handler = [](int) { gHeldTerms = gHeldTerms + 1; };
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &sa, &old), 0);
  gHeldTerms = 0;
  {
    JitSignalHold hold;
    ::raise(SIGTERM);
    EXPECT_EQ(gHeldTerms, 0);
  }
  EXPECT_EQ(gHeldTerms, 1);
  sigset_t now;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &now);
  EXPECT_FALSE(sigismember(&now, SIGTERM));
  ::sigaction(SIGTERM, &old, nullptr);
}

}  // namespace
}  // namespace ombrix
