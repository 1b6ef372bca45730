// Flat names of namespaced declarations and uses: both naming modes, the
// hash over the dotted path alone, and the pass that rewrites a parsed tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/modules/ns_mangle.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "unit/frontend/modules/ns_test_util.hpp"

namespace ombrix {
namespace {

TEST(NsMangle, NamesInBothModes) {
  struct Case {
    StrList path;
    const char* name;
    const char* mode;
    const char* want;
  } cases[] = {
      {{"abc"}, "f", "hash", "abc__h7862__f"},
      {{"abc"}, "f", "flat", "abc__f"},
      {{"std", "assert"}, "precondition", "hash", "assert__hbd71__precondition"},
      {{"std", "assert"}, "precondition", "flat", "std__assert__precondition"},
      {{"abc"}, "f", "something", "abc__h7862__f"},  // unknown modes hash
      {{"abc"}, "g", "", "abc__h7862__g"},           // the name is not hashed
  };
  for (const Case& c : cases)
    EXPECT_EQ(mangleNsName(c.path, c.name, c.mode), c.want) << c.name << " " << c.mode;
}

TEST(NsMangle, SameLastSegmentDifferentPaths) {
  EXPECT_NE(mangleNsName({"a", "m"}, "f", "hash"), mangleNsName({"b", "m"}, "f", "hash"));
  EXPECT_NE(mangleNsName({"a", "m"}, "f", "flat"), mangleNsName({"b", "m"}, "f", "flat"));
}

// Function names, variable names and call names of a tree, in walk order.
std::vector<std::string> namesOf(Node* root) {
  std::vector<std::string> out;
  walkPreOrder(root, [&out](Node* n) {
    if (n->kind() == nkFunctionDef) out.push_back("def " + n->fnName());
    if (n->kind() == nkVar) out.push_back("var " + n->varName());
    if (n->kind() == nkCall) out.push_back("call " + n->callName());
    return true;
  });
  return out;
}

TEST(NsMangle, PassFlattensDefinitionsUsesAndQualifiedCalls) {
  NodeRef prog = nstest::parseProgramText(
      "namespace a { function f() { return 1 } }\n"
      "namespace b { function f() { return 2 } }\n"
      "BEGIN { print a.f(), b.f() }\n");
  flattenNamespaceNames(prog.get(), "flat");
  std::vector<std::string> names = namesOf(prog.get());
  auto has = [&names](const std::string& s) {
    for (const std::string& n : names)
      if (n == s) return true;
    return false;
  };
  EXPECT_TRUE(has("def a__f")) << ::testing::PrintToString(names);
  EXPECT_TRUE(has("def b__f"));
  EXPECT_TRUE(has("call a__f"));
  EXPECT_TRUE(has("call b__f"));
  EXPECT_FALSE(has("call "));
  walkPreOrder(prog.get(), [](Node* n) {
    if (n->kind() == nkCall && n->callName() == "a__f") {
      EXPECT_TRUE(n->nsPath().empty());
      EXPECT_EQ(n->nsFunc(), "a.f");  // the written name, for messages
    }
    return true;
  });
}

TEST(NsMangle, BuiltinsQualifiedCallsStayForTheCallBinding) {
  NodeRef prog = nstest::parseProgramText("BEGIN { print builtins.length(\"abc\") }\n");
  flattenNamespaceNames(prog.get(), "hash");
  walkPreOrder(prog.get(), [](Node* n) {
    if (n->kind() == nkCall) {
      EXPECT_EQ(n->callName().find("__h"), std::string::npos);
    }
    return true;
  });
}

// The pass records the paths it flattened, so a message can spell a name as
// it was written, the whole path included, in both modes.
TEST(NsMangle, WrittenNamesOfFlattenedNames) {
  for (const char* mode : {"hash", "flat"}) {
    NodeRef prog = nstest::parseProgramText(
        "namespace outer { namespace inner { function f() { return 1 } } }\n"
        "namespace solo { function g() { return 2 } }\n"
        "BEGIN { print outer.inner.f(), solo.g() }\n");
    flattenNamespaceNames(prog.get(), mode);
    struct Case {
      std::string internal;
      const char* want;
    } cases[] = {
        {mangleNsName({"outer", "inner"}, "f", mode), "outer.inner.f"},
        {mangleNsName({"solo"}, "g", mode), "solo.g"},
        {mangleNsName({"solo"}, "my__var", mode), "solo.my__var"},
        {"plain", "plain"},
        {"my__var", "my__var"},
    };
    for (const Case& c : cases) EXPECT_EQ(writtenNsName(c.internal), c.want) << c.internal;
  }
  // A hashed name no pass of this process made keeps its last segment.
  EXPECT_EQ(writtenNsName(mangleNsName({"far", "away"}, "h", "hash")), "away.h");
  EXPECT_EQ(writtenNsName("x__hzz99__y"), "x__hzz99__y");
  EXPECT_EQ(writtenNsName("x__h12"), "x__h12");
}

}  // namespace
}  // namespace ombrix
