// Call binding and shadowing warnings of the dorrik dialects on hand-built
// trees: which rule binds a call, when a definition is warned about, and
// that a second run changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/analysis/builtin_shadow.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {
namespace {

// Builds small trees by hand, runs checkBuiltinShadowing over them and reads the outcome back from
// the same nodes. The pass edits the tree in place: it sets or clears a call's built-in flag, may
// rewrite its name and path, and adds warnings to the program node. Tests therefore keep a NodeRef
// to a call, put the same node into a program and look at it after the run. The path and lambda
// predicates get tables of their own.
NodeRef call(const std::string& name, NodeList args = {}, bool builtin = false) {
  return newCall(name, std::move(args), builtin, 3, 5);
}
NodeRef stmt(NodeRef e) { return newExprStmt(std::move(e)); }
// The line comes back in the warning, and srcFile decides whether the definition counts as library
// code; the empty default does not.
NodeRef fn(const std::string& name, NodeList body, int64_t line = 1,
           const std::string& srcFile = "") {
  return newFunctionDef(name, {"x"}, newBlock(std::move(body), line, 1), line, 1, {}, nullptr, {},
                        srcFile);
}
NodeRef beginRule(NodeList body) {
  return newRule(newPatBegin(1, 1, true), newBlock(std::move(body), 1, 1), 1, 1);
}
NodeRef lambda() { return newLambda({"v"}, {}, newBlock({}, 9, 9), 9, 9); }

TEST(IsLibrarySourcePath, Table) {
  // A directory counts only as a whole path component, so mystdlib/a.drk fails while
  // /opt/dorrik/stdlib/coll.drk passes, and backslashes separate components too. A tests component
  // rules the path out even below stdlib.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"stdlib/util.drk", true},     {"std/a.drk", true},
      {"contrib/x.drk", true},       {"/opt/dorrik/stdlib/coll.drk", true},
      {"a\\stdlib\\b.drk", true},    {"tests/util.drk", false},
      {"stdlib/tests/t.drk", false}, {"src/main.drk", false},
      {"mystdlib/a.drk", false},     {"", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(isLibrarySourcePath(path), expected) << path;
}

TEST(IsLambdaValued, Table) {
  EXPECT_FALSE(isLambdaValued(nullptr));
  EXPECT_TRUE(isLambdaValued(lambda().get()));
  EXPECT_FALSE(isLambdaValued(newVar("f", 1, 1).get()));
  EXPECT_TRUE(isLambdaValued(newTernary(newVar("c", 1, 1), newVar("f", 1, 1), lambda()).get()));
  // The lambda is found two ternaries deep, and the null else arms on the way must be tolerated.
  EXPECT_TRUE(isLambdaValued(
      newTernary(newVar("c", 1, 1), newTernary(newVar("d", 1, 1), lambda(), nullptr), nullptr)
          .get()));
  EXPECT_FALSE(isLambdaValued(
      newTernary(newVar("c", 1, 1), newVar("f", 1, 1), newNumber(1, "1", 1, 1)).get()));
}

const char* kLengthWarning =
    "function 'length' shadows built-in 'length()'; add ':>override_builtin' to override "
    "intentionally or use 'builtins.length(...)' to call the built-in";

TEST(BuiltinShadowing, WarnsOnceAboutShadowingDefinition) {
  NodeRef prog = newProgram({fn("length", {}, 4)});
  checkBuiltinShadowing(prog.get(), dlDorrik);
  checkBuiltinShadowing(prog.get(), dlDorrik);
  ASSERT_EQ(prog->compileWarnings().size(), 1u);
  EXPECT_EQ(prog->compileWarnings()[0].msg, kLengthWarning);
  EXPECT_EQ(prog->compileWarnings()[0].line, 4);
  ASSERT_EQ(prog->diagnostics().size(), 1u);
  EXPECT_EQ(prog->diagnostics()[0].message, kLengthWarning);
  EXPECT_EQ(prog->diagnostics()[0].severity, "warning");
}

TEST(BuiltinShadowing, WhichDefinitionsAreWarned) {
  struct Case {
    std::string name, srcFile;
    bool override, inNamespace;
    size_t warnings;
  };
  // The first two rows differ only in the path: 1 warning under tests/, 0 under stdlib/. Names are
  // compared whole, so m__length is not taken for length.
  const std::vector<Case> cases = {
      {"length", "tests/util.drk", false, false, 1},  // a tests/ path is never library
      {"length", "stdlib/util.drk", false, false, 0},
      {"length", "", true, false, 0},  // :>override_builtin
      {"length", "", false, true, 0},  // inside a namespace
      {"m__length", "", false, false, 0},
      {"keys", "", false, false, 1},                // a collection operation
      {"dk_native_os_sleep", "", false, false, 1},  // an extended built-in
      {"recv", "", false, false, 0},                // conversions are not consulted
      {"mine", "", false, false, 0},
  };
  for (const Case& c : cases) {
    NodeRef def = fn(c.name, {}, 1, c.srcFile);
    def->fnOverrideBuiltin() = c.override;
    if (c.inNamespace) def->fnNsRename() = {"m"};
    NodeRef prog = newProgram({def});
    checkBuiltinShadowing(prog.get(), dlDorrik);
    EXPECT_EQ(prog->compileWarnings().size(), c.warnings) << c.name << " " << c.srcFile;
  }
}

TEST(BuiltinShadowing, OtherDialectsChangeNothing) {
  for (Dialect d : {dlPosix2018, dlPosix2024, dlCommon2024}) {
    // In dlDorrik this program would draw a warning for length and bind the call of keys; here
    // both must stay as built.
    NodeRef c = call("keys", {newVar("d", 1, 1)});
    NodeRef prog = newProgram({fn("length", {}), beginRule({stmt(c)})});
    checkBuiltinShadowing(prog.get(), d);
    EXPECT_FALSE(c->callIsBuiltin());
    EXPECT_TRUE(prog->compileWarnings().empty());
  }
  checkBuiltinShadowing(nullptr, dlDorrik);  // nothing to do, no crash
}

TEST(BuiltinShadowing, OverrideMakesPlainCallsUserCalls) {
  NodeRef def = fn("length", {});
  def->fnOverrideBuiltin() = true;
  // The call starts out flagged as built-in, so the test sees the pass clear the flag rather than
  // leave a false one alone.
  NodeRef c = call("length", {newVar("s", 1, 1)}, true);
  NodeRef prog = newProgram({def, beginRule({stmt(c)})});
  checkBuiltinShadowing(prog.get(), dlDorrik);
  EXPECT_FALSE(c->callIsBuiltin());
  EXPECT_TRUE(prog->compileWarnings().empty());
}

TEST(BuiltinShadowing, ExplicitBuiltinsQualifier) {
  // The qualifier comes in two shapes: one string in nsFunc with an empty call name, or a path
  // plus a function name. Both must end with the name length, an empty nsPath and builtins.Length
  // in nsFunc.
  NodeRef prefixed = call("", {newVar("s", 1, 1)});
  prefixed->nsFunc() = "builtins.Length";
  NodeRef pathForm = newNsCall({"builtins"}, "Length", {newVar("s", 1, 1)}, 2, 2);
  NodeRef def = fn("length", {});
  def->fnOverrideBuiltin() = true;  // the qualifier wins even over an override
  NodeRef prog = newProgram({def, beginRule({stmt(prefixed), stmt(pathForm)})});
  // On the second run the call name is already length and the path is gone, yet the qualifier must
  // still be seen: taken for plain calls, both would turn into user calls because of the override.
  for (int run = 0; run < 2; ++run) {
    checkBuiltinShadowing(prog.get(), dlDorrik);
    for (const NodeRef& c : {prefixed, pathForm}) {
      EXPECT_EQ(c->callName(), "length");
      EXPECT_TRUE(c->callIsBuiltin());
      EXPECT_TRUE(c->nsPath().empty());
      EXPECT_EQ(c->nsFunc(), "builtins.Length");
    }
  }
}

TEST(BuiltinShadowing, MethodSpellingAndByteView) {
  NodeRef spelled = call("IndexOf", {newVar("l", 1, 1), newNumber(1, "1", 1, 1)});
  // With the method flag set, the spelling IndexOf resolves to the built-in index_of, and the call
  // node takes that name.
  spelled->callFromMethodSugar() = true;
  NodeRef view = call("bytes", {newVar("s", 1, 1)});
  view->callFromMethodSugar() = true;
  NodeRef prog = newProgram({beginRule({stmt(spelled), stmt(view)})});
  checkBuiltinShadowing(prog.get(), dlDorrik);
  EXPECT_EQ(spelled->callName(), "index_of");
  EXPECT_TRUE(spelled->callIsBuiltin());
  EXPECT_TRUE(view->callIsBuiltin());
  EXPECT_FALSE(view->callFromMethodSugar());
}

TEST(BuiltinShadowing, CollectionOperationsAndUserDefinitions) {
  NodeRef free = call("keys", {newVar("d", 1, 1)});
  checkBuiltinShadowing(newProgram({beginRule({stmt(free)})}).get(), dlDorrik);
  EXPECT_TRUE(free->callIsBuiltin());

  // With a user keys in the program the same call stays a user call, and the definition earns the
  // one warning.
  NodeRef shadowed = call("keys", {newVar("d", 1, 1)});
  NodeRef prog = newProgram({fn("keys", {}), beginRule({stmt(shadowed)})});
  checkBuiltinShadowing(prog.get(), dlDorrik);
  EXPECT_FALSE(shadowed->callIsBuiltin());
  EXPECT_EQ(prog->compileWarnings().size(), 1u);
}

TEST(BuiltinShadowing, LibraryExportsBindInDorrikOnly) {
  for (const std::string& libName : {std::string("keys"), std::string("coll__keys")}) {
    for (Dialect d : {dlDorrik, dlDorrikin}) {
      // The pass writes into the nodes, so a fresh tree is built for each pair of name and
      // dialect.
      NodeRef lib = fn(libName, {}, 1, "stdlib/coll.drk");
      lib->exported() = true;
      NodeRef c = call("keys", {newVar("d", 1, 1)});
      // A user definition of keys keeps plain calls user calls, except rule 4.
      NodeRef prog = newProgram({lib, fn("keys", {}, 7), beginRule({stmt(c)})});
      checkBuiltinShadowing(prog.get(), d);
      EXPECT_EQ(c->callIsBuiltin(), d == dlDorrik) << libName << " " << d;
    }
  }
}

TEST(BuiltinShadowing, LambdaBoundNamesHideBuiltins) {
  // unwrap = fn ... at top level: calls of unwrap call the lambda.
  NodeRef hidden = call("unwrap", {newVar("o", 1, 1)});
  NodeRef prog = newProgram(
      {beginRule({stmt(newAssign(aoAssign, newVar("unwrap", 1, 1), lambda())), stmt(hidden)})});
  checkBuiltinShadowing(prog.get(), dlDorrik);
  EXPECT_FALSE(hidden->callIsBuiltin());

  // The same call without the assignment binds, so it was the lambda that kept the first one a
  // user call.
  NodeRef bound = call("unwrap", {newVar("o", 1, 1)});
  checkBuiltinShadowing(newProgram({beginRule({stmt(bound)})}).get(), dlDorrik);
  EXPECT_TRUE(bound->callIsBuiltin());

  // A let inside one function hides the name there only.
  NodeRef inside = call("keys", {newVar("d", 1, 1)});
  NodeRef outside = call("keys", {newVar("d", 1, 1)});
  NodeRef prog2 =
      newProgram({fn("f", {newDeclaration(nkLet, "keys", lambda(), 2, 2), stmt(inside)}),
                  fn("g", {stmt(outside)})});
  checkBuiltinShadowing(prog2.get(), dlDorrik);
  EXPECT_FALSE(inside->callIsBuiltin());
  EXPECT_TRUE(outside->callIsBuiltin());
}

TEST(BuiltinShadowing, SameNamedFunctionsInNamespacesKeepTheirOwnScopes) {
  // m.f binds keys to a lambda; n.f, defined later, does not. The call in
  // m.f must stay a call of the lambda.
  NodeRef inM = call("keys", {newVar("d", 1, 1)});
  NodeRef inN = call("keys", {newVar("d", 1, 1)});
  // Both nodes carry the name f and differ in fnNsRename, so scopes keyed by the name alone would
  // let one overwrite the other.
  NodeRef mf = fn("f", {newDeclaration(nkLet, "keys", lambda(), 2, 2), stmt(inM)});
  mf->fnNsRename() = {"m"};
  NodeRef nf = fn("f", {stmt(inN)});
  nf->fnNsRename() = {"n"};
  checkBuiltinShadowing(newProgram({mf, nf}).get(), dlDorrik);
  EXPECT_FALSE(inM->callIsBuiltin());
  EXPECT_TRUE(inN->callIsBuiltin());
}

TEST(BuiltinShadowing, LongChainsDoNotExhaustTheStack) {
  NodeRef e = call("keys", {newVar("d", 1, 1)});
  NodeRef inner = e;
  // Each turn puts the old tree in the left operand, so the call ends up 200000 levels down, where
  // a pass recursing per level could run out of stack.
  for (int i = 0; i < 200000; ++i) e = newConcat(e, newString("x", 1, 1));
  NodeRef prog = newProgram({beginRule({stmt(e)})});
  checkBuiltinShadowing(prog.get(), dlDorrik);
  EXPECT_TRUE(inner->callIsBuiltin());
}

}  // namespace
}  // namespace ombrix
