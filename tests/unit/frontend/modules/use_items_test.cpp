// `use` items: the lookahead, namespace names and aliases, the capability
// grants and their messages, the contained module's pragma and sandbox
// start-up rule, and the narrowed grants of a trusted module (never widened).
#include "frontend/modules/use_items.hpp"

#include <gtest/gtest.h>

#include "frontend/tree/ast_dump.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "runtime/system/capability.hpp"
#include "unit/frontend/modules/module_test_util.hpp"

namespace ombrix {
namespace {

using modtest::EnvSetting;
using modtest::parseMainFile;
using modtest::parserOver;
using modtest::TempTree;

// The third field is the expected answer. The lookahead must read past the name: `use a.b`
// followed by `trusted` or `as` is a use item, but followed by `c` or `+ 1` it remains ordinary
// code. The bare word starts no item in dlCommon2024 or dlDorrikin, so programs there may use it
// as a name.
TEST(UseItems, Lookahead) {
  modtest::expectLookahead(isUseStatementStart, {
                                                    {"use geo", dlDorrik, true},
                                                    {"use \"geo.drk\" trusted", dlDorrik, true},
                                                    {"use geo as g", dlDorrik, true},
                                                    {"use geo { net }", dlDorrik, true},
                                                    {"use geo [ net ]", dlDorrik, true},
                                                    {"use geo;", dlDorrik, true},
                                                    {"use geo", dlCommon2024, false},
                                                    {"use geo", dlDorrikin, false},
                                                    {"use x y", dlDorrik, false},
                                                    {"use(1)", dlDorrik, false},
                                                    {"use = 3", dlDorrik, false},
                                                    {"use a.b.c", dlDorrik, true},
                                                    {"use a.b trusted", dlDorrik, true},
                                                    {"use a.split as s", dlDorrik, true},
                                                    {"use a.b c", dlDorrik, false},
                                                    {"use a.b + 1", dlDorrik, false},
                                                });
}

// A dotted module name that names no file is an error, not a rule pattern.
TEST(UseItems, DottedModuleNameIsOneName) {
  // Both spellings must report the whole dotted name and the start of the line. The check searches
  // inside the message because the text before "file not found" differs between `use` and `:>use`.
  TempTree t;
  for (const char* src : {"use foo.bar.baz\n", ":>use foo.bar.baz\n"}) {
    ParseResult r = parseMainFile(t, src);
    EXPECT_FALSE(r.ok) << src;
    EXPECT_NE(r.message.find("file not found: 'foo.bar.baz' at line 1, column 1"),
              std::string::npos)
        << r.message;
  }
}

// The sandbox spec the grants give, read back from the contained use's
// generated start-up statement.
std::string sandboxSpecOf(const std::string& grants) {
  TempTree t;
  t.write("geo.drk", "function f() { }\n");
  ParseResult r = parseMainFile(t, "use \"./geo.drk\" " + grants + "\n");
  // A failed parse returns its message in place of a spec. GrantErrors depends on this, so the two
  // kinds of result share one return value.
  if (!r.ok) return r.message;
  std::string dump = dumpAst(r.program);
  // The marker `"./geo.wasm" "` is 14 characters long: 12 for the quoted path, a space, and the
  // quote that opens the spec. So at + 14 is the spec's first character, and the text up to the
  // next quote is the result; from `"./geo.wasm" "16;/data"` it takes `16;/data`. If the marker or
  // the path changes, the 14 must change too. When the marker is absent the whole dump comes back,
  // so the failing comparison shows what was generated.
  const std::size_t at = dump.find("\"./geo.wasm\" \"");
  if (at == std::string::npos) return dump;
  const std::size_t start = at + 14;
  return dump.substr(start, dump.find('"', start) - start);
}

// The spec is the mem number followed by the directories, joined with semicolons. Without mem the
// number is 0, and a bare `mem` counts as 64. Directories from fs and io land in the same list,
// after the number wherever they were written: `fs = ["/a", "/b"], mem = 8` gives `8;/a;/b`. A
// second mem replaces the first. The net, proc, stack and env grants in these rows leave no trace
// in the spec.
TEST(UseItems, GrantsMakeTheSandboxSpec) {
  struct Row {
    const char* grants;
    const char* spec;
  };
  const Row rows[] = {
      {"", "0"},
      {"{ mem }", "64"},
      {"{ mem = 16, fs = \"/data\" }", "16;/data"},
      {"{ fs = [\"/a\", \"/b\"], mem = 8 }", "8;/a;/b"},
      {"[ io: \"/x\"; mem: 2 ]", "2;/x"},
      {"{ fs = [\"/a\"\n \"/b\"] }", "0;/a;/b"},
      {"{ mem = 4, mem = 5 }", "5"},
      {"{ \"net\", proc, stack = 8 }", "0"},
      {"{ env = \"HOME\" }", "0"},
  };
  for (const Row& r : rows) EXPECT_EQ(sandboxSpecOf(r.grants), r.spec) << r.grants;
}

// The rows give the start of a message, so most leave out the position. The first one includes it:
// with `use "./geo.drk" ` in front, the 0 of `stack = 0` stands at column 27. Changing that prefix
// in sandboxSpecOf would move the column.
TEST(UseItems, GrantErrors) {
  struct Row {
    const char* grants;
    const char* message;
  };
  const Row rows[] = {
      {"{ stack = 0 }", "parse error: use: stack must be >= 1 (MiB) at line 1, column 27"},
      {"{ stack = 2.5 }", "parse error: use: stack must be a whole number of MiB"},
      {"{ stack }", "parse error: use: stack requires a value (stack = <MiB>)"},
      {"{ stack = x }", "parse error: use: stack = <MiB> (a whole number)"},
      {"{ mem = x }", "parse error: use: mem = <pages> (a number)"},
      {"{ env = true }", "parse error: use: unenforceable capability 'env'"},
      {"[ net }",
       "parse error: use: expected capability grant (mem, env, fs, io, net, proc, stack)"},
      {"{ net", "parse error: expected '}' to close use grants"},
      {"{ disk }",
       "parse error: use: unknown capability 'disk' (expected mem, env, fs, io, net, proc, or "
       "stack)"},
      {"{ 42 }",
       "parse error: use: expected capability grant (mem, env, fs, io, net, proc, stack)"},
      {"{ env = [\"A\"\n\"B\"] }",
       "parse error: use: capability grant list entries must be strings"},
      {"{ fs = [1] }", "parse error: use: fs directory must be a string"},
      {"{ fs = 1 }", "parse error: use: fs = \"dir\" or [\"dir1\", ...]"},
      {"{ net } extra", "parse error: unexpected trailing content after use statement"},
  };
  for (const Row& r : rows) {
    const std::string got = sandboxSpecOf(r.grants);
    // rfind with position 0 can match nowhere but at the start, so this tests for a prefix. Grants
    // that wrongly parse fail here as well, because `got` is then a spec such as `0`.
    EXPECT_EQ(got.rfind(r.message, 0), 0u) << r.grants << " -> " << got;
  }
}

// The file name contains a quote and the directory a backslash, two characters that would break
// the generated statement if they were pasted in unescaped.
TEST(UseItems, ContainedUseYieldsPragmaAndStartupRule) {
  TempTree t;
  t.write("lib/a\"b.drk", "function f() { }\n");
  ParseResult r = parseMainFile(t, "use \"lib/a\\\"b.drk\" secure { fs = \"/d\\\\x\" }\n");
  ASSERT_TRUE(r.ok) << r.message;
  const NodeList& items = r.program->items();
  ASSERT_GE(items.size(), 2u);
  const Node* pragma = items[items.size() - 2].get();
  const Node* rule = items.back().get();
  ASSERT_EQ(pragma->kind(), nkMacroPragma);
  EXPECT_EQ(pragma->pragmaName(), "__usedlib_a\"b");
  // The value has three fields separated by the byte 0x1f: the mode, the full path of the source
  // and the module path with its extension changed to .wasm. In C++ a hex escape swallows every
  // hex digit that follows it; `\x1flib` works because `l` is not one. A path starting with a
  // letter from a to f would need the literal split after the escape.
  EXPECT_EQ(pragma->pragmaValue(),
            std::string("contained\x1f") + t.path("lib/a\"b.drk") + "\x1flib/a\"b.wasm");
  ASSERT_EQ(rule->kind(), nkRule);
  EXPECT_TRUE(rule->ruleUseInit());
  EXPECT_FALSE(rule->rulePattern()->patBeginExplicit());
  EXPECT_EQ(rule->line, 1);
  // The quote and backslash were escaped, so the statement parsed back
  // into the path and spec as written; the handle is one plain name.
  EXPECT_NE(dumpAst(r.program).find(
                "(= __sandbox_a_b (builtin:dk_sandbox_spawn \"lib/a\"b.wasm\" \"0;/d\\x\"))"),
            std::string::npos)
      << dumpAst(r.program);
}

// The namespace is the file name without its directory and last extension, so `a/b.c.drk` gives
// `b.c`, dot included. An alias equal to the namespace is not registered, as `as m` shows for
// m.drk. The last row also finds m.drk although the extension was left out.
TEST(UseItems, NamespaceNamesAndAliases) {
  TempTree t;
  t.write("m.drk", "function f() { }\n");
  t.write("a/b.c.drk", "function g() { }\n");
  struct Row {
    const char* item;
    const char* ns;
    const char* alias;  // "" when none is registered
  };
  const Row rows[] = {
      {"use \"./m.drk\" as m", "m", ""},
      {"use \"./m.drk\" as mm", "m", "mm"},
      {"use \"a/b.c.drk\"", "b.c", ""},
      {"use \"./m\" trusted contained", "m", ""},
  };
  for (const Row& row : rows) {
    // A new parser for each row keeps the aliases of one row from reaching the next. parseUseItem
    // is called directly because the names and aliases are read from the parser's state, and
    // baseDir must be set before the call for the relative paths to be found in the temporary
    // tree.
    Parser p = parserOver(std::string(row.item) + "\n");
    p.baseDir = t.root();
    parseUseItem(p, false);
    EXPECT_EQ(p.shared->namespaceNames.count(row.ns), 1u) << row.item;
    if (*row.alias) {
      ASSERT_EQ(p.aliases.count(row.alias), 1u) << row.item;
      // An alias maps to a path of segments, here a list with the namespace as its one element.
      EXPECT_EQ(p.aliases.at(row.alias), StrList{row.ns});
    } else {
      EXPECT_TRUE(p.aliases.empty()) << row.item;
    }
  }
}

TEST(UseItems, ItemErrors) {
  TempTree t;
  t.write("m.drk", "function f() { }\n");
  // DORRIKPATH is given no value here, so that a module on the search path of whoever runs the
  // test cannot satisfy the not-found rows.
  EnvSetting noPath("DORRIKPATH", std::nullopt);
  struct Row {
    const char* src;
    const char* message;
  };
  // The messages repeat the spelling used, `use` or `:>use`. The reserved name is refused both as
  // an alias and when it comes from the file name. No x/builtins.drk exists in the tree, yet its
  // row expects the namespace error, so the name has to be checked before the missing file is
  // reported.
  const Row rows[] = {
      {"\n\nuse geo\n", "parse error: use file not found: 'geo' at line 3, column 1"},
      {":>use \"nothere/x\"\n",
       "parse error: :>use file not found: 'nothere/x' at line 1, column 1"},
      {":>use 42\n", "parse error: :>use requires a quoted library path"},
      {"use \"./m\" as\n", "parse error: use: 'as' requires an alias name"},
      {":>use \"./m\" as\n", "parse error: :>use: 'as' requires an alias name"},
      {"use \"./m\" as builtins\n",
       "parse error: invalid namespace: 'builtins' is a reserved namespace at line 1, column 1"},
      {"use \"x/builtins.drk\"\n",
       "parse error: invalid namespace: 'builtins' is a reserved namespace"},
      {":>use \"./m\" extra\n", "parse error: unexpected trailing content after :>use"},
  };
  for (const Row& row : rows) {
    ParseResult r = parseMainFile(t, row.src);
    EXPECT_EQ(r.message.rfind(row.message, 0), 0u) << row.src << " -> " << r.message;
  }
}

// A list the runtime could not enforce must stop the parse; ignoring it would hand the module the
// whole grant. This holds for the empty list of `net = []` too.
TEST(UseItems, TrustedGrantsAreNeverWidened) {
  TempTree t;
  t.write("m.drk", "function f() { }\n");
  // Host and command lists have no service that checks them yet.
  for (const char* grants : {"{ net = [\"a.example\"] }", "{ proc = \"sort\" }", "{ net = [] }"}) {
    ParseResult r = parseMainFile(t, std::string("use \"./m\" trusted ") + grants + "\n");
    EXPECT_FALSE(r.ok) << grants;
    EXPECT_NE(r.message.find("grant of a trusted module cannot be narrowed"), std::string::npos)
        << grants << " -> " << r.message;
  }
  ParseResult whole = parseMainFile(t, "use \"./m\" trusted { env, fs }\n");
  ASSERT_TRUE(whole.ok) << whole.message;
  // The bare names give the whole grant: env is bit 1 and fs bit 2, together 3. Comparing the full
  // value also shows that no narrowing is stored in the bits above.
  EXPECT_EQ(modtest::findFunction(whole.program, "f")->fnCapabilities(), 3u);
}

// Values narrow a trusted module's grant: its functions carry the bits and
// a registered narrowing (what the narrowing allows is the runtime's test).
TEST(UseItems, TrustedGrantValuesNarrowTheScope) {
  TempTree t;
  t.write("m.drk", "function f() { }\n");
  struct Row {
    const char* grants;
    std::uint32_t bits;
    bool narrowed;
  };
  // With env 1, fs 2, net 4 and io 16, `{ io = ["/x"], env }` gives 17 and `{ env, net }` gives 5.
  // One grant with a value is enough to register a narrowing, even beside a bare one. An empty env
  // list counts as narrowed, which keeps it apart from a bare `env`.
  const Row rows[] = {
      {"{ env = \"HOME\" }", 1, true}, {"{ env = [\"HOME\", \"LANG\"], fs }", 3, true},
      {"{ fs = \"/data\" }", 2, true}, {"{ io = [\"/x\"], env }", 17, true},
      {"{ env = [] }", 1, true},       {"{ env, net }", 5, false},
  };
  for (const Row& row : rows) {
    ParseResult r = parseMainFile(t, std::string("use \"./m\" trusted ") + row.grants + "\n");
    ASSERT_TRUE(r.ok) << row.grants << " -> " << r.message;
    const std::uint32_t caps = modtest::findFunction(r.program, "f")->fnCapabilities();
    // The value has two parts: the capability bits under capBitsMask, and above capNarrowingShift
    // a number for the narrowing, with zero meaning none. Both must be taken apart before
    // comparing.
    EXPECT_EQ(caps & capBitsMask, row.bits) << row.grants;
    EXPECT_EQ((caps >> capNarrowingShift) != 0, row.narrowed) << row.grants;
  }
  // The same grants written twice share one narrowing.
  ParseResult a = parseMainFile(t, "use \"./m\" trusted { env = \"HOME\" }\n");
  ParseResult b = parseMainFile(t, "use \"./m\" trusted { env = \"HOME\" }\n");
  ASSERT_TRUE(a.ok && b.ok);
  // The full values are compared, narrowing number included, although the two programs were parsed
  // separately. The same grants must therefore lead to the same registered entry across parses.
  EXPECT_EQ(modtest::findFunction(a.program, "f")->fnCapabilities(),
            modtest::findFunction(b.program, "f")->fnCapabilities());
}

// lib/nowhere does not exist in the tree, so a search made first would end in a file-not-found
// message. Getting the profile's error instead proves the order of the two checks.
TEST(UseItems, ProfileRefusalComesBeforeAnySearch) {
  TempTree t;
  ParseResult r = parseMainFile(t, "pragma profile = certifiable\nuse \"lib/nowhere\"\n");
  EXPECT_EQ(r.message.rfind("parse error: ERR_CERTIFIABLE_CAPABILITY: importing 'lib/nowhere'", 0),
            0u)
      << r.message;
}

TEST(UseItems, StackGrantReachesCoroutineHatches) {
  Parser p = parserOver("use \"./m\" trusted { stack = 8 }\n");
  TempTree t;
  t.write("m.drk", "function f() { }\n");
  p.baseDir = t.root();
  parseUseItem(p, false);
  // The stack size is kept in the parser's shared state under the namespace's name, in whole MiB.
  EXPECT_EQ(p.shared->useStackMiB.at("m"), 8);
}

// Generated statements come with positions from their own short text. The values 7 and 3 differ
// from what that one-line source would give its first node, so a node that setTreePosition missed
// stands out.
TEST(UseItems, SetTreePosition) {
  Parser p = parserOver("");
  NodeList stmts = parseGeneratedStatements(p, "x = f(1, y)\n");
  ASSERT_EQ(stmts.size(), 1u);
  setTreePosition(stmts[0].get(), 7, 3, "file.drk");
  int count = 0;
  walkPreOrder(stmts[0].get(), [&](const Node* n) {
    EXPECT_EQ(n->line, 7);
    EXPECT_EQ(n->col, 3);
    EXPECT_EQ(n->srcFile, "file.drk");
    ++count;
    return true;
  });
  // The checks in the callback would pass without a word if the walk visited nothing, so the count
  // makes sure that the nested nodes were really reached.
  EXPECT_GT(count, 4);  // the assignment, its target, the call and its arguments
}

}  // namespace
}  // namespace ombrix
