// The scalar types' join and names, the scope-tracking walk and the
// annotation table.
#include "frontend/infer/scalar_ctx.hpp"

#include "infer_test_util.hpp"

namespace ombrix {
namespace {

using infertest::analysed;

TEST(ScalarTypes, Join) {
  const struct {
    ScalarTy a, b, want;
  } cases[] = {{tyStr, tyStr, tyStr},     {tyStr, tyInt, tyBoxed},  {tyUnknown, tyConv, tyConv},
               {tyInt, tyFloat, tyFloat}, {tyConv, tyConv, tyConv}, {tyFloat, tyConv, tyBoxed},
               {tyInt, tyUnknown, tyInt}, {tyBoxed, tyInt, tyBoxed}};
  for (const auto& c : cases) {
    EXPECT_EQ(joinScalarTy(c.a, c.b), c.want);
    EXPECT_EQ(joinScalarTy(c.b, c.a), c.want);
  }
}

TEST(ScalarTypes, Names) {
  EXPECT_EQ(tyDisplayName(tyConv), "dynamic field value");
  EXPECT_EQ(tyDisplayName(tyBoxed), "dynamic value");
  EXPECT_EQ(tyDisplayName(tyInt), "integer");
  EXPECT_EQ(tyEnumName(tyFloat), "tyFloat");
}

// Visits every nkVar with the binding it resolves to.
std::vector<std::string> resolvedVars(Node* program) {
  std::vector<std::string> out;
  walkWithScope(program, initScopeCtx(), [&](Node* n, const ScopeCtx& sc) {
    if (n->kind() == nkVar) out.push_back(fnVarKey(resolveVarRef(sc, n->varName())));
  });
  return out;
}

TEST(ScopeWalk, LetScopesAndFunctionParameters) {
  auto a = analysed(
      "function f(p) { return p + q } BEGIN { x = 1; { let x = x + 1; print x }; print x }",
      dlDorrik);
  std::vector<std::string> got = resolvedVars(a.program.get());
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got[0], fnVarKey("f", "p"));
  EXPECT_EQ(got[1], fnVarKey("", "q"));
  EXPECT_EQ(got[2], fnVarKey("", "x"));  // x = 1
  EXPECT_EQ(got[3], fnVarKey("", "x"));  // the initialiser reads the outer x
  EXPECT_NE(got[4], fnVarKey("", "x"));  // the let's hidden name
  EXPECT_EQ(got[5], fnVarKey("", "x"));  // after the block
}

TEST(ScopeWalk, SiblingBlocksAndForLets) {
  auto a = analysed(
      "BEGIN { y = 0; { let y = 1; print y }; { print y; let y = 2; print y }; "
      "for (let i = 0; i < 2; i++) print i; print y }",
      dlDorrik);
  std::vector<std::string> got = resolvedVars(a.program.get());
  const std::string outer = fnVarKey("", "y");
  // y = 0, print y (first block), print y (before the second let), print y
  // (after it), i (condition, step, body), print y after the loop
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0], outer);
  EXPECT_NE(got[1], outer);
  EXPECT_EQ(got[2], outer);
  EXPECT_NE(got[3], outer);
  EXPECT_NE(got[3], got[1]);
  EXPECT_NE(got[4], fnVarKey("", "i"));
  EXPECT_EQ(got[5], got[4]);
  EXPECT_EQ(got[6], got[4]);
  EXPECT_EQ(got[7], outer);
}

TEST(Annotations, KeysOfEveryAnnotatedBinding) {
  auto a = analysed(
      "function f(a: int, b, c: str): f64 { return 1 } BEGIN { n: i32 = 1; n: int = 2 }", dlDorrik);
  OrderedTable<TypeExprRef> t = collectAnnotations(a.program.get());
  ASSERT_TRUE(t.find(fnVarKey("f", "a")));
  EXPECT_FALSE(t.find(fnVarKey("f", "b")));
  EXPECT_EQ((*t.find(fnVarKey("f", "c")))->name, "str");
  EXPECT_EQ((*t.find(fnVarKey("f", kelsoReturnName())))->name, "f64");
  ASSERT_TRUE(t.find(fnVarKey("", "n")));
  EXPECT_EQ((*t.find(fnVarKey("", "n")))->name, "int");  // the last one wins
}

}  // namespace
}  // namespace ombrix
