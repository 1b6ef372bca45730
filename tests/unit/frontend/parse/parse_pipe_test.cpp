// Pipe-forward calls: the piped value as first argument, chaining, built-in
// targets and overrides, namespace and `builtins.` paths, named arguments.
#include <gtest/gtest.h>

#include "unit/frontend/expr_test_util.hpp"

namespace ombrix {
namespace {

using namespace exprtest;

TEST(ParsePipe, Calls) {
  const Case cases[] = {
      {"x |> f", D, "(call:f x)"},
      {"x |> f(1, 2)", D, "(call:f x 1 2)"},
      {"x |> f |> g(1)", D, "(call:g (call:f x) 1)"},
      {"x |> length", D, "(builtin:length x)"},
      {"s |> builtins.length()", D, "(builtin:length s)"},
      {"a ? b : c |> f", D, "(?: a b (call:f c))"},  // arms are full expressions
      {"x |> f(1) + 1", D, "(call:f x 1) | tkPlus"},
      {"x |> \"s\"", D,
       "right side of |> must be a function call at line 1, column 6 (found STRING(s))"},
      {"x |> ns.", D,
       "invalid namespace call: missing function name after '.' at line 1, column 9 (found tkEof)"},
      {"x |> _ns.f()", D,
       "invalid namespace: namespace name '_ns' must not start with '_' at line 1, column 11 "
       "(found "
       "tkLParen)"},
      {"s |> builtins.length()", K, "lex: unexpected character '.' at line 1, column 14"},
      {"s |> builtins.nosuch()", D,
       "unknown built-in function 'builtins.nosuch' at line 1, column 6"},
      {"x |> builtins.sys.f()", D,
       "invalid namespace call: 'builtins' has no sub-namespaces at line 1, column 6"},
      {"x |> int(base: 2)", D,
       "named arguments are not supported for the int() converter at line 1, column 18 (found "
       "tkEof)"},
      {"x |> lshift(by: 2)", D,
       "named arguments are not supported for lshift() at line 1, column 19 (found tkEof)"},
      {"s |> length(n: 1)", D,
       "named arguments are not supported for the builtin length() at line 1, column 18 (found "
       "tkEof)"},
      {"s |> builtins.length(n: 1)", D,
       "named arguments are not supported for the builtin length() at line 1, column 6"},
      // A namespace call keeps no names: refused rather than bound by position.
      {"x |> ns.f(b: 1)", D,
       "named arguments are not supported for the namespace call ns.f() at line 1, column 6"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseExpr(c.src, c.dialect), c.expected) << c.src;
}

TEST(ParsePipe, NodeFields) {
  NodeRef ns = exprNode("x |> ns.sub.f(1)", D);
  EXPECT_EQ(ns->nsPath(), (StrList{"ns", "sub"}));
  EXPECT_EQ(ns->nsFunc(), "f");
  EXPECT_EQ(ns->callArgs().size(), 2u);
  EXPECT_EQ(ns->col, 6);

  NodeRef b = exprNode("s |> builtins.length()", D);
  EXPECT_TRUE(b->callIsBuiltin());
  EXPECT_EQ(b->nsFunc(), "builtins.length");

  NodeRef named = exprNode("x |> f(1, k: 2)", D);
  EXPECT_EQ(named->callArgNames(), (StrList{"", "", "k"}));
  EXPECT_FALSE(named->callIsBuiltin());
  EXPECT_EQ(named->complWidth(), 64);

  NodeRef over =
      exprNode("x |> length", D, [](Parser& p) { p.overriddenBuiltins.insert("length"); });
  EXPECT_FALSE(over->callIsBuiltin());
  NodeRef shared = exprNode("x |> length", D, [](Parser& p) {
    p.shared = std::make_shared<ParseShared>();
    p.shared->sharedOverriddenBuiltins.insert("length");
  });
  EXPECT_FALSE(shared->callIsBuiltin());
}

TEST(ParsePipe, LongChainStaysFlat) {
  std::string src = "x";
  for (int i = 0; i < 20000; ++i) src += " |> f";
  Parser p = makeParser(src, D);
  NodeRef e = parseExpression(p);
  EXPECT_EQ(e->kind(), nkCall);
  EXPECT_TRUE(checkToken(p, tkEof));
}

}  // namespace
}  // namespace ombrix
