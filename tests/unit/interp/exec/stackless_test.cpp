// Tests of the stackless runner for linear recursion: which functions are
// eligible, the order in which levels evaluate, deep recursion, let scopes,
// the unwind after an error at depth, and control flow out of a level.
#include "interp/exec/stackless.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "interp/eval/eval_func.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

thread_local std::string gCaptured;

void captureText(RtObject*, std::string_view text) { gCaptured.append(text); }

// An interpreter over an analysed program (tail calls marked), output captured.
InterpRef analysedInterp(std::string_view src) {
  initAnalyzer();
  NodeRef program = parseSourceRaising(src, dlCommon2024, "", false, "", false);
  AnalysisResult analysis;
  analyze(program.get(), dlCommon2024, analysis);
  InterpRef in = newInterp(program, {}, dlCommon2024, false, analysis, false);
  OutputSinkHook sink;
  sink.fn = captureText;
  setOutputSink(*in, sink);
  return in;
}

std::string outputOf(std::string_view src) {
  InterpRef in = analysedInterp(src);
  gCaptured.clear();
  runProgram(*in);
  return gCaptured;
}

Node* functionNamed(Interp& in, std::string_view name) {
  NodeRef* f = in.functions.find(name);
  return f ? f->get() : nullptr;
}

struct EligibilityCase {
  const char* program;
  bool eligible;
};

TEST(Stackless, Eligibility) {
  const EligibilityCase cases[] = {
      {"function f(n) { if (n <= 1) return 1; return n * f(n - 1) }", true},
      {"function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2) }", false},
      {"function f(n) { if (n <= 0) return 0; return f(f(n - 1)) }", false},
      {"function f(n) { if (n <= 0) return 0; x = f(n - 1); return x + f(n - 1) }", false},
      {"function f(n) { return n <= 0 ? 0 : 1 + f(n - 1) }", false},
      {"function f(n) { if (n <= 0) return 0; return 1 + g(n - 1) }", false},
      {"function f(n) { if (n <= 0) return 0; n-- }", false},
      {"function f(n) { if (n <= 0) { return 0 } else { n = n - 1 } return 1 + f(n) }", true},
      // The only earlier `return` belongs to a lambda: no base case.
      {"function f(n) { g = lambda(x) { return x }; return 1 + f(n - 1) }", false},
      // The self call must run on every evaluation of the final expression:
      // one under a branch or the right side of `&&`/`||` is left alone.
      {"function f(n) { if (n > 5) return 0; return n < -5 ? n : 1 + f(n - 2) }", false},
      {"function f(n) { if (n > 5) return 0; return n >= -5 ? 1 + f(n - 2) : n }", false},
      {"function f(n) { if (n > 5) return 0; return n < -5 ? n : n > 0 ? 1 : f(n - 2) }", false},
      {"function f(n) { if (n > 5) return 0; return n > -5 && f(n - 2) }", false},
      {"function f(n) { if (n > 5) return 0; return n < -5 || f(n - 2) }", false},
      {"function f(n) { if (n > 5) return 0; return 1 + (n < -5 ? 0 : f(n - 2)) }", false},
      // Guards that evaluate the self call first, or beside it, keep it.
      {"function f(n) { if (n > 5) return 0; return f(n + 1) > 2 ? 1 : n }", true},
      {"function f(n) { if (n > 5) return 0; return f(n + 1) && n }", true},
      {"function f(n) { if (n > 5) return 0; return (n > 1 ? 2 : 3) + f(n + 1) }", true},
      {"function f(n) { if (n <= 0) return 0; return f(n - 1) }", true},
      // An effect left of the self call would run after the deeper levels'.
      {"function g(x) { print x; return 0 }\n"
       "function f(n) { if (n <= 0) return 0; return g(n) + f(n - 1) }",
       false},
      {"function g(x) { print x; return 0 }\n"
       "function f(n) { if (n <= 0) return 0; return f(n - 1) + g(n) }",
       true},
  };
  for (const EligibilityCase& c : cases) {
    InterpRef in = analysedInterp(c.program);
    Node* self = nullptr;
    EXPECT_EQ(analyzeLinearRecursion(functionNamed(*in, "f"), self), c.eligible) << c.program;
    EXPECT_EQ(self != nullptr, c.eligible) << c.program;
  }
}

struct ProgramCase {
  const char* program;
  const char* want;
};

TEST(Stackless, Results) {
  const ProgramCase cases[] = {
      {"function f(n) { if (n <= 1) return 1; return n * f(n - 1) }\n"
       "BEGIN { print f(10), (f(100000) > 1e308), f(1) }",
       "3628800 1 1\n"},
      // Depth far beyond what native recursion of the tree walker would take.
      {"function r(n) { if (n == 0) return 0; return 1 + r(n - 1) }\nBEGIN { print r(1000000) }",
       "1000000\n"},
      // The self call's argument of every level runs in the descent, the
      // rest of the final expression on the way back, innermost first.
      {"function g(x) { s = s x \",\"; return 0 }\n"
       "function h(n) { t = t n \",\"; return n }\n"
       "function f(n) { if (n == 0) return 0; return f(h(n - 1)) + g(n) }\n"
       "BEGIN { f(3); print t; print s }",
       "2,1,0,\n1,2,3,\n"},
      // An effect left of the self call runs before the deeper levels, as
      // the ordinary route runs it.
      {"function g(x) { s = s x \",\"; return 0 }\n"
       "function h(n) { t = t n \",\"; return n }\n"
       "function f(n) { if (n == 0) return 0; return g(n) + f(h(n - 1)) }\n"
       "BEGIN { f(3); print t; print s }",
       "2,1,0,\n3,2,1,\n"},
      // A string accumulator keeps its text.
      {"function j(n) { if (n == 0) return \"\"; return j(n - 1) n }\nBEGIN { print j(5) }",
       "12345\n"},
      // Each level has its own let scope.
      {"function f(n) { let t = n * 2; if (n == 0) return 0; return t + f(n - 1) }\n"
       "BEGIN { print f(4) }",
       "20\n"},
      // A base case that returns a tail call still answers that call's value.
      {"function g(x) { return x * 100 }\n"
       "function f(n) { if (n == 0) return g(7); return 1 + f(n - 1) }\nBEGIN { print f(3) }",
       "703\n"},
      // A scalar the function stores into an unset variable passed to it
      // stays the function's, as on the ordinary route.
      {"function f(n, u) { if (n == 0) { u = 5; return 0 } return 1 + f(n - 1, u) }\n"
       "BEGIN { print f(3, v) \"[\" v \"]\" }",
       "3[]\n"},
      // Guarded self calls, on the ordinary route.
      {"function f(n) { if (n > 5) return 0; return n < -5 ? n : 1 + f(n - 2) }\n"
       "function g(n) { if (n > 5) return 0; return n < -5 || g(n - 2) }\n"
       "BEGIN { print f(0), f(9), g(0), g(-7) }",
       "-3 0 1 1\n"},
      // A bare self call in the final `return` reuses its level: far deeper
      // than the levels the runner would keep, with locals reset each pass.
      {"function t(n, acc,   loc) { if (loc != \"\") return -1; loc = 1; if (n == 0) return acc; "
       "return t(n - 1, acc + 1) }\n"
       "function u(n) { let k = n; if (k == 0) return \"done\"; return u(k - 1) }\n"
       "BEGIN { print t(2500000, 0), u(2500000), t(0, \"x\") }",
       "2500000 done x\n"},
      // In numeric and condition contexts too.
      {"function f(n) { if (n <= 0) return 0; return 2 + f(n - 1) }\n"
       "BEGIN { x = f(50000) + 1; if (f(3)) print x, -f(2) }",
       "100001 -4\n"},
  };
  for (const ProgramCase& c : cases) EXPECT_EQ(outputOf(c.program), c.want) << c.program;
}

TEST(Stackless, UnsupportedControlFlow) {
  InterpRef in = analysedInterp(
      "function f(n) {\n break\n if (n == 0) return 0; return 1 + f(n - 1) }\n"
      "BEGIN { f(2) }");
  gCaptured.clear();
  try {
    runProgram(*in);
    FAIL() << "expected an error";
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()),
              "unsupported control flow in stackless recursive function 'f' at line 1");
  }
  EXPECT_TRUE(in->frames.empty());
  EXPECT_EQ(in->callDepth, 0);
}

// An error at depth 1000, in the descent or in the ascent, leaves frames,
// let scopes and the call depth as they were; a later call runs normally.
TEST(Stackless, ErrorAtDepthUnwinds) {
  const char* programs[] = {
      "function f(n) { let t = n; if (n == 1000) return nope(); if (n >= 2000) return 0; "
      "return t + f(n + 1) }",
      "function bad(n) { if (n == 1000) return nope(); return n }\n"
      "function f(n) { let t = n; if (n >= 2000) return 0; return bad(t) + f(n + 1) }",
  };
  for (const char* src : programs) {
    InterpRef in = analysedInterp(src);
    NodeRef call = newCall("f", NodeList{testing::num(0)}, false, 1, 1);
    size_t frames = in->frames.size(), lets = in->letScopes.size();
    int64_t depth = in->callDepth;
    AwkValue v;
    EXPECT_THROW(evalExpr(*in, call.get(), v), ValueError) << src;
    EXPECT_EQ(in->frames.size(), frames) << src;
    EXPECT_EQ(in->letScopes.size(), lets) << src;
    EXPECT_EQ(in->callDepth, depth) << src;
    NodeRef later = newCall("f", NodeList{testing::num(1500)}, false, 1, 1);
    evalExpr(*in, later.get(), v);
    EXPECT_EQ(toNum(v), 1500.0 * 500 + (499.0 * 500) / 2) << src;
    EXPECT_FALSE(in->stacklessCallActive);
  }
}

TEST(Stackless, KeepsCapabilityScope) {
  InterpRef in = analysedInterp("function f(n) { if (n == 0) return 0; return 1 + f(n - 1) }");
  Node* fn = functionNamed(*in, "f");
  fn->fnCapabilityScoped() = true;
  fn->fnCapabilities() = capEnv;
  NodeRef call = newCall("f", NodeList{testing::num(3)}, false, 1, 1);
  AwkValue v;
  ASSERT_TRUE(runStacklessLinearRecursion(*in, call.get(), fn, v));
  EXPECT_EQ(toNum(v), 3.0);
  EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));  // popped again
}

// The final expression of a level runs inside the function's grant: a
// function granted only "env" cannot start a command there.
TEST(StacklessDeathTest, CapabilityScopeHoldsInTheAscent) {
  EXPECT_EXIT(
      {
        InterpRef in = analysedInterp(
            "function f(n) { if (n == 0) return 0; return f(n - 1) + system(\"true\") }");
        Node* fn = functionNamed(*in, "f");
        fn->fnCapabilityScoped() = true;
        fn->fnCapabilities() = capEnv;
        NodeRef call = newCall("f", NodeList{testing::num(2)}, false, 1, 1);
        AwkValue v;
        runStacklessLinearRecursion(*in, call.get(), fn, v);
        std::exit(0);
      },
      ::testing::ExitedWithCode(2), "capability denied: proc");
}

TEST(Stackless, IneligibleLeavesNothing) {
  InterpRef in =
      analysedInterp("function f(n) { if (n < 2) return n; return f(n - 1) + f(n - 2) }");
  Node* fn = functionNamed(*in, "f");
  NodeRef call = newCall("f", NodeList{testing::num(10)}, false, 1, 1);
  AwkValue v;
  EXPECT_FALSE(runStacklessLinearRecursion(*in, call.get(), fn, v));
  EXPECT_TRUE(fn->fnStacklessAnalyzed().load());
  EXPECT_FALSE(fn->fnStacklessEligible().load());
  EXPECT_EQ(in->callDepth, 0);
  evalExpr(*in, call.get(), v);
  EXPECT_EQ(toNum(v), 55.0);
}

}  // namespace
}  // namespace ombrix
