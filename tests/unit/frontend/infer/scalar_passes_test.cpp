// Element-write evidence, the inference passes and the integer functions
// and parameters they publish.
#include "frontend/infer/scalar_passes.hpp"

#include "frontend/infer/scalar_bind.hpp"
#include "infer_test_util.hpp"

namespace ombrix {
namespace {

using infertest::analysed;
using infertest::ScopedEnv;

// The two sets are independent: an array written with both kinds is in both, so being in sawInt
// alone does not prove an integer array.
struct Evidence {
  NameSet sawInt, sawNonInt;
};

Evidence evidence(const std::string& src, bool share) {
  auto a = analysed(src);
  ScalarCtx ctx(a.res);
  // The order matters: the collection judges each written value by the types that these two passes
  // leave in the context.
  inferReturnTypes(ctx, a.program.get());
  runScalarInference(ctx, a.program.get());
  Evidence e;
  collectElementWrites(ctx, a.program.get(), e.sawInt, e.sawNonInt);
  // Sharing is optional, so the table test can look at an array's own writes without evidence
  // arriving from calls.
  if (share) shareElementWrites(ctx, a.program.get(), e.sawInt, e.sawNonInt);
  return e;
}

TEST(ElementWrites, Table) {
  // A compound write is judged by its result: "a[i] /= 2" adds non-integer evidence beside the
  // integer from the plain write. An untyped value such as u counts as non-integer, because
  // nothing proves otherwise.
  const struct {
    const char* body;
    bool isInt, nonInt;
  } cases[] = {
      {"a[i] = 1", true, false},
      {"a[i] = 1.5", false, true},
      {"a[i] = \"s\"", false, true},
      {"a[i]++", true, false},
      {"--a[i]", true, false},
      {"a[i] = 1; a[i] /= 2", true, true},
      {"a[i] = 1; a[i] %= 0", true, true},
      {"a[i] = u", false, true},
  };
  for (const auto& c : cases) {
    Evidence e = evidence(std::string("BEGIN { ") + c.body + " }", false);
    EXPECT_EQ(e.sawInt.contains(fnVarKey("", "a")), c.isInt) << c.body;
    EXPECT_EQ(e.sawNonInt.contains(fnVarKey("", "a")), c.nonInt) << c.body;
  }
}

// An array and the parameter receiving it are one storage: the evidence
// flows both ways, and no switch stops it.
TEST(ElementWrites, SharedThroughCallsWhateverTheSwitches) {
  // The 1.5 written to p must reach both a and b, as half receives each of them, and their integer
  // writes must reach p.
  const char* src =
      "function half(p) { p[2] = 1.5 } BEGIN { a[1] = 1; b[1] = 2; half(a); half(b) }";
  for (const char* off : {static_cast<const char*>(nullptr), "1"}) {
    ScopedEnv pool("OMBRIX_POOLARR_OFF", off);
    Evidence e = evidence(src, true);
    EXPECT_TRUE(e.sawNonInt.contains(fnVarKey("", "a")));
    EXPECT_TRUE(e.sawNonInt.contains(fnVarKey("", "b")));
    EXPECT_TRUE(e.sawInt.contains(fnVarKey("half", "p")));
  }
}

// Reads the parameter's type straight from the context after inference, before anything is
// published as a representation.
ScalarTy paramTy(const std::string& src, const std::string& fn, const std::string& p) {
  auto a = analysed(src, dlDorrik);
  ScalarCtx ctx(a.res);
  inferReturnTypes(ctx, a.program.get());
  runScalarInference(ctx, a.program.get());
  return ctx.tyOf(VarRef{fn, p});
}

TEST(ArgTypes, Table) {
  // Named arguments are matched by name, not position: the integer comes first in the call but
  // belongs to x, the second parameter.
  EXPECT_EQ(paramTy("function f(w, x) { return x } BEGIN { f(x: 1, w: \"s\") }", "f", "x"), tyInt);
  EXPECT_EQ(paramTy("function f(w, x) { return x } BEGIN { f(x: 1, w: \"s\") }", "f", "w"), tyStr);
  // Surplus arguments have no parameter to type and are ignored; the first one still types x.
  EXPECT_EQ(paramTy("function f(x) { return x } BEGIN { f(1, 2, 3) }", "f", "x"), tyInt);
  // The literal is 2^60. It fits an int64, yet as an argument it makes the parameter boxed and not
  // an integer.
  EXPECT_EQ(paramTy("function f(x) { return x } BEGIN { f(1152921504606846976) }", "f", "x"),
            tyBoxed);
  EXPECT_EQ(paramTy("function f(x) { return x } BEGIN { f(1); f(2.5) }", "f", "x"), tyFloat);
  // A duplicated name is the first parameter: the second argument does not type it.
  EXPECT_EQ(paramTy("function f(n, n) { return n } BEGIN { f(1, \"s\") }", "f", "n"), tyInt);
}

TEST(InferencePasses, IntegerArrayCandidates) {
  // Tells whether inference kept the array a as a candidate for integer elements.
  auto run = [](const std::string& src) {
    auto a = analysed(src, dlDorrik);
    ScalarCtx ctx(a.res);
    inferReturnTypes(ctx, a.program.get());
    runScalarInference(ctx, a.program.get());
    return ctx.intArrays.contains(fnVarKey("", "a"));
  };
  // The second write reads a itself, so it is an integer only while a is still taken to be an
  // integer array. A single 2.5 is enough to drop the candidate, and an array that is only read
  // never becomes one.
  EXPECT_TRUE(run("BEGIN { a[1] = 1; a[2] = a[1] + 1 }"));
  EXPECT_FALSE(run("BEGIN { a[1] = 1; a[2] = 2.5 }"));
  EXPECT_FALSE(run("BEGIN { x = a[1] }"));
  // Stays in force until the end of the test, so the cases that need integer inference have to
  // come before it.
  ScopedEnv off("DORRIK_INT_INFER", "0");
  EXPECT_FALSE(run("BEGIN { a[1] = 1; a[2] = a[1] + 1 }"));
}

TEST(InferredInts, FunctionsAndParameters) {
  // Function and parameter are proved separately. Falling off the end without a value spoils the
  // function but not n, and assigning a string to n spoils the parameter while "return 1" keeps
  // the function. A declared int return is not an inferred one, so that row is false.
  const struct {
    const char* src;
    bool intFunc;
    bool intParam;
  } cases[] = {
      {"function f(n) { return n + 1 } BEGIN { print f(1) }", true, true},
      {"function f(n) { if (n) return n + 1 } BEGIN { print f(1) }", false, true},
      {"function f(n): int { return n + 1 } BEGIN { print f(1) }", false, true},
      // NR in the body is the special variable, whatever the parameter.
      {"function f(NR) { return NR + 1 } BEGIN { print f(1) }", false, true},
      {"function f(inout n) { return n + 1 } BEGIN { x = 1; print f(x) }", false, false},
      {"function f(n) { n = \"s\"; return 1 } BEGIN { print f(1) }", true, false},
  };
  for (const auto& c : cases) {
    auto a = analysed(c.src, dlDorrik);
    EXPECT_EQ(a.res.inferredIntFuncs.contains("f"), c.intFunc) << c.src;
    EXPECT_EQ(a.res.inferredIntParams.contains("f"), c.intParam) << c.src;
  }
  auto b = analysed("function f(a, b) { return b } BEGIN { print f(\"s\", 2) }", dlDorrik);
  ASSERT_TRUE(b.res.inferredIntParams.find("f"));
  // The set holds zero-based parameter positions: a receives a string, so only b, at position 1,
  // is listed.
  EXPECT_EQ(*b.res.inferredIntParams.find("f"), (std::set<int64_t>{1}));
  ScopedEnv off("DORRIK_INT_INFER", "0");
  auto c = analysed("function f(n) { return n + 1 } BEGIN { print f(1) }", dlDorrik);
  EXPECT_TRUE(c.res.inferredIntFuncs.empty());
  EXPECT_TRUE(c.res.inferredIntParams.empty());
}

// Untyped integer functions are proved under bounded integers in every
// dialect: a product grows as a float.
TEST(InferredInts, ProductsAreNeverIntegerFunctions) {
  for (Dialect d : {dlPosix2018, dlCommon2024, dlDorrik}) {
    // fact(25) is about 1.55e25, far beyond an int64, whose largest value is about 9.22e18.
    // cube(100000) is only 1e15 and would fit, but it must be refused as well, because the proof
    // has to hold for every argument and not just the one passed here.
    auto a = analysed(
        "function fact(n) { if (n <= 1) return 1; return n * fact(n - 1) } "
        "function cube(n) { return n * n * n } BEGIN { print fact(25), cube(100000) }",
        d);
    EXPECT_FALSE(a.res.intFuncs.contains("fact")) << int(d);
    EXPECT_FALSE(a.res.inferredIntFuncs.contains("fact")) << int(d);
    EXPECT_FALSE(a.res.inferredIntFuncs.contains("cube")) << int(d);
  }
}

}  // namespace
}  // namespace ombrix
