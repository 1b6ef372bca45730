// The posix and kelso pipeline: annotated and default representations,
// integer lowering and what keeps a binding boxed.
#include "frontend/infer/scalar_posix.hpp"

#include "frontend/arrays/node_pools.hpp"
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
      {"BEGIN { z = -0 }", "z", rvBoxed},
      {"BEGIN { x = 0; z = -x }", "z", rvBoxed},
      {"BEGIN { z = 7 % 2 }", "z", rvInt64},
      {"BEGIN { x = 0; x++; z = x % 2 }", "z", rvBoxed},
      {"BEGIN { z = -5; z++ }", "z", rvInt64},
      {"BEGIN { x = 7; z = int(x / 2) }", "z", rvBoxed},
      {"BEGIN { x = 7; z = int(x) }", "z", rvInt64},
      // A value of no known type keeps its target boxed.
      {"{ for (i = NF; i > 0; i--) n++ }", "i", rvBoxed},
      {"{ for (i = NF; i > 0; i--) n++ }", "n", rvInt64},
      {"{ for (i = 1; i <= NF; i++) n++ }", "i", rvInt64},
      {"BEGIN { i = u; i++ }", "i", rvBoxed},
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

// A return type first seen through unknown arguments widens in a later
// pass; with the passes cut short (OMBRIX_POOLARR_OFF) a binding typed
// through the call must not keep the narrower first type.
TEST(PosixLowering, ReturnTypesStillWideningPublishNothing) {
  const char* src =
      "function fact(n) { if (n <= 1) return 1; return n * fact(n - 1) } "
      "function one() { return 1 } BEGIN { c = fact(20); c++; d = one(); d++ }";
  for (const char* pool : {"", "1"}) {
    ScopedEnv env("OMBRIX_POOLARR_OFF", pool);
    for (Dialect d : {dlCommon2024, dlDorrik}) {
      auto a = analysed(src, d);
      EXPECT_NE(scalarRepr(a, "", "c"), rvInt64) << pool << int(d);
      EXPECT_FALSE(a.res.inferredIntFuncs.contains("fact")) << pool << int(d);
    }
    // Only the switch's shortened passes give up the settled return type.
    EXPECT_EQ(scalarRepr(analysed(src), "", "d"), *pool ? rvBoxed : rvInt64) << pool;
  }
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

// Node pools: a builder filling parallel arrays at a fresh key, and a walker
// that tests each child before it follows it. The lowering is switched off
// so that only the pool step can make a global array int64.
const std::string kPoolBuild =
    "function build(L, R, d,   k) { k = ++n; if (d == 0) { L[k] = 0; R[k] = 0 } else "
    "{ L[k] = build(L, R, d - 1); R[k] = build(L, R, d - 1) } return k }\n";
const std::string kPoolCount =
    "function count(L, R, t,   c) { c = 1; if (L[t]) c += count(L, R, L[t]); "
    "if (R[t]) c += count(L, R, R[t]); return c }\n";
const std::string kPoolMain = "BEGIN { root = build(A, B, 3); print count(A, B, root) }\n";

TEST(PosixArrays, PooledIntegerArrays) {
  const std::string pool = kPoolBuild + kPoolCount + kPoolMain;
  std::string annotated = pool;
  annotated.replace(annotated.find("build(L,"), 8, "build(L: int,");
  const struct {
    std::string src;
    const char* env;  // switched on besides OMBRIX_POSIX_LOWER_OFF
    ReprKind l, r;    // the class of A (build.L, count.L) and that of B
  } cases[] = {
      {pool, nullptr, rvInt64, rvInt64},
      {pool, "OMBRIX_POOLARR_OFF", rvFloat64, rvFloat64},
      {pool, "OMBRIX_NODEPOOL_OFF", rvFloat64, rvFloat64},
      // An annotated member leaves its class as the defaults made it.
      {annotated, nullptr, rvFloat64, rvInt64},
  };
  ScopedEnv lower("OMBRIX_POSIX_LOWER_OFF", "1");
  for (const auto& c : cases) {
    ScopedEnv sw(c.env ? c.env : "OMBRIX_POOLARR_OFF", c.env ? "1" : nullptr);
    nodepoolInit();
    auto a = analysed(c.src);
    const std::string what = c.src + (c.env ? c.env : "");
    for (const char* fn : {"build", "count"}) {
      EXPECT_EQ(int(elemRepr(a, fn, "L")), int(c.l)) << fn << " " << what;
      EXPECT_EQ(int(elemRepr(a, fn, "R")), int(c.r)) << fn << " " << what;
    }
    EXPECT_EQ(int(elemRepr(a, "", "A")), int(c.l)) << what;
    EXPECT_EQ(int(elemRepr(a, "", "B")), int(c.r)) << what;
  }
  nodepoolInit();
  ScopedEnv off("DORRIK_INT_INFER", "0");
  auto a = analysed(pool);
  EXPECT_EQ(int(elemRepr(a, "", "A")), int(rvFloat64));
  EXPECT_EQ(int(elemRepr(a, "build", "R")), int(rvFloat64));
}

// Evidence is shared through calls before this step, so a class member
// without integer writes is met only with hand-made evidence.
TEST(PosixArrays, PoolMemberWithoutIntegerWritesBecomesBoxed) {
  auto a = analysed(kPoolBuild + kPoolCount + kPoolMain);
  ASSERT_FALSE(a.res.poolProven.empty());
  ScalarCtx ctx(a.res);
  NameSet sawInt, sawNonInt;
  for (const VarRef& r : {VarRef{"", "A"}, VarRef{"build", "L"}}) {
    sawInt.insert(fnVarKey(r));
    ctx.intArrays.insert(fnVarKey(r));
  }
  a.res.arrayElemRepr.put(fnVarKey("count", "L"), rvFloat64);
  publishPooledIntArrays(ctx, a.program.get(), a.res, {}, sawInt, sawNonInt);
  EXPECT_EQ(int(elemRepr(a, "", "A")), int(rvInt64));
  EXPECT_EQ(int(elemRepr(a, "build", "L")), int(rvInt64));
  EXPECT_FALSE(a.res.arrayElemRepr.contains(fnVarKey("count", "L")));
  // An integer-written member the inference did not keep integer spoils it.
  auto b = analysed(kPoolBuild + kPoolCount + kPoolMain);
  ScalarCtx ctx2(b.res);
  b.res.arrayElemRepr.put(fnVarKey("", "A"), rvFloat64);
  publishPooledIntArrays(ctx2, b.program.get(), b.res, {}, sawInt, sawNonInt);
  EXPECT_EQ(int(elemRepr(b, "", "A")), int(rvFloat64));
  // So does any other write into a member (a pool proof never allows one;
  // the rule stands on its own).
  auto c = analysed(kPoolBuild + kPoolCount + kPoolMain);
  ScalarCtx ctx3(c.res);
  ctx3.intArrays = ctx.intArrays;
  c.res.arrayElemRepr.put(fnVarKey("", "A"), rvFloat64);
  NameSet nonInt;
  nonInt.insert(fnVarKey("count", "L"));
  publishPooledIntArrays(ctx3, c.program.get(), c.res, {}, sawInt, nonInt);
  EXPECT_EQ(int(elemRepr(c, "", "A")), int(rvFloat64));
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
