// Starting hatchlings. Without DK_HATCH_RUNNER the child is the toolchain
// (this very executable, or the one a compiled program was started by)
// started directly with an argument vector; a runner given by the user is a
// command prefix and goes through the shell.
// The child's environment is built here, in the parent.
#include "runtime/tasks/hatch_spawn.hpp"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/system/capability.hpp"
#include "runtime/tasks/coprocess.hpp"
#include "runtime/tasks/hatch_runner.hpp"
#include "runtime/tasks/slot_table.hpp"
#include "runtime/tasks/task_error.hpp"
#include "runtime/tasks/thread_carrier.hpp"

extern char** environ;

namespace ombrix {

namespace {

bool plainShellWord(const std::string& s) {
  for (unsigned char c : s) {
    bool ok = std::isalnum(c) || std::strchr("%+-./:=@_", c);
    if (!ok) return false;
  }
  return true;
}

// Starts the hatchling: its stdin and stdout are pipes to us; its stderr is
// ours, so its errors are seen and it can never block on a full stderr pipe.
// The coprocess token, or 0 when it could not start.
int64_t startHatchling(const std::vector<std::pair<std::string, std::string>>& vars,
                       const char* runnerVar, bool detached) {
  std::vector<std::string> sources = hatchSources();
  SpawnOpts o;
  o.env = vars;
  o.pipeStdin = !detached;
  o.pipeStdout = !detached;
  o.detach = detached;
  std::vector<std::string> argv;
  const char* runner = runnerVar ? std::getenv(runnerVar) : nullptr;
  if (!runner || (!*runner && std::strcmp(runnerVar, "DK_ACTOR_RUNNER") == 0))
    runner = std::getenv("DK_HATCH_RUNNER");
  if (runner) {
    std::string cmd = "exec " + std::string(runner);
    for (size_t i = 0; i < sources.size(); ++i)
      cmd += (i ? " -f " : " ") + hatchShellQuote(sources[i]);
    if (detached) cmd += " < /dev/null > /dev/null 2>&1";
    argv = {"/bin/sh", "-c", cmd};
  } else {
    argv = {hatchDefaultRunner(), "--interp", "--dialect", "dorrik"};
    for (const std::string& s : sources) {
      argv.push_back("-f");
      argv.push_back(s);
    }
  }
  int pid, fds[3];
  if (!spawnArgv(argv, o, pid, fds)) return 0;
  return coprocRecord(pid, fds[0], fds[1], -1);
}

struct CompiledThreadPayload {
  std::string name;
  std::vector<AwkValue> args;
  bool isFn = false;
  CompiledHatchEntry entry = nullptr;
};
SlotTable<CompiledThreadPayload, kMaxThreadWorkers> gCompiledThreadPayloads;
std::atomic<bool> gThreadExitInstalled{false};

void compiledThreadWorkerTrampoline(int slot) {
  // Taken out of the table: the slot's next worker finds its entry empty,
  // and nothing of this one stays alive in it.
  CompiledThreadPayload p = std::move(gCompiledThreadPayloads[slot]);
  gCompiledThreadPayloads[slot] = CompiledThreadPayload();
  try {
    int64_t status = p.entry(p.name, p.args, p.isFn);
    threadFinish(slot, status, false, "");
  } catch (const std::exception& e) {
    // Reported to the hatcher as an interpreted worker's failure is.
    std::string msg = e.what();
    if (msg.empty()) msg = "worker execution failed";
    threadFinish(slot, 1, true, "thread carrier: worker failed: " + msg);
  }
}

void shutdownAtExit() { dkHatchThreadShutdown(); }

// The worker of a hatch whose name the program does not define: it fails
// as an interpreted worker does when it finds nothing to run.
int64_t missingTargetEntry(const std::string& name, const std::vector<AwkValue>&, bool isFn) {
  throw TaskError(std::string("thread carrier: worker ") + (isFn ? "function" : "namespace") +
                  " '" + name + "' not found");
}

}  // namespace

AwkValue dkHatchSpawnThread(const std::string& name, const std::vector<AwkValue>& args, bool isFn,
                            CompiledHatchEntry entry) {
  if (!entry) {
    std::fputs("ombrix: compiled hatch thread has no worker entrypoint\n", stderr);
    return newAwkValue(0);
  }
  if (!gThreadExitInstalled.exchange(true)) std::atexit(shutdownAtExit);
  int slot = threadAllocSlot();
  threadMarkIsFn(slot, isFn);
  // The worker's arguments are the hatch's own: a function hatched with
  // none finds each parameter unset, as an interpreted worker does.
  gCompiledThreadPayloads[slot] = CompiledThreadPayload{name, args, isFn, entry};
  std::string handle = threadHandleForSlot(slot);
  threadStartWorker(slot, compiledThreadWorkerTrampoline);
  return newAwkValue(handle);
}

AwkValue dkHatchSpawnThreadMissing(const std::string& name, bool isFn) {
  return dkHatchSpawnThread(name, {}, isFn, missingTargetEntry);
}

std::string hatchShellQuote(const std::string& s) {
  if (s.empty()) return "''";
  if (plainShellWord(s)) return s;
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\"'\"'";
    else
      out += c;
  }
  return out + "'";
}

std::vector<std::string> hatchSources() {
  std::vector<std::string> out;
  if (const char* c = std::getenv("DK_PROGRAM_SOURCE_COUNT"); c && *c) {
    int64_t n = std::atoll(c);
    for (int64_t i = 1; i <= n && i < 4096; ++i) {
      const char* p = std::getenv(("DK_PROGRAM_SOURCE_" + std::to_string(i)).c_str());
      if (p && *p) out.emplace_back(p);
    }
  }
  if (out.empty())
    if (const char* p = std::getenv("DK_PROGRAM_SOURCE"); p && *p) out.emplace_back(p);
  return out;
}

AwkValue dkHatchSpawn(const std::string& name, const std::vector<std::string>& args, bool isFn) {
  capabilityRequire(capProc, "proc");
  // A hatch that starts nothing is an error of the run: a handle of 0 would
  // read as an empty result and the run would end as a success.
  if (hatchSources().empty())
    throw TaskError("hatch requires a program file (-f); none recorded in DK_PROGRAM_SOURCE");
  std::vector<std::pair<std::string, std::string>> vars;
  vars.emplace_back(isFn ? "DK_HATCH_FN" : "DK_HATCH_NAMESPACE", name);
  vars.emplace_back("DK_HATCH_ARGC", std::to_string(args.size()));
  for (size_t i = 0; i < args.size(); ++i)
    vars.emplace_back("DK_HATCH_ARG_" + std::to_string(i + 1), args[i]);
  int64_t token = startHatchling(vars, "DK_HATCH_RUNNER", false);
  if (token == 0) throw TaskError("hatch: cannot start the child process for '" + name + "'");
  return newAwkValue(token);
}

AwkValue dkHatchActorSpawn(const std::string& ns, const std::string& name,
                           const std::string& mailbox, const std::string& registry) {
  capabilityRequire(capProc, "proc");
  if (hatchSources().empty()) {
    std::fputs(
        "ombrix: Actor.spawn requires a program file (-f); none recorded in DK_PROGRAM_SOURCE\n",
        stderr);
    return newAwkValue(0);
  }
  std::vector<std::pair<std::string, std::string>> vars = {{"DK_HATCH_NAMESPACE", ns},
                                                           {"DK_ACTOR_NAME", name},
                                                           {"DK_ACTOR_MAILBOX", mailbox},
                                                           {"DK_ACTOR_REGISTRY", registry}};
  return newAwkValue(startHatchling(vars, "DK_ACTOR_RUNNER", true));
}

}  // namespace ombrix
