// The posix and kelso pipeline: annotated and default representations,
// integer lowering and what keeps a binding boxed.
#include "frontend/infer/scalar_posix.hpp"

#include "infer_test_util.hpp"

namespace ombrix {
namespace {

using infertest::analysed;
using infertest::elemRepr;
using infertest::scalarRepr;
using infertest::ScopedEnv;

TEST(PosixLowering, Scalars) {
  const struct {
    const char* src;
    const char* var;
    ReprKind want;
  } cases[] = {
      {"BEGIN { for (i = 0; i < 10; i++) s += i }", "i", rvInt64},
      {"BEGIN { for (i = 0; i < 10; i++) s += i }", "s", rvBoxed},
      {"BEGIN { i = 0; i++; i = \"s\" }", "i", rvBoxed},
      {"BEGIN { n = 0; n += 1; n += 1 }", "n", rvInt64},
      {"BEGIN { n = 0; m = 3; n += m }", "n", rvBoxed},
      {"BEGIN { n = 1; n *= 2 }", "n", rvBoxed},
      {"BEGIN { n = 9007199254740992 }", "n", rvBoxed},
      {"BEGIN { NR = 1; NR++ }", "NR", rvBoxed},
      {"BEGIN { i = 0; i++; OFMT = \"%.2g\" }", "i", rvBoxed},
      {"function f() { print CONVFMT } BEGIN { i = 0; i++ }", "i", rvBoxed},
      // Negative zeros: what a native integer cannot hold stays boxed.
      {"BEGIN { x = 0; x = -x }", "x", rvBoxed},
      {"BEGIN { y = -4; y %= 2 }", "y", rvBoxed},
      {"BEGIN { z = int(2 ^ 70) }", "z", rvBoxed},
      // A program that writes ARGV can add name=value operands while it runs.
      {"BEGIN { i = 0; i++; ARGV[1] = \"i=abc\" }", "i", rvBoxed},
  };
  for (const auto& c : cases) {
    auto a = analysed(c.src);
    EXPECT_EQ(scalarRepr(a, "", c.var), c.want) << c.src;
  }
}

TEST(PosixLowering, LocalsAndSwitches) {
  const char* src =
      "function f(n,   i) { for (i = 0; i < n; i++) ; return i } BEGIN { print f(3) }";
  auto a = analysed(src);
  EXPECT_EQ(scalarRepr(a, "f", "i"), rvInt64);
  EXPECT_EQ(scalarRepr(a, "f", "NR"), rvBoxed);
  {
    ScopedEnv off("OMBRIX_POSIX_LOWER_OFF", "0");
    EXPECT_EQ(scalarRepr(analysed(src), "f", "i"), rvBoxed);
  }
  {
    ScopedEnv empty("OMBRIX_POSIX_LOWER_OFF", "");
    EXPECT_EQ(scalarRepr(analysed(src), "f", "i"), rvInt64);
  }
  ScopedEnv off("DORRIK_INT_INFER", "0");
  EXPECT_EQ(scalarRepr(analysed(src), "f", "i"), rvBoxed);
}

TEST(PosixLowering, DiagnosticsOfTheSilentRunAreDropped) {
  auto a = analysed("BEGIN { n = 1; n = \"a\"; print n }");
  EXPECT_TRUE(a.res.errors.empty());
  EXPECT_TRUE(a.res.inferenceConflicts.empty());
}

TEST(PosixAnnotated, Representations) {
  auto a = analysed("n: i32 = 0\nx: f64 = 0\ns: str = \"\"\nBEGIN { n = 1; x = 2; s = \"a\" }");
  EXPECT_EQ(scalarRepr(a, "", "n"), rvInt64);
  EXPECT_EQ(scalarRepr(a, "", "x"), rvFloat64);
  EXPECT_EQ(scalarRepr(a, "", "s"), rvBoxed);
}

TEST(PosixArrays, DefaultsAndIntegers) {
  auto a = analysed("BEGIN { a[1] = 1; b[1] = 1.5; c[1] = 1; c[2] = c[1] + 1 }");
  EXPECT_EQ(elemRepr(a, "", "a"), rvInt64);
  EXPECT_EQ(elemRepr(a, "", "b"), rvFloat64);
  auto l = analysed("function f(   t) { t[1] = 1; return t[1] } BEGIN { print f() }");
  EXPECT_EQ(elemRepr(l, "f", "t"), rvInt64);
}

// One representation per alias class: a parameter writing a float keeps
// the caller's array float, with or without the pool switch.
TEST(PosixArrays, AliasClassesShareOneRepresentation) {
  const char* src =
      "function half(p) { p[2] = 1.5 } BEGIN { a[1] = 1; half(a); print a[1] + a[2] }";
  for (const char* off : {static_cast<const char*>(nullptr), "1"}) {
    ScopedEnv pool("OMBRIX_POOLARR_OFF", off);
    auto a = analysed(src);
    EXPECT_EQ(elemRepr(a, "", "a"), rvFloat64);
    EXPECT_EQ(elemRepr(a, "half", "p"), rvFloat64);
  }
  auto b = analysed("function set(p) { p[2] = 2 } BEGIN { a[1] = 1; set(a) }");
  EXPECT_EQ(elemRepr(b, "", "a"), elemRepr(b, "set", "p"));
}

TEST(PosixHelpers, DeclaredScalarTy) {
  auto a = analysed("function f(a: str, b: u64, c: bool, d: f32) { } BEGIN { }", dlDorrik);
  const TypeList& ts = infertest::firstOf(a.program.get(), nkFunctionDef)->fnParamTypes();
  EXPECT_EQ(declaredScalarTy(ts[0].get(), true), tyUnknown);
  EXPECT_EQ(declaredScalarTy(ts[0].get(), false), tyStr);
  EXPECT_EQ(declaredScalarTy(ts[1].get(), false), tyUnknown);
  EXPECT_EQ(declaredScalarTy(ts[2].get(), false), tyInt);
  EXPECT_EQ(declaredScalarTy(ts[3].get(), false), tyFloat);
  EXPECT_EQ(declaredScalarTy(nullptr, false), tyUnknown);
}

}  // namespace
}  // namespace ombrix
