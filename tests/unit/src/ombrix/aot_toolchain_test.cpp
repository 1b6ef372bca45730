// Compiler choice, identities, the TLS test, and the probes and stores of a
// native build: none of them writes through a name made from the process
// id, where another user could have planted a link.
#include "aot_toolchain.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "aot_cache.hpp"
#include "runtime/system/platform.hpp"
#include "unit/src/ombrix/aot_test_util.hpp"

namespace ombrix {
namespace {

using aottest::readFile;
using aottest::TempDir;
using aottest::writeFile;

// Sets environment variables for one test and puts them back after.
struct EnvScope {
  std::vector<std::pair<std::string, std::string>> saved;
  std::vector<std::string> unset;
  // A null value removes the variable while "" sets it to empty. The tests need both, since an
  // empty setting can act differently from an absent one.
  void set(const std::string& name, const char* value) {
    // The pointer is used before setenv runs, because changing the environment may invalidate it;
    // saved takes a copy.
    const char* old = std::getenv(name.c_str());
    if (old)
      saved.emplace_back(name, old);
    else
      unset.push_back(name);
    value ? ::setenv(name.c_str(), value, 1) : ::unsetenv(name.c_str());
  }
  ~EnvScope() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
      ::setenv(it->first.c_str(), it->second.c_str(), 1);
    for (const std::string& n : unset) ::unsetenv(n.c_str());
  }
};

// Cleared at the start of the compiler-choice tests, so that settings on the machine running them
// cannot decide the result. A new variable that affects the choice belongs here too.
const char* const kCompilerSettings[] = {
    "DORRIK_AOT_CC",         "OMBRIX_AOT_CC",         "EMITC_CC",
    "DORRIK_AOT_RELEASE_CC", "OMBRIX_AOT_RELEASE_CC", "EMITC_RELEASE_CC",
    "DORRIK_AOT_FAST",       "OMBRIX_AOT_FAST",       "CC"};

TEST(AotCompiler, ChosenFromTheSettingsInOrder) {
  // The first cases add one stronger setting at a time: CC, then EMITC_CC, OMBRIX_AOT_CC and
  // DORRIK_AOT_CC. A release build passes over OMBRIX_AOT_CC, so with CC=gcc beside it the answer
  // is gcc. OMBRIX_AOT_FAST alone does not change the compiler here.
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    bool release;
    const char* want;
  } cases[] = {
      {{}, false, "cc"},
      {{{"CC", "gcc"}}, false, "gcc"},
      {{{"CC", "gcc"}, {"EMITC_CC", "clang"}}, false, "clang"},
      {{{"EMITC_CC", "clang"}, {"OMBRIX_AOT_CC", "cc1"}}, false, "cc1"},
      {{{"OMBRIX_AOT_CC", "cc1"}, {"DORRIK_AOT_CC", "cc2"}}, false, "cc2"},
      // An empty DORRIK_ form hides the OMBRIX_ one; the choice goes on.
      {{{"OMBRIX_AOT_CC", "cc1"}, {"DORRIK_AOT_CC", ""}, {"EMITC_CC", "clang"}}, false, "clang"},
      {{{"OMBRIX_AOT_CC", "cc1"}, {"CC", "gcc"}}, true, "gcc"},
      {{{"EMITC_RELEASE_CC", "clang"}}, true, "clang"},
      {{{"OMBRIX_AOT_RELEASE_CC", "r1"}, {"EMITC_RELEASE_CC", "clang"}}, true, "r1"},
      {{{"OMBRIX_AOT_FAST", "true"}}, false, "cc"},
  };
  for (const Case& c : cases) {
    // Made inside the loop, so each case's settings are undone before the next begins.
    EnvScope env;
    for (const char* name : kCompilerSettings) env.set(name, nullptr);
    for (const auto& [name, value] : c.env) env.set(name, value);
    EXPECT_EQ(chooseAotCompiler(c.release, false), c.want) << c.want;
  }
}

TEST(AotCompiler, FastCompileTakesTccFromPath) {
  if (searchPath("tcc").empty()) GTEST_SKIP() << "tcc is not installed";
  EnvScope env;
  for (const char* name : kCompilerSettings) env.set(name, nullptr);
  std::string tcc = chooseAotCompiler(false, true);
  EXPECT_TRUE(isTccCompiler(tcc)) << tcc;
  // The answer is the full path found on PATH, not the bare word "tcc".
  EXPECT_EQ(tcc, searchPath("tcc"));
}

TEST(AotCompiler, TccByFileNameAndExplicitSetting) {
  EXPECT_TRUE(isTccCompiler("tcc"));
  EXPECT_TRUE(isTccCompiler("/usr/bin/tcc"));
  EXPECT_TRUE(isTccCompiler("/opt/tcc.exe"));
  // The file name must be tcc as a whole, apart from an .exe ending; a name that merely begins
  // with it is another compiler.
  EXPECT_FALSE(isTccCompiler("/usr/bin/tcc-wrapper"));
  EXPECT_FALSE(isTccCompiler("cc"));
  EnvScope env;
  for (const char* name : kCompilerSettings) env.set(name, nullptr);
  EXPECT_FALSE(explicitAotCompiler());
  env.set("EMITC_CC", "");
  // An empty setting does not count as an explicit choice.
  EXPECT_FALSE(explicitAotCompiler());
  env.set("OMBRIX_AOT_CC", "tcc");
  EXPECT_TRUE(explicitAotCompiler());
}

TEST(AotIdentity, CompilerFileDigestOrMarker) {
  TempDir d;
  // Any program on PATH will do, because the identity is taken from the file's bytes; sh is sure
  // to be present, whereas a compiler may not be.
  const std::string path = searchPath("sh");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(compilerIdentity("sh", d.path), "sh:" + fileDigest("", path));
  EXPECT_EQ(compilerIdentity("/no/such/cc", d.path), "/no/such/cc:unreadable");
  // A bare name that PATH does not resolve is marked "unresolved", while a path that cannot be
  // read is "unreadable". Both still give a usable key part instead of an error.
  EXPECT_EQ(compilerIdentity("no-such-compiler-here", d.path), "no-such-compiler-here:unresolved");
  const std::string unreadable = d.path + "/cc";
  writeFile(unreadable, "x");
  ::chmod(unreadable.c_str(), 0);
  // Root can read a file of mode 0, so the check runs only where the permission really denies
  // access.
  if (::access(unreadable.c_str(), R_OK) != 0) {
    EXPECT_EQ(compilerIdentity(unreadable, d.path), unreadable + ":unreadable");
  }
  // With a build id in the binary no file is hashed; otherwise the digest of the running
  // executable takes its place.
  const std::string id = executableBuildId();
  EXPECT_EQ(selfBinaryHash(d.path),
            id.empty() ? fileDigest("", "/proc/self/exe") : "build-id:" + id);
}

TEST(AotTls, OnlyCallsOutsideExternDeclarations) {
  // A declaration alone does not need the library, even when indented or ended by CR LF. An
  // unknown ombrix_tls_ name does not count, but the search goes on past it and finds a known call
  // among its arguments. A call after a lone CR is no longer part of the extern line.
  const struct {
    const char* text;
    bool want;
  } cases[] = {
      {"extern int ombrix_tls_connect(const char*);\n", false},
      {"  extern int ombrix_tls_connect(const char*);\r\n", false},
      {"int main(void) {\n  ombrix_tls_read(h, 10);\n}\n", true},
      {"x = ombrix_tls_timed_out();", true},
      {"x = ombrix_tls_unknown();", false},
      {"x = ombrix_tls_unknown(ombrix_tls_read(h, 1));", true},
      {"extern int ombrix_tls_read(int, int);\nx = ombrix_tls_unknown();\n", false},
      {"extern void f(void);\r\tombrix_tls_close(h);", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(needsTlsLibrary(c.text), c.want) << c.text;
}

TEST(AotProbes, SwitchedOffBySettings) {
  EnvScope env;
  env.set("DORRIK_NO_PCH", "yes");
  EXPECT_EQ(pchFlags("cc", "-O2"), "");
  EXPECT_EQ(pchFlags("tcc", "-O2"), "");
  env.set("DORRIK_LINKER", nullptr);
  env.set("OMBRIX_LINKER", "bfd");
  EXPECT_EQ(linkerFlag("cc"), "");
  // Cleared so that the linker name cannot decide the next answer, which is meant to come from
  // OMBRIX_FAST_LINK=0.
  env.set("OMBRIX_LINKER", nullptr);
  env.set("DORRIK_FAST_LINK", nullptr);
  env.set("OMBRIX_FAST_LINK", "0");
  EXPECT_EQ(linkerFlag("cc"), "");
  EXPECT_EQ(linkerFlag("/usr/bin/tcc"), "");
}

// The linker probe links with the flags the build will use: a compiler
// whose link with that linker fails under them (as lld fails gcc's -flto
// objects) gets no linker flag.
TEST(AotProbes, LinkerProbedWithTheBuildsFlags) {
  TempDir d;
  EnvScope env;
  const std::string cc = d.path + "/fakecc";
  const std::string seen = d.path + "/seen";
  // The fake compiler appends its arguments to "seen", fails if one of them is -flto, and
  // otherwise creates the empty file named after -o, so a probe that looks for its output finds
  // it.
  writeFile(cc,
            "#!/bin/sh\necho \"$*\" >>'" + seen +
                "'\nfor a; do [ \"$a\" = -flto ] && exit 1; done\nout=\nwhile [ $# -gt 0 ]; do [ "
                "\"$1\" = -o ] && out=$2; shift; done\n: >\"$out\"\n");
  ::chmod(cc.c_str(), 0755);
  env.set("DORRIK_LINKER", nullptr);
  env.set("OMBRIX_LINKER", "mold");
  // The flag starts with a space so that it can be appended directly to other flags.
  EXPECT_EQ(linkerFlag(cc, "-O2"), " -fuse-ld=mold");
  EXPECT_EQ(linkerFlag(cc, "-O3 -fno-math-errno -flto"), "");
  const std::string lines = readFile(seen);
  EXPECT_EQ(lines.rfind("-O2 -fuse-ld=mold ", 0), 0u) << lines;
  // The leading newline places this at the start of a later log line: the second call really ran
  // the compiler with the new flags and did not reuse the first answer.
  EXPECT_NE(lines.find("\n-O3 -fno-math-errno -flto -fuse-ld=mold "), std::string::npos) << lines;
}

// The names an earlier design wrote, built from the process id: links
// planted there by someone else must never be followed.
TEST(AotProbes, PidNamedPathsAreNeverWritten) {
  TempDir tmp, cache, victims, headers;
  EnvScope env;
  env.set("TMPDIR", tmp.path.c_str());
  const std::string pid = std::to_string(::getpid());
  const std::string cKey(64, 'A'), exeKey(64, 'B');
  const std::string cEntry = cache.path + "/c-" + cKey + ".c";
  // Three links lie in the temporary directory and two in the cache. The count of 3 at the end
  // therefore expects the links and nothing more.
  const std::string planted[] = {
      tmp.path + "/ombrix_pch_probe_" + pid + ".o",
      tmp.path + "/ombrix_ld_probe_" + pid + ".c",
      tmp.path + "/ombrix_ld_probe_" + pid,
      cEntry + ".tmp." + pid,
      cache.path + "/t-" + exeKey + "-" + pid + ".bin",
  };
  // Each link has its own victim file, so a failed check tells which path was written through.
  for (size_t i = 0; i < std::size(planted); ++i) {
    const std::string victim = victims.path + "/v" + std::to_string(i);
    writeFile(victim, "untouched\n");
    ASSERT_EQ(::symlink(victim.c_str(), planted[i].c_str()), 0) << planted[i];
  }
  // A header directory with a precompiled form, so the header probe runs.
  writeFile(headers.path + "/ombrix_rt.h", "int ombrix_probe_decl;\n");
  ASSERT_EQ(std::system(("cc -x c-header '" + headers.path + "/ombrix_rt.h' -o '" + headers.path +
                         "/ombrix_rt.h.gch' 2>/dev/null")
                            .c_str()),
            0);
  env.set("DORRIKCC_RUNTIME_DIR", headers.path.c_str());
  env.set("DORRIK_NO_PCH", nullptr);
  env.set("OMBRIX_NO_PCH", nullptr);
  // A non-empty answer shows that the header probe ran; otherwise the untouched victims would
  // prove nothing about it.
  EXPECT_NE(pchFlags("cc", "-O2"), "");
  env.set("DORRIK_LINKER", nullptr);
  env.set("OMBRIX_LINKER", "lld");
  // The result is ignored because lld may not be installed. What matters is which files the probe
  // writes.
  linkerFlag("cc");
  env.set("OMBRIX_LINKER", "no-such-linker");
  EXPECT_EQ(linkerFlag("cc"), "");
  // The stores of a build: the C entry and the executable's temporary.
  ASSERT_TRUE(storeFileAtomic(cache.path, cEntry, cEntryText(cKey, "int main;\n"), 0644));
  std::string temp = makeTempFile(cache.path, "t-" + exeKey + "-", ".bin");
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.rfind(cache.path + "/t-" + exeKey + "-", 0), 0u);
  // The name keeps the key as its prefix but must not end in the process id, which is where the
  // link was planted.
  EXPECT_NE(temp, planted[4]);
  for (size_t i = 0; i < std::size(planted); ++i)
    EXPECT_EQ(readFile(victims.path + "/v" + std::to_string(i)), "untouched\n") << planted[i];
  // The probes leave nothing behind in the temporary directory.
  EXPECT_EQ(std::system(("test $(ls -A '" + tmp.path + "' | wc -l) -eq 3").c_str()), 0);
}

}  // namespace
}  // namespace ombrix
