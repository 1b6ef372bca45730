// Module, include and standard-library resolution: the joining rule, the
// search orders, DORRIKPATH and DORRIK_STDLIB, and the profile gate that
// keeps certifiable imports inside the standard library.
#include "frontend/modules/module_resolve.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "frontend/parse/assurance.hpp"
#include "runtime/system/platform.hpp"
#include "unit/frontend/modules/module_test_util.hpp"

namespace ombrix {
namespace {

using modtest::EnvSetting;
using modtest::TempTree;

// A name to look for and the file it finds, relative to the tree.
struct FoundCase {
  const char* name;
  // Empty means that no file is found; TempTree::found() then keeps it empty instead of turning it
  // into the root directory's path.
  const char* want;
};

// The rows name paths that need not exist, and a tail with a leading slash is still placed below
// the head. A ".." removes the segment before it, so "src" with "../lib/x.drk" gives "lib/x.drk".
// At the root it is dropped, while a relative path keeps a leading ".." that has nothing to
// remove.
TEST(ModuleResolve, JoinFoldsDotSegments) {
  struct Row {
    const char* head;
    const char* tail;
    const char* want;
  };
  const Row rows[] = {
      {"/usr/local/bin", "../stdlib", "/usr/local/stdlib"},
      {"/usr/local/bin", "../share/dorrik/stdlib", "/usr/local/share/dorrik/stdlib"},
      {"/usr/local/bin", "stdlib", "/usr/local/bin/stdlib"},
      {"/a", "/b/c", "/a/b/c"},
      {"/a/./b", "./c/../d", "/a/b/d"},
      {"/", "../../x", "/x"},
      {"src", "../lib/x.drk", "lib/x.drk"},
      {"..", "x", "../x"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(joinModulePath(r.head, r.tail), r.want) << r.head << " + " << r.tail;
}

TEST(ModuleResolve, BareNamesSearchOnlyDorrikPath) {
  TempTree t;
  t.write("src/geo.drk", "");
  t.write("a/geo.awk", "");
  t.write("b/geo.drk", "");
  {
    EnvSetting unset("DORRIKPATH", std::nullopt);
    // src/geo.drk exists, yet a bare name does not look in the base directory; the "./" in the
    // next check is what brings the base in.
    EXPECT_EQ(resolveModulePath(t.path("src"), "geo"), "");
    EXPECT_EQ(resolveModulePath(t.path("src"), "./geo"), t.path("src/geo.drk"));
  }
  {
    EnvSetting empty("DORRIKPATH", "");
    EXPECT_EQ(resolveModulePath(t.path("src"), "geo"), "");
  }
  // Entries in order, each with the candidates .drk, .awk, bare.
  EnvSetting set("DORRIKPATH", t.path("none") + "::" + t.path("a") + ":" + t.path("b"));
  // A missing directory and an empty entry do not stop the search. Directory order outranks
  // extension order: a/geo.awk wins although b holds a geo.drk.
  EXPECT_EQ(resolveModulePath("", "geo"), t.path("a/geo.awk"));
  // This overrides the setting above while that one is still alive. Destructors run in reverse
  // order, so the earlier value returns first and the original environment last.
  EnvSetting onlyB("DORRIKPATH", t.path("b"));
  EXPECT_EQ(resolveModulePath("", "geo"), t.path("b/geo.drk"));
}

TEST(ModuleResolve, PathsSearchBaseThenLibrary) {
  TempTree t;
  t.mkdir("src/lib/geo.drk");  // a directory is no match
  t.write("src/lib/geo.awk", "");
  t.write("std/std/collections/deque.drk", "");
  // The name already starts with "std/", so the library root is the outer std directory and the
  // file lies in std/std.
  EnvSetting lib("DORRIK_STDLIB", t.path("std"));
  // From base src; the expected file below the tree, "" for none.
  const FoundCase cases[] = {
      {"lib/geo", "src/lib/geo.awk"},
      {"std/collections/deque", "std/std/collections/deque.drk"},
      {"lib/nothing", ""},
      {"", ""},
  };
  for (const FoundCase& c : cases)
    EXPECT_EQ(resolveModulePath(t.path("src"), c.name), t.found(c.want)) << c.name;
  EXPECT_EQ(resolveModulePath("", t.path("src/lib/geo.awk")), t.path("src/lib/geo.awk"));
}

TEST(ModuleResolve, EmptyStdlibSettingHidesTheFallbackName) {
  TempTree t;
  t.write("other/std/x.drk", "");
  EnvSetting fallback("OMBRIX_STDLIB", t.path("other"));
  {
    EnvSetting unset("DORRIK_STDLIB", std::nullopt);
    EXPECT_EQ(resolveModulePath("", "std/x"), t.path("other/std/x.drk"));
  }
  // Set but empty differs from unset: the fallback variable still points at a tree holding
  // std/x.drk, but it is no longer consulted.
  EnvSetting empty("DORRIK_STDLIB", "");
  EXPECT_EQ(resolveModulePath("", "std/x"), "");
  const std::vector<std::string> dirs = stdlibDirectories();
  // Only the directories beside and above the executable remain.
  ASSERT_EQ(dirs.size(), 5u);
  // The expected paths are built from the running test's own location, so they hold wherever the
  // binary is placed. For an executable in /x/y/bin, the last entry would be /x/stdlib.
  const std::string exeDir = directoryOf(executablePath());
  EXPECT_EQ(dirs[0], joinModulePath(exeDir, "../share/dorrik/stdlib"));
  EXPECT_EQ(dirs[1], joinModulePath(exeDir, "../stdlib"));
  EXPECT_EQ(dirs[2], exeDir + "/stdlib");
  EXPECT_EQ(dirs[4], joinModulePath(exeDir, "../../stdlib"));
}

TEST(ModuleResolve, IncludesTryTheNameThenDrk) {
  TempTree t;
  t.write("src/x.drk", "");
  t.write("src/y.awk.drk", "");
  t.write("src/z", "");
  // An empty setting keeps a library configured in the caller's environment from supplying one of
  // these names.
  EnvSetting lib("DORRIK_STDLIB", "");
  // The name "x" gains .drk and "z" matches as it stands, but "y.awk" finds nothing although
  // y.awk.drk exists.
  const FoundCase cases[] = {
      {"x", "src/x.drk"}, {"z", "src/z"}, {"y.awk", ""}, {"missing", ""}, {"", ""},
  };
  for (const FoundCase& c : cases)
    EXPECT_EQ(resolveIncludePath(t.path("src"), c.name), t.found(c.want)) << c.name;
  EXPECT_EQ(findIncludeFile("", t.path("src/z")), t.path("src/z"));
}

TEST(ModuleResolve, StdlibModulesStayInsideTheLibrary) {
  TempTree t;
  t.write("lib/std/cert/ok.drk", "");
  t.write("outside/std/cert/evil.drk", "");
  t.write("prog/std/cert/ok.drk", "");
  // A link inside the library that leads out of it.
  ASSERT_EQ(::symlink(t.path("outside/std/cert/evil.drk").c_str(),
                      t.path("lib/std/cert/evil.drk").c_str()),
            0);
  EnvSetting lib("DORRIK_STDLIB", t.path("lib"));
  EXPECT_EQ(findStdlibModule("std/cert/ok.drk"), t.path("lib/std/cert/ok.drk"));
  // The dotted module name and the slashed file name must lead to the same file.
  EXPECT_EQ(findStdlibModule("std.cert.ok"), t.path("lib/std/cert/ok.drk"));
  EXPECT_EQ(findStdlibModule("./std/cert/ok.drk"), t.path("lib/std/cert/ok.drk"));
  // The link's own path lies inside the library, so comparing path text alone would accept it;
  // where the link leads is what counts.
  EXPECT_EQ(findStdlibModule("std/cert/evil.drk"), "");
  EXPECT_EQ(findStdlibModule("std/cert/../../outside/std/cert/evil.drk"), "");
  // This names a file that does exist, one level above the library root, so the refusal is not
  // just a failed lookup.
  EXPECT_EQ(findStdlibModule("../outside/std/cert/evil.drk"), "");
  // Ending in std/cert/ok.drk is not enough: an absolute path into the program's own tree is
  // refused.
  EXPECT_EQ(findStdlibModule(t.path("prog/std/cert/ok.drk")), "");
}

// The gate has three outcomes: false when it does not apply, true when the profile is active and
// the import is allowed, and a ParseError when it is refused.
TEST(ModuleResolve, ProfileGate) {
  Parser p;
  EXPECT_FALSE(checkImportProfile(p, "std/sh/run.drk", 1, 1));  // no context
  p.shared = std::make_shared<ParseShared>();
  EXPECT_FALSE(checkImportProfile(p, "std/sh/run.drk", 1, 1));  // no profile
  p.shared->assurance.profile = apCertifiable;
  EXPECT_TRUE(checkImportProfile(p, "std/cert/x.drk", 1, 1));
  EXPECT_TRUE(checkImportProfile(p, "std/collections/deque.drk", 1, 1));
  try {
    checkImportProfile(p, "lib/geo.drk", 3, 7);
    FAIL() << "refused import accepted";
  } catch (const ParseError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("ERR_CERTIFIABLE_CAPABILITY: importing 'lib/geo.drk'", 0),
              0u)
        << e.what();
    EXPECT_NE(std::string(e.what()).find(" at line 3, column 7"), std::string::npos);
  }
  // The same import that was just refused now returns false, as if no profile were set.
  p.skipCapabilityScan = true;
  EXPECT_FALSE(checkImportProfile(p, "lib/geo.drk", 3, 7));
}

}  // namespace
}  // namespace ombrix
