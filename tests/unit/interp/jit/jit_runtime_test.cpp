// The JIT's child notes: the wake-up timer and a child's exit clear the
// registered notes through SIGCHLD, which the JIT takes only from its
// default action and gives back once no note is left.
#include "interp/jit/jit_runtime.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace ombrix {
namespace {

const Node* const kSomeFunction = reinterpret_cast<const Node*>(0x1000);

bool clearedWithin(const Node* const& note, int ms) {
  for (int i = 0; i < ms; ++i) {
    if (std::atomic_ref<const Node* const>(note).load() == nullptr) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool childHandlerIsDefault() {
  struct sigaction sa {};
  ::sigaction(SIGCHLD, nullptr, &sa);
  return !(sa.sa_flags & SA_SIGINFO) && sa.sa_handler == SIG_DFL;
}

TEST(JitChildNotes, WakeupTimerClearsTheNote) {
  const Node* note = kSomeFunction;
  ASSERT_TRUE(jitNoteUntilChildExit(&note));
  EXPECT_FALSE(childHandlerIsDefault());
  ASSERT_TRUE(jitArmWakeup(2000000));
  EXPECT_TRUE(clearedWithin(note, 2000));
  jitForgetChildNote(&note);
  EXPECT_TRUE(childHandlerIsDefault());
}

TEST(JitChildNotes, ChildExitClearsTheNote) {
  const Node* note = kSomeFunction;
  ASSERT_TRUE(jitNoteUntilChildExit(&note));
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(clearedWithin(note, 2000));
  ::waitpid(pid, nullptr, 0);
  jitForgetChildNote(&note);
  EXPECT_TRUE(childHandlerIsDefault());
}

TEST(JitChildNotes, AnOwnedSigchldIsLeftAlone) {
  struct sigaction ign {
  }, old{};
  ign.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ign, &old);
  const Node* note = kSomeFunction;
  EXPECT_FALSE(jitNoteUntilChildExit(&note));
  struct sigaction now {};
  ::sigaction(SIGCHLD, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::sigaction(SIGCHLD, &old, nullptr);
}

TEST(JitChildNotes, ANoteLastsUntilForgotten) {
  const Node* a = kSomeFunction;
  const Node* b = kSomeFunction;
  ASSERT_TRUE(jitNoteUntilChildExit(&a));
  ASSERT_TRUE(jitNoteUntilChildExit(&b));
  jitForgetChildNote(&a);
  // b keeps the handler.
  EXPECT_FALSE(childHandlerIsDefault());
  ASSERT_TRUE(jitArmWakeup(1000000));
  EXPECT_TRUE(clearedWithin(b, 2000));
  EXPECT_EQ(a, kSomeFunction);
  jitForgetChildNote(&b);
  EXPECT_TRUE(childHandlerIsDefault());
}

// A compiler is the first regular executable file of its name on PATH:
// directories and files without the execute bit are passed over.
TEST(JitToolPath, FindsTheFirstExecutableFileOnPath) {
  char tmpl[] = "/tmp/ombrix_jit_tool_test.XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  const std::string a = root + "/a", b = root + "/b", c = root + "/c";
  for (const std::string& d : {a, b, c}) ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
  auto file = [](const std::string& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  };
  ASSERT_EQ(::mkdir((a + "/tcc").c_str(), 0700), 0);  // a directory of that name
  file(a + "/gcc", 0600);                             // not executable
  file(b + "/tcc", 0700);
  file(b + "/gcc", 0700);
  file(c + "/gcc", 0700);
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  ::setenv("PATH", (a + ":" + b + ":" + c).c_str(), 1);
  struct Case {
    std::string name, want;
  } cases[] = {
      {"tcc", b + "/tcc"},      {"gcc", b + "/gcc"}, {"nim-not-there", ""},
      {c + "/gcc", c + "/gcc"}, {a + "/gcc", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(jitToolPath(k.name), k.want) << k.name;
  // Another PATH is looked at afresh.
  ::setenv("PATH", c.c_str(), 1);
  EXPECT_EQ(jitToolPath("gcc"), c + "/gcc");
  EXPECT_EQ(jitToolPath("tcc"), "");
  ::setenv("PATH", saved.c_str(), 1);
  removeTreeNoFollow(root.c_str());
}

}  // namespace
}  // namespace ombrix
