// The Nim-AOT build's working files: a private mkdtemp directory (a link
// planted at the old predictable name is never followed or removed), the
// temporary directory left as it was, the failures that stop a build early.
#include "nim_aot.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "aot_test_util.hpp"
#include "aot_toolchain.hpp"

namespace ombrix {
namespace {

using aottest::TempDir;

// Runs the Nim-AOT build in a controlled environment and checks what it leaves on disk, what its
// early failures say and which cache directory it picks. An EnvGuard sets one variable when made
// and puts the former state back when destroyed, so the enclosing block decides how long a setting
// lasts. Checks that need the real compiler are skipped when nim is not on PATH.
struct EnvGuard {
  std::string name, old;
  bool had;
  EnvGuard(const char* n, const std::string& v) : name(n) {
    const char* o = std::getenv(n);
    // Kept apart from the old value because a variable that was set to empty must be restored as
    // empty, not removed.
    had = o != nullptr;
    if (had) old = o;
    ::setenv(n, v.c_str(), 1);
  }
  ~EnvGuard() {
    if (had)
      ::setenv(name.c_str(), old.c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
};

TEST(NimAot, PlantedLinkUntouchedAndTempDirLeftEmpty) {
  if (searchPath("nim").empty()) GTEST_SKIP() << "nim is not installed";
  TempDir tmp, victim, out;
  aottest::writeFile(victim.path + "/keep", "x");
  const std::string planted = tmp.path + "/ombrix_nimaot_" + std::to_string(::getpid());
  ASSERT_EQ(::symlink(victim.path.c_str(), planted.c_str()), 0);
  EnvGuard t("TMPDIR", tmp.path);
  EnvGuard c("OMBRIX_NO_SHARED_NIMCACHE", "1");
  NimAotResult r = nimAotCompile("discard\n", out.path + "/prog", "", true, false);
  EXPECT_TRUE(r.ok) << r.output;
  EXPECT_EQ(aottest::readFile(victim.path + "/keep"), "x");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report the victim directory.
  ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << "only the planted link stays";
}

TEST(NimAot, EarlyFailuresSayWhy) {
  TempDir tmp;
  {
    // PATH names only the new, empty directory, so no nim can be found. The guard ends with this
    // block, and the search for nim below sees the real PATH again.
    EnvGuard p("PATH", tmp.path);
    NimAotResult r = nimAotCompile("discard\n", tmp.path + "/p", "", true, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.output, "ombrix: 'nim' compiler not found on PATH");
    EXPECT_EQ(r.nimcache, "");
  }
  if (searchPath("nim").empty()) GTEST_SKIP() << "nim is not installed";
  EnvGuard t("TMPDIR", tmp.path);
  // /dev/null is not a directory, so nothing can be created beneath it, whoever runs the test. The
  // result still names the cache directory that was asked for.
  NimAotResult r = nimAotCompile("discard\n", tmp.path + "/p", "/dev/null/x", true, false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.output, "ombrix: cannot create nimcache '/dev/null/x': Not a directory");
  EXPECT_EQ(r.nimcache, "/dev/null/x");
}

TEST(NimAot, CacheDirectoryChoice) {
  {
    EnvGuard a("OMBRIX_NIMCACHE", "/c/n");
    EXPECT_EQ(nimcacheDir("fast"), "/c/n");
  }
  // Empty values count as unset, so neither variable names a directory and the choice moves on to
  // XDG_CACHE_HOME.
  EnvGuard a("OMBRIX_NIMCACHE", "");
  EnvGuard b("DORRIK_NIMCACHE", "");
  EnvGuard x("XDG_CACHE_HOME", "/x");
  {
    EnvGuard off("OMBRIX_NO_SHARED_NIMCACHE", "true");
    EXPECT_EQ(nimcacheDir("fast"), "");
  }
  EnvGuard on("OMBRIX_NO_SHARED_NIMCACHE", "");
  // The build mode ends the name, so fast and release builds do not share a cache.
  EXPECT_EQ(nimcacheDir("release"), "/x/dorrik/nimcache-linux-amd64-release");
}

}  // namespace
}  // namespace ombrix
