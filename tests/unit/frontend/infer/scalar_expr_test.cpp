// The expression typer: one row per expression, with the bindings i (an
// integer), f (a float), s (a string) and u (not yet typed), in the normal
// and in the bounded-integer mode.
#include "frontend/infer/scalar_expr.hpp"

#include "infer_test_util.hpp"

namespace ombrix {
namespace {

using infertest::analysed;
using infertest::firstOf;
using infertest::ScopedEnv;

// The expected type of one expression without and with bounded integers. Where the columns differ,
// the integer result could not be proved to stay in bounds.
struct Row {
  const char* expr;
  ScalarTy normal;
  ScalarTy bounded;
};

ScalarTy typeOf(const std::string& expr, bool bounded, bool noDefer = false) {
  // The expression is the first assignment in the program, which firstOf relies on below. The END
  // block only makes the names known as scalars, and ARGV as an array.
  auto a =
      analysed("BEGIN { v = " + expr + " }\nEND { i = 1; f = 1.5; s = \"x\"; split(\"\", ARGV) }");
  ScalarCtx ctx(a.res);
  // The types are set by hand, so a row tests the typer and not the inference of its operands.
  // Leaving u out is what makes it untyped.
  ctx.scalarTy.put(fnVarKey("", "i"), tyInt);
  ctx.scalarTy.put(fnVarKey("", "j"), tyInt);
  ctx.scalarTy.put(fnVarKey("", "f"), tyFloat);
  ctx.scalarTy.put(fnVarKey("", "s"), tyStr);
  ctx.boundedInt = bounded;
  ctx.noDefer = noDefer;
  Node* asg = firstOf(a.program.get(), nkAssign);
  return exprScalarTy(ctx, asg->asgnValue().get(), initScopeCtx());
}

TEST(ExprScalarTy, Table) {
  // 9223372036854775808 is 2^63, one more than an int64 holds, so it is a float in both modes,
  // while 3000000000 fits an int64 but not the bounded mode. The row "7 % i" stays an integer
  // because its left side is not negative, and -5 does because it is not zero.
  const Row rows[] = {
      {"7", tyInt, tyInt},
      {"1e3", tyFloat, tyFloat},
      {"3.0", tyFloat, tyFloat},
      {"9223372036854775808", tyFloat, tyFloat},
      {"3000000000", tyInt, tyFloat},
      {"$1 + 1", tyConv, tyConv},
      {"length($0)", tyConv, tyConv},
      {"i ? $2 : 1", tyConv, tyConv},
      {"int($3)", tyConv, tyConv},
      {"-s", tyStr, tyStr},
      {"!s", tyInt, tyInt},
      {"i + 1", tyInt, tyInt},
      {"i + j", tyInt, tyFloat},
      {"i * 2", tyInt, tyFloat},
      {"i + 2000000", tyInt, tyFloat},
      {"i / j", tyFloat, tyFloat},
      {"i ^ 2", tyFloat, tyFloat},
      {"i < s", tyInt, tyInt},
      {"i % 0", tyFloat, tyFloat},
      {"i ? i : 1.5", tyFloat, tyFloat},
      {"i ? i : s", tyBoxed, tyBoxed},
      {"i ? i : u", tyBoxed, tyBoxed},
      {"int(i / j)", tyFloat, tyFloat},
      {"int(i / 2)", tyInt, tyFloat},
      {"int(2 ^ i)", tyInt, tyFloat},
      {"int(s)", tyFloat, tyFloat},
      {"int(ARGV[1])", tyInt, tyFloat},
      {"int(s, 2)", tyInt, tyInt},
      {"substr(s, 1)", tyStr, tyStr},
      {"sqrt(i)", tyFloat, tyFloat},
      {"s s", tyStr, tyStr},
      {"u + 1", tyUnknown, tyUnknown},
      {"i++", tyInt, tyInt},
      {"f++", tyFloat, tyFloat},
      // A native integer has no negative zero: bounded integers negate and
      // take remainders only where the result cannot be one.
      {"-i", tyInt, tyFloat},
      {"-5", tyInt, tyInt},
      {"-0", tyInt, tyFloat},
      {"i % 2", tyInt, tyFloat},
      {"7 % i", tyInt, tyInt},
      {"int(-(i % j))", tyInt, tyFloat},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(typeOf(r.expr, false), r.normal) << r.expr;
    EXPECT_EQ(typeOf(r.expr, true), r.bounded) << r.expr << " (bounded)";
  }
}

// With deferral on, an untyped operand leaves the sum unknown, so a later pass can still type it
// as an integer. Once noDefer is set there is no later pass to wait for, and it settles as a
// float.
TEST(ExprScalarTy, DeferredUntilNoDefer) {
  EXPECT_EQ(typeOf("u + 1", false, false), tyUnknown);
  EXPECT_EQ(typeOf("u + 1", false, true), tyFloat);
}

TEST(ExprScalarTy, Switches) {
  {
    // Only the exact value "0" turns the integer rules off; "00" in the next block leaves them on,
    // as i % 0 being a float again shows.
    ScopedEnv off("DORRIK_INT_INFER", "0");
    EXPECT_EQ(typeOf("i % 0", false), tyInt);
    EXPECT_EQ(typeOf("int(ARGV[1])", false), tyFloat);
  }
  {
    ScopedEnv off("DORRIK_INT_INFER", "00");
    EXPECT_EQ(typeOf("i % 0", false), tyFloat);
  }
  // This switch works the other way: being set is enough, so even "0" takes effect and i++ becomes
  // boxed.
  ScopedEnv pool("OMBRIX_POOLARR_OFF", "0");
  EXPECT_EQ(typeOf("i++", false), tyBoxed);
}

TEST(ExprScalarTy, Annotations) {
  auto a = analysed("function f(a: int, b: f64, c: str, d: u64, e: bool) { } BEGIN { }", dlDorrik);
  const TypeList& ts = firstOf(a.program.get(), nkFunctionDef)->fnParamTypes();
  // A u64 can exceed the int64 range, so it is boxed and not an integer. A bool counts as an
  // integer, and a missing annotation, passed as null, is boxed.
  EXPECT_EQ(annotationScalarTy(ts[0].get()), tyInt);
  EXPECT_EQ(annotationScalarTy(ts[1].get()), tyFloat);
  EXPECT_EQ(annotationScalarTy(ts[2].get()), tyStr);
  EXPECT_EQ(annotationScalarTy(ts[3].get()), tyBoxed);
  EXPECT_EQ(annotationScalarTy(ts[4].get()), tyInt);
  EXPECT_EQ(annotationScalarTy(nullptr), tyBoxed);
}

}  // namespace
}  // namespace ombrix
