// The JIT's child notes: the wake-up timer and a child's exit clear the
// registered notes through SIGCHLD, which the JIT takes only from its
// default action and gives back once no note is left.
#include "interp/jit/jit_runtime.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

}  // namespace
}  // namespace ombrix
