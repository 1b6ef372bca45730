// Textual inclusion: items spliced once per program, relative paths against
// the including file, the messages for missing and recursive files, the
// namespaced form, and the declaration tables a repeated inclusion replays.
#include "frontend/modules/include_files.hpp"

#include <gtest/gtest.h>

#include "frontend/tree/ast_walk.hpp"
#include "unit/frontend/modules/module_test_util.hpp"

namespace ombrix {
namespace {

using modtest::callsBelow;
using modtest::countFunctions;
using modtest::findFunction;
using modtest::parseMainFile;
using modtest::parseTreeFile;
using modtest::TempTree;

TEST(IncludeFiles, SplicesItemsOnceAndResolvesAgainstTheIncluder) {
  TempTree t;
  t.write("lib/util.drk", "function twice(x) { return 2 * x }\n:>inc \"deep/more\"\n");
  t.write("lib/deep/more.drk", "function more() { return 1 }\n");
  t.write("lib/other.drk", ":>inc \"deep/more.drk\"\n");
  ParseResult r = parseMainFile(t,
                                ":>inc \"lib/util\"\n:>inc \"lib/util.drk\"\n:>inc \"lib/other\"\n"
                                "BEGIN { print twice(1) }\n");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(countFunctions(r.program, "twice"), 1);
  EXPECT_EQ(countFunctions(r.program, "more"), 1);
  // Included nodes keep their own file's name.
  EXPECT_EQ(findFunction(r.program, "more")->srcFile, t.path("lib/deep/more.drk"));
}

TEST(IncludeFiles, Errors) {
  TempTree t;
  t.write("self.drk", "BEGIN { }\n:>inc \"self.drk\"\n");
  t.write("a.drk", ":>inc \"b.drk\"\n");
  t.write("b.drk", "\n  :>inc \"a.drk\"\n");
  t.write("ring.drk", ":>inc \"a.drk\"\n");
  t.write("missing.drk", "BEGIN { }\n:>inc \"nowhere/x\"\n");
  t.write("noname.drk", ":>ninc \"x.drk\"\n");
  t.write("reserved.drk", ":>ninc builtins \"x.drk\"\n");
  t.write("nopath.drk", ":>inc x\n");
  t.write("trailing.drk", ":>inc \"a.drk\" more\n");
  struct Row {
    const char* file;
    const char* message;
  };
  const Row rows[] = {
      {"self.drk", "parse error: recursive inclusion detected: 'self.drk' at line 2, column 1"},
      {"ring.drk", "parse error: recursive inclusion detected: 'a.drk' at line 2, column 3"},
      {"missing.drk", "parse error: :>inc file not found: 'nowhere/x' at line 2, column 1"},
      {"noname.drk", "parse error: :>ninc requires a namespace name"},
      {"reserved.drk", "parse error: invalid namespace: 'builtins' is a reserved namespace"},
      {"nopath.drk", "parse error: :>inc requires a quoted file path"},
      {"trailing.drk", "parse error: unexpected trailing content after :>inc"},
  };
  for (const Row& row : rows) {
    ParseResult r = parseTreeFile(t, row.file);
    EXPECT_FALSE(r.ok) << row.file;
    EXPECT_EQ(r.message.rfind(row.message, 0), 0u) << row.file << ": " << r.message;
  }
}

TEST(IncludeFiles, NamespacedIncludeQualifiesCallsBetweenItsFunctions) {
  TempTree t;
  t.write("util.drk",
          "function outer(x) { return inner(x) + other(x) }\nfunction inner(x) { return x }\n"
          "{ print inner($0) }\n");
  ParseResult r = parseMainFile(t, ":>ninc util \"util.drk\"\n");
  ASSERT_TRUE(r.ok) << r.message;
  const Node* outer = findFunction(r.program, "outer");
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->fnNsRename(), StrList{"util"});
  // inner is namespaced, other stays as written.
  EXPECT_EQ(callsBelow(outer->fnBody().get()), (std::vector<std::string>{"other", "util.inner"}));
  // The rule is added as written.
  bool sawRule = false;
  for (const NodeRef& n : r.program->items())
    if (n->kind() == nkRule && n->ruleNsOrigin().empty()) sawRule = true;
  EXPECT_TRUE(sawRule);
}

// A second includer learns the file's declarations although the file's
// items are not added again, whichever file included it first.
TEST(IncludeFiles, RepeatedInclusionMakesTheDeclarationsKnown) {
  TempTree t;
  t.write("types.drk", modtest::kDeclsFile);
  auto shared = std::make_shared<ParseShared>();
  Parser first = modtest::fileParser(shared, "a.drk", t.root());
  NodeList firstItems = includeNamespacedFile(first, "", "types.drk", 1, ":>inc", 1);
  EXPECT_FALSE(firstItems.empty());
  Parser second = modtest::fileParser(shared, "b.drk", t.root());
  NodeList again = includeNamespacedFile(second, "", "types", 4, ":>inc", 1);
  EXPECT_TRUE(again.empty());
  for (const Parser* p : {&first, &second}) modtest::expectFixtureDeclsKnown(*p);
}

TEST(IncludeFiles, FirstLibraryDescriptorOfANameWins) {
  TempTree t;
  t.write("one.drk", "library zz { lib = \"libz.so.1\" }\n");
  t.write("two.drk", "library zz { lib = \"libz.so.2\" }\n");
  ParseResult r = parseMainFile(t, ":>inc \"one.drk\"\n:>inc \"two.drk\"\n");
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.program->libraries().size(), 1u);
  EXPECT_EQ(r.program->libraries()[0].lib, "libz.so.1");
}

// Under a profile a library file is exempt from the capability scan; the
// same text reached as an ordinary file without a profile parses as usual.
TEST(IncludeFiles, LibraryFilesUnderAProfileSkipTheCapabilityScan) {
  TempTree t;
  const std::string shellCall = "function run() { return system(\"true\") }\n";
  t.write("lib/std/cert/runner.drk", shellCall);
  t.write("own.drk", shellCall);
  modtest::EnvSetting lib("DORRIK_STDLIB", t.path("lib"));
  ParseResult fromLib =
      parseMainFile(t, "pragma profile = certifiable\n:>inc \"std/cert/runner.drk\"\n");
  EXPECT_TRUE(fromLib.ok) << fromLib.message;
  EXPECT_EQ(parseMainFile(t, "pragma profile = certifiable\n:>inc \"own.drk\"\n")
                .message.rfind("parse error: ERR_CERTIFIABLE_CAPABILITY", 0),
            0u);
  EXPECT_TRUE(parseMainFile(t, ":>inc \"own.drk\"\n").ok);
}

// The includer's aliases apply to the items its inclusions added.
TEST(IncludeFiles, AliasesReachIncludedItems) {
  TempTree t;
  t.write("part.drk", "function show() { return cfg.x }\n");
  ParseResult r = parseMainFile(t, "alias app.config cfg\n:>inc \"part.drk\"\n");
  ASSERT_TRUE(r.ok) << r.message;
  bool rewritten = false;
  walkPreOrder(findFunction(r.program, "show"), [&](const Node* n) {
    if (n->kind() == nkVar && n->varName() == "x")
      rewritten = n->varNsScope() == StrList{"app", "config"};
    return true;
  });
  EXPECT_TRUE(rewritten);
}

}  // namespace
}  // namespace ombrix
