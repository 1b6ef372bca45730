// Rules and patterns (BEGIN/END, signal, expression, range, positional field
// rules, rule names) and function definitions with their attributes.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {
namespace {

// Dorrik programs open with the predeclared Option and Result structs;
// the dumps below leave them out.
std::string withoutPredeclared(std::string dump) {
  static const std::string kPre = "(struct Some) (struct None) (struct Ok) (struct Err)";
  if (dump.compare(9, kPre.size(), kPre) == 0)
    dump.erase(9, kPre.size() + (dump[9 + kPre.size()] == ' ' ? 1 : 0));
  return dump;
}

std::string dumpOf(const std::string& src, Dialect d = dlCommon2024) {
  ParseResult r = parseSource(src, d, ".", false, "", false);
  return r.ok ? withoutPredeclared(dumpAst(r.program)) : r.message;
}

Parser parserFor(const std::string& src, Dialect d = dlCommon2024) {
  Parser p;
  p.tokens = tokenize(src, d, false, "");
  p.dialect = d;
  return p;
}

struct Case {
  const char* src;
  Dialect dialect;
  const char* dump;
};

TEST(ParseRule, PatternsAndActions) {
  const Case cases[] = {
      {"BEGIN { }", dlCommon2024, "(program (rule BEGIN (block)))"},
      {"END { n++ }", dlCommon2024, "(program (rule END (block (post++ n))))"},
      {"NR > 1", dlCommon2024, "(program (rule (> NR 1) default))"},
      {"{ print }", dlCommon2024, "(program (rule always (block (print))))"},
      {"/a/,\n/b/ { n++ }", dlCommon2024, "(program (rule (range /a/ /b/) (block (post++ n))))"},
      {"/x/\n{ print }", dlCommon2024,
       "(program (rule /x/ default) (rule always (block (print))))"},
      {"$1 == \"a\", $1 == \"b\"", dlPosix2024,
       "(program (rule (range (== ($ 1) \"a\") (== ($ 1) \"b\")) default))"},
      {":INT: { x }", dlDorrik, "(program (rule (:INT:) (block x)))"},
      {"[ \"GET\", path ] { print path }", dlDorrik,
       "(program (rule (== ($ 1) \"GET\") (block (= path ($ 2)) (print path))))"},
      {"[ a, b ]", dlDorrik, "(program (rule 1 default))"},
      {"[ ] { x }", dlDorrik, "(program (rule 1 (block x)))"},
      {"[1, x] { print x }", dlDorrikin,
       "(program (rule (== ($ 1) 1) (block (= x ($ 2)) (print x))))"},
      {"[x y] { }", dlDorrik, "(program (rule (== ($ 1) (concat x y)) (block)))"},
      {"[ \"a\",\n \"b\", \"c\" ]", dlDorrik,
       "(program (rule (&& (&& (== ($ 1) \"a\") (== ($ 2) \"b\")) (== ($ 3) \"c\")) default))"},
      {"#/r1/\n/a/ { }", dlDorrik, "(program (rule #/r1/ /a/ (block)))"},
      {"#/r1/\n/a/ { }", dlDorrikin, "(program (rule /a/ (block)))"},
      {"#/r1/\n[ x ] { }", dlDorrik, "(program (rule #/r1/ 1 (block (= x ($ 1)))))"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpOf(c.src, c.dialect), c.dump) << c.src;
}

TEST(ParseRule, RuleErrors) {
  const Case cases[] = {
      {"BEGIN", dlCommon2024,
       "parse error: BEGIN/END and signal handlers require an action block at line 1, "
       "column 6 (found tkEof)"},
      {"END\n{ }", dlCommon2024,
       "parse error: BEGIN/END and signal handlers require an action block at line 2, "
       "column 1 (found tkNewline)"},
      {":HUP:", dlDorrik,
       "parse error: BEGIN/END and signal handlers require an action block at line 1, "
       "column 6 (found tkEof)"},
      {"[ \"a\" x", dlDorrik,
       "parse error: expected ']' to close positional field pattern at line 1, column 8 "
       "(found tkEof)"},
      {"#/r/\n/a/ {}\n#/r/\n/b/ {}", dlDorrik,
       "parse error: duplicate pattern name 'r' at line 4, column 7 (found tkEof)"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpOf(c.src, c.dialect), c.dump) << c.src;
  // In the POSIX dialects and kelso neither `[` nor `:NAME:` starts a special pattern.
  EXPECT_EQ(dumpOf(":INT: { }", dlPosix2024).rfind("parse error: ", 0), 0u);
  EXPECT_EQ(dumpOf("[x, ] { }", dlDorrik).rfind("parse error: ", 0), 0u);
}

TEST(ParseRule, RulePositionAndName) {
  ParseResult r = parseSource("\n  NR == 2 { }", dlCommon2024, ".", false, "f.awk", false);
  ASSERT_TRUE(r.ok) << r.message;
  const Node& rule = *r.program->items().back();
  EXPECT_EQ(rule.line, 2);
  EXPECT_EQ(rule.col, 3);
  EXPECT_EQ(rule.srcFile, "f.awk");
  EXPECT_TRUE(rule.ruleName().empty());
  r = parseSource("BEGIN { }", dlCommon2024, ".", false, "", false);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.program->items().back()->rulePattern()->patBeginExplicit());
}

TEST(ParseFunction, Definitions) {
  const Case cases[] = {
      {"function f(a, b) { return a + b }", dlCommon2024,
       "(program (func f (a b) (block (return (+ a b)))))"},
      {"function g() { }", dlPosix2024, "(program (func g () (block)))"},
      {"function f(a,\n  b)\n{\n  return a\n}", dlPosix2024,
       "(program (func f (a b) (block (return a))))"},
      {"func h(x) { x }", dlCommon2024, "(program (func h (x) (block x)))"},
      {"function exit() { }", dlDorrik, "(program (func exit () (block)))"},
      {"function f(inout a, b) { }", dlCommon2024, "(program (func f (a b) (block)))"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpOf(c.src, c.dialect), c.dump) << c.src;
}

TEST(ParseFunction, DefinitionErrors) {
  const Case cases[] = {
      {"function length(s) { }", dlCommon2024,
       "parse error: cannot redefine built-in function 'length' without ':>override_builtin' "
       "at line 1, column 10 (found BUILTIN(length))"},
      {"function exit() { }", dlCommon2024,
       "parse error: expected function name at line 1, column 10 (found tkExit)"},
      {"function (a) { }", dlCommon2024,
       "parse error: expected function name at line 1, column 10 (found tkLParen)"},
      {"function f a) { }", dlCommon2024,
       "parse error: expected '(' after function name at line 1, column 12 (found NAME(a))"},
      {"function f(a { }", dlCommon2024,
       "parse error: expected ')' to close parameter list at line 1, column 14 (found tkLBrace)"},
      {"function f(a) x", dlCommon2024,
       "parse error: expected '{' to start block at line 1, column 15 (found NAME(x))"},
      {"function f(a): num { }", dlPosix2024,
       "parse error: type annotations are not valid in the posix dialect at line 1, column 14"},
      {"function f(a: num) { }", dlPosix2024,
       "parse error: type annotations are not valid in the posix dialect at line 1, column 13"},
      {"function f(ref a) { }", dlCommon2024,
       "parse error: 'ref' parameters are retired - use 'inout' (in-out), or 'alias'/'copy'/"
       "'borrow' at line 1, column 12 (found NAME(ref))"},
      {"function f(foo a) { }", dlCommon2024,
       "parse error: unknown parameter mode 'foo' (expected inout/alias/copy/borrow) at line 1, "
       "column 12 (found NAME(foo))"},
      {"function f(copy a: inout) { }", dlCommon2024,
       "parse error: parameter intent specified twice at line 1, column 20 (found NAME(inout))"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpOf(c.src, c.dialect), c.dump) << c.src;
}

TEST(ParseFunction, ParameterModes) {
  ParseResult r =
      parseSource("function f(inout a, b, c: alias) { }", dlCommon2024, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const Node& fn = *r.program->items().back();
  ASSERT_EQ(fn.fnParamModes().size(), 3u);
  EXPECT_EQ(fn.fnParamModes()[0], pmInout);
  EXPECT_EQ(fn.fnParamModes()[1], pmDefault);
  EXPECT_EQ(fn.fnParamModes()[2], pmAlias);
  EXPECT_EQ(fn.fnDeclaredArity(), 3);
  EXPECT_EQ(fn.line, 1);
  EXPECT_EQ(fn.col, 1);
}

TEST(ParseFunction, TypedSignatures) {
  ParseResult r = parseSource("function f(a: num, b: list[int], c: vec[f64, 4], d:): str { }",
                              dlCommon2024, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const Node& fn = *r.program->items().back();
  ASSERT_EQ(fn.fnParamTypes().size(), 4u);
  EXPECT_EQ(fn.fnParamTypes()[0]->name, "num");
  EXPECT_EQ(fn.fnParamTypes()[1]->params.at(0)->name, "int");
  EXPECT_EQ(fn.fnParamTypes()[2]->params.at(1)->name, "4");  // a number argument keeps its text
  EXPECT_FALSE(fn.fnParamTypes()[3]);                        // a lone ':' gives no type
  ASSERT_TRUE(fn.fnRetType());
  EXPECT_EQ(fn.fnRetType()->name, "str");

  r = parseSource("function f[T: Show + Eq, U](x: T) { }", dlDorrik, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  const Node& g = *r.program->items().back();
  ASSERT_EQ(g.typeParams.size(), 2u);
  EXPECT_EQ(g.typeParams[0].bounds, (StrList{"Show", "Eq"}));
  EXPECT_EQ(g.typeParams[1].name, "U");

  const Case errors[] = {
      {"function f(a: num[) { }", dlCommon2024,
       "parse error: expected a type name at line 1, column 19 (found tkRParen)"},
      {"function f(a: num[int) { }", dlCommon2024,
       "parse error: expected ']' to close type parameters at line 1, column 22 (found tkRParen)"},
      {"function f[1](x) { }", dlDorrik,
       "parse error: expected identifier in type parameter list at line 1, column 12 "
       "(found NUMBER(1))"},
      {"function f(a: inot) { }", dlCommon2024,
       "parse error: unknown parameter mode 'inot' (expected inout/alias/copy/borrow) at line 1, "
       "column 15 (found NAME(inot))"},
      {"function f(a: foo bar) { }", dlCommon2024,
       "parse error: unknown parameter mode 'foo' (expected inout/alias/copy/borrow) at line 1, "
       "column 15 (found NAME(foo))"},
  };
  for (const Case& c : errors) EXPECT_EQ(dumpOf(c.src, c.dialect), c.dump) << c.src;
}

TEST(ParseFunction, OverridePendingAppliesOnceAndIsRemembered) {
  Parser p = parserFor("function length(s) { }\nfunction length(t) { }");
  p.overridePending = true;
  NodeRef first = parseFunctionDef(p, false, false);
  EXPECT_TRUE(first->fnOverrideBuiltin());
  EXPECT_FALSE(p.overridePending);
  skipSeparators(p);
  NodeRef second = parseFunctionDef(p, false, false);  // needs no new directive
  EXPECT_TRUE(second->fnOverrideBuiltin());
  EXPECT_EQ(p.overriddenBuiltins.count("length"), 1u);
}

TEST(ParseFunction, OverrideOfANonBuiltinFailsAtTheKeyword) {
  Parser p = parserFor("  function foo() { }");
  p.overridePending = true;
  try {
    parseFunctionDef(p, false, false);
    FAIL() << "no error";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(),
                 "':>override_builtin' on 'foo': 'foo' is not a built-in function at line 1, "
                 "column 3");
  }
  EXPECT_FALSE(p.overridePending);  // consumed even though the definition failed
}

TEST(ParseFunction, QualifiedMembersMayReuseBuiltinNames) {
  Parser p = parserFor("function length(s) { }");
  NodeRef fn = parseFunctionDef(p, true, false);
  EXPECT_EQ(fn->fnName(), "length");
  EXPECT_FALSE(fn->fnOverrideBuiltin());
}

TEST(ParseFunction, WasmExportTakesThePendingName) {
  Parser p = parserFor("function f() { }\nfunction g() { }\nfunction h() { }");
  p.pendingExport = true;
  NodeRef f = parseFunctionDef(p, false, false);
  EXPECT_TRUE(f->fnWasmExport());
  EXPECT_EQ(f->fnWasmExportName(), "f");
  skipSeparators(p);
  p.pendingExport = true;
  p.pendingExportName = "ex";
  NodeRef g = parseFunctionDef(p, false, false);
  EXPECT_EQ(g->fnWasmExportName(), "ex");
  skipSeparators(p);
  NodeRef h = parseFunctionDef(p, false, false);
  EXPECT_FALSE(h->fnWasmExport());
  EXPECT_TRUE(h->fnWasmExportName().empty());
}

TEST(ParseFunction, ParameterNamesAreScopedToTheBody) {
  Parser p = parserFor("function f(a, b) { }");
  p.paramNames = {"outer"};
  parseFunctionDef(p, false, false);
  EXPECT_EQ(p.paramNames, ParserNameSet{"outer"});
  EXPECT_FALSE(p.inMacroBody);
}

TEST(ParseFunction, ExportedAndMacroDefinitions) {
  Parser p = parserFor("export function f() { }", dlDorrik);
  NodeRef f = parseExportedFunction(p, false);
  EXPECT_TRUE(f->exported());

  Parser q = parserFor("export x", dlDorrik);
  try {
    parseExportedFunction(q, false);
    FAIL() << "no error";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(),
                 "`export` at a definition must be followed by `function` at line 1, "
                 "column 8 (found NAME(x))");
  }

  ParseResult r = parseSource("macro m(a) { a }", dlDorrik, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.program->items().back()->fnIsMacro());
  r = parseSource("export function e() { }", dlDorrik, ".", false, "", false);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.program->items().back()->exported());
}

}  // namespace
}  // namespace ombrix
