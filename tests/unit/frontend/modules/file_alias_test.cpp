// File aliases: references through an alias become the full names, the
// special variables and built-in calls are left alone, aliases do not
// chain, and an alias may not hide a function or namespace of its file.
#include "frontend/modules/file_alias.hpp"

#include <gtest/gtest.h>

#include "frontend/tree/node_ctors.hpp"
#include "unit/frontend/modules/ns_test_util.hpp"

namespace ombrix {
namespace {

using nstest::joined;

const AliasTable kAliases = {
    {"cfg", {"app", "config"}},
    {"up", {"upper"}},
    {"add", {"builtins", "push"}},
    {"upper", {"chained"}},
};

TEST(FileAlias, VariablesAndArrays) {
  struct Row {
    const char* name;
    StrList scope;
    const char* wantName;
    const char* wantScope;
  };
  const Row rows[] = {
      {"x", {"cfg"}, "x", "app.config"},  // cfg.x
      {"cfg", {}, "config", "app"},       // cfg
      {"up", {}, "upper", ""},            // one segment renames
      {"x", {"cfg", "inner"}, "x", "app.config.inner"},
      {"cfg", {"other"}, "cfg", "other"},  // a scoped name is never looked up
      {"plain", {}, "plain", ""},
  };
  for (const Row& r : rows) {
    NodeRef v = newVar(r.name, 1, 1);
    v->varNsScope() = r.scope;
    applyAliases(v.get(), kAliases);
    EXPECT_EQ(v->varName(), r.wantName) << r.name;
    EXPECT_EQ(joined(v->varNsScope()), r.wantScope) << r.name;
  }
  NodeRef idx = newIndex("cfg", {newNumber(1, "1", 1, 1)}, 1, 1);
  applyAliases(idx.get(), kAliases);
  EXPECT_EQ(idx->idxArr(), "config");
  EXPECT_EQ(joined(idx->idxNsScope()), "app");
}

TEST(FileAlias, Calls) {
  NodeRef qualified = newCall("", {}, false, 1, 1);
  qualified->nsPath() = {"cfg"};
  qualified->nsFunc() = "load";
  applyAliases(qualified.get(), kAliases);
  EXPECT_EQ(joined(qualified->nsPath()), "app.config");
  EXPECT_EQ(qualified->nsFunc(), "load");

  NodeRef renamed = newCall("up", {newVar("s", 1, 1)}, false, 1, 1);
  applyAliases(renamed.get(), kAliases);
  EXPECT_EQ(renamed->callName(), "upper");  // no chaining through `upper`

  NodeRef builtin = newCall("add", {newVar("q", 1, 1), newNumber(1, "1", 1, 1)}, false, 1, 1);
  applyAliases(builtin.get(), kAliases);
  EXPECT_TRUE(builtin->callIsBuiltin());
  EXPECT_EQ(builtin->callName(), "push");
  EXPECT_EQ(builtin->nsFunc(), "builtins.push");
  EXPECT_TRUE(builtin->nsPath().empty());

  NodeRef toNamespace = newCall("cfg", {}, false, 1, 1);
  applyAliases(toNamespace.get(), kAliases);
  EXPECT_EQ(toNamespace->callName(), "");
  EXPECT_EQ(joined(toNamespace->nsPath()), "app");
  EXPECT_EQ(toNamespace->nsFunc(), "config");

  NodeRef marked = newCall("up", {}, true, 1, 1);
  applyAliases(marked.get(), kAliases);
  EXPECT_EQ(marked->callName(), "up");  // already a built-in call
}

TEST(FileAlias, SpecialVariablesAreNeverRewritten) {
  const AliasTable aliases = {{"NR", {"app", "count"}}};
  NodeRef nr = newVar("NR", 1, 1);
  nr->varIsBuiltinScalar() = true;
  applyAliases(nr.get(), aliases);
  EXPECT_EQ(nr->varName(), "NR");
  EXPECT_TRUE(nr->varNsScope().empty());
}

TEST(FileAlias, ArgumentsBelowACallAreRewrittenToo) {
  NodeRef inner = newVar("cfg", 1, 1);
  NodeRef call = newCall("f", {inner}, false, 1, 1);
  resolveFileAliases({call}, kAliases);
  EXPECT_EQ(inner->varName(), "config");
}

TEST(FileAlias, CollisionWithAFunctionOfTheFile) {
  NodeRef fn = newFunctionDef("cfg", {}, newBlock({}, 1, 1), 1, 1);
  NodeRef v = newVar("cfg", 2, 1);
  try {
    resolveFileAliases({fn, v}, kAliases);
    FAIL() << "collision accepted";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(),
                 "alias 'cfg' collides with a function or namespace of the same name in this "
                 "file");
    EXPECT_EQ(e.line, 0);
    EXPECT_EQ(v->varName(), "cfg");  // nothing rewritten before the check
  }
  // A function placed in a namespace counts by its first segment.
  NodeRef nsFn = newFunctionDef("load", {}, newBlock({}, 1, 1), 1, 1);
  nsFn->fnNsRename() = {"up"};
  EXPECT_THROW(resolveFileAliases({nsFn}, kAliases), ParseError);
  EXPECT_NO_THROW(resolveFileAliases({nsFn}, {}));
}

}  // namespace
}  // namespace ombrix
