// The declaration pre-scan: registries filled before the grammar runs.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parser.hpp"

namespace ombrix {
namespace {

// Runs the lexer and the declaration pre-scan over a short source text, without the grammar, and
// hands back the parser so that a test can read its registries. Tokens, dialect and a fresh
// ParseShared are set before prescanTypeDecls, because the scan fills the shared sets as well as
// the parser's own tables. Since a call builds a new ParseShared, a test that scans twice carries
// nothing over from its first source.
Parser scanned(const std::string& src, Dialect d = dlDorrik) {
  Parser p;
  p.tokens = tokenize(src, d, false, "");
  p.dialect = d;
  p.shared = std::make_shared<ParseShared>();
  prescanTypeDecls(p);
  return p;
}

TEST(Prescan, StructFieldsInOrder) {
  Parser p = scanned("BEGIN { q = P(1, 2) }\nstruct P { x: int, y: str }");
  EXPECT_EQ(p.structFields.at("P"), (StrList{"x", "y"}));
  EXPECT_TRUE(p.shared->declaredTypeNames.count("P"));
}

TEST(Prescan, BracketedFieldTypesAreSkippedWhole) {
  Parser p = scanned("struct S { a: List[int], b: Dict[str, int] }");
  EXPECT_EQ(p.structFields.at("S"), (StrList{"a", "b"}));
  // A type argument named like a field is no duplicate.
  p = scanned("struct T { a: List[a] }");
  EXPECT_EQ(p.structFields.at("T"), (StrList{"a"}));
}

TEST(Prescan, DuplicateFieldFailsBeforeParsing) {
  try {
    scanned("struct P { x: int\n  x: int }");
    FAIL() << "no error";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "Duplicate field 'x' in struct declaration at line 2, column 3");
    EXPECT_EQ(e.line, 2);
  }
}

TEST(Prescan, Enums) {
  Parser p = scanned("enum C { R, G, B }\nenum Shape { Circle(r: int), Dot }");
  // Bare members count from 0, so R, G, B become 0, 1, 2. In Shape one member with a payload is
  // enough to make it a sum type, whose variants are also entered as structs.
  EXPECT_EQ(p.enumMembers.at("C").at("B"), 2);
  EXPECT_EQ(p.sumTypes.at("Shape"), (StrList{"Circle", "Dot"}));
  EXPECT_EQ(p.structFields.at("Circle"), (StrList{"r"}));
  EXPECT_TRUE(p.structFields.at("Dot").empty());
}

TEST(Prescan, DorrikPredeclaresOptionAndResult) {
  Parser p = scanned("struct Some { v: int, w: int }");
  // The program's own Some replaces the predeclared field list, while Option keeps its two
  // variants.
  EXPECT_EQ(p.structFields.at("Some"), (StrList{"v", "w"}));
  EXPECT_EQ(p.sumTypes.at("Option"), (StrList{"Some", "None"}));
  EXPECT_EQ(p.predeclaredNodes.size(), 3u);
  Parser k = scanned("struct Some { v: int }", dlDorrikin);
  EXPECT_FALSE(k.sumTypes.count("Option"));
  EXPECT_TRUE(k.predeclaredNodes.empty());
}

TEST(Prescan, OverridesTraitsNamespaces) {
  Parser p = scanned(
      ":>override_builtin\nfunction length(x) { return 1 }\ntrait Shape { }\n"
      "namespace util { }",
      dlDorrikin);
  EXPECT_TRUE(p.overriddenBuiltins.count("length"));
  EXPECT_TRUE(p.shared->sharedOverriddenBuiltins.count("length"));
  p = scanned(":>override_builtin\nfunction exit() { }", dlDorrikin);
  EXPECT_TRUE(p.overriddenBuiltins.count("exit"));
  p = scanned("trait Shape { }\nnamespace util { }");
  EXPECT_TRUE(p.traitNames.count("Shape"));
  EXPECT_TRUE(p.shared->namespaceNames.count("util"));
}

TEST(Prescan, StructWithoutNameCollectsNothing) {
  Parser p = scanned("struct { x: int }");
  EXPECT_EQ(p.structFields.size(), 4u);  // the predeclared ones only
}

}  // namespace
}  // namespace ombrix
