// The entry of the ombrix executable: the start-up chain in its fixed order
// and cliMain, both on a large stack (runOnLargeStack) so deep recursion in
// a program has room; a failure escaping them is reported last-chance here.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli_main.hpp"
#include "codegen/common/trace_switch.hpp"
#include "frontend/startup/start_modules.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/system/stack_limit.hpp"
#include "runtime/text/io_output.hpp"

namespace {

struct MainArgs {
  int argc;
  char** argv;
};

// The front end's modules in their order, then the interpreter's switches.
// The regex cache is made at the first pattern: a program without one never
// builds it.
void initModules() {
  ombrix::initFrontEndModules();
  ombrix::initInterpModule();
}

// An exception that ends the process unhandled (out of a noexcept
// function or a thread's entry): running out of memory still ends the run
// with its message and status; anything else aborts as before.
[[noreturn]] void onTerminate() noexcept {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      ombrix::exitOutOfMemory();
    } catch (...) {
    }
  }
  std::abort();
}

int mainJob(void* p) {
  auto* a = static_cast<MainArgs*>(p);
  ombrix::installStackOverflowGuard();
  std::set_terminate(onTerminate);
  try {
#ifdef OMBRIX_TRACED_BUILD
    // Compiled code carries the probes; trace lines still wait for a tracer
    // or the trace switch.
    ombrix::setTracedBuild(true);
#endif
    initModules();
    std::vector<std::string> args(a->argv + (a->argc > 0 ? 1 : 0), a->argv + a->argc);
    ombrix::cliMain(args, ombrix::fmNone);
  } catch (const std::bad_alloc&) {
    ombrix::exitOutOfMemory();
  } catch (const std::exception& e) {
    ombrix::writeStderrQuiet(std::string("Error: unhandled exception: ") + e.what() + "\n");
    ombrix::ombrixExitProcess(1);
  } catch (...) {
    ombrix::writeStderrQuiet("Error: unhandled exception: unknown failure\n");
    ombrix::ombrixExitProcess(1);
  }
  ombrix::ombrixExitProcess(ombrix::outputFailed() ? 2 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  // Before the work thread exists, so the limit is what it and children see.
  ombrix::raiseStackLimit();
  MainArgs args{argc, argv};
  return ombrix::runOnLargeStack(mainJob, &args, ombrix::kProgramStackBytes);
}
