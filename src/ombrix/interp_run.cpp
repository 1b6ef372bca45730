// runInterpreted: creates the interpreter, exports the program files for the
// children the program may start, applies -F and -v, picks the entry and
// turns every way out of the run into an exit status.
#include "interp_run.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/registry/env_lookup.hpp"
#include "interp/exec/interp.hpp"
#include "interp/jit/jit.hpp"
#include "interp/support/extern_call.hpp"
#include "interp/tasks/hatch.hpp"
#include "interp/tasks/hatch_entry.hpp"
#include "interp/vm/vm_hooks.hpp"
#include "runtime/system/env_table.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/runtime_error.hpp"
#include "sources.hpp"

namespace ombrix {

namespace {

// Which of the program-source names the entry ("NAME=value") sets, for a
// run of `files` program files: 0 for DK_PROGRAM_SOURCE_COUNT, i for
// DK_PROGRAM_SOURCE_<i> (1 <= i <= files), files + 1 for DK_PROGRAM_SOURCE,
// -1 for any other entry. The first three bytes turn away almost every
// entry.
constexpr std::string_view kSourcePrefix = "DK_PROGRAM_SOURCE";
long sourceSlot(const char* entry, size_t files) {
  if (entry[0] != 'D' || entry[1] != 'K' || entry[2] != '_' ||
      std::strncmp(entry, kSourcePrefix.data(), kSourcePrefix.size()) != 0)
    return -1;
  const char* rest = entry + kSourcePrefix.size();
  if (rest[0] == '=') return long(files) + 1;
  if (rest[0] != '_') return -1;
  ++rest;
  if (std::strncmp(rest, "COUNT=", 6) == 0) return 0;
  // A file number as to_string writes it: no sign, no leading zero.
  if (rest[0] < '1' || rest[0] > '9') return -1;
  size_t i = 0;
  for (int digits = 0; *rest >= '0' && *rest <= '9'; ++rest)
    if (++digits > 18)
      return -1;
    else
      i = i * 10 + size_t(*rest - '0');
  return *rest == '=' && i <= files ? long(i) : -1;
}

// `cwd` is read at the first relative path only.
std::string absolutePath(const std::string& p, std::string& cwd) {
  if (!p.empty() && p[0] == '/') return p;
  if (cwd.empty()) cwd = currentDirectory();
  return cwd == "/" ? "/" + p : cwd + "/" + p;
}

// The environment array exportProgramSources makes. A later setenv copies it into one of
// libc's own and drops it; held here, it stays what it is, memory of the whole run.
char** volatile sourcesEnv = nullptr;

// The program files, absolute, for the hatchlings and actors this run
// starts (and what every child inherits): DK_PROGRAM_SOURCE_COUNT,
// DK_PROGRAM_SOURCE_<i> and DK_PROGRAM_SOURCE (the first). A run whose
// environment already names a program (a hatchling's) keeps it. The entries
// go into one new environment array, as setenv would leave it (a variable
// already there is replaced in its place): three setenv calls scanned and
// copied the whole environment three times, 12 K instructions and a fresh
// heap page at every start.
void exportProgramSources(const CliOptions& opts) {
  if (opts.progFiles.empty()) return;
  const size_t files = opts.progFiles.size();
  // One pass over the environment: its length, and where the first entry of
  // each name is (as getenv reads them, the first of a name counts).
  size_t few[8];
  std::vector<size_t> many;
  size_t* at = few;
  if (files + 2 > std::size(few)) {
    many.resize(files + 2);
    at = many.data();
  }
  std::fill(at, at + files + 2, SIZE_MAX);
  size_t n = 0;
  for (char** e = environ; *e; ++e, ++n) {
    const long slot = sourceSlot(*e, files);
    if (slot < 0 || at[slot] != SIZE_MAX) continue;
    at[slot] = n;
    // A set count or first name keeps the environment as it is.
    const char* value = slot == 0                   ? *e + kSourcePrefix.size() + 7
                        : size_t(slot) == files + 1 ? *e + kSourcePrefix.size() + 1
                                                    : nullptr;
    if (value && *value != '\0') return;
  }
  std::string cwd;
  std::vector<std::string> entries;
  entries.reserve(files + 2);
  entries.push_back(std::string(kSourcePrefix) + "_COUNT=" + std::to_string(files));
  for (size_t i = 0; i < files; i++)
    entries.push_back(std::string(kSourcePrefix) + "_" + std::to_string(i + 1) + "=" +
                      absolutePath(opts.progFiles[i], cwd));
  entries.push_back(std::string(kSourcePrefix) + "=" + entries[1].substr(entries[1].find('=') + 1));
  // The texts and the array live as long as the process, as setenv's do.
  size_t bytes = 0;
  for (const std::string& t : entries) bytes += t.size() + 1;
  char* text = static_cast<char*>(std::malloc(bytes));
  char** env = static_cast<char**>(std::malloc((n + entries.size() + 1) * sizeof(char*)));
  if (!text || !env) {
    std::free(text);
    std::free(env);
    return;
  }
  std::memcpy(env, environ, n * sizeof(char*));
  size_t used = n;
  // A variable already there is replaced in its place; the others follow
  // the environment in this order.
  for (size_t k = 0; k < entries.size(); k++) {
    const std::string& t = entries[k];
    std::memcpy(text, t.c_str(), t.size() + 1);
    env[at[k] != SIZE_MAX ? at[k] : used++] = text;
    text += t.size() + 1;
  }
  env[used] = nullptr;
  char** before = environ;
  environ = env;
  sourcesEnv = env;
  envArrayReplaced(before, env);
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
  noteRunEnding();
  try {
    flushStdout();
  } catch (...) {
  }
  writeStderrQuiet(msg + "\n");
  ombrixExitProcess(2);
}

// A test run's status is its failure count: 256 failures must not read
// as success once cut to 8 bits.
int64_t testStatus(const CliOptions& opts, int64_t status) {
  return opts.test && status > 255 ? 255 : status;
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
    // The bytecode tier attaches unless promotion is switched off; the JIT
    // sits behind it, in the main run only (hatched workers keep the VM).
    if (envWithFallback("DORRIK_NO_PROMOTE", "OMBRIX_NO_PROMOTE", "").empty()) {
      const std::string jit = envWithFallback("DORRIK_JIT", "OMBRIX_JIT", "");
      const bool jitOn =
          (envWithFallback("DORRIK_NO_AUTOJIT", "OMBRIX_NO_AUTOJIT", "").empty() && jit != "0") ||
          jit == "1";
      const bool mainRun = role.fn.empty() && !opts.actor;
      const bool funcVm = envWithFallback("DORRIK_FUNC_VM", "OMBRIX_FUNC_VM", "") == "1";
      // Without user functions there is nothing for a function unit: the
      // function hook, which closes the interpreter's short call routes,
      // stays out.
      const bool jitFunctions = jitOn && mainRun && !in->functions.empty();
      Ref<VmHookState> vm = installVmHooks(*in, funcVm || jitFunctions);
      if (jitOn && mainRun) {
        installJit(*in, *vm, program);
        installNativeIntRoute(*in, *vm);
      }
    }
    if (!opts.fs.empty()) setGlobalByName(*in, "FS", opts.fs);
    for (const auto& [name, value] : opts.assigns) setGlobalByName(*in, name, value);
    setHatchSource(program, &analysis);
    if (std::optional<int64_t> status = runHatchedEntry(*in, role, opts.actor, opts.actorJson))
      finishRun(*status);
    finishRun(testStatus(opts, runMain(*in)));
  } catch (const StdoutClosed&) {
    exitOnClosedStdout();
  } catch (const InterpSignal&) {
    finishRun(testStatus(opts, in ? in->exitCode : 0));
  } catch (const AwkFatalError& e) {
    failRun(e.what());
  } catch (const std::bad_alloc&) {
    exitOutOfMemory();
  } catch (const std::exception& e) {
    failRun(withPrefix(e.what()));
  } catch (...) {
    failRun("ombrix: the run failed with an unknown error");
  }
}

}  // namespace ombrix
