// Closures: which names a lambda captures (and in what order), capture by
// value at evaluation time, calls with defaults, typed and named
// parameters, function references as values, and the call errors.
#include "interp/eval/closures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/tree/ast_walk.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/interp/interp_test_util.hpp"

namespace ombrix {
namespace {

using testing::runCaptured;

// The message of the error a run raises, or "" when it completes.
std::string runError(std::string_view src) {
  try {
    runCaptured(src);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The first nkLambda of the program, depth first.
Node* firstLambda(Node* n) {
  if (!n) return nullptr;
  if (n->kind() == nkLambda) return n;
  Node* found = nullptr;
  forEachChild(n, [&found](Node* c) {
    if (!found) found = firstLambda(c);
  });
  return found;
}

std::string joined(const std::vector<std::string_view>& names) {
  std::string s;
  for (std::string_view n : names) {
    if (!s.empty()) s += ",";
    s += n;
  }
  return s;
}

// The free names, then " | " and the free names used only as arrays.
std::string freeNamesOf(std::string_view src, bool withArrayUses = false) {
  InterpRef in = testing::interpOf(src, {}, dlDorrik);
  Node* lam = firstLambda(in->program.get());
  if (!lam) return "<no lambda>";
  std::vector<std::string_view> bound(lam->lamParams().begin(), lam->lamParams().end());
  letNamesIn(lam->lamBody().get(), bound);
  FreeNameState st;
  st.in = in.get();
  collectFreeNames(lam->lamBody().get(), st, bound);
  if (!withArrayUses) return joined(st.seen);
  return joined(st.seen) + " | " + joined(st.arrayUses);
}

struct Case {
  const char* src;
  const char* want;
};

TEST(Closures, FreeNamesInFirstOccurrenceOrder) {
  const Case cases[] = {
      {"BEGIN { f = lambda() { return b + a + b } }", "b,a"},
      {"BEGIN { f = lambda(x) { return x + y } }", "y"},
      {"BEGIN { f = lambda() { let y = 1; return y + z } }", "z"},
      {"BEGIN { f = lambda() { return NR FS ENVIRON[\"H\"] RT } }", "RT"},
      {"function g1(v) { return v }\nBEGIN { f = lambda() { return g1(1) } }", ""},
      {"BEGIN { f = lambda() { return h(1) } }", "h"},
      {"BEGIN { f = lambda() { return length(s) } }", "s"},
      // Inner parameter q is bound in the inner lambda only; p is bound by
      // the outer one; r is free in both.
      {"BEGIN { f = lambda(p) { return lambda(q) { return p + q + r } } }", "r"},
      {"BEGIN { f = lambda() { return lambda(q = d) { return q + e } } }", "d,e"},
      // Subscripted arrays are reached by name when the body runs.
      {"BEGIN { f = lambda() { return arr[1] + (1 in seen) } }", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(freeNamesOf(c.src), c.want) << c.src;
}

TEST(Closures, ArrayUsesAreRecordedApart) {
  const Case cases[] = {
      {"BEGIN { f = lambda() { return a[1] (1 in b); delete c[1]; for (k in d) n++ } }",
       "n | a,b,c,d"},
      // Bound by the lambda itself or by a nested one: not free.
      {"BEGIN { f = lambda(a) { let b = [1]; return a[1] b[0] } }", " | "},
      {"BEGIN { f = lambda() { return lambda(q) { return q[1] p[1] } } }", " | p"},
      // Used both ways, a name is a plain free name too (captured once);
      // built-ins stay live.
      {"BEGIN { f = lambda() { return s[1] length(s) ENVIRON[\"H\"] ARGV[0] } }", "s | s"},
  };
  for (const Case& c : cases) EXPECT_EQ(freeNamesOf(c.src, true), c.want) << c.src;
}

TEST(Closures, LetNamesStopAtNestedLambdas) {
  InterpRef in = testing::interpOf(
      "BEGIN { f = lambda() { let a = 1; if (a) { let b = 2 }; g = lambda() { let c = 3 } } }", {},
      dlDorrik);
  Node* lam = firstLambda(in->program.get());
  ASSERT_NE(lam, nullptr);
  std::vector<std::string_view> names;
  letNamesIn(lam->lamBody().get(), names);
  // The front end may have renamed the lets; the set holds a and b only.
  ASSERT_EQ(names.size(), 2u);
  std::string all = joined(names);
  EXPECT_NE(all.find('a'), std::string::npos) << all;
  EXPECT_NE(all.find('b'), std::string::npos) << all;
  EXPECT_EQ(all.find('c'), std::string::npos) << all;
  names.clear();
  letNamesIn(lam, names);  // a lambda itself declares nothing
  EXPECT_TRUE(names.empty());
}

TEST(Closures, CaptureAndCallBehaviour) {
  const Case cases[] = {
      // Captured by value when the lambda is evaluated.
      {"BEGIN { x = 1; f = lambda() { return x }; x = 2; print f.() }", "1\n"},
      // The parameter wins over a global of the same name.
      {"BEGIN { x = 5; f = lambda(x) { return x * 2 }; print f.(3), x }", "6 5\n"},
      // A let in the body shadows the outer name; nothing is captured for it.
      {"BEGIN { y = 7; f = lambda() { let y = 1; return y }; print f.(), y }", "1 7\n"},
      // Assignment to a captured name changes only the closure's copy.
      {"BEGIN { x = 1; f = lambda() { x = 5; return x }; print f.(), x }", "5 1\n"},
      // Built-in variables are read live when the closure runs.
      {"BEGIN { f = lambda() { return FS }; FS = \",\"; print f.() }", ",\n"},
      // Every evaluation makes a new closure with its own values.
      {"BEGIN { x = 10; a = lambda() { return x }; x = 20; b = lambda() { return x };"
       " print a.(), b.() }",
       "10 20\n"},
      // Defaults are evaluated at call time, missing arguments are empty.
      {"BEGIN { d = 10; f = lambda(a, b = d) { return a + b }; d = 100; print f.(1), f.(1, 2) }",
       "101 3\n"},
      {"BEGIN { f = lambda(a) { return \"[\" a \"]\" }; print f.() }", "[]\n"},
      // A default reads the names of whatever scope calls, anew at each call.
      {"function h(a, g) { return F() } function h2(g) { return F() }\n"
       "BEGIN { F = lambda(y = g * 2) { return y }; g = 20; print h(1, 7), h2(3), F() }",
       "14 6 40\n"},
      {"function app(fn, k) { return fn() }\n"
       "BEGIN { k = 3; F = lambda(y = k + 1) { return y }; print F(), app(F, 9), F() }",
       "4 10 4\n"},
      // A numeric parameter type converts the argument.
      {"BEGIN { f = lambda(v: u8) { return v }; print f.(300) }", "44\n"},
      // Named arguments bind by name among the declared parameters.
      {"BEGIN { f = lambda(a, b) { return a \"-\" b }; print f.(b: 2, a: 1) }", "1-2\n"},
      // A variable holding a closure is called like a function, and captured.
      {"BEGIN { g = lambda(v) { return v + 1 }; h = lambda() { return g(41) }; print h.() }",
       "42\n"},
      // A closure made inside a function captures the function's parameter.
      {"function adder(n) { return lambda(v) { return v + n } }\n"
       "BEGIN { add2 = adder(2); add5 = adder(5); print add2.(1), add5.(1) }",
       "3 6\n"},
      // Nested closures: the inner one captures from the outer call.
      {"BEGIN { mk = lambda(p) { return lambda(q) { return p * q } }; m3 = mk.(3); print m3.(4) }",
       "12\n"},
      // A named function used as a value.
      {"function dbl(v) { return v * 2 }\nBEGIN { g = dbl; print g.(4), g }", "8 function\n"},
      // An unset name is captured as the uninitialised value and left as a global.
      {"BEGIN { f = lambda() { return z + 0 }; print f.(), length(z) }", "0 0\n"},
      // The caller's let scopes are not visible in the body; the closure's
      // let names are its own.
      {"BEGIN { let t = 3; f = lambda() { let t = 9; return t }; print f.(), t }", "9 3\n"},
      // A name used as an array is captured where the maker binds it (a
      // parameter, a capture, a let) and is the global array elsewhere.
      {"BEGIN { g = lambda(x) { h = lambda() { return x[1] (0 in x) }; return h.() };"
       " print g.([7, 8]) }",
       "81\n"},
      {"BEGIN { x[1] = \"G\"; g = lambda(x) { return lambda() { return lambda() {"
       " for (k in x) s = s x[k]; return s } } }; print g.([7, 8]).().(), x[1] }",
       "78 G\n"},
      {"BEGIN { g = lambda() { let y = [4, 5]; h = lambda() { delete y[0]; return y[0] };"
       " return h.() }; print g.() }",
       "5\n"},
      {"BEGIN { x[1] = \"G\"; f = lambda() { return x[1] }; print f.() }", "G\n"},
      // A closure made before its own global is set captured that name unset.
      {"BEGIN { self = lambda() { return length(self) }; print self.() }", "0\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(runCaptured(c.src), c.want) << c.src;
}

TEST(Closures, Errors) {
  const Case cases[] = {
      {"BEGIN { x = 3\n print x.(1) }", "attempt to invoke a non-callable value (line 2)"},
      {"BEGIN { f = lambda(a) { return a }; print f.(b: 1) }",
       "lambda call: call has no parameter named 'b'"},
      {"BEGIN { f = lambda(a) { return a }; print f.(a: 1, a: 2) }",
       "lambda call: parameter 'a' is bound more than once"},
      // An array parameter of the maker, named whole or subscripted, has no
      // value to capture: evaluating the lambda fails.
      {"function f(a) { g = lambda() { return length(a) } }\nBEGIN { z[1] = 1; f(z) }",
       "can't read array value in scalar context"},
      {"function f(a) { g = lambda() { return a[1] } }\nBEGIN { z[1] = 1; f(z) }",
       "can't read array value in scalar context"},
  };
  for (const Case& c : cases) EXPECT_EQ(runError(c.src), c.want) << c.src;
}

TEST(Closures, BindingFailureGivesThePoolRowBack) {
  InterpRef in = testing::interpOf("BEGIN { f = lambda(a) { return a } }", {}, dlDorrik);
  Node* lam = firstLambda(in->program.get());
  ASSERT_NE(lam, nullptr);
  AwkValue f = makeClosure(*in, lam);
  ClosureBox* box = asClosure(f.extRef);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->declaredCount, 1);
  EXPECT_EQ(box->synthFn->fnName(), "<lambda>");
  int64_t depth = in->callDepth;
  AwkValue arg = newAwkValue("x"), out;
  StrList names{"nope"};
  EXPECT_THROW(callClosure(*in, *box, &arg, 1, names, out), ValueError);
  EXPECT_EQ(in->callDepth, depth);
  callClosure(*in, *box, &arg, 1, StrList{}, out);
  EXPECT_EQ(std::string(toStr(out).view()), "x");
  EXPECT_EQ(in->callDepth, depth);
}

TEST(Closures, GlobalArrayNamedWholeIsNotCaptured) {
  // Made before the array exists too: the analyses know it is one.
  InterpRef in = testing::interpOf(
      "BEGIN { f = lambda(s) { return length(arr) split(s, parts) n }; arr[1] = 1 }", {}, dlDorrik);
  Node* lam = firstLambda(in->program.get());
  ASSERT_NE(lam, nullptr);
  AwkValue f = makeClosure(*in, lam);
  ClosureBox* box = asClosure(f.extRef);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->synthFn->fnParams(), (StrList{"s", "n"}));
  EXPECT_EQ(box->captured.size(), 1u);
}

TEST(Closures, SynthesizedFunctionAppendsCapturedParameters) {
  InterpRef in =
      testing::interpOf("BEGIN { f = lambda(a: i32, b) { return a + b + c + d } }", {}, dlDorrik);
  Node* lam = firstLambda(in->program.get());
  ASSERT_NE(lam, nullptr);
  AwkValue f = makeClosure(*in, lam);
  ClosureBox* box = asClosure(f.extRef);
  ASSERT_NE(box, nullptr);
  Node* fn = box->synthFn.get();
  EXPECT_EQ(fn->fnParams(), (StrList{"a", "b", "c", "d"}));
  ASSERT_EQ(fn->fnParamTypes().size(), 4u);
  EXPECT_TRUE(fn->fnParamTypes()[0]);
  EXPECT_FALSE(fn->fnParamTypes()[2]);
  EXPECT_FALSE(fn->fnRetType());
  EXPECT_EQ(fn->fnBody().get(), lam->lamBody().get());  // shared, not copied
  EXPECT_EQ(box->captured.size(), 2u);
  EXPECT_EQ(std::string(toStr(f).view()), "function");
}

}  // namespace
}  // namespace ombrix
