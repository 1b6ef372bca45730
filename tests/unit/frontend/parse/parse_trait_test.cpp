// Traits and impl blocks.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {
namespace {

// Checks trait declarations and impl blocks, both as nodes and as errors. Node tests call
// parseTraitDecl or parseImplBlock on a Parser built here, so they can also read the state the
// call leaves behind, such as `traitNames`. Error tests run a complete source through parseSource
// and compare the start of the message. The rules pinned are that method names are unique within a
// trait or impl and that a trait method may lack a body, while an impl method needs one.
Parser parserOver(const std::string& src, Dialect d = dlDorrik) {
  Parser p;
  p.tokens = tokenize(src, d, false, "");
  p.dialect = d;
  return p;
}

std::string messageOf(const std::string& src) {
  ParseResult r = parseSource(src, dlDorrik, ".", false, "", false);
  return r.ok ? "ok" : r.message;
}

TEST(Trait, SignaturesWithAndWithoutBodies) {
  Parser p =
      parserOver("trait Shape {\n function area(s): num\n function name(s)\n{ return \"x\" }\n}");
  NodeRef t = parseTraitDecl(p);
  ASSERT_EQ(t->traitMethods().size(), 2u);
  // A signature without a body has a null `fnBody`, which is how it is told from a default method.
  // The brace of the second method may stand on the next line.
  EXPECT_FALSE(t->traitMethods()[0]->fnBody());
  EXPECT_EQ(t->traitMethods()[0]->fnRetType()->name, "num");
  EXPECT_TRUE(t->traitMethods()[1]->fnBody());
  EXPECT_TRUE(p.traitNames.count("Shape"));
}

// The `case` lowers to a block that starts with a local declaration, as it would in an ordinary
// function.
TEST(Trait, DefaultBodiesLowerWithLocals) {
  Parser p = parserOver("trait T { function f(x) { case x { default: g() } } }");
  NodeRef t = parseTraitDecl(p);
  const NodeRef& body = t->traitMethods()[0]->fnBody();
  EXPECT_EQ(body->blkStmts()[0]->blkStmts()[0]->kind(), nkLocal);
  // The flag must be cleared again after the body, or the code that follows would be parsed as if
  // inside a function.
  EXPECT_FALSE(p.inFunctionBody);
}

TEST(Impl, TraitAndInherent) {
  Parser p = parserOver("impl Shape for Circle { function area(c) { return 1 } }");
  NodeRef i = parseImplBlock(p);
  EXPECT_EQ(i->implTraitName(), "Shape");
  EXPECT_EQ(i->implTypeName(), "Circle");
  EXPECT_FALSE(i->implIsInherent());
  p = parserOver("impl Circle { function length(c) { return 1 } }");
  i = parseImplBlock(p);
  // An inherent impl has an empty trait name as well as the flag.
  EXPECT_EQ(i->implTraitName(), "");
  EXPECT_TRUE(i->implIsInherent());
  // `length` is also a builtin's name, yet defining it as a method does not mark it as an
  // override.
  EXPECT_FALSE(i->implMethods()[0]->fnOverrideBuiltin());
}

// The parameters of the impl come first and a repeated name is taken once: [T] with [T, U] gives
// [T, U], not three entries. A method with none of its own still gets T.
TEST(Impl, TypeParametersMerge) {
  Parser p = parserOver("impl Box[T] { function get[T, U](b) { return 1 }\n function put(b) { } }");
  NodeRef i = parseImplBlock(p);
  ASSERT_EQ(i->typeParams.size(), 1u);
  const auto& first = i->implMethods()[0]->typeParams;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].name, "T");
  EXPECT_EQ(first[1].name, "U");
  ASSERT_EQ(i->implMethods()[1]->typeParams.size(), 1u);
}

TEST(Trait, Errors) {
  struct Row {
    const char* src;
    const char* expected;
  } rows[] = {
      {"trait { }", "parse error: expected trait name"},
      {"trait T { x = 1 }", "parse error: expected 'function' signature inside trait definition"},
      {"trait T { function f()\n function f() }", "parse error: duplicate method 'f' in trait 'T'"},
      {"trait T { function f()", "parse error: expected '}' to close trait declaration"},
      {"impl { }", "parse error: expected trait or type name in impl"},
      {"impl T for { }", "parse error: expected type name after 'for' in impl"},
      {"impl T for C function f() { } }", "parse error: expected '{' after type name in impl"},
      {"impl C { function f() { }\n function f() { } }",
       "parse error: duplicate method 'f' in impl block for inherent impl"},
      {"impl T for C { function f() { }\n function f() { } }",
       "parse error: duplicate method 'f' in impl block for trait 'T'"},
      {"impl C { x }", "parse error: expected 'function' definition inside impl block"},
      {"trait T { } x = 1", "parse error: unexpected trailing content after :>trait"},
  };
  for (const Row& r : rows) {
    const std::string got = messageOf(r.src);
    EXPECT_TRUE(got.starts_with(r.expected)) << r.src << "\n  got: " << got;
  }
}

}  // namespace
}  // namespace ombrix
