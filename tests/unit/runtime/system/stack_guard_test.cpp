// The stack overflow guard: runaway recursion on a guarded thread ends with
// the message and status 2; any other fault still crashes as before.
#include "runtime/system/stack_guard.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdint>

namespace ombrix {
namespace {

// Each level keeps a buffer alive so the recursion cannot become a loop;
// the flag (always set) keeps the compiler from calling it endless.
volatile bool gKeepGoing = true;

int recurseForever(int depth) {
  volatile char pad[512];
  pad[0] = char(depth);
  if (!gKeepGoing) return pad[0];
  return recurseForever(depth + 1) + pad[0];
}

void* guardedRunaway(void*) {
  installStackOverflowGuard();
  recurseForever(0);
  return nullptr;
}

void* guardedNullWrite(void*) {
  installStackOverflowGuard();
  // A store into the unmapped first page, made at run time so that neither
  // the compiler nor UBSan's null check turns it into anything but a fault.
  volatile uintptr_t nearNull = 16;
  *reinterpret_cast<volatile int*>(nearNull) = 1;
  return nullptr;
}

void onSmallStack(void* (*body)(void*)) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(256) << 10);
  pthread_t th;
  pthread_create(&th, &attr, body, nullptr);
  pthread_attr_destroy(&attr);
  pthread_join(th, nullptr);
}

TEST(StackGuard, RunawayRecursionEndsWithTheMessage) {
  EXPECT_EXIT(onSmallStack(guardedRunaway), ::testing::ExitedWithCode(2),
              "^ombrix: function calls nested too deeply \\(stack overflow\\)\n$");
}

TEST(StackGuard, OtherFaultsKeepTheDefaultAction) {
  EXPECT_EXIT(onSmallStack(guardedNullWrite), ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
}  // namespace ombrix
