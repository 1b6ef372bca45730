// Capability scopes: the innermost grant decides, nesting never widens a
// grant, denial ends the process with status 2, coroutine take/restore, and
// grants narrowed to variable names and directories.
#include "runtime/system/capability.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace ombrix {
namespace {

// The scope stack outlives a single test, so it is emptied before and after each one; a grant left
// behind would narrow every later test.
struct ScopeReset : ::testing::Test {
  void SetUp() override { capabilityScopesRestore({}); }
  void TearDown() override { capabilityScopesRestore({}); }
};

using CapabilityTest = ScopeReset;

TEST_F(CapabilityTest, NoScopeGrantsEverything) {
  capabilityRequire(capNet, "net");
  capabilityRequire(capFs, "fs");
  // All bits set, including those of no named capability: without a scope there is no restriction
  // at all.
  EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
}

TEST_F(CapabilityTest, EmptyGrantDeniesWithStatus2) {
  // The statement runs in a child process, so both the exit and the pushed scope stay there. The
  // pattern is matched against the child's standard error.
  EXPECT_EXIT(
      {
        capabilityScopePush(0);
        capabilityRequire(capFs, "fs");
      },
      ::testing::ExitedWithCode(2),
      "^ombrix: capability denied: fs \\(no granted capability\\)\n$");
}

// The bit decides and the word is only reported: capFs is what gets checked, and "fs.write"
// appears in the message as passed.
TEST_F(CapabilityTest, DenialNamesTheWordTheServicePassed) {
  EXPECT_EXIT(
      {
        capabilityScopePush(capNet);
        capabilityRequire(capFs, "fs.write");
      },
      ::testing::ExitedWithCode(2), "capability denied: fs.write \\(no granted");
}

TEST_F(CapabilityTest, NestedScopeIsIntersectionWithCaller) {
  capabilityScopePush(capNet);
  capabilityScopePush(capFs | capNet);  // asks for more than the caller holds
  // (fs | net) & net = net, so the extra request is dropped without an error and fails only when
  // it is used.
  EXPECT_EQ(capabilityEffective(), CapabilitySet(capNet));
  EXPECT_EXIT(capabilityRequire(capFs, "fs"), ::testing::ExitedWithCode(2), "denied: fs");
  capabilityScopePop();
  capabilityRequire(capNet, "net");
}

TEST_F(CapabilityTest, InnerNarrowerScopeDeniesUntilItEnds) {
  capabilityScopePush(capNet);
  capabilityScopePush(capFs);
  // fs & net = 0: the inner scope does not hold fs either, because its caller never had it.
  EXPECT_EQ(capabilityEffective(), CapabilitySet(0));
  EXPECT_EXIT(capabilityRequire(capNet, "net"), ::testing::ExitedWithCode(2), "denied: net");
  capabilityScopePop();
  capabilityRequire(capNet, "net");  // granted again after the inner scope
}

// Surplus pops must leave the state of no scope, which grants everything, and not run below the
// bottom of the stack.
TEST_F(CapabilityTest, PopOnEmptyStackIsHarmless) {
  capabilityScopePop();
  capabilityScopePop();
  EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
}

TEST_F(CapabilityTest, TakeAndRestoreSeparateCoroutines) {
  capabilityScopePush(capFs);
  // Taking moves the whole stack out and leaves none, so the push of capNet below is not
  // intersected with capFs.
  CapabilityScopes a = capabilityScopesTake();
  EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
  capabilityScopePush(capNet);
  CapabilityScopes b = capabilityScopesTake();
  capabilityScopesRestore(std::move(a));
  EXPECT_EQ(capabilityEffective(), CapabilitySet(capFs));
  // Restoring replaces the current scopes instead of adding to them: the result is net alone, not
  // fs & net = 0.
  capabilityScopesRestore(std::move(b));
  EXPECT_EQ(capabilityEffective(), CapabilitySet(capNet));
}

TEST_F(CapabilityTest, CAbiPushPopBracketsAScope) {
  ombrix_cap_push(capIo);
  EXPECT_EQ(capabilityEffective(), CapabilitySet(capIo));
  ombrix_cap_pop();
  EXPECT_EQ(capabilityEffective(), ~CapabilitySet(0));
}

// Returns the bits combined with a number for the registered name list, kept above
// capNarrowingShift. The flag is set even for an empty list, which is how "no names" differs from
// "not narrowed".
CapabilitySet envNarrowed(CapabilitySet bits, std::vector<std::string> names) {
  CapabilityNarrowing n;
  n.envNarrowed = true;
  n.envNames = std::move(names);
  return capabilityNarrow(bits, n);
}

CapabilitySet dirsNarrowed(CapabilitySet bits, std::vector<std::string> dirs) {
  CapabilityNarrowing n;
  n.dirsNarrowed = true;
  n.dirs = std::move(dirs);
  return capabilityNarrow(bits, n);
}

// With neither flag set the value stays plain bits, and the name and path checks then accept
// anything their capability covers.
TEST_F(CapabilityTest, NothingNarrowedKeepsThePlainBits) {
  EXPECT_EQ(capabilityNarrow(capEnv | capFs, CapabilityNarrowing{}), CapabilitySet(capEnv | capFs));
  capabilityScopePush(capEnv | capFs);
  capabilityRequireEnvName("ANY");
  capabilityRequirePath(capFs, "fs", "/anywhere/at/all");
}

TEST_F(CapabilityTest, EnvNamesNarrowTheGrant) {
  const CapabilitySet home = envNarrowed(capEnv, {"HOME", "LANG"});
  EXPECT_EQ(home & capBitsMask, CapabilitySet(capEnv));
  // The same list registered again gives the same number, so equal grants compare equal as plain
  // integers.
  EXPECT_EQ(envNarrowed(capEnv, {"HOME", "LANG"}), home);  // one registration
  capabilityScopePush(home);
  capabilityRequireEnvName("HOME");
  capabilityRequireEnvName("LANG");
  // A check without a name asks only for the bit, so it passes under a narrowed grant.
  capabilityRequire(capEnv, "env");
  EXPECT_EXIT(capabilityRequireEnvName("PATH"), ::testing::ExitedWithCode(2),
              "^ombrix: capability denied: env \"PATH\" \\(not a granted name\\)\n$");
  // The fs bit is missing altogether, so the message speaks of the capability and not of
  // directories.
  EXPECT_EXIT(capabilityRequirePath(capFs, "fs", "/tmp"), ::testing::ExitedWithCode(2),
              "denied: fs \\(no granted capability\\)");
}

TEST_F(CapabilityTest, RegistrationKeepsTheGrantAsWritten) {
  char buf[4096];
  ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
  // A relative directory is stored as text and not resolved at registration, so the grant does not
  // freeze the directory that was current then.
  const CapabilitySet relative = dirsNarrowed(capFs, {"data"});
  // Alike here, but not from another directory: two registrations.
  const CapabilitySet absolute = dirsNarrowed(capFs, {std::string(buf) + "/data"});
  EXPECT_NE(relative, absolute);
  EXPECT_EQ(dirsNarrowed(capFs, {"data"}), relative);
  CapabilityNarrowing written;
  // Shifting the bits away leaves the registration number, which looks up the lists exactly as
  // they were written.
  ASSERT_TRUE(capabilityNarrowingWritten(relative >> capNarrowingShift, written));
  EXPECT_TRUE(written.dirsNarrowed);
  EXPECT_EQ(written.dirs, std::vector<std::string>{"data"});
  // Number 0 stands for no narrowing, and 0xFFFF was never handed out here; neither has anything
  // to return.
  EXPECT_FALSE(capabilityNarrowingWritten(0, written));
  EXPECT_FALSE(capabilityNarrowingWritten(0xFFFF, written));
}

TEST_F(CapabilityTest, EmptyNameListGrantsNoName) {
  capabilityScopePush(envNarrowed(capEnv, {}));
  EXPECT_EXIT(capabilityRequireEnvName("HOME"), ::testing::ExitedWithCode(2), "env \"HOME\"");
}

TEST_F(CapabilityTest, UnregisteredNarrowingGrantsNoValue) {
  // A number that no registration produced must not read as "not narrowed". The plain bits still
  // count, but every name and path is refused.
  capabilityScopePush(capEnv | capFs | (0xFFFEu << capNarrowingShift));
  capabilityRequire(capEnv, "env");  // the bits still hold
  EXPECT_EXIT(capabilityRequireEnvName("HOME"), ::testing::ExitedWithCode(2), "env \"HOME\"");
  EXPECT_EXIT(capabilityRequirePath(capFs, "fs", "/"), ::testing::ExitedWithCode(2), "outside");
  capabilityScopePush(envNarrowed(capEnv, {"HOME"}));  // meeting it keeps the stranger
  EXPECT_EXIT(capabilityRequireEnvName("HOME"), ::testing::ExitedWithCode(2), "env \"HOME\"");
}

// Names meet as the bits do: {HOME, LANG} and {HOME, PATH} leave HOME. LANG is lost to the inner
// list, and PATH was never the caller's to give.
TEST_F(CapabilityTest, NestedNarrowingsMeet) {
  capabilityScopePush(envNarrowed(capEnv | capFs, {"HOME", "LANG"}));
  capabilityScopePush(envNarrowed(capEnv, {"HOME", "PATH"}));
  capabilityRequireEnvName("HOME");
  EXPECT_EXIT(capabilityRequireEnvName("LANG"), ::testing::ExitedWithCode(2), "env \"LANG\"");
  EXPECT_EXIT(capabilityRequireEnvName("PATH"), ::testing::ExitedWithCode(2), "env \"PATH\"");
  capabilityScopePop();
  // The meeting applied only while the inner scope lasted; the caller's own list is whole again.
  capabilityRequireEnvName("LANG");
  // A callee granted the whole capability still holds only the caller's names.
  capabilityScopePush(capEnv);
  EXPECT_EXIT(capabilityRequireEnvName("PATH"), ::testing::ExitedWithCode(2), "env \"PATH\"");
  capabilityRequireEnvName("HOME");
}

// Holds a fresh directory for one test and deletes it with its contents at the end, so repeated
// runs do not collide.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/ombrix-cap-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    const std::string cmd = "rm -rf '" + path + "'";
    (void)!::system(cmd.c_str());
  }
};

TEST_F(CapabilityTest, PathsMustStayInsideTheGrantedDirectories) {
  TempDir t;
  const std::string in = t.path + "/in";
  ASSERT_EQ(::mkdir(in.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((t.path + "/in2").c_str(), 0700), 0);
  // A link that sits inside the granted directory but points out of it; comparing path text alone
  // would let it through.
  ASSERT_EQ(::symlink("/etc", (in + "/out").c_str()), 0);
  // The grant is written through ".." and a trailing slash: it still names `in`.
  capabilityScopePush(dirsNarrowed(capFs, {t.path + "/in2/../in/"}));
  struct Row {
    std::string path;
    bool granted;
  };
  // Paths are judged by where they lead: "." and doubled slashes change nothing, ".." can leave
  // the grant, and links are followed. A file that does not exist yet is granted by its place, so
  // it can be created. "in2" begins with the text "in" but is a sibling, so a match must end at a
  // path separator.
  const Row rows[] = {
      {in, true},
      {in + "/", true},
      {in + "/new/file.txt", true},  // not there yet
      {in + "//./a", true},
      {in + "/../in2", false},
      {t.path + "/in2", false},  // shares the prefix, not the directory
      {t.path, false},
      {in + "/out/passwd", false},  // a link inside leads outside
      {"/", false},
  };
  for (const Row& row : rows) {
    if (row.granted) {
      // Called directly, since a granted check simply returns; a wrong refusal here would end the
      // whole test program.
      capabilityRequirePath(capFs, "fs", row.path);
    } else {
      EXPECT_EXIT(capabilityRequirePath(capFs, "fs", row.path), ::testing::ExitedWithCode(2),
                  "outside the granted directories")
          << row.path;
    }
  }
}

TEST_F(CapabilityTest, RelativePathsAreTakenFromTheCurrentDirectory) {
  TempDir t;
  const std::string in = t.path + "/in";
  ASSERT_EQ(::mkdir(in.c_str(), 0700), 0);
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  // The working directory belongs to the whole process, so the old one is saved above and put back
  // at the end, before TempDir deletes this one.
  ASSERT_EQ(::chdir(in.c_str()), 0);
  capabilityScopePush(dirsNarrowed(capFs | capIo, {"."}));
  capabilityRequirePath(capFs, "fs", "data.txt");
  capabilityRequirePath(capIo, "io", "sub/x");
  // The message quotes the path as the caller wrote it, not in its resolved form.
  EXPECT_EXIT(capabilityRequirePath(capFs, "fs", "../x"), ::testing::ExitedWithCode(2),
              "^ombrix: capability denied: fs \"../x\" \\(outside the granted directories\\)\n$");
  ASSERT_EQ(::chdir(old), 0);
}

TEST_F(CapabilityTest, NestedDirectoryGrantsMeet) {
  TempDir t;
  const std::string a = t.path + "/a", ab = t.path + "/a/b", c = t.path + "/c";
  for (const std::string& d : {a, ab, c}) ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
  capabilityScopePush(dirsNarrowed(capFs, {a, c}));
  // The inner grant lies within a, so what remains is a/b alone. The path a/f is then refused
  // although the caller holds a, and c/f because the inner grant does not list c.
  capabilityScopePush(dirsNarrowed(capFs, {ab}));  // inside the caller's a
  capabilityRequirePath(capFs, "fs", ab + "/f");
  EXPECT_EXIT(capabilityRequirePath(capFs, "fs", a + "/f"), ::testing::ExitedWithCode(2),
              "outside");
  EXPECT_EXIT(capabilityRequirePath(capFs, "fs", c + "/f"), ::testing::ExitedWithCode(2),
              "outside");
  capabilityScopePop();
  // Once the inner scope ends, c is usable again.
  capabilityRequirePath(capFs, "fs", c + "/f");
}

}  // namespace
}  // namespace ombrix
