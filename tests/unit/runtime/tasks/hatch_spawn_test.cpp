// Process hatching: a hatch that cannot start a child is an error raised to
// the hatcher, never a handle of 0 that reads as an empty result.
#include "runtime/tasks/hatch_spawn.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/tasks/task_error.hpp"

namespace ombrix {
namespace {

std::string hatchError() {
  try {
    dkHatchSpawn("f", {"21"}, true);
  } catch (const TaskError& e) {
    return e.what();
  }
  return "no error";
}

TEST(HatchSpawn, WithoutAProgramFileTheHatchFails) {
  ::unsetenv("DK_PROGRAM_SOURCE_COUNT");
  ::unsetenv("DK_PROGRAM_SOURCE");
  EXPECT_EQ(hatchError(), "hatch requires a program file (-f); none recorded in DK_PROGRAM_SOURCE");
}

TEST(HatchSpawn, AChildThatCannotStartFailsTheHatch) {
  ::setenv("DK_PROGRAM_SOURCE", "/nonexistent/prog.drk", 1);
  // No descriptor left for the child's pipes.
  int next = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(next, 0);
  ::close(next);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = rlim_t(next);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  // The limit is lifted before anything else runs: sanitizer runtimes need
  // descriptors of their own to check the error's use.
  std::string err = "no error";
  try {
    dkHatchSpawn("f", {"21"}, true);
  } catch (const TaskError& e) {
    ::setrlimit(RLIMIT_NOFILE, &saved);
    err = e.what();
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ::unsetenv("DK_PROGRAM_SOURCE");
  EXPECT_EQ(err, "hatch: cannot start the child process for 'f'");
}

TEST(HatchSpawn, ArgumentsAreQuotedForTheShell) {
  struct Case {
    const char* text;
    const char* quoted;
  } cases[] = {
      {"", "''"},
      {"plain-word_1.2/x:y=z@%+", "plain-word_1.2/x:y=z@%+"},
      {"two words", "'two words'"},
      {"it's", "'it'\"'\"'s'"},
  };
  for (const Case& c : cases) EXPECT_EQ(hatchShellQuote(c.text), c.quoted) << c.text;
}

}  // namespace
}  // namespace ombrix
