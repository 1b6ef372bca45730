// Trusted used modules: loaded once, namespaced and capability-scoped, only
// their declarations and start-up code kept, cycles refused, declarations
// known to every user; and the alias statement with its checks.
#include "frontend/modules/module_load.hpp"

#include <gtest/gtest.h>

#include "unit/frontend/modules/module_test_util.hpp"

namespace ombrix {
namespace {

using modtest::callsBelow;
using modtest::countFunctions;
using modtest::findFunction;
using modtest::parseMainFile;
using modtest::TempTree;

// The module text holds one item of each kind the loader sorts: an explicit BEGIN, a pattern rule,
// a `let` and two functions. The function named f keeps its plain name in the tree; its namespace
// is recorded apart, in fnNsRename().
TEST(ModuleLoad, FunctionsJoinTheModuleNamespace) {
  TempTree t;
  t.write("lib/util.drk",
          "BEGIN { print \"x\" }\n{ print }\nlet ready = 1\n"
          "function f(a) { return g(a) + other(a) }\nfunction g(a) { return a }\n");
  ParseResult r = parseMainFile(t, "use \"lib/util\" trusted { net }\nBEGIN { print util.f(1) }\n");
  ASSERT_TRUE(r.ok) << r.message;
  const Node* f = findFunction(r.program, "f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fnNsRename(), StrList{"util"});
  EXPECT_TRUE(f->fnCapabilityScoped());
  // The single grant `net` must give mask 4 exactly, so an extra capability leaking in would fail
  // here too.
  EXPECT_EQ(f->fnCapabilities(), 4u);
  // The module defines g, so that call is qualified to util.g; it does not define other, so that
  // call stays plain. callsBelow() sorts its result, which puts "other" first although g is called
  // first.
  EXPECT_EQ(callsBelow(f->fnBody().get()), (std::vector<std::string>{"other", "util.g"}));
  // The explicit BEGIN and the pattern rule are dropped; the `let` stays
  // as an implicit start-up rule of the namespace.
  int moduleRules = 0;
  // The main file's own BEGIN is an nkRule as well, so the srcFile test is needed to count only
  // rules that came from the module.
  for (const NodeRef& n : r.program->items()) {
    if (n->kind() != nkRule || n->srcFile != t.path("lib/util.drk")) continue;
    ++moduleRules;
    EXPECT_FALSE(n->rulePattern()->patBeginExplicit());
    EXPECT_EQ(n->ruleNsOrigin(), StrList{"util"});
  }
  EXPECT_EQ(moduleRules, 1);
  // Exactly one set of the predeclared Option/Result structs.
  EXPECT_EQ(modtest::countStructs(r.program, "Some"), 1);
}

// Leaving out the capability list must not leave the function unscoped. The scoped flag and the
// mask are separate, and mask 0 with the flag set means that nothing is granted.
TEST(ModuleLoad, UngrantedTrustedModuleIsStillScoped) {
  TempTree t;
  t.write("util.drk", "function f() { }\n");
  ParseResult r = parseMainFile(t, "use \"./util.drk\" trusted\n");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(findFunction(r.program, "f")->fnCapabilityScoped());
  EXPECT_EQ(findFunction(r.program, "f")->fnCapabilities(), 0u);
}

TEST(ModuleLoad, SharedModuleLoadsOnce) {
  TempTree t;
  t.write("util.drk", "function shared_helper() { }\n");
  t.write("a.drk", "use \"./util\" trusted\nfunction fa() { }\n");
  t.write("b.drk", "use \"./util\" trusted\nfunction fb() { }\n");
  // The main file reaches a.drk twice directly and util.drk twice indirectly, through a and b.
  // Both routes must end in a single copy of each function.
  ParseResult r =
      parseMainFile(t, "use \"./a\" trusted\nuse \"./b\" trusted\nuse \"./a\" trusted\n");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(countFunctions(r.program, "shared_helper"), 1);
  EXPECT_EQ(countFunctions(r.program, "fa"), 1);
  // A nested trusted use keeps its own namespace, which its users' calls name.
  EXPECT_EQ(findFunction(r.program, "shared_helper")->fnNsRename(), StrList{"util"});
  EXPECT_EQ(findFunction(r.program, "fa")->fnNsRename(), StrList{"a"});
}

TEST(ModuleLoad, CyclesAndUnreadableModules) {
  TempTree t;
  t.write("a.drk", "use \"./b.drk\" trusted\n");
  t.write("b.drk", "function g() { }\n\n  use \"./a.drk\" trusted\n");
  ParseResult r = parseMainFile(t, "use \"./a.drk\" trusted\n");
  EXPECT_EQ(r.message, "parse error: recursive inclusion detected: './a.drk' at line 3, column 3");
  Parser p = modtest::parserOver("");
  try {
    // A direct call lets the test choose the position: the 2 and the 5 must come back as line and
    // column, both in the message and in the exception's fields.
    loadUsedModule(p, "gone", "gone", 2, t.path("gone.drk"), 5, 0, false);
    FAIL() << "unreadable module accepted";
  } catch (const ParseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot read included file '" + t.path("gone.drk") + "' at line 2, column 5");
    EXPECT_EQ(e.line, 2);
    EXPECT_EQ(e.col, 5);
  }
}

// A second user of a module learns its declarations although the module's
// items are not added again, whichever file used it first.
TEST(ModuleLoad, RepeatedUseMakesTheDeclarationsKnown) {
  TempTree t;
  t.write("geo.drk", std::string(modtest::kDeclsFile) + "library zz { lib = \"libz.so\" }\n");
  // Each parser has its own declaration tables, and this one context is what joins them into one
  // program. With a context for each, the second use would count as a first one.
  auto shared = std::make_shared<ParseShared>();
  Parser first = modtest::fileParser(shared, "a.drk");
  EXPECT_FALSE(loadUsedModule(first, "geo", "./geo", 1, t.path("geo.drk"), 1, 0, false).empty());
  Parser second = modtest::fileParser(shared, "b.drk");
  // An empty list means there is nothing more to add to the program. The declarations must still
  // reach the second parser, which the loop below checks.
  EXPECT_TRUE(loadUsedModule(second, "geo", "./geo", 1, t.path("geo.drk"), 1, 0, false).empty());
  for (const Parser* p : {&first, &second}) {
    modtest::expectFixtureDeclsKnown(*p);
    EXPECT_EQ(findLibrary(*p, "zz"), 0) << p->srcFile;
  }
  EXPECT_EQ(shared->sharedEnumMembers.count("Color"), 1u);
}

// A statement needs a dotted target and a short name, followed by a newline, a semicolon or the
// end of the text. The extra word in "alias m.n p q" rules it out, and so does any dialect here
// other than dlDorrik, which leaves alias usable as an ordinary word.
TEST(ModuleLoad, AliasStatementLookahead) {
  modtest::expectLookahead(isAliasStatementStart,
                           {
                               {"alias a.b.c short", dlDorrik, true},
                               {"alias builtins.keys bkeys\n", dlDorrik, true},
                               {"alias m p;", dlDorrik, true},
                               {"alias m.n p q", dlDorrik, false},
                               {"alias a short", dlCommon2024, false},
                               {"alias a.b.c short", dlDorrikin, false},
                               {"alias = 1", dlDorrik, false},
                           });
}

TEST(ModuleLoad, AliasStatementErrors) {
  struct Row {
    const char* src;
    // An empty message means the source must parse. Any other is compared as a prefix, so a row
    // may leave out the position.
    const char* message;
  };
  const Row rows[] = {
      {"alias builtins.keys bkeys\n", ""},
      {"alias app.config cfg\nBEGIN { print cfg.x }\n", ""},
      {"alias builtins.nosuch x\n",
       "parse error: unknown built-in function 'builtins.nosuch' at line 1, column 1"},
      {"alias builtins b\n",
       "parse error: invalid alias: cannot alias reserved namespace 'builtins' as a whole; alias a "
       "specific built-in such as 'alias builtins.keys bkeys' at line 1, column 1"},
      {"alias builtins.a.b c\n",
       "parse error: invalid alias: 'builtins' has no sub-namespaces at line 1, column 1"},
      {"alias m.n _p\n", "parse error: alias: short name '_p' must not start with '_'"},
      {"alias m.n p\n\n  alias q.r p\n",
       "parse error: alias 'p' is already defined in this file at line 3, column 3"},
      {"alias m.n f\nfunction f() { }\n",
       "parse error: alias 'f' collides with a function or namespace of the same name in this "
       "file"},
  };
  for (const Row& row : rows) {
    ParseResult r = parseSource(row.src, dlDorrik, ".", false, "", false);
    if (!*row.message) {
      EXPECT_TRUE(r.ok) << row.src << " -> " << r.message;
    } else {
      // rfind() with start 0 can match only at index 0, which makes this a starts-with test.
      EXPECT_EQ(r.message.rfind(row.message, 0), 0u) << row.src << " -> " << r.message;
    }
  }
  Parser p;
  p.dialect = dlDorrik;
  // Calling registerAlias() directly skips the statement parsing, so the exception has to come
  // from its own checks.
  EXPECT_THROW(registerAlias(p, "builtins", {"x"}, 1, 1), ParseError);
}

TEST(ModuleLoad, AliasesArePerFile) {
  TempTree t;
  t.write("m.drk", "alias app.config cfg\nfunction f() { return cfg.x }\n");
  // The module's alias does not collide with the user's own function.
  ParseResult r = parseMainFile(t, "use \"./m\" trusted\nfunction cfg() { }\n");
  EXPECT_TRUE(r.ok) << r.message;
}

}  // namespace
}  // namespace ombrix
