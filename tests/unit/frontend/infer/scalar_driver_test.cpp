// The scalar inference driver and the dorrik phases: flags per dialect,
// dictionary, scalar and element representations, explicit type arguments
// and the debug lines.
#include "frontend/infer/scalar_driver.hpp"

#include "infer_test_util.hpp"

namespace ombrix {
namespace {

using infertest::analysed;
using infertest::elemRepr;
using infertest::firstOf;
using infertest::scalarRepr;

TEST(ScalarDriver, FlagsPerDialect) {
  // The flag follows the dialect and not the program's content: an assignment does not set it
  // outside dorrik, and an empty BEGIN does set it in dorrik.
  EXPECT_FALSE(analysed("BEGIN { x = 1 }").res.nativeMapsEnabled);
  EXPECT_FALSE(analysed("BEGIN { x = 1 }", dlPosix2018).res.nativeMapsEnabled);
  EXPECT_TRUE(analysed("BEGIN { }", dlDorrik).res.nativeMapsEnabled);
  AnalysisResult res;
  // Without a program the driver must return before touching the result, so even dorrik leaves the
  // flag off and the table empty.
  inferScalarTypes(nullptr, res, dlDorrik);
  EXPECT_FALSE(res.nativeMapsEnabled);
  EXPECT_TRUE(res.scalarRepr.empty());
}

TEST(ScalarDriver, DorrikScalars) {
  auto a = analysed(
      "BEGIN { n = 1; f = 1.5; s = \"a\"; c = $1; x = 1; x = \"b\"; big = 1; big = big * 3 }",
      dlDorrik);
  EXPECT_EQ(scalarRepr(a, "", "n"), rvInt64);
  EXPECT_EQ(scalarRepr(a, "", "f"), rvFloat64);
  EXPECT_EQ(scalarRepr(a, "", "s"), rvNativeStr);
  // A field copy is listed in convBindings and also stored boxed: the list keeps the knowledge
  // that the value came from a field, which rvBoxed alone does not tell.
  EXPECT_TRUE(a.res.convBindings.contains(fnVarKey("", "c")));
  EXPECT_EQ(scalarRepr(a, "", "c"), rvBoxed);
  EXPECT_EQ(scalarRepr(a, "", "x"), rvBoxed);
  // Native integers are published only where bounded integers prove them.
  EXPECT_EQ(scalarRepr(a, "", "big"), rvFloat64);
}

TEST(ScalarDriver, DeclaredParameterTypesWin) {
  auto a =
      analysed("function f(a: u8, b: bool, c: str, d) { return 0 } BEGIN { f(\"x\", 1, \"s\", 2) }",
               dlDorrik);
  // The annotation beats the argument: a stays a native integer although the call passes a string.
  // Annotated bool and str parameters are boxed, and d, with no annotation, takes its type from
  // the argument 2.
  EXPECT_EQ(scalarRepr(a, "f", "a"), rvInt64);
  EXPECT_EQ(scalarRepr(a, "f", "b"), rvBoxed);
  EXPECT_EQ(scalarRepr(a, "f", "c"), rvBoxed);
  EXPECT_EQ(scalarRepr(a, "f", "d"), rvInt64);
}

TEST(ScalarDriver, DictionaryRepresentations) {
  auto a = analysed(
      "BEGIN { let d: Dict[str, int] = {}; let e: Dict[int, List[int]] = {}; let g: Dict[int] = {} "
      "}",
      dlDorrik);
  Node* let = firstOf(a.program.get(), nkLet);
  ASSERT_TRUE(let);
  // The tables are keyed by the name the let was renamed to, so the key is read from the node and
  // not written as "d".
  const std::string key = fnVarKey("", let->declName());
  ASSERT_TRUE(a.res.dictKeyRepr.find(key));
  EXPECT_EQ(*a.res.dictKeyRepr.find(key), rvNativeStr);
  EXPECT_EQ(*a.res.dictValueRepr.find(key), rvInt64);
  // Three dictionaries are declared but two entries are expected, so a declaration may end up
  // without a key representation.
  EXPECT_EQ(a.res.dictKeyRepr.size(), 2u);
}

TEST(ScalarDriver, ElementRepresentations) {
  auto a =
      analysed("BEGIN { a[1] = 1; b[1] = 1; b[2] = 2.5; c[1] = 0; delete c; x = d[1] }", dlDorrik);
  // b mixes 1 and 2.5 and widens to doubles. d is only read, so there is no write to prove a
  // native type and it stays boxed.
  EXPECT_EQ(elemRepr(a, "", "a"), rvInt64);
  EXPECT_EQ(elemRepr(a, "", "b"), rvFloat64);
  EXPECT_EQ(elemRepr(a, "", "d"), rvBoxed);
}

// The front-end checks refuse these calls before analysis; the phase is
// run on the parsed program to see its own messages.
TEST(ExplicitTypeArgs, MessagesAndWrapping) {
  initAnalyzer();
  infertest::Analysed a;
  a.program = parseSourceRaising(
      "function id[T](x: T) { return x }\nBEGIN { print id[str](5); print id[int](\"s\"); print "
      "id[f64](2); print id[str](x: 1) }",
      dlDorrik, ".", false, "", false);
  analyze(a.program.get(), dlDorrik, a.res);
  std::vector<std::string> got;
  for (const Diagnostic& d : a.res.inferenceConflicts) got.push_back(d.msg);
  // Four calls give three conflicts: an integer argument fits f64, so id[f64](2) is accepted. The
  // named argument x: 1 is checked against str like a positional one.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0],
            "type error: explicit type argument 'str' in call to 'id' is incompatible with "
            "integer argument");
  EXPECT_EQ(got[1],
            "type error: explicit type argument 'int' in call to 'id' is incompatible with string "
            "argument");
  // The first call in BEGIN is id[str](5). Its argument is wrapped in a call to str even though
  // the same call was reported as a conflict.
  Node* call = firstOf(a.program->items().back().get(), nkCall);
  ASSERT_TRUE(call && !call->callArgs().empty());
  EXPECT_EQ(call->callArgs()[0]->kind(), nkCall);
  EXPECT_EQ(call->callArgs()[0]->callName(), "str");
}

}  // namespace
}  // namespace ombrix
