// Compiler children: posix_spawn in a process group of their own, stdin from /dev/null, stdout and
// stderr into the unit's log file (a compiler that writes much never blocks on a pipe nobody
// reads), TMPDIR pointing into the work directory, polled with waitpid(WNOHANG). A process that
// ignores SIGCHLD gets ECHILD: a failed compile.
#include "interp/jit/jit_compile.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "interp/jit/jit_emit.hpp"
#include "interp/jit/jit_runtime.hpp"

extern char** environ;

namespace ombrix {

namespace {

constexpr int kGcc = 0, kTcc = 1, kCc = 2, kClang = 3;
constexpr int kNotLinking = 0, kLinkLd = 1, kLinkCc = 2;

std::vector<int> chainAfter(int c) {
  switch (c) {
    case kTcc:
      return {kCc, kGcc};
    case kCc:
    case kClang:
      return {kGcc};
    default:
      return {};
  }
}

// Starts the command with stdin from /dev/null and stdout and stderr into
// `logPath`, in a process group of its own. A command that cannot be
// executed ends with status 127.
int spawnLogged(const std::vector<std::string>& args, const std::string& logPath) {
  const std::string& path = jitToolPath(args[0]);
  if (path.empty()) return -1;
  // The compiler's own temporary files go where the removal finds them.
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) envText.emplace_back(*e);
  envText.push_back("TMPDIR=" + jitTempDir());
  std::vector<char*> argv, envp;
  for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  for (std::string& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&fa) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return -1;
  }
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, logPath.empty() ? "/dev/null" : logPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  {
    // Noted before a fatal signal can look: its handler kills the group.
    JitSignalHold hold;
    if (posix_spawn(&pid, path.c_str(), &fa, &attr, argv.data(), envp.data()) != 0) pid = -1;
    if (pid > 0) noteJitChild(pid);
  }
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  return pid > 0 ? pid : -1;
}

std::vector<std::string> compileArgs(int c, const PendingCompile& pc) {
  const std::string& opt = jitSettings().opt;
  if (c == kTcc) return {"tcc", "-c", "-fPIC", "-o", pc.soPath + ".o", pc.cPath};
  // tcc objects lack .note.GNU-stack; without the flag the loader would
  // make the stack executable.
  // -frounding-math keeps gcc from folding 0.0 - (double)i into -(double)i,
  // which is -0 where the difference is 0.
  std::vector<std::string> args = {
      kJitCompilers[c],     "-shared", opt,       "-frounding-math", "-fPIC",
      "-Wl,-z,noexecstack", "-o",      pc.soPath, pc.cPath};
  if (pc.libm) args.push_back("-lm");
  return args;
}

// A tcc object is linked by ld directly (a few milliseconds, where the cc
// driver takes tens), by cc when ld is missing or fails. Both name the
// maths library when the unit calls into it: the process opens it
// privately, so fmod and pow do not resolve in it.
std::vector<std::string> linkArgs(const PendingCompile& pc, int step) {
  std::vector<std::string> args =
      step == kLinkLd
          ? std::vector<std::string>{"ld",      "-shared",       "-z", "noexecstack", "-o",
                                     pc.soPath, pc.soPath + ".o"}
          : std::vector<std::string>{"cc", "-shared", "-Wl,-z,noexecstack",
                                     "-o", pc.soPath, pc.soPath + ".o"};
  if (pc.libm) args.push_back("-lm");
  return args;
}

// Starts the link from `step` on; false when no linker could start.
bool launchLink(PendingCompile& pc, int step) {
  for (; step <= kLinkCc; ++step) {
    pc.linking = step;
    pc.pid = spawnLogged(linkArgs(pc, step), pc.logPath);
    if (pc.pid > 0) return true;
  }
  pc.linking = kNotLinking;
  return false;
}

std::vector<std::string> nimArgs(const PendingCompile& pc, const std::string& unitName) {
  return {"nim", "c", "--app:lib", "-d:danger", "--gc:orc", "--nimMainPrefix:" + unitName,
          // Binds the runtime calls to ombrix's own entries (value.nim).
          "-d:ombrixJitUnit",
          // Loading the unit must not take SIGINT, SIGSEGV and the rest from
          // ombrix, nor make it ignore SIGPIPE.
          "-d:noSignalHandler", "--hints:off", "--warnings:off", "--nimcache:" + pc.nimCache,
          "-o:" + pc.soPath, pc.cPath};
}

// Starts the next attempt; false when none could start.
bool launchNext(PendingCompile& pc) {
  while (true) {
    pc.pid = spawnLogged(compileArgs(pc.compiler, pc), pc.logPath);
    pc.linking = kNotLinking;
    if (pc.pid > 0) return true;
    if (pc.chain.empty()) return false;
    pc.compiler = pc.chain.front();
    pc.chain.erase(pc.chain.begin());
  }
}

void removeUnitFiles(const PendingCompile& pc, bool keepSources) {
  ::unlink((pc.soPath + ".o").c_str());
  ::unlink(pc.soPath.c_str());
  if (!keepSources) {
    ::unlink(pc.cPath.c_str());
    if (!pc.logPath.empty()) ::unlink(pc.logPath.c_str());
    if (!pc.nimCache.empty()) removeTreeNoFollow(pc.nimCache.c_str());
  }
}

// One child has ended with `code`: the next step, attempt or the end.
void afterExit(PendingCompile& pc, int code) {
  if (!pc.useC) {
    pc.failed = code != 0;
    pc.finished = true;
    return;
  }
  if (pc.compiler == kTcc) {
    if (code == 0 && pc.linking == kNotLinking) {
      if (launchLink(pc, kLinkLd)) return;
      code = -1;
    } else if (code != 0 && pc.linking == kLinkLd) {
      ::unlink(pc.soPath.c_str());
      if (launchLink(pc, kLinkCc)) return;
    }
  }
  if (code == 0) {
    ::unlink((pc.soPath + ".o").c_str());
    pc.finished = true;
    return;
  }
  ::unlink((pc.soPath + ".o").c_str());
  if (!pc.chain.empty()) {
    pc.compiler = pc.chain.front();
    pc.chain.erase(pc.chain.begin());
    if (launchNext(pc)) return;
  }
  pc.failed = true;
  pc.finished = true;
}

bool reap(PendingCompile& pc, bool block) {
  int st = 0;
  pid_t r;
  do {
    r = ::waitpid(pc.pid, &st, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  forgetJitChild(pc.pid);
  pc.pid = -1;
  if (r < 0) {
    // ECHILD: the program ignores SIGCHLD and the child was reaped for us.
    pc.failed = true;
    pc.finished = true;
    return true;
  }
  afterExit(pc, WIFEXITED(st) ? WEXITSTATUS(st) : 1);
  return true;
}

}  // namespace

bool startJitCompile(const std::string& cText, const std::string& base, PendingCompile& out,
                     bool traceLaunch) {
  const std::string& dir = jitTempDir();
  if (dir.empty()) return false;
  PendingCompile pc;
  pc.cPath = dir + "/" + base + ".c";
  pc.soPath = dir + "/" + base + ".so";
  // Nobody reads the compiler's output unless debugging: no file for it.
  if (jitDebug()) pc.logPath = pc.soPath + ".compile.log";
  {
    std::ofstream f(pc.cPath, std::ios::binary | std::ios::trunc);
    f << cText;
    f.close();
    if (!f) {
      ::unlink(pc.cPath.c_str());
      return false;
    }
  }
  pc.libm = jitUnitCallsLibm(cText);
  pc.compiler = jitCompiler();
  pc.chain = chainAfter(pc.compiler);
  if (!launchNext(pc)) {
    jitTraceVerbose("[JIT-C] external C compile could not be launched (no compiler started)");
    removeUnitFiles(pc, jitDebug());
    return false;
  }
  if (traceLaunch)
    jitTraceVerbose(std::string("[JIT-C] Launched ") + kJitCompilers[pc.compiler] + ": " +
                    pc.cPath + " -> " + pc.soPath);
  out = std::move(pc);
  return true;
}

bool startJitNimCompile(const std::string& nimText, const std::string& base,
                        const std::string& unitName, PendingCompile& out) {
  const std::string& dir = jitTempDir();
  if (dir.empty()) return false;
  PendingCompile pc;
  pc.useC = false;
  pc.cPath = dir + "/" + base + ".nim";
  pc.soPath = dir + "/" + base + ".so";
  // Nobody reads the compiler's output unless debugging: no file for it.
  if (jitDebug()) pc.logPath = pc.soPath + ".compile.log";
  pc.nimCache = dir + "/" + base + ".nimcache";
  {
    std::ofstream f(pc.cPath, std::ios::binary | std::ios::trunc);
    f << nimText;
    f.close();
    if (!f) {
      ::unlink(pc.cPath.c_str());
      return false;
    }
  }
  pc.pid = spawnLogged(nimArgs(pc, unitName), pc.logPath);
  if (pc.pid <= 0) {
    removeUnitFiles(pc, jitDebug());
    return false;
  }
  out = std::move(pc);
  return true;
}

bool pollJitCompile(PendingCompile& pc) {
  while (!pc.finished) {
    if (pc.pid <= 0) {
      pc.failed = pc.finished = true;
      break;
    }
    if (!reap(pc, false)) return false;
  }
  return true;
}

void waitJitCompile(PendingCompile& pc) {
  while (!pc.finished) {
    if (pc.pid <= 0) {
      pc.failed = pc.finished = true;
      break;
    }
    reap(pc, true);
  }
}

void* loadJitUnit(PendingCompile& pc, const char* symbol, void*& lib) {
  lib = nullptr;
  waitJitCompile(pc);
  const bool keep = jitDebug();
  if (pc.failed) {
    jitTraceVerbose(std::string(pc.useC ? "[JIT-C]" : "[JIT]") + " compile failed: " + pc.cPath);
    removeUnitFiles(pc, keep);
    return nullptr;
  }
  void* h = ::dlopen(pc.soPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  removeUnitFiles(pc, keep);
  if (!h) {
    jitTraceVerbose(std::string(pc.useC ? "[JIT-C]" : "[JIT]") + " dlopen failed: " + ::dlerror());
    return nullptr;
  }
  void* entry = ::dlsym(h, symbol);
  if (!entry) {
    ::dlclose(h);
    return nullptr;
  }
  lib = h;
  return entry;
}

void killPendingCompile(PendingCompile& pc) noexcept {
  // SIGKILL: a compiler that catches or ignores SIGTERM (a driver removing
  // its temporary files first) must not hold the exit up. Its files go
  // while it dies; one it makes meanwhile goes after the reap.
  if (pc.pid > 0) {
    ::kill(-pc.pid, SIGKILL);
    ::kill(pc.pid, SIGKILL);
  }
  if (!pc.cPath.empty()) removeUnitFiles(pc, jitDebug());
}

void reapKilledCompile(PendingCompile& pc) noexcept {
  if (pc.pid > 0) {
    int st;
    while (::waitpid(pc.pid, &st, 0) < 0 && errno == EINTR) {
    }
    forgetJitChild(pc.pid);
    pc.pid = -1;
  }
  if (!pc.cPath.empty() && !jitTempDirGone()) removeUnitFiles(pc, jitDebug());
  pc.finished = pc.failed = true;
}

}  // namespace ombrix
