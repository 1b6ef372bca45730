// Struct and enum declarations: the nodes, the registries they fill, the
// retired directive forms and the directive-end check.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {
namespace {

// Checks struct and enum declarations at two levels. Tests that look at nodes or registries build
// a Parser here, call parseStructDecl or parseEnumDecl on it and then read the tables the call
// left in that same Parser. Tests of errors and of directive forms go through parseSource instead,
// since those depend on how a whole program is read. The lexer and the parser are given the same
// dialect, as both take part in deciding what is a keyword.
Parser parserOver(const std::string& src, Dialect d = dlDorrik) {
  Parser p;
  p.tokens = tokenize(src, d, false, "");
  p.dialect = d;
  return p;
}

std::string messageOf(const std::string& src, Dialect d = dlDorrik) {
  ParseResult r = parseSource(src, d, ".", false, "", false);
  return r.ok ? "ok" : r.message;
}

// `final` applies to its own field only, and the comma before `}` adds no third field. The
// registry keeps the names in declaration order.
TEST(StructDecl, FieldsTypesAndFinals) {
  Parser p = parserOver("struct P { x: int\n final y: str, }");
  NodeRef s = parseStructDecl(p);
  EXPECT_EQ(s->structName(), "P");
  ASSERT_EQ(s->structFields().size(), 2u);
  EXPECT_EQ(s->structFieldFinal(), (BoolList{false, true}));
  EXPECT_EQ(s->structFieldTypes()[1]->name, "str");
  EXPECT_EQ(p.structFields.at("P"), (StrList{"x", "y"}));
}

// A plain space between two fields is enough: `b` starts a new field after the type `int`.
TEST(StructDecl, SeparatorsOfAnyKind) {
  Parser p = parserOver("struct P { a: int b: int; c: int, d: int }");
  EXPECT_EQ(parseStructDecl(p)->structFields().size(), 4u);
}

TEST(EnumDecl, PlainMembersGetOrdinals) {
  Parser p = parserOver("enum Color { A, B\n C }");
  NodeRef e = parseEnumDecl(p);
  EXPECT_EQ(e->enumMembers(), (StrList{"A", "B", "C"}));
  // Ordinals count from 0, so C, the third member, is 2.
  EXPECT_EQ(p.enumMembers.at("Color").at("C"), 2);
  EXPECT_TRUE(p.pendingDecls.empty());
  EXPECT_FALSE(p.sumTypes.count("Color"));
}

// One variant with fields turns the whole enum into a sum type. None becomes a struct too, with an
// empty field list, and no ordinals are recorded.
TEST(EnumDecl, VariantsBecomeStructs) {
  Parser p = parserOver("enum Opt { None, Some(value: T) }");
  parseEnumDecl(p);
  ASSERT_EQ(p.pendingDecls.size(), 2u);
  EXPECT_EQ(p.pendingDecls[1]->structName(), "Some");
  EXPECT_EQ(p.structFields.at("Some"), (StrList{"value"}));
  EXPECT_TRUE(p.structFields.at("None").empty());
  EXPECT_EQ(p.sumTypes.at("Opt"), (StrList{"None", "Some"}));
  EXPECT_FALSE(p.enumMembers.count("Opt"));
}

TEST(StructDecl, Errors) {
  struct Row {
    const char* src;
    Dialect d;
    const char* message;
  } rows[] = {
      {"struct P { x }", dlDorrik, "parse error: expected ':' after field name"},
      {"struct P { x: int, x: str }", dlDorrik,
       "parse error: Duplicate field 'x' in struct declaration"},
      {"struct P { x: int } x = 1", dlDorrik,
       "parse error: unexpected trailing content after :>struct"},
      {"struct P { x: int", dlDorrik, "parse error: expected '}' to close struct declaration"},
      {"enum E { A, A }", dlDorrik, "parse error: Duplicate member 'A' in enum declaration"},
      {"enum E { A(x, x) }", dlDorrik, "parse error: duplicate field 'x' in variant 'A'"},
      {"enum E { A(x }", dlDorrik, "parse error: expected ')' to close variant fields"},
      {"enum E { 5 }", dlDorrik, "parse error: expected an enum member or variant name"},
      {":>enum E { A }", dlDorrik,
       "parse error: :>enum in the dorrik dialect is retired; use the bare `enum` keyword instead "
       "(see COMPTIME.md)"},
      {":>struct P { x: int }", dlDorrik, "parse error: :>struct in the dorrik dialect is retired"},
  };
  for (const Row& r : rows) {
    const std::string got = messageOf(r.src, r.d);
    // Only the start is compared, so rows leave out position and found token.
    EXPECT_TRUE(got.starts_with(r.message)) << r.src << "\n  got: " << got;
  }
}

// The retired form is refused by dialect and not by spelling alone.
TEST(StructDecl, DirectiveFormsStayOutsideDorrik) {
  EXPECT_EQ(messageOf(":>enum E { A }", dlDorrikin), "ok");
  EXPECT_EQ(messageOf("#{. enum E { A } .}", dlDorrik), "ok");
  EXPECT_EQ(messageOf("enum E { A }", dlDorrik), "ok");
}

}  // namespace
}  // namespace ombrix
