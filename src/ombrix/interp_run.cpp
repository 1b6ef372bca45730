// runInterpreted: creates the interpreter, exports the program files for the
// children the program may start, applies -F and -v, picks the entry and
// turns every way out of the run into an exit status.
#include "interp_run.hpp"

#include <cstdlib>
#include <string>

#include "frontend/registry/env_lookup.hpp"
#include "interp/exec/interp.hpp"
#include "interp/support/extern_call.hpp"
#include "interp/tasks/hatch.hpp"
#include "interp/tasks/hatch_entry.hpp"
#include "interp/vm/vm_hooks.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/runtime_error.hpp"
#include "sources.hpp"

namespace ombrix {

namespace {

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// `cwd` is read at the first relative path only.
std::string absolutePath(const std::string& p, std::string& cwd) {
  if (!p.empty() && p[0] == '/') return p;
  if (cwd.empty()) cwd = currentDirectory();
  return cwd == "/" ? "/" + p : cwd + "/" + p;
}

void exportProgramSources(const CliOptions& opts) {
  if (envSet("DK_PROGRAM_SOURCE_COUNT") || envSet("DK_PROGRAM_SOURCE") || opts.progFiles.empty())
    return;
  std::string cwd;
  std::string first;
  ::setenv("DK_PROGRAM_SOURCE_COUNT", std::to_string(opts.progFiles.size()).c_str(), 1);
  for (size_t i = 0; i < opts.progFiles.size(); i++) {
    std::string name = "DK_PROGRAM_SOURCE_" + std::to_string(i + 1);
    std::string path = absolutePath(opts.progFiles[i], cwd);
    ::setenv(name.c_str(), path.c_str(), 1);
    if (i == 0) first = std::move(path);
  }
  ::setenv("DK_PROGRAM_SOURCE", first.c_str(), 1);
}

// Final flush of standard output; a reader that went away ends the run as a
// SIGPIPE death would, and any reported write error makes the status
// non-zero.
[[noreturn]] void finishRun(int64_t status) {
  try {
    flushStdout();
  } catch (const StdoutClosed&) {
    exitOnClosedStdout();
  }
  if (outputFailed() && (status & 255) == 0) status = 2;
  ombrixExitProcess(status);
}

// The report of a failure that ends the run: what was printed so far goes
// out first, then the message.
[[noreturn]] void failRun(const std::string& msg) {
  try {
    flushStdout();
  } catch (...) {
  }
  writeStderrQuiet(msg + "\n");
  ombrixExitProcess(2);
}

std::string withPrefix(std::string msg) {
  return msg.rfind("ombrix:", 0) == 0 ? msg : "ombrix: " + msg;
}

}  // namespace

void runInterpreted(const NodeRef& program, const AnalysisResult& analysis, const CliOptions& opts,
                    bool rawArgs) {
  // Everything from building the interpreter to the end of the run reports
  // its failures here: -v and -F settings fail like the program itself.
  InterpRef in;
  try {
    externUseCoupler = opts.ffiMode == 1;
    HatchRole role = takeHatchRole();
    // The pipeline analysed this program: a BEGIN-only one, with no globals,
    // is not analysed a second time.
    in = newInterp(program, opts.operands, opts.dialect, rawArgs, analysis, false, true);
    exportProgramSources(opts);
    // The bytecode tier attaches unless promotion is switched off.
    if (envWithFallback("DORRIK_NO_PROMOTE", "OMBRIX_NO_PROMOTE", "").empty())
      installVmHooks(*in, envWithFallback("DORRIK_FUNC_VM", "OMBRIX_FUNC_VM", "") == "1");
    if (!opts.fs.empty()) setGlobalByName(*in, "FS", opts.fs);
    for (const auto& [name, value] : opts.assigns) setGlobalByName(*in, name, value);
    setHatchSource(program, &analysis);
    if (std::optional<int64_t> status = runHatchedEntry(*in, role, opts.actor, opts.actorJson))
      finishRun(*status);
    finishRun(runMain(*in));
  } catch (const StdoutClosed&) {
    exitOnClosedStdout();
  } catch (const InterpSignal&) {
    finishRun(in ? in->exitCode : 0);
  } catch (const AwkFatalError& e) {
    failRun(e.what());
  } catch (const std::exception& e) {
    failRun(withPrefix(e.what()));
  } catch (...) {
    failRun("ombrix: the run failed with an unknown error");
  }
}

}  // namespace ombrix
