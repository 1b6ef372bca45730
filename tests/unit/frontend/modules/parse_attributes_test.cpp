// Function attributes: :>override_builtin in its function and name forms at
// the top level and in namespaces, :>wasm_export/@wasm_export with their
// export names, @no_vectorize on functions and namespace blocks, and errors.
#include <gtest/gtest.h>

#include <string>

#include "frontend/modules/parse_attributes.hpp"
#include "unit/frontend/expr_test_util.hpp"
#include "unit/frontend/modules/ns_test_util.hpp"

namespace ombrix {
namespace {

using nstest::findFunction;
using nstest::parseItems;

// Folds noVectorize over root and everything the walk reaches below it: `all` starts true and a
// single unmarked node turns it false for good. The callback returns true even after a miss, so
// the walk just runs on. A pass therefore means the mark reached the inner statements and
// expressions as well as the function node.
bool allMarked(Node* root) {
  bool all = true;
  walkPreOrder(root, [&all](Node* n) {
    all = all && n->noVectorize;
    return true;
  });
  return all;
}

// At the top level the attribute may stand on its own line, share a line with the function, name
// the built-in first, or come before an `export`. In these forms the function keeps its plain
// name, which is how findFunction finds it.
TEST(OverrideBuiltin, Forms) {
  struct Case {
    const char* src;
    const char* fn;
  } cases[] = {
      {":>override_builtin\nfunction length(s) { return 1 }", "length"},
      {":>override_builtin function length(s) { return 1 }", "length"},
      {":>override_builtin length\nfunction length(s) { return 1 }", "length"},
      {":>override_builtin\nexport function substr(s, a, b) { return 1 }", "substr"},
  };
  for (const Case& c : cases) {
    NodeList items = parseItems(c.src);
    Node* fn = findFunction(items, c.fn);
    // findFunction gives nullptr when nothing matches, so this has to be an ASSERT: the next line
    // dereferences fn.
    ASSERT_NE(fn, nullptr) << c.src;
    EXPECT_TRUE(fn->fnOverrideBuiltin()) << c.src;
  }
  // The name stays registered: a later definition is an override as well.
  NodeList twice = parseItems(
      ":>override_builtin length\nfunction length(s) { return 1 }\n"
      "function length(s) { return 2 }");
  // The attribute line itself leaves no item, so three source lines give two. The second
  // definition is reached by index because findFunction would return the first `length` again.
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_TRUE(twice[1]->fnOverrideBuiltin());
}

// Inside a namespace the function's fnName stays `length`; the path is held apart from it. The
// name form with no function after it registers a name and yields nothing, hence the empty list.
TEST(OverrideBuiltin, InNamespaces) {
  NodeList items = parseItems("namespace m {\n:>override_builtin\nfunction length(s) { }\n}");
  ASSERT_NE(findFunction(items, "length"), nullptr);
  NodeList named = parseItems("namespace m {\n:>override_builtin length\n}");
  EXPECT_TRUE(named.empty());
}

TEST(OverrideBuiltin, Errors) {
  nstest::expectParseErrors({
      {":>override_builtin foo\n",
       "parse error: ':>override_builtin' on 'foo' is not a built-in function at line 1, "
       "column 20 (found NAME(foo))"},
      {":>override_builtin length\nfunction tidy() { }",
       "parse error: ':>override_builtin' on 'tidy': 'tidy' is not a built-in function at "
       "line 2, column 1"},
      {":>override_builtin\nlet x = 1",
       "parse error: :>override_builtin must precede a function definition at line 2, column 1 "
       "(found tkLet)"},
      {":>override_builtin let x = 1",
       "parse error: unexpected trailing content after :>override_builtin at line 1, column 20 "
       "(found tkLet)"},
      {"namespace m {\n:>override_builtin function length(s) { }\n}",
       "parse error: unexpected trailing content after :>override_builtin at line 2, column 20 "
       "(found tkFunction)"},
      {"namespace m {\n:>override_builtin\nBEGIN { }\n}",
       "parse error: :>override_builtin must precede a function definition at line 3, column 1 "
       "(found tkBegin)"},
  });
}

// The export name may be quoted or bare. With empty parentheses or none at all it falls back to
// the function's own name, `add`. An export name does not rename the function, so every row looks
// up `add`.
TEST(WasmExport, ExportNames) {
  struct Case {
    const char* src;
    const char* exportName;
  } cases[] = {
      {"@wasm_export(\"add2\") function add(a, b) { return a + b }", "add2"},
      {"@wasm_export(add2) function add(a, b) { return a + b }", "add2"},
      {"@wasm_export() function add(a, b) { return a + b }", "add"},
      {"@wasm_export\nfunction add(a, b) { return a + b }", "add"},
      {":>wasm_export \"add2\"\nfunction add(a, b) { return a + b }", "add2"},
      {":>wasm_export add2\nfunction add(a, b) { return a + b }", "add2"},
      {":>wasm_export(\"add3\")\nfunction add(a, b) { return a + b }", "add3"},
      {"namespace m { @wasm_export(\"madd\") function add(a, b) { } }", "madd"},
  };
  for (const Case& c : cases) {
    NodeList items = parseItems(c.src);
    Node* fn = findFunction(items, "add");
    ASSERT_NE(fn, nullptr) << c.src;
    // The flag and the name are checked apart, so a row that fell back to the right name without
    // marking the function would still fail.
    EXPECT_TRUE(fn->fnWasmExport()) << c.src;
    EXPECT_EQ(fn->fnWasmExportName(), c.exportName) << c.src;
  }
}

// `@wasm_export(` is 13 characters long, which puts the first argument at column 14. Without
// parentheses the `@` form takes no name, so the string in the third row is read as something
// other than a function; the `:>` form does accept a bare name there.
TEST(WasmExport, Errors) {
  nstest::expectParseErrors({
      {"@wasm_export(1) function f() { }",
       "parse error: wasm_export(...) expects an optional export name string or identifier at "
       "line 1, column 14 (found NUMBER(1))"},
      {"@wasm_export(\"a\" \"b\") function f() { }",
       "parse error: expected ')' to close wasm_export(...) at line 1, column 18 (found "
       "STRING(b))"},
      {"@wasm_export \"add2\" function f() { }",
       "parse error: wasm_export annotation must precede a function definition at line 1, "
       "column 14 (found STRING(add2))"},
      {"@wasm_export\nBEGIN { }",
       "parse error: wasm_export annotation must precede a function definition at line 2, "
       "column 1 (found tkBegin)"},
  });
}

// Calls parseWasmExport on a parser the test holds, because its pending fields must be read after
// the throw. A marker left pending here could attach itself to a later function.
TEST(WasmExport, FailedMarkerLeavesNothingPending) {
  Parser p = exprtest::makeParser("@wasm_export(\"x\")\nBEGIN { }", dlDorrik);
  NodeList items;
  EXPECT_THROW(parseWasmExport(p, items, false), ParseError);
  EXPECT_FALSE(p.pendingExport);
  EXPECT_TRUE(p.pendingExportName.empty());
  EXPECT_TRUE(items.empty());
}

// The loop in f gives the walk nested nodes to check, and g, which follows, shows that the mark
// ends with the function it precedes.
TEST(NoVectorize, MarksEverythingItPrecedes) {
  NodeList items =
      parseItems("@no_vectorize() function f(n) { while (n > 0) n-- }\nfunction g() { x = 1 }");
  EXPECT_TRUE(allMarked(findFunction(items, "f")));
  EXPECT_FALSE(findFunction(items, "g")->noVectorize);

  NodeList block = parseItems(
      "@no_vectorize\nnamespace m { function f() { x = 1 } BEGIN { y = 2 } /z/ { print } }");
  // The block gives three items: the function, the start-up rule and the actor node that holds the
  // /z/ rule. The count is asserted first so that a dropped item cannot pass unseen in the loop.
  ASSERT_EQ(block.size(), 3u);
  for (const NodeRef& n : block) EXPECT_TRUE(allMarked(n.get()));

  NodeList inner = parseItems("namespace m { @no_vectorize function f() { x = 1 } }");
  EXPECT_TRUE(allMarked(findFunction(inner, "f")));
}

// An opening parenthesis must be closed at once, since the attribute takes no arguments. A
// namespace may carry the mark at the top level, but a nested one may not: there the error points
// at the inner `namespace`, column 29.
TEST(NoVectorize, Errors) {
  nstest::expectParseErrors({
      {"@no_vectorize\nBEGIN { }",
       "parse error: @no_vectorize must precede a function definition or loop at line 2, "
       "column 1 (found tkBegin)"},
      {"@no_vectorize( function f() { }",
       "parse error: expected ')' to close @no_vectorize() at line 1, column 16 (found "
       "tkFunction)"},
      {"namespace m { @no_vectorize namespace n { } }",
       "parse error: @no_vectorize must precede a function definition or loop at line 1, "
       "column 29 (found tkNamespace)"},
  });
}

}  // namespace
}  // namespace ombrix
