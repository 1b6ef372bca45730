// Symbols, the token lookups and hover: what the server finds at the top
// level of a document and says about the word under the cursor.
#include "tools/lsp/lsp_symbols.hpp"

#include <gtest/gtest.h>

#include "tools/format/format_checks.hpp"
#include "tools/lsp/lsp_state.hpp"

namespace ombrix {
namespace {

// Puts short texts into lspState().documents under made-up names and checks what symbol
// collection, hover and go to definition find in them. collectSymbols and findNameColumn count
// lines and columns from 1, while the requests and answers count from 0: Point at column 8 is sent
// as character 7. The shared state is reset around each test, and the dialect is fixed to dorrik
// so that it doesn't depend on the document's name.
class LspSymbolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lspResetState();
    lspState().dialect = dlDorrik;
  }
  void TearDown() override { lspResetState(); }
  // Turns a null answer into a visible word, since a null has no contents to index.
  static std::string hoverText(const std::string& uri, int line, int ch) {
    LspJson h = lspHover(uri, line, ch);
    return h.is_null() ? "<null>" : h["contents"]["value"].get<std::string>();
  }
};

TEST_F(LspSymbolsTest, TopLevelDeclarations) {
  const std::string text =
      "enum Color { Red, Green }\n"
      "trait Shape { function area(s) }\n"
      "struct Point { x: i64, y: i64 }\n"
      "function  area(r) { return r * r }\n"
      "function dk_hidden(x) { return x }\n"
      "impl Shape for Point { function area(s) { return 1 } }\n";
  const std::vector<LspSymbol> symbols = collectSymbols(text, dlDorrik);
  // Six declarations give five symbols: dk_hidden is left out, and the function inside the impl
  // block is not listed as a symbol of its own.
  ASSERT_EQ(symbols.size(), 5u);
  EXPECT_EQ(symbols[0].name, "Color");
  // Kinds are the protocol's symbol kinds: 10 enum, 11 interface, used for traits and impl blocks,
  // 12 function, 23 struct.
  EXPECT_EQ(symbols[0].kind, 10);
  EXPECT_EQ(symbols[1].name, "Shape");
  EXPECT_EQ(symbols[1].kind, 11);
  EXPECT_EQ(symbols[2].name, "Point");
  EXPECT_EQ(symbols[2].kind, 23);
  EXPECT_EQ(symbols[2].col, 8);
  EXPECT_EQ(symbols[3].name, "area");
  EXPECT_EQ(symbols[3].kind, 12);
  // The column is that of the name, found past the two spaces after `function`.
  EXPECT_EQ(symbols[3].col, 11);
  EXPECT_EQ(symbols[4].name, "impl Shape for Point");
  EXPECT_EQ(symbols[4].kind, 11);
  EXPECT_EQ(symbols[4].line, 6);
  // A text that doesn't parse gives an empty list.
  EXPECT_TRUE(collectSymbols("function f( {", dlDorrik).empty());
}

TEST_F(LspSymbolsTest, FindNameColumn) {
  const std::vector<std::string_view> lines = splitLines("function areas_area area() {}\n");
  // Only whole words match: both places inside areas_area are passed over, and area is found at
  // column 21.
  EXPECT_EQ(findNameColumn(lines, 1, 1, "area"), 21);
  // When the line has no such word, or the start lies past its end, the start column comes back
  // unchanged.
  EXPECT_EQ(findNameColumn(lines, 2, 5, "area"), 5);
  EXPECT_EQ(findNameColumn(lines, 1, 99, "area"), 99);
  EXPECT_EQ(findNameColumn(lines, 1, 1, "nothere"), 1);
}

TEST_F(LspSymbolsTest, HoverAndDefinition) {
  const std::string uri = "file:///t.drk";
  lspState().documents[uri] =
      "function area(r) { return r * r }\n"
      "BEGIN { print area(2); n = split(\"a b\", parts); struct_ = i64; x = Add + other }\n";
  // Character 15 is the second letter of area, so the cursor may be anywhere in the word.
  EXPECT_EQ(hoverText(uri, 1, 15), "function area(...)");
  EXPECT_EQ(hoverText(uri, 1, 28), "builtin split(...)");
  EXPECT_EQ(hoverText(uri, 1, 60), "i64 - 64-bit signed integer native type.");
  EXPECT_EQ(hoverText(uri, 1, 67),
            "Add - operator trait for `+`; `impl Add for T` defines `a + b`.");
  // A name that is neither declared nor built in is answered with the name itself; the space at
  // character 7 below gives null.
  EXPECT_EQ(hoverText(uri, 1, 74), "other");
  EXPECT_EQ(hoverText(uri, 1, 7), "<null>");
  EXPECT_EQ(hoverText(uri, 0, 0), "<null>");  // `function` has no description
  EXPECT_EQ(lspSerialize(lspDefinition(uri, 1, 15)),
            R"({"uri":"file:///t.drk","range":{"start":{"line":0,"character":9},)"
            R"("end":{"line":0,"character":13}}})");
  // A built-in has no place in the document to go to.
  EXPECT_TRUE(lspDefinition(uri, 1, 28).is_null());
  // The text under the same name is replaced, and the next hover must answer from the new one.
  lspState().documents[uri] = "struct P { x: i64 }\n";
  EXPECT_EQ(hoverText(uri, 0, 2),
            "struct Name { field: type, ... } - a named product type with positional constructor "
            "Name(...).");
  EXPECT_EQ(hoverText("file:///never", 0, 0), "<null>");
}

TEST_F(LspSymbolsTest, DocumentSymbolsAnswer) {
  const std::string uri = "file:///p.drk";
  lspState().documents[uri] = "BEGIN { }\n\nstruct Point { x: i64 }\n";
  // The BEGIN block gives no symbol. range and selectionRange are the same and cover just the five
  // letters of the name, characters 7 to 12.
  EXPECT_EQ(lspSerialize(lspDocumentSymbols(uri)),
            R"([{"name":"Point","kind":23,"range":{"start":{"line":2,"character":7},)"
            R"("end":{"line":2,"character":12}},"selectionRange":{"start":{"line":2,)"
            R"("character":7},"end":{"line":2,"character":12}}}])");
}

}  // namespace
}  // namespace ombrix
