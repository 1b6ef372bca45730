// Array value eligibility over parsed programs: which variables, array
// values and function results stay eligible, with which reasons, and the
// cases where following the analysis literally would trust a string or an
// uninitialised value.
#include "frontend/arrays/value_eligibility.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/analysis/analyzer.hpp"
#include "frontend/analysis/prepare.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);

namespace {

struct Analysed {
  NodeRef program;
  AnalysisResult res;

  const VarInfo* var(const std::string& fn, const std::string& name) const {
    if (fn.empty()) return res.globals.find(name);
    const FuncInfo* f = res.functions.find(fn);
    return f ? f->locals.find(name) : nullptr;
  }
};

Analysed analysed(const std::string& src, Dialect d = dlPosix2024) {
  NodeRef p = parseSourceRaising(src, d, ".", false, "", false);
  PrepareResult prepared;
  prepareProgram(p.get(), d, "", "", prepared);
  Analysed a{prepared.program, {}};
  analyze(a.program.get(), d, a.res);
  return a;
}

bool has(const std::vector<std::string>& reasons, const std::string& r) {
  return std::find(reasons.begin(), reasons.end(), r) != reasons.end();
}

class ValueEligibility : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initAnalyzer(); }
};

// One scalar's verdict: eligible, or the reason it carries.
TEST_F(ValueEligibility, ScalarVerdicts) {
  struct Case {
    const char* src;
    const char* fn;
    const char* var;
    const char* reason;  // nullptr: stays numericEligible
  };
  const Case cases[] = {
      {"BEGIN { x = 1; print x }", "", "x", nullptr},
      {"BEGIN { x = \"a\" }", "", "x", "assigned STRING literal"},
      {"BEGIN { x = $1 }", "", "x", "assigned non-pure-numeric expression"},
      {"BEGIN { x = substr(y, 2) }", "", "x", "assigned non-pure-numeric expression"},
      {"BEGIN { if (c) x = 1; print x }", "", "x", "printed directly (bare print argument)"},
      {"BEGIN { if (c) x = 1; else x = 2; print x }", "", "x", nullptr},
      {"BEGIN { while (c) x = 1; print x }", "", "x", "printed directly (bare print argument)"},
      {"BEGIN { do x = 1; while (c); print x }", "", "x", nullptr},
      {"BEGIN { getline x }", "", "x", "getline target"},
      {"BEGIN { for (k in a) n++ }", "", "k", "for-in loop variable"},
      {"BEGIN { print y + 0 }", "", "y", "never assigned (uninitialized dual identity)"},
      {"BEGIN { z = $1; y = z; x = y }", "", "x", "assigned from disqualified 'y'"},
      {"BEGIN { z = $1; y = z; x = y }", "", "y", "assigned from disqualified 'z'"},
      {"BEGIN { x = 1; $3 = x }", "", "x", "field assign value"},
      {"BEGIN { x = 1; n = length(x) }", "", "x", "argument to length()"},
      {"BEGIN { x = 1; printf \"%d %s\", y, z; y = 1; z = 1 }", "", "z",
       "printf argument, exposed directly"},
      {"BEGIN { x = 1; printf \"%d %s\", y, z; y = 1; z = 1 }", "", "y", nullptr},
      {"BEGIN { print a[i]; i = 1 }", "", "i", "used as array subscript"},
      {"BEGIN { print a[i] }", "", "a", "array name"},
      {"BEGIN { x = int(y); y = 2 }", "", "x", nullptr},
      // a record moves NR on before a record rule runs; elsewhere it may
      // still hold an operand's text
      {"{ x = NR }", "", "x", nullptr},
      {"BEGIN { x = NR }", "", "x", "assigned NR or FNR, which may keep an operand's text"},
      {"{ getline; x = NR }", "", "x", "assigned NR or FNR, which may keep an operand's text"},
      {"END { x = FNR; y = x }", "", "y", "assigned from disqualified 'x'"},
      {"function f(p) { return p } END { f(NR) }", "f", "p",
       "passed NR or FNR, which may keep an operand's text"},
      {"function f(p) { return p + 1 } BEGIN { f(\"s\") }", "f", "p",
       "passed a STRING literal argument at a call site"},
      {"function f(p) { return p + 1 } BEGIN { f(9007199254740992) }", "f", "p",
       "passed an integer literal at/beyond 2^53 at a call site"},
      {"function f(p) { return p + 1 } BEGIN { f(9007199254740991) }", "f", "p", nullptr},
      {"function f(p) { return p + 1 } BEGIN { f($1) }", "f", "p",
       "passed a non-pure-numeric argument at a call site"},
      {"function f(p) { print p \"\" } BEGIN { f(y) }", "f", "p",
       "string-observed possibly-uninitialized parameter (FAMILY-B #91)"},
      // the trial run finds x initialised at every call: p starts safe
      {"function f(p) { print p \"\" } BEGIN { x = 1; f(x) }", "f", "p", nullptr},
  };
  for (const Case& c : cases) {
    Analysed a = analysed(c.src);
    const VarInfo* v = a.var(c.fn, c.var);
    ASSERT_NE(v, nullptr) << c.src;
    if (!c.reason) {
      EXPECT_TRUE(v->numericEligible) << c.src << " " << ::testing::PrintToString(v->reasons);
    } else {
      EXPECT_FALSE(v->numericEligible) << c.src;
      EXPECT_TRUE(has(v->reasons, c.reason))
          << c.src << " " << ::testing::PrintToString(v->reasons);
    }
  }
}

TEST_F(ValueEligibility, ArrayValueVerdicts) {
  struct Case {
    const char* src;
    const char* fn;
    const char* arr;
    const char* reason;  // nullptr: stays valueNumericEligible
  };
  const Case cases[] = {
      {"BEGIN { a[1] = 2; print a[1] }", "", "a", nullptr},
      {"BEGIN { a[1] = \"x\" }", "", "a", "assigned STRING literal"},
      {"BEGIN { a[1] = $1 }", "", "a", "assigned non-pure-numeric expression"},
      {"BEGIN { n = split(\"a b\", a) }", "", "a",
       "split() target (STRNUM values, original text preserved)"},
      {"BEGIN { a[1] = 1; sub(/1/, \"x\", a[1]) }", "", "a", "sub()/gsub() target (string result)"},
      {"BEGIN { getline a[1] }", "", "a", "getline target (STRNUM value)"},
      {"BEGIN { print ENVIRON[\"HOME\"] }", "", "ENVIRON",
       "builtin array (ENVIRON elements are always original environment text)"},
      {"BEGIN { print ARGV[0] }", "", "ARGV",
       "builtin array (ARGV elements are always original command-line text)"},
      {"BEGIN { a[1] = 1; delete a }", "", "a", nullptr},
      {"function f(x) { x[1] = \"s\" } BEGIN { f(a) }", "", "a", "assigned from disqualified 'x'"},
  };
  for (const Case& c : cases) {
    Analysed a = analysed(c.src, dlCommon2024);
    const VarInfo* v = a.var(c.fn, c.arr);
    ASSERT_NE(v, nullptr) << c.src;
    if (!c.reason) {
      EXPECT_TRUE(v->valueNumericEligible)
          << c.src << " " << ::testing::PrintToString(v->valueReasons);
    } else {
      EXPECT_FALSE(v->valueNumericEligible) << c.src;
      EXPECT_TRUE(has(v->valueReasons, c.reason))
          << c.src << " " << ::testing::PrintToString(v->valueReasons);
    }
  }
}

TEST_F(ValueEligibility, ReturnPurity) {
  struct Case {
    const char* src;
    const char* reason;  // nullptr: returnPure
  };
  const Case cases[] = {
      {"function f(x) { return x + 1 } BEGIN { print f(1) }", nullptr},
      {"function f(x) { x++ } BEGIN { f(1) }",
       "not every path ends in an explicit return (implicit uninitialized dual identity)"},
      {"function f(x) { if (x) return 1; else return 2 } BEGIN { f(1) }", nullptr},
      {"function f(x) { if (x) return 1 } BEGIN { f(1) }",
       "not every path ends in an explicit return (implicit uninitialized dual identity)"},
      {"function f(x) { while (x) return 1 } BEGIN { f(1) }",
       "not every path ends in an explicit return (implicit uninitialized dual identity)"},
      {"function f(x) { do return 1; while (x) } BEGIN { f(1) }", nullptr},
      {"function f(x) { return } BEGIN { f(1) }", "bare `return` (uninitialized dual identity)"},
      {"function f(x) { return x \"\" } BEGIN { f(1) }", "returned a non-pure-numeric expression"},
      {"function f(x) { return $1 } BEGIN { f(1) }", "returned a non-pure-numeric expression"},
      // an overloaded + may return anything, unless both sides are plain numbers
      {"function __trait_dispatch_add(a, b) { return 1 } "
       "function f(x, y) { return x + y } BEGIN { f(1, 2) }",
       "returned a non-pure-numeric expression"},
      {"function __trait_dispatch_add(a, b) { return 1 } "
       "function f() { return 1 + NR } BEGIN { f() }",
       nullptr},
      {"function f(x) { return x } BEGIN { f(\"s\") }", "assigned from disqualified 'x'"},
  };
  for (const Case& c : cases) {
    Analysed a = analysed(c.src);
    const FuncInfo* f = a.res.functions.find("f");
    ASSERT_NE(f, nullptr) << c.src;
    if (!c.reason) {
      EXPECT_TRUE(f->returnPure) << c.src << " " << ::testing::PrintToString(f->returnReasons);
    } else {
      EXPECT_FALSE(f->returnPure) << c.src;
      EXPECT_TRUE(has(f->returnReasons, c.reason))
          << c.src << " " << ::testing::PrintToString(f->returnReasons);
    }
  }
}

TEST_F(ValueEligibility, RecordSetsFromTheClosingSteps) {
  Analysed a = analysed("BEGIN { if (c) x = 1; print x; y = 1; print y }");
  // x was only exposed directly: it may be held natively behind a guard,
  // with a sentinel for the never-assigned state; y is simply eligible.
  EXPECT_TRUE(a.res.overrideGuardEligible.contains("x"));
  EXPECT_TRUE(a.res.needsUninitSentinel.contains("x"));
  EXPECT_TRUE(a.var("", "y")->numericEligible);
  EXPECT_FALSE(a.res.overrideGuardEligible.contains("y"));

  Analysed b = analysed("BEGIN { if (c) x = 1; print x; x = $1 }");
  EXPECT_FALSE(b.res.overrideGuardEligible.contains("x"));

  // An element copied into x and observed as a string: x, and the array it
  // came from, are string-observed.
  Analysed e = analysed("BEGIN { x = a[k]; print x \"\" }");
  EXPECT_TRUE(has(e.var("", "x")->reasons,
                  "array-element copy whose value is string-observed (POSIX-uninitialized "
                  "identity)"));
  EXPECT_TRUE(e.res.elemStrObserved.contains(fnVarKey("", "a")));
  EXPECT_TRUE(e.res.elemStrObserved.contains(fnVarKey("", "x")));

  // A second analysis starts afresh: elemStrObserved holds only its own keys.
  analyze(e.program.get(), dlPosix2024, e.res);
  EXPECT_TRUE(e.res.elemStrObserved.contains(fnVarKey("", "a")));
}

TEST_F(ValueEligibility, TaintAndObservationAlongCopies) {
  // Taint runs from the element read down the copies, observation back up.
  Analysed a = analysed("BEGIN { z = a[k]; y = z; x = y; print x \"\" }");
  const std::string taint =
      "array-element copy whose value is string-observed (POSIX-uninitialized identity)";
  for (const char* v : {"x", "y", "z"}) EXPECT_TRUE(has(a.var("", v)->reasons, taint)) << v;
  // A ternary arm, an inner assignment's value and an argument built so are
  // copies too.
  struct Copy {
    const char* src;
    const char* fn;
    const char* var;
  };
  for (const Copy& k :
       {Copy{"BEGIN { y = a[k]; x = c ? y : 1; print x \"\" }", "", "x"},
        Copy{"BEGIN { x = (y = a[k]); print x \"\" }", "", "x"},
        Copy{"function f(p) { print p \"\" } BEGIN { y = a[k]; f(c ? y : 1) }", "f", "p"}}) {
    Analysed t = analysed(k.src);
    EXPECT_TRUE(has(t.var(k.fn, k.var)->reasons, taint)) << k.src;
  }
  // An element given a global that may be unset holds the unset value.
  Analysed u = analysed("BEGIN { a[1] = x; x = 1; print a[1] \"\" }");
  EXPECT_TRUE(has(u.var("", "a")->valueReasons, taint));
  Analysed v = analysed("BEGIN { x = 1; a[1] = x; print a[1] \"\" }");
  EXPECT_TRUE(v.var("", "a")->valueNumericEligible);
  // A global read as a string before it is set keeps its verdict but needs
  // a sentinel for the unset state.
  Analysed b = analysed("BEGIN { s = x \"\"; x = 1 }");
  EXPECT_TRUE(b.var("", "x")->numericEligible);
  EXPECT_TRUE(b.res.needsUninitSentinel.contains("x"));
}

TEST_F(ValueEligibility, CallBoundaries) {
  Analysed a = analysed("function f(inout a) { a = a + 1 } BEGIN { x = 1; f(x) }", dlDorrik);
  EXPECT_TRUE(has(a.var("", "x")->reasons, "passed to an inout/alias parameter"));
  EXPECT_TRUE(has(a.var("f", "a")->reasons, "inout/alias parameter is a caller-visible reference"));
  Analysed b =
      analysed("function f(borrow a) { return a[1] } BEGIN { b[1] = 2; print f(b) }", dlDorrik);
  EXPECT_TRUE(has(b.var("f", "a")->valueReasons,
                  "intent-annotated array parameter is a boxed value boundary"));
  // split exposes its text argument; substr only its first.
  Analysed c = analysed("BEGIN { s = 1; i = 2; n = split(s, arr); t = substr(s, i) }");
  EXPECT_TRUE(has(c.var("", "s")->reasons, "argument to split()"));
  EXPECT_TRUE(has(c.var("", "s")->reasons, "argument to substr()"));
  EXPECT_TRUE(c.var("", "i")->numericEligible);
  // A hatched function receives its arguments as text.
  Analysed h = analysed("function f(x) { return x + 1 } BEGIN { f(2); t = hatch f(1) }", dlDorrik);
  EXPECT_TRUE(has(h.var("f", "x")->reasons, "hatch argument (received as text)"));
  // A numeric conversion reads its argument as a number; %s as text.
  Analysed d = analysed("BEGIN { n = 1; m = 2; t = sprintf(\"%d %s\", n, m) }");
  EXPECT_TRUE(d.var("", "n")->numericEligible);
  EXPECT_TRUE(has(d.var("", "m")->reasons, "argument to sprintf()"));
}

TEST_F(ValueEligibility, ArenaChecksStayAsTheyWere) {
  // count() is not returnPure (one path falls off its end), yet it returns
  // no value a `with arena` block owns: the assignment is no escape.
  Analysed a = analysed(
      "function count(a) { if (a) return length(a) } "
      "BEGIN { with arena { let s = [1, 2]; n = count(s) }; print n }",
      dlDorrik);
  EXPECT_FALSE(a.res.functions.find("count")->returnPure);
  EXPECT_TRUE(a.res.errors.empty()) << a.res.errors[0].msg;
}

TEST_F(ValueEligibility, UnjudgedEntriesAreNotEligible) {
  // Outside a run nothing is eligible by default; a run judges every entry.
  AnalysisResult r;
  registerFunction(r, "f", {"p"}, {nullptr}, {pmDefault}, {}, false, 1, 1);
  EXPECT_FALSE(r.functions.find("f")->returnPure);
  EXPECT_FALSE(VarInfo{}.numericEligible);
  EXPECT_FALSE(VarInfo{}.valueNumericEligible);
  Analysed a = analysed("function f(p) { return p * 2 } BEGIN { print f(3) }");
  EXPECT_TRUE(a.res.functions.find("f")->returnPure);
  EXPECT_TRUE(a.var("f", "p")->numericEligible);
}

TEST_F(ValueEligibility, Predicates) {
  struct Case {
    const char* expr;
    bool plain;
    bool pure;
  };
  const Case cases[] = {
      {"x + 1", true, true},
      {"-x", true, true},
      {"i++", true, true},
      {"int(s)", true, true},
      {"length(s)", true, true},
      {"c ? 1 : 2", true, true},
      {"x", true, false},
      {"a[i]", true, false},
      {"$1", false, false},
      {"\"s\"", false, false},
      {"x \"s\"", false, false},
      {"x ~ /a/", false, false},
      {"(k in a)", false, false},
      {"f(1)", true, false},
      {"c ? a[1] : 2", true, false},
      {"substr(s, 1)", false, false},
  };
  for (const Case& c : cases) {
    Analysed a = analysed("function f(v) { return v } BEGIN { y = " + std::string(c.expr) + " }");
    const Node* rule = a.program->items().back().get();
    const Node* stmt = rule->ruleAction()->blkStmts()[0].get();
    const Node* value = stmt->esExpr()->asgnValue().get();
    EXPECT_EQ(isPlainNumericExpr(value, a.res), c.plain) << c.expr;
    EXPECT_EQ(isPureNumericExpr(value, a.res), c.pure) << c.expr;
  }
}

// Counts of slot-0 reads proven present and numeric.
TEST_F(ValueEligibility, ZeroSlotCleanReads) {
  struct Case {
    const char* src;
    size_t reads;
  };
  // The target of a write to slot 0 counts as a read of it once written.
  const Case cases[] = {
      {"BEGIN { a[0] = 1; print a[0] }", 2},
      {"BEGIN { while (c) { a[0] = 1 }; print a[0] }", 0},
      {"BEGIN { for (k in b) a[0] = 1; print a[0] }", 0},
      {"BEGIN { while (1) { a[0] = 1; x = a[0] } }", 2},
      {"BEGIN { a[0] = 1; delete a; a[0] = 2; print a[0] }", 1},
      {"BEGIN { if (c) a[0] = 1; else a[0] = 2; print a[0] }", 3},
      {"BEGIN { for (i = 0; i < 3; i++) a[i] = 0; print a[0] }", 1},
      {"BEGIN { for (i = 0; i <= 0; i++) a[i] = i; print a[0] }", 1},
      // a write only one branch makes may be missing after the if
      {"BEGIN { if (c) a[0] = 1; print a[0] }", 1},
      {"BEGIN { while (c) { if (d) a[0] = 1; else a[0] = 2 }; print a[0] }", 0},
      // while (1) left by a break before the write
      {"BEGIN { while (1) { if (c) break; a[0] = 1 }; print a[0] }", 0},
      // a zero-fill loop must be certain to make its first pass
      {"BEGIN { for (i = 0; i < n; i++) a[i] = 0; print a[0] }", 0},
      {"BEGIN { for (i = 0; i < 0; i++) a[i] = 0; print a[0] }", 0},
      // ... and its stored value can run no code that leaves first
      {"function g() { exit } BEGIN { for (i = 0; i < 3; i++) a[i] = g() + 1; print a[0] }", 0},
      // a user call may delete any array it reaches
      {"function f() { delete a } BEGIN { a[0] = 1; f(); print a[0] }", 1},
      {"function f(x) { delete x } BEGIN { a[0] = 1; f(a); print a[0] }", 1},
      {"BEGIN { a[0] = 1; delete a[k]; print a[0] }", 1},
      {"BEGIN { a[0] = 1; delete a[1]; print a[0] }", 2},
      // a bad write through a parameter makes the arrays passed there bad
      {"function f(x) { x[0] = \"s\" } BEGIN { for (i = 0; i < 3; i++) a[i] = 0; print a[0]; "
       "f(a) }",
       0},
      {"function f(x) { x[0] = 1 } BEGIN { for (i = 0; i < 3; i++) a[i] = 0; print a[0]; f(a) }",
       2},
  };
  for (const Case& c : cases) {
    Analysed a = analysed(c.src);
    EXPECT_EQ(zeroSlotCleanReads(a.program.get()).size(), c.reads) << c.src;
  }
}

TEST_F(ValueEligibility, CallFacts) {
  Analysed a = analysed("function f(x, y) { } BEGIN { f(1, 2); f(1); g(1, 2, 3); g() }");
  auto mins = collectMinArgs(a.program.get());
  EXPECT_EQ(mins["f"], 1);
  EXPECT_EQ(mins["g"], 0);  // unknown names count too
  EXPECT_TRUE(hasBareVarCallArg(analysed("function f(x) { } BEGIN { f(v) }").program.get()));
  EXPECT_FALSE(hasBareVarCallArg(analysed("function f(x) { } BEGIN { f(v + 1) }").program.get()));
}

// ---- Cases the analysis, followed literally, would get wrong ----------------

TEST_F(ValueEligibility, EveryPassedArgumentCounts) {
  // One call passes no argument: the string passed by the other still
  // reaches the parameter.
  Analysed a = analysed("function f(p) { return p + 1 } BEGIN { f(); f(\"s\") }");
  EXPECT_FALSE(a.var("f", "p")->numericEligible);
  EXPECT_TRUE(has(a.var("f", "p")->reasons, "passed a STRING literal argument at a call site"));
}

TEST_F(ValueEligibility, MissingArgumentsAreUninitialisedSources) {
  // t is never passed: returned on a path that did not set it, the
  // uninitialised value reaches x, whose string is observed.
  Analysed a = analysed(
      "function f(p, t) { if (p) t = 1; return t } BEGIN { f(1, 2); x = f(0); print x \"\" }");
  EXPECT_FALSE(a.var("", "x")->numericEligible);
  EXPECT_FALSE(a.res.functions.find("f")->returnPure);
  // A local parameter set before every use keeps its verdict.
  Analysed b = analysed(
      "function f(n,   i, s) { s = 0; for (i = 0; i < n; i++) s += i; return s } "
      "BEGIN { x = f(3); print x \"\" }");
  EXPECT_TRUE(b.var("f", "i")->numericEligible)
      << ::testing::PrintToString(b.var("f", "i")->reasons);
  EXPECT_TRUE(b.res.functions.find("f")->returnPure);
  EXPECT_TRUE(b.var("", "x")->numericEligible);
}

TEST_F(ValueEligibility, UserCallsEndPureNumberFacts) {
  // f may leave y holding an element that is absent; the copy into x must
  // carry that, though y held a pure number before the call.
  Analysed a = analysed("function f() { y = z[1] } BEGIN { y = 1; f(); x = y; print x \"\" }");
  EXPECT_FALSE(a.var("", "x")->numericEligible);
  EXPECT_FALSE(a.var("", "y")->numericEligible);
}

TEST_F(ValueEligibility, ClosureInvocationsAreUnmodelledCalls) {
  // The closure runs f, which assigns y an element read: after the closure
  // is invoked, y is not a pure number any more, in straight-line code and
  // in a loop alike.
  const char* srcs[] = {
      "function f() { y = z[1] } BEGIN { y = 1; g = lambda() { f() }; g.(); x = y; print x \"\" }",
      "function f() { y = z[1] } BEGIN { y = 1; g = lambda() { f() }; "
      "while (n < 2) { n++; g.(); x = y }; print x \"\" }",
  };
  for (const char* src : srcs) {
    Analysed a = analysed(src, dlDorrik);
    EXPECT_FALSE(a.var("", "x")->numericEligible) << src;
  }
  // Facts made inside a lambda body do not hold where it is defined.
  Analysed b = analysed("BEGIN { g = lambda() { w = 1 }; print w }", dlDorrik);
  EXPECT_TRUE(has(b.var("", "w")->reasons, "printed directly (bare print argument)"));
  // An array handed to a closure may receive anything.
  Analysed c = analysed("BEGIN { a[1] = 1; g = lambda(t) { t[1] = 2 }; g.(a) }", dlDorrik);
  EXPECT_TRUE(has(c.var("", "a")->valueReasons, "array passed to an unmodelled call"));
}

TEST_F(ValueEligibility, StructFieldsAndSlicesAreNoNumbers) {
  const char* srcs[] = {
      "struct P { name: str, age: int }\nBEGIN { p = P(\"a\", 1); x = p.name; print x \"\" }",
      "BEGIN { s = \"abc\"; x = s[1:2]; print x \"\" }",
  };
  for (const char* src : srcs) {
    Analysed a = analysed(src, dlDorrik);
    EXPECT_TRUE(has(a.var("", "x")->reasons, "assigned non-pure-numeric expression")) << src;
  }
  Analysed r = analysed(
      "struct P { name: str }\nfunction f(p) { return p.name } BEGIN { print f(P(\"n\")) }",
      dlDorrik);
  EXPECT_FALSE(r.res.functions.find("f")->returnPure);
}

TEST_F(ValueEligibility, NodePoolKeysAreNoUninitialisedValues) {
  // The walker tests each child before following it: the node-pool analysis
  // proves t always present, so reading it as a key observes nothing.
  const std::string build =
      "function build(L, R, d,   k) { k = ++n; if (d == 0) { L[k] = 0; R[k] = 0 } else "
      "{ L[k] = build(L, R, d - 1); R[k] = build(L, R, d - 1) } return k }\n";
  Analysed guarded =
      analysed(build +
                   "function count(L, R, t,   c) { c = 1; if (L[t]) c += count(L, R, "
                   "L[t]); if (R[t]) c += count(L, R, R[t]); return c }\n"
                   "BEGIN { root = build(A, B, 3); print count(A, B, root) }",
               dlDorrik);
  EXPECT_TRUE(guarded.var("count", "t")->numericEligible)
      << ::testing::PrintToString(guarded.var("count", "t")->reasons);
  Analysed unguarded =
      analysed(build +
                   "function count(L, R, t) { if (t == 0) return 0; return 1 + count(L, R, L[t]) + "
                   "count(L, R, R[t]) }\nBEGIN { root = build(A, B, 3); print count(A, B, root) }",
               dlDorrik);
  EXPECT_FALSE(unguarded.var("count", "t")->numericEligible);
}

TEST_F(ValueEligibility, DeclarationsAssign) {
  // A let's initial value is an assignment like any other.
  Analysed a = analysed("BEGIN { let s = \"abc\"; b[1] = s; s = 1; print b[1] }", dlDorrik);
  const std::string& hidden = *a.res.lexicalLets.begin();
  EXPECT_TRUE(has(a.var("", hidden)->reasons, "assigned STRING literal"));
  EXPECT_FALSE(a.var("", "b")->valueNumericEligible);
}

TEST_F(ValueEligibility, NamedArgumentsReachTheirParameters) {
  Analysed a = analysed("function f(a, b) { return a + b } BEGIN { f(b: \"s\", a: 1) }", dlDorrik);
  EXPECT_TRUE(has(a.var("f", "b")->reasons, "passed a STRING literal argument at a call site"));
  EXPECT_FALSE(has(a.var("f", "a")->reasons, "passed a STRING literal argument at a call site"));
}

TEST_F(ValueEligibility, LongChainsNeedNoDeepStack) {
  std::string cat = "\"a\"", sum = "0", chain;
  for (int i = 0; i < 20000; ++i) cat += " \"b\"";
  for (int i = 0; i < 20000; ++i) sum += " + 1";
  for (int i = 0; i < 20000; ++i) chain += "if (c) x = " + std::to_string(i) + "; else ";
  chain += "x = 1";
  Analysed a = analysed("BEGIN { s = " + cat + "; n = " + sum + "; " + chain + "; print n }");
  EXPECT_TRUE(has(a.var("", "s")->reasons, "assigned non-pure-numeric expression"));
  EXPECT_TRUE(a.var("", "n")->numericEligible);
  EXPECT_TRUE(a.var("", "x")->numericEligible);
}

}  // namespace
}  // namespace ombrix
