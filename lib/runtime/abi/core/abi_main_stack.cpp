// The start of a compiled program's main: its body runs on a stack as large
// as the interpreter's, guarded as the interpreter's is, so deep recursion
// goes as deep and an endless one ends with the same message and status.
// It is also where the program learns which toolchain its hatchlings run.
#include <cstdlib>

#include "runtime/abi/ombrix_rt.h"
#include "runtime/system/platform.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/system/stack_limit.hpp"
#include "runtime/tasks/hatch_runner.hpp"

namespace ombrix {

namespace {

struct MainBody {
  int (*body)(int, char**);
  int argc;
  char** argv;
};

// The process ends here, on the program's stack, as the interpreter's does:
// unmapping the half-gigabyte reservation first only to end the process
// cost a start about 15 us.
[[noreturn]] int runMainBody(void* p) {
  auto* m = static_cast<MainBody*>(p);
  installStackOverflowGuard();
  std::exit(m->body(m->argc, m->argv));
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

// Called on entry to every emitted function: near the end of the guarded
// stack the run stops from a plain call context, where the buffered output
// can still be written, as the interpreter's calls do.
void ombrix_stack_check(void) {
  if (stackNearEnd()) exitStackOverflow();
}

int ombrix_run_on_large_stack(int (*body)(int, char**), int argc, char** argv) {
  hatchAdoptDriverRunner();
  raiseStackLimit();
  MainBody m{body, argc, argv};
  return runOnLargeStack(runMainBody, &m, kProgramStackBytes);
}

}  // extern "C"
