// Tests of user-function calls and argument binding: positional and missing
// arguments, arrays by reference, unset arguments that become arrays, pool
// rows reused across depths, and the binding facts cached on a function
// node, which belong to the interpreter that decided them.
#include "interp/exec/user_calls.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/system/capability.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

thread_local std::string gOut;

void captureText(RtObject*, std::string_view text) { gOut.append(text); }

// An interpreter over the analysed program; without `analysed` it forgets
// which parameters are arrays or native floats, as before any analysis.
InterpRef interpOver(const NodeRef& program, bool analysed) {
  InterpRef in = newInterp(program, {}, dlCommon2024, false, AnalysisResult{}, false);
  if (!analysed) {
    in->arrayParams.clear();
    in->nativeFloatBindings.clear();
  }
  in->outputSink.fn = captureText;
  return in;
}

// What the program prints (then "error: " and the message when it fails).
std::string outputOf(std::string_view src, bool analysed) {
  initAnalyzer();
  NodeRef program = parseSourceRaising(src, dlCommon2024, "", false, "", false);
  InterpRef in = interpOver(program, analysed);
  gOut.clear();
  try {
    runProgram(*in);
  } catch (const std::exception& e) {
    gOut += std::string("error: ") + e.what() + "\n";
  }
  EXPECT_TRUE(in->frames.empty()) << src;
  EXPECT_EQ(in->callDepth, 0) << src;
  return gOut;
}

struct CallCase {
  const char* program;
  const char* output;
};

// The same output with and without the analyses (arrays by parameter known
// or not).
const CallCase kCalls[] = {
    {"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }\nBEGIN { print fib(15) }",
     "610\n"},
    {"function f(a, b, c) { return a \"|\" b \"|\" c \"|\" (b + 0) }\nBEGIN { print f(1) }",
     "1|||0\n"},
    {"function f(a) { return a }\nfunction g() { print \"evaluated\"; return 1 }\n"
     "BEGIN { print f(1, g()) }",
     "1\n"},
    {"function f(n, t) { t[n] = n; return length(t) }\nBEGIN { print f(1); print f(2) }", "1\n1\n"},
    {"function add(a) { a[\"k\"] = 1 }\nBEGIN { x[\"j\"] = 2; add(x); print length(x), x[\"k\"] }",
     "2 1\n"},
    {"function add(a) { a[\"k\"] = 1 }\nBEGIN { add(u); print length(u) }", "1\n"},
    // An unset argument handed on to a callee that makes it an array.
    {"function g(a) { a[\"k\"] = 7 }\nfunction f(x) { g(x) }\nBEGIN { f(u); print length(u), "
     "u[\"k\"] }",
     "1 7\n"},
    // A scalar the callee stores into a shared unset parameter stays its own.
    {"function f(x) { x = 5; return x }\nBEGIN { print f(u); print length(u) \"|\" u \"|\" }",
     "5\n0||\n"},
    {"function s(a, n) { return a n }\nBEGIN { print s(\"a\", 1 + 1), s(\"b\" \"c\", 3) }",
     "a2 bc3\n"},
    // One depth's row serves functions of different sizes and kinds in turn.
    {"function a(x, y, z) { return x + y + z }\nfunction b(x) { return x * 2 }\n"
     "function c(n, t) { t[1] = n; return t[1] }\n"
     "BEGIN { print a(1, 2, 3), b(4), a(b(1), 2, 3), c(5), b(c(6)), a(1) }",
     "6 8 7 5 12 1\n"},
    // A parameter that held a string gets a number at the same depth.
    {"function f(v) { return v }\nBEGIN { print f(\"str\"), f(2 * 3), f(\"x\") f(1 - 1) }",
     "str 6 x0\n"},
    {"function f(n) { if (n > 0) return f(n - 1) + 1; return 0 }\nBEGIN { print f(200) }", "200\n"},
    // Leaf, numeric and value calls from one site, before and after the
    // routes are decided.
    {"function sq(x) { return x * x }\nfunction g(k) { return k \"\" }\n"
     "function f(n) { s = 0; for (i = 1; i <= n; i++) s += sq(i) + g(i); return s }\n"
     "BEGIN { print f(3), f(3) + 1, f(2) f(1); for (j = 0; j < 3; j++) printf \"%s \", g(j) g(j) + "
     "1; print \"\" }",
     "20 21 82\n01 12 23 \n"},
};

TEST(UserCalls, ResultsWithAndWithoutAnalyses) {
  for (const CallCase& c : kCalls) {
    EXPECT_EQ(outputOf(c.program, false), c.output) << c.program;
    EXPECT_EQ(outputOf(c.program, true), c.output) << c.program << " (analysed)";
  }
}

TEST(UserCalls, ArrayParameterErrorsRestoreTheCallState) {
  const CallCase kErrors[] = {
      {"function f(a) { a[1] = 1 }\nBEGIN { s = 3; f(s) }",
       "error: array parameter received a scalar argument\n"},
      {"function f(a) { a[1] = 1 }\nBEGIN { f(1 + 2) }",
       "error: array parameters require an array variable argument\n"},
      {"function f(a) { a[1] = 1 }\nfunction g(n) { return n + f(n) }\nBEGIN { print g(1) }",
       "error: array parameters require an array variable argument\n"},
      // The error comes after the call site took its decided route.
      {"function f(a, k) { if (k) a[1] = 1; return 1 }\n"
       "BEGIN { print f(x, 0) + f(x, 0); s = 1; print f(x, 1) + 0; print f(s, 1) + 0 }",
       "2\n1\nerror: array parameter received a scalar argument\n"},
  };
  for (const CallCase& c : kErrors) EXPECT_EQ(outputOf(c.program, true), c.output) << c.program;
}

// Two interpreters over one tree: the facts the first cached on the function
// node must not decide how the second, whose analyses differ, binds.
TEST(UserCalls, CachedFactsBelongToTheirInterpreter) {
  initAnalyzer();
  NodeRef program = parseSourceRaising(
      "function f(p, k) { if (k) { p[\"x\"] = 1; return length(p) } return p }\n"
      "BEGIN { s = 4; print f(s, 0) }",
      dlCommon2024, "", false, "", false);
  for (int round = 0; round < 2; ++round) {
    InterpRef analysed = interpOver(program, true);
    gOut.clear();
    EXPECT_THROW(runProgram(*analysed), ValueError);
    EXPECT_TRUE(analysed->frames.empty());
    EXPECT_EQ(analysed->callDepth, 0);
    InterpRef plain = interpOver(program, false);
    gOut.clear();
    runProgram(*plain);
    EXPECT_EQ(gOut, "4\n");
  }
}

// A capability-scoped body, by the value and the numeric route, on the
// second call too (when the routes are decided), and when it fails.
TEST(UserCalls, CapabilityScopeIsPoppedOnEveryPath) {
  initAnalyzer();
  NodeRef program = parseSourceRaising(
      "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }\n"
      "function bad(n) { return n + fib(n) + nofn(n) }\nBEGIN { }",
      dlCommon2024, "", false, "", false);
  InterpRef in = interpOver(program, true);
  for (const char* name : {"fib", "bad"}) {
    Node* fn = in->functions.find(name)->get();
    fn->fnCapabilityScoped() = true;
    fn->fnCapabilities() = capEnv;
  }
  NodeRef call = newCall("fib", NodeList{testing::num(10)}, false, 1, 1);
  NodeRef sum = newBinary(boAdd, call, testing::num(1));
  for (int round = 0; round < 2; ++round) {
    AwkValue v;
    evalExpr(*in, call.get(), v);
    EXPECT_EQ(toNum(v), 55.0);
    EXPECT_EQ(evalNum(*in, sum.get()), 56.0);
    EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
  }
  NodeRef badCall = newCall("bad", NodeList{testing::num(3)}, false, 1, 1);
  for (int round = 0; round < 2; ++round) {
    AwkValue v;
    EXPECT_THROW(evalExpr(*in, badCall.get(), v), ValueError);
    EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
    EXPECT_TRUE(in->frames.empty());
    EXPECT_EQ(in->callDepth, 0);
  }
}

TEST(UserCalls, StampsAreFreshAndNonZero) {
  uint32_t a = nextBindStamp(), b = nextBindStamp();
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
}

// A call caches the function it reached; inside a recursive function that
// cache must not own its function, or the function, its body and the call
// would hold one another and dropping the program would free none of them.
TEST(UserCalls, DroppingARecursiveProgramFreesItsFunctions) {
  for (const char* src : {
           "function f(n) { return n <= 0 ? 0 : n + f(n - 1) } BEGIN { print f(4) }",
           "function f(n) { if (n > 0) return g(n - 1); return 0 }\n"
           "function g(n) { return f(n) } BEGIN { print f(3) }",
       }) {
    initAnalyzer();
    NodeRef program = parseSourceRaising(src, dlCommon2024, "", false, "", false);
    NodeRef fn = program->items()[0];
    {
      InterpRef in = interpOver(program, true);
      runProgram(*in);
    }
    program = nullptr;
    EXPECT_EQ(fn->refCount.load(), 1) << src;
  }
}

}  // namespace
}  // namespace ombrix
