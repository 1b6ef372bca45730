// Tests of the call routes that skip boxed values or the statement layer
// (numeric calls, sole-return bodies): each case is a program whose output
// must be what the general value route gives, on the first call of a site
// and on later ones, when the routes are already decided.
#include "interp/exec/typed_calls.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/system/platform.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

// What the program prints (then "error: " and the message when it fails).
std::string outputOf(std::string_view src) {
  return testing::runReportingErrors(src, dlCommon2024);
}

struct RouteCase {
  const char* program;
  const char* output;
};

const RouteCase kRoutes[] = {
    {"function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }\n"
     "BEGIN { print fib(20), fib(1) + fib(0), fib(\"7\") }",
     "6765 1 13\n"},
    // Linear recursion by the stackless runner, from the value and the
    // numeric route, before and after the facts are cached.
    {"function d(n) { if (n <= 0) return 0; return d(n - 1) + 1 }\n"
     "BEGIN { print d(100000), d(3) + d(4), d(2) * 2, d(100000) + 1 }",
     "100000 7 4 100001\n"},
    // String parameters compare as strings, also through a numeric call.
    {"function lt(a, b) { return a < b }\n"
     "BEGIN { print lt(\"10\", \"9\"), lt(10, 9), lt(\"10\", 9) + 0, lt(\"abc\", 1) + lt(\"abc\", "
     "1) }",
     "1 0 1 0\n"},
    {"function f(s) { return s }\n"
     "BEGIN { print (f(\"10\") < f(\"9\")), (f(\"abc\") == 0), f(\"3x\") + 1, (f(10) < f(9)) }",
     "1 0 4 0\n"},
    // One branch a string, the other a number: the numeric route converts,
    // the value route keeps the text.
    {"function f(n) { return n ? \"x\" n : n + 1 }\n"
     "BEGIN { print f(0) + 1, f(1) \"\", f(1) + 0; for (i = 0; i < 3; i++) s = s f(i % 2) + 1; "
     "print s }",
     "2 x1 0\n212\n"},
    // An uninitialised result: a body that only calls, a returned unset name.
    {"function h() { return 5 }\nfunction g() { h() }\nfunction u(n) { return q }\n"
     "BEGIN { print g() + 1, \"[\" g() \"]\", \"[\" u(1) \"]\", u(1) + 0, length(u(2)) }",
     "1 [] [] 0 0\n"},
    // A parameter that becomes an array in the callee reaches the caller.
    {"function fill(a, n) { a[n] = n; return n < 1 ? 0 : fill(a, n - 1) + fill(a, n - 2) + 1 }\n"
     "BEGIN { print fill(arr, 5) + 0, length(arr) }",
     "12 7\n"},
    // Locals as extra parameters start uninitialised on every call.
    {"function f(n,   t) { return t n + (t = n) * 0 }\nBEGIN { print f(1) + f(2) + f(3) \"\" }",
     "6\n"},
    // Comparisons of parameters: beyond 2^53, signed zeros, a string
    // constant against a number, uninitialised against 0 and "".
    {"function c(a, b) { return a < b ? \"lt\" : (a == b ? \"eq\" : \"gt\") }\n"
     "BEGIN { big = 2^53; print c(big, big + 2), c(-0, 0), c(\"10\", 9), c(x, 0), c(x, \"\"), "
     "c(1e300, 1e299);"
     " for (i = 0; i < 3; i++) printf \"%s \", c(i, 1); print \"\" }",
     "lt eq lt eq eq gt\nlt eq gt \n"},
    // The numeric route's comparison with an uninitialised parameter.
    {"function z(a) { return a < 1 ? \"lt\" : \"ge\" }\nBEGIN { print z(), z(\"\"), z(0.5), "
     "z(\"a\") }",
     "lt lt lt ge\n"},
};

TEST(TypedCalls, FastRoutesAgreeWithTheValueRoute) {
  for (const RouteCase& c : kRoutes) EXPECT_EQ(outputOf(c.program), c.output) << c.program;
}

TEST(TypedCalls, ErrorsInSoleReturnBodiesRestoreTheCallState) {
  const RouteCase kErrors[] = {
      {"function f(n) { return n + nofn(n) }\nBEGIN { print f(1) + 1 }",
       "error: call to undefined function 'nofn' at line 1\n"},
      {"function f(n) { return n < 1 ? nofn(n) : f(n - 1) + 1 }\nBEGIN { x = f(3); print x }",
       "error: call to undefined function 'nofn' at line 1\n"},
  };
  for (const RouteCase& c : kErrors) EXPECT_EQ(outputOf(c.program), c.output) << c.program;
}

// Named arguments and an all-empty names list take the general binder,
// through the numeric route as through the value route.
TEST(TypedCalls, NamedArgumentsOnTheNumericRoute) {
  InterpRef in = testing::interpOf("function f(a, b) { return a - b * 10 }\nBEGIN { }");
  NodeRef named = newCall("f", NodeList{testing::num(1), testing::num(2)}, false, 1, 1);
  named->callArgNames() = StrList{"b", "a"};
  NodeRef positional = newCall("f", NodeList{testing::num(1), testing::num(2)}, false, 1, 1);
  positional->callArgNames() = StrList{"", ""};
  NodeRef wrong = newCall("f", NodeList{testing::num(1)}, false, 1, 1);
  wrong->callArgNames() = StrList{"c"};
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(evalNum(*in, named.get()), -8.0);
    EXPECT_EQ(evalNum(*in, positional.get()), -19.0);
    AwkValue v;
    evalExpr(*in, named.get(), v);
    EXPECT_EQ(toNum(v), -8.0);
    EXPECT_THROW(evalNum(*in, wrong.get()), ValueError);
    EXPECT_TRUE(in->frames.empty());
    EXPECT_EQ(in->callDepth, 0);
  }
}

// In dorrik arithmetic of integer literals is integer arithmetic: a function
// returning it gives the exact digits and the overflow error whichever
// route runs it (leaf, numeric, body), on the first call and on later ones;
// a caller that wants a number still gets the double.
TEST(TypedCalls, IntegerLiteralArithmeticReturnsAsTheBodyDoes) {
  const RouteCase kCases[] = {
      {"function f() { return 9007199254740993 + 0 }\nBEGIN { print f(); print f(), f() + 0 }",
       "9007199254740993\n9007199254740993 9007199254740992\n"},
      {"function f(q) { q = 1; return -(9007199254740993 + 0) }\nBEGIN { x = f(); print x, f() }",
       "-9007199254740993 -9007199254740993\n"},
      // The overflow error is fatal (reported on standard error): no
      // double is printed.
      {"function f() { return 9223372036854775807 + 1 }\nBEGIN { print f() }", ""},
      {"function f(n) { return n + 9007199254740993 }\nBEGIN { print f(0) }", "9007199254740992\n"},
  };
  for (const RouteCase& c : kCases)
    EXPECT_EQ(testing::runReportingErrors(c.program, dlDorrik), c.output) << c.program;
}

int runDeepSoleReturn(void* out) {
  *static_cast<std::string*>(out) = outputOf(
      "function d(n) { return n ? d(n - 1) + 1 : 0 }\nBEGIN { print d(100000), d(100000) + 1 }");
  return 0;
}

// A sole-return body recursing 100000 deep on the native stack, as the
// driver runs programs (on a large stack).
TEST(TypedCalls, SoleReturnRecursionIsDeep) {
  std::string out;
  runOnLargeStack(runDeepSoleReturn, &out, kProgramStackBytes);
  EXPECT_EQ(out, "100000 100001\n");
}

// The sole-return fact is the body's shape: a let, a second statement or a
// tail call sends the body through the statement layer.
TEST(TypedCalls, SoleReturnShapes) {
  const struct {
    const char* program;
    bool sole;
  } kShapes[] = {
      {"function f(n) { return n + 1 }", true},
      {"function f(n) { return }", false},
      {"function f(n) { n++; return n }", false},
      {"function f(n) { print n }", false},
      {"function f(n) { return g(n) }\nfunction g(n) { return n }", false},
  };
  for (const auto& c : kShapes) {
    InterpRef in = testing::interpOf(std::string(c.program) + "\nBEGIN { }");
    Node* fn = in->functions.find("f")->get();
    EXPECT_EQ(soleReturnExpr(fn) != nullptr, c.sole) << c.program;
    EXPECT_EQ(fn->fnSoleReturn().load(), c.sole ? 1 : -1) << c.program;
  }
}

}  // namespace
}  // namespace ombrix
