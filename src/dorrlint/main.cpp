// dorrlint, the stand-alone linter: module start-up, then either the
// launcher of the outside performance-lint script (--perf first) or the lint
// of each input. Built from the front end, its analyses and the lint rules;
// no interpreter.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "frontend/startup/start_modules.hpp"
#include "lint_main.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/system/stack_limit.hpp"
#include "runtime/text/io_output.hpp"

namespace {

struct MainArgs {
  int argc;
  char** argv;
};

int mainJob(void* p) {
  auto* a = static_cast<MainArgs*>(p);
  try {
    ombrix::initFrontEndModules();
    std::vector<std::string> args(a->argv + (a->argc > 0 ? 1 : 0), a->argv + a->argc);
    int status = !args.empty() && args[0] == "--perf"
                     ? ombrix::runPerf(std::vector<std::string>(args.begin() + 1, args.end()))
                     : ombrix::lintMain(args);
    ombrix::flushStdout();
    ombrix::ombrixExitProcess(status);
  } catch (const std::bad_alloc&) {
    ombrix::exitOutOfMemory();
  } catch (const std::exception& e) {
    ombrix::writeStderrQuiet(std::string("dorrlint: unhandled exception: ") + e.what() + "\n");
    ombrix::ombrixExitProcess(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ombrix::raiseStackLimit();
  MainArgs args{argc, argv};
  // Deep trees are walked recursively by some rules: a large stack, as the
  // main program runs on.
  return ombrix::runOnLargeStack(mainJob, &args, ombrix::kProgramStackBytes);
}
