// Library descriptors (defaults, keys in any order without separators,
// value and key errors, the missing lib and duplicate names) and type
// annotations (one macro invocation per argument after the declaration).
#include <gtest/gtest.h>

#include <string>

#include "frontend/modules/parse_library.hpp"
#include "frontend/tree/ast_dump.hpp"
#include "unit/frontend/modules/ns_test_util.hpp"

namespace ombrix {
namespace {

using nstest::parseItems;
using nstest::parseProgramText;

// An omitted `load` means llLazy and an omitted `version_min` is the empty string. A key written
// twice keeps its last value, so `lib = "a"` followed by `lib = "b"` gives "b". A semicolon
// between entries is accepted but not needed.
TEST(LibraryDescriptor, Fields) {
  struct Case {
    const char* src;
    const char* name;
    const char* lib;
    LibLoad load;
    const char* versionMin;
  } cases[] = {
      {"library ssl { lib = \"libssl.so\" }", "ssl", "libssl.so", llLazy, ""},
      {"library z { load = optional lib = \"libz.so\" version_min = \"1.2\" }", "z", "libz.so",
       llOptional, "1.2"},
      {"library z {\n  lib = \"a\"\n  load = require;\n  lib = \"b\"\n}", "z", "b", llRequire, ""},
      {"library z { lib = \"a\" load = lazy }", "z", "a", llLazy, ""},
  };
  for (const Case& c : cases) {
    NodeRef program = parseProgramText(c.src);
    // A descriptor is stored in the program's libraries list and leaves no item in the tree.
    EXPECT_TRUE(nstest::userItems(program).empty()) << c.src;
    ASSERT_EQ(program->libraries().size(), 1u) << c.src;
    // The reference points into the program's own list, so `program` must stay alive while d is
    // read.
    const LibraryDecl& d = program->libraries()[0];
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.lib, c.lib);
    EXPECT_EQ(d.load, c.load) << c.src;
    EXPECT_EQ(d.versionMin, c.versionMin);
    EXPECT_EQ(d.line, 1);
    EXPECT_EQ(d.col, 1);
  }
  NodeRef two = parseProgramText("library a { lib = \"x\" }\nlibrary b { lib = \"y\" }");
  ASSERT_EQ(two->libraries().size(), 2u);
  EXPECT_EQ(two->libraries()[1].name, "b");
  // The position is that of the descriptor's `library` word, here the start of the second line.
  EXPECT_EQ(two->libraries()[1].line, 2);
}

// `load` takes a bare word, while `lib` and `version_min` take a string. The missing `lib` and the
// duplicate name are found after the closing brace, so those errors point past it: the 25
// characters of `library z { load = lazy }` put the end of input at column 26. An unknown key is
// refused after its `=` has been read, which is why the message shows the value as the token
// found.
TEST(LibraryDescriptor, Errors) {
  nstest::expectParseErrors({
      {"library z { load = \"lazy\" lib = \"a\" }",
       "parse error: expected identifier at line 1, column 20 (found STRING(lazy))"},
      {"library z { load = eager lib = \"a\" }",
       "parse error: library 'z' 'load' must be require|optional|lazy, got 'eager' at line 1, "
       "column 20 (found NAME(eager))"},
      {"library z { load = lazy }",
       "parse error: library 'z' requires a 'lib' key at line 1, column 26 (found tkEof)"},
      {"library z { lib = \"a\" }\nlibrary z { lib = \"b\" load = require }",
       "parse error: duplicate library descriptor 'z' at line 2, column 39 (found tkEof)"},
      {"library z { version_min = 2 lib = \"a\" }",
       "parse error: library 'z' 'version_min' requires a string literal at line 1, column 27 "
       "(found NUMBER(2))"},
      {"library z { lib = a }",
       "parse error: library 'z' 'lib' requires a string literal at line 1, column 19 (found "
       "NAME(a))"},
      {"library z { libs = \"x\" }",
       "parse error: unrecognized library metadata key 'libs' at line 1, column 20 (found "
       "STRING(x))"},
      {"library z { lib \"x\" }",
       "parse error: expected '=' after 'lib' at line 1, column 17 (found STRING(x))"},
      // The entry loop ends only at '}': end of input reads as a missing key.
      {"library z { lib = \"x\"",
       "parse error: expected identifier at line 1, column 22 (found tkEof)"},
  });
}

// The macro's name is `derive_` followed by the argument. Repeated arguments are not merged, so
// Show written twice gives two invocations, and an empty list leaves the declaration alone.
TEST(TypeAnnotation, InvocationsFollowTheDeclaration) {
  struct Case {
    const char* src;
    const char* dump;
  } cases[] = {
      {"@derive(Show, Eq) struct P { x: int }",
       "(struct P) (macro-invoke derive_Show P) (macro-invoke derive_Eq P)"},
      {"@derive() enum E { A, B }", "(enum E)"},
      {"@derive(Show, Show) enum E { A }",
       "(enum E) (macro-invoke derive_Show E) (macro-invoke derive_Show E)"},
  };
  for (const Case& c : cases) EXPECT_EQ(nstest::dumpItems(parseItems(c.src)), c.dump) << c.src;
  NodeList items = parseItems("\n  @derive(Show) struct P { x: int }");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]->miName(), "derive_Show");
  EXPECT_EQ(items[1]->line, 2);
  EXPECT_EQ(items[1]->col, 3);
  ASSERT_EQ(items[1]->miArgs().size(), 1u);
  // The one argument is the declared type's name, passed as a variable node.
  EXPECT_EQ(items[1]->miArgs()[0]->kind(), nkVar);
}

// The argument list is read to its closing parenthesis before the declaration is looked at, so a
// wrong declaration is reported at its own first token, column 15. A comma must be followed by
// another name.
TEST(TypeAnnotation, Errors) {
  nstest::expectParseErrors({
      {"@derive(Show) function f() {}",
       "parse error: @derive(...) must annotate a `struct` or `enum` at line 1, column 15 "
       "(found tkFunction)"},
      {"@derive(Show Eq) struct P { x: int }",
       "parse error: expected ')' to close @derive(...) at line 1, column 14 (found NAME(Eq))"},
      {"@derive(Show,) struct P { x: int }",
       "parse error: expected identifier at line 1, column 14 (found tkRParen)"},
  });
}

}  // namespace
}  // namespace ombrix
