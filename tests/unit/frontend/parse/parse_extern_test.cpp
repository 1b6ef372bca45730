// Extern declarations: single declarations, header and lib groups, library
// descriptor groups, the type words and the metadata checks.
#include <gtest/gtest.h>

#include <string>

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/parse/parser.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {
namespace {

Parser parserOver(const std::string& src, Dialect d = dlDorrik) {
  Parser p;
  p.tokens = tokenize(src, d, false, "");
  p.dialect = d;
  return p;
}

std::string messageOf(const std::string& src, Dialect d = dlDorrik) {
  Parser p = parserOver(src, d);
  try {
    NodeList n = parseExternGroup(p);
    return "ok " + std::to_string(n.size());
  } catch (const ParseError& e) {
    return e.what();
  }
}

TEST(Extern, SingleDeclaration) {
  Parser p = parserOver("extern f() -> void { kind = header header = \"x.h\" }");
  NodeList n = parseExternGroup(p);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_TRUE(n[0]->extParamTypes().empty());
  EXPECT_EQ(n[0]->extRetType().kind, etVoid);
  EXPECT_EQ(n[0]->extKind(), xkHeader);
  EXPECT_EQ(n[0]->extSymbol(), "f");
  p = parserOver(
      "extern g(cint, handle(File)) -> cdouble { kind = dynlib\n lib = \"l.so\"\n symbol = "
      "\"real\" }");
  n = parseExternGroup(p);
  EXPECT_EQ(n[0]->extSymbol(), "real");
  ASSERT_EQ(n[0]->extParamTypes().size(), 2u);
  EXPECT_EQ(n[0]->extParamTypes()[1].kind, etHandle);
  EXPECT_EQ(n[0]->extParamTypes()[1].handleTag, "File");
}

TEST(Extern, Messages) {
  struct Row {
    const char* src;
    Dialect d;
    const char* expected;
  } rows[] = {
      {"extern f() -> void", dlDorrik, "expected '{' to open extern metadata block"},
      {"extern lib \"libm.so\" { sin(cdouble) -> cdouble { header = \"m.h\" } }", dlDorrik,
       "extern 'sin' has kind=dynlib but no 'lib' key"},
      {"extern lib \"libm.so\" { sin(cdouble) -> cdouble { kind = header header = \"m.h\" } }",
       dlDorrik, "ok 1"},
      {"extern header \"x.h\" { }", dlDorrik,
       "extern header group must contain at least one declaration"},
      {"extern group m { f() -> void }", dlDorrik,
       "extern group 'm' does not match any `library` descriptor"},
      {"extern f(handle (T)) -> void { kind = header header = \"x.h\" }", dlDorrik,
       "unknown extern type 'handle'"},
      {"extern f(cint,) -> void { kind = header header = \"x.h\" }", dlDorrik,
       "expected a type name (cint, cdouble, cstring, bool, void, handle(...), outhandle(...))"},
      {"extern f() -> void { kind = header header = \"x.h\" lib = \"l\" }", dlDorrik,
       "extern 'f' has kind=header but must not specify 'lib'"},
      {"extern f() -> void { header = \"x.h\" }", dlDorrik,
       "extern 'f' is missing required 'kind' key"},
      {"extern f() -> void { kind = other }", dlDorrik,
       "extern 'kind' must be 'header' or 'dynlib', got 'other'"},
      {"extern f() -> void { flavour = 1 }", dlDorrik,
       "unrecognized extern metadata key 'flavour'"},
      {"extern f() -> void { kind = header, header = \"x.h\" }", dlDorrik, "expected identifier"},
      {"extern f() -> void { kind = header", dlDorrik,
       "expected '}' to close extern metadata block"},
  };
  for (const Row& r : rows) {
    const std::string got = messageOf(r.src, r.d);
    EXPECT_TRUE(got.starts_with(r.expected)) << r.src << "\n  got: " << got;
  }
}

TEST(Extern, GroupMemberHeaderWins) {
  Parser p = parserOver(
      "extern lib \"l.so\" { f() -> void { kind = header header = \"h.h\" }\n g() -> cint }");
  NodeList n = parseExternGroup(p);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0]->extKind(), xkHeader);
  EXPECT_EQ(n[0]->extHeaderOrLib(), "h.h");
  EXPECT_EQ(n[1]->extKind(), xkDynlib);
  EXPECT_EQ(n[1]->extHeaderOrLib(), "l.so");
}

TEST(Extern, DescriptorGroup) {
  Parser p = parserOver("extern group m { f() -> void }");
  LibraryDecl lib;
  lib.name = "m";
  lib.lib = "libm.so.6";
  p.libraries.push_back(lib);
  NodeList n = parseExternGroup(p);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0]->extLibName(), "m");
  EXPECT_EQ(n[0]->extHeaderOrLib(), "libm.so.6");
}

}  // namespace
}  // namespace ombrix
