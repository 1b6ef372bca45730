// The default hatch runner. Kept apart from the hatch itself: every compiled
// program's start calls in here, and a program that never hatches links
// nothing of the hatch and its carrier.
#include "runtime/tasks/hatch_runner.hpp"

#include <unistd.h>

#include <cstdlib>

namespace ombrix {

namespace {

// Set once at a compiled program's start, before any thread; empty in the
// toolchain itself.
std::string gAdoptedRunner;

std::string selfExe() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "ombrix";
  return std::string(buf, size_t(n));
}

}  // namespace

void hatchAdoptDriverRunner() {
  const char* driver = std::getenv(kHatchDriverVar);
  gAdoptedRunner = driver && *driver ? driver : "ombrix";
  if (driver) ::unsetenv(kHatchDriverVar);
}

std::string hatchDefaultRunner() { return gAdoptedRunner.empty() ? selfExe() : gAdoptedRunner; }

}  // namespace ombrix
