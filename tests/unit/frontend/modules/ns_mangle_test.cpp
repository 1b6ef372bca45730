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

}  // namespace
}  // namespace ombrix
