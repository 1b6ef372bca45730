// Type parameters, type expressions with numeric arguments, and parameters
// with their passing modes, through the parser entry points that read them.
#include <gtest/gtest.h>

#include "frontend/parse/arg_binding.hpp"
#include "unit/frontend/expr_test_util.hpp"

namespace ombrix {
namespace {

using namespace exprtest;

// "name:mode:type" per parameter, joined by ", "; or the error message.
std::string params(std::string_view src, Dialect d) {
  // Parse errors are returned as text, so one table can hold both good and failing rows. The text
  // comes from the exception itself and lacks the "parse error: " prefix that parseSource adds.
  try {
    Parser p = makeParser(src, d);
    ParamList list;
    parseParam(p, list);
    // parseParam reads one parameter and appends it to `list`; the commas are left to the caller.
    while (checkToken(p, tkComma)) {
      advance(p);
      parseParam(p, list);
    }
    std::string out;
    // `names`, `modes` and `types` run in parallel, and a null type is written as "-".
    for (std::size_t i = 0; i < list.names.size(); ++i) {
      if (i) out += ", ";
      out += list.names[i] + ":" + std::string(paramModeName(list.modes[i])) + ":" +
             (list.types[i] ? typeExprText(list.types[i]) : "-");
    }
    // Input that was not consumed shows up after " | ", so `x: )` gives "x:pmDefault:- |
    // tkRParen": the colon is taken, and the parenthesis is left for the caller.
    if (!checkAnyToken(p, {tkEof, tkNewline})) out += " | " + tokenText(currentToken(p));
    return out;
  } catch (const ParseError& e) {
    return e.what();
  }
}

// A mode may stand before the name or after the colon, but not in both places. After the colon a
// mode word alone is complete, so `x: borrow` has a mode and no type.
TEST(ParseParam, ModesAndTypes) {
  const Case cases[] = {
      {"x", K, "x:pmDefault:-"},
      {"inout x", K, "x:pmInout:-"},
      {"x: borrow", K, "x:pmBorrow:-"},
      {"x: int", K, "x:pmDefault:int"},
      {"x: copy List[int]", D, "x:pmCopy:List[int]"},
      {"alias a, b: int", K, "a:pmAlias:-, b:pmDefault:int"},
      {"x: )", K, "x:pmDefault:- | tkRParen"},
      {"inout x: alias", K,
       "parameter intent specified twice at line 1, column 10 (found NAME(alias))"},
      {"ref x", K,
       "'ref' parameters are retired - use 'inout' (in-out), or 'alias'/'copy'/'borrow' at line 1, "
       "column 1 (found NAME(ref))"},
      {"x: ref", K,
       "'ref' parameters are retired - use 'inout' (in-out), or 'alias'/'copy'/'borrow' at line 1, "
       "column 4 (found NAME(ref))"},
      {"x: inot", K,
       "unknown parameter mode 'inot' (expected inout/alias/copy/borrow) at line 1, column 4 "
       "(found "
       "NAME(inot))"},
      {"x: mut int", K,
       "unknown parameter mode 'mut' (expected inout/alias/copy/borrow) at line 1, column 4 (found "
       "NAME(mut))"},
      {"out x", K,
       "unknown parameter mode 'out' (expected inout/alias/copy/borrow) at line 1, column 1 (found "
       "NAME(out))"},
      {"x: int", P, "type annotations are not valid in the posix dialect at line 1, column 2"},
      // A parameter named like a mode word reads as the mode; its name is missing.
      {"copy", K, "expected identifier at line 1, column 5 (found tkEof)"},
  };
  for (const Case& c : cases) EXPECT_EQ(params(c.src, c.dialect), c.expected) << c.src;
}

// A number as a type argument becomes a type node named by its digits, with no parameters. The 4
// is the tenth character of the source, hence column 10.
TEST(ParseTypeExpr, NestedArgumentsAndNumbers) {
  Parser p = makeParser("Vec[f32, 4] Map[string, List[int]]", D);
  TypeExprRef v = parseTypeExpr(p);
  ASSERT_EQ(v->params.size(), 2u);
  EXPECT_EQ(v->params[1]->name, "4");
  EXPECT_TRUE(v->params[1]->params.empty());
  EXPECT_EQ(v->params[1]->col, 10);
  // The second call goes on where the first one stopped, at `Map`.
  EXPECT_EQ(typeExprText(parseTypeExpr(p)), "Map[string, List[int]]");

  Parser q = makeParser("List[int", D);
  // The inner handler compares the text and rethrows, so EXPECT_THROW still sees the exception and
  // also fails if none came.
  EXPECT_THROW(
      {
        try {
          parseTypeExpr(q);
        } catch (const ParseError& e) {
          EXPECT_EQ(std::string(e.what()),
                    "expected ']' to close type parameters at line 1, column 9 (found tkEof)");
          throw;
        }
      },
      ParseError);
  Parser r = makeParser("\"s\"", D);
  EXPECT_THROW(parseTypeExpr(r), ParseError);
}

// Bounds are joined by `+` and kept in source order, and the closing bracket is consumed. Where
// the dialect has no type parameters, the result is empty and the `[` stays under the cursor, so
// an empty list alone does not tell whether anything was read.
TEST(ParseTypeParams, DorrikFamilyOnly) {
  Parser p = makeParser("[T, U: Show + Eq]", D);
  std::vector<TypeParam> tps = parseTypeParams(p);
  ASSERT_EQ(tps.size(), 2u);
  EXPECT_EQ(tps[0].name, "T");
  EXPECT_TRUE(tps[0].bounds.empty());
  EXPECT_EQ(tps[1].bounds, (StrList{"Show", "Eq"}));
  EXPECT_TRUE(checkToken(p, tkEof));

  Parser k = makeParser("[T]", K);
  EXPECT_TRUE(parseTypeParams(k).empty());
  EXPECT_TRUE(checkToken(k, tkLBracket));  // left to the caller

  Parser bad = makeParser("[1]", D);
  try {
    parseTypeParams(bad);
    // Reached only if the call returned without throwing.
    ADD_FAILURE();
  } catch (const ParseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "expected identifier in type parameter list at line 1, column 2 (found NUMBER(1))");
  }
}

// The dump shows parameter names without modes or types, so this only proves that a function
// header accepts both.
TEST(ParseParam, FunctionHeadersUseIt) {
  EXPECT_EQ(programDump("function f(inout a, b: int) { return b }", K),
            "(program (func f (a b) (block (return b))))");
}

}  // namespace
}  // namespace ombrix
