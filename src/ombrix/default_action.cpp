// compileOrRun and the auto-AOT decision: a non-trivial program is offered
// to the native build (aot_build), which replaces the process or returns,
// and the interpreter runs what it returns with.
#include "default_action.hpp"

#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "aot_build.hpp"
#include "aot_cache.hpp"
#include "codegen/nim/nim_gen.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "interp/comptime/comptime.hpp"
#include "interp_run.hpp"
#if defined(OMBRIX_LAZY_LIBS)
#include "lazy_libs.hpp"
#endif
#include "nim_aot.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/text/strfuncs.hpp"

namespace ombrix {

namespace {

bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string trimmed(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string& err) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    err = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (!ok) err = std::strerror(errno);
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = std::strerror(errno);
  }
  return ok;
}

bool isDecisive(const Node* n) {
  switch (n->kind()) {
    case nkWhile:
    case nkDoWhile:
    case nkForC:
    case nkForIn:
      return true;
    case nkRule: {
      const Node* pat = n->rulePattern().get();
      return pat != nullptr && pat->kind() != nkPatBegin && pat->kind() != nkPatEnd;
    }
    default:
      return false;
  }
}

std::string defaultNimPath(const std::vector<std::string>& progFiles) {
  if (progFiles.empty()) return "a.nim";
  const std::string& f = progFiles[0];
  if (endsWith(f, ".awk")) return f.substr(0, f.size() - 4) + ".nim";
  return f + ".nim";
}

std::string defaultExecutablePath(const std::vector<std::string>& progFiles) {
  if (progFiles.empty()) return "a.out";
  const std::string& f = progFiles[0];
  size_t slash = f.rfind('/');
  std::string dir = slash == std::string::npos ? "" : f.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? f : f.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return f + ".bin";
  return dir + name.substr(0, dot);
}

std::string absolutePath(const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return p;
  return std::string(buf) + "/" + p;
}

NimGenInputs nimInputs(const PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  NimGenInputs in;
  in.fs = o.fs;
  in.assigns = o.assigns;
  in.ffiMode = o.ffiMode == 1 ? fmCoupler : fmDirect;
  in.dialect = o.dialect;
  in.programSource = ctx.programText;
  for (const std::string& f : o.progFiles) in.progFiles.push_back(absolutePath(f));
  in.rawArgs = ctx.rawArgs;
  return in;
}

// TMPDIR set to a directory for one scope, then put back as it was.
struct ScopedTempDirectory {
  std::optional<std::string> saved;
  bool changed = false;
  explicit ScopedTempDirectory(const std::string& dir) {
    if (dir == tempDirectory()) return;
    if (const char* v = std::getenv("TMPDIR")) saved = v;
    ::setenv("TMPDIR", dir.c_str(), 1);
    changed = true;
  }
  ~ScopedTempDirectory() {
    if (!changed) return;
    if (saved)
      ::setenv("TMPDIR", saved->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  ScopedTempDirectory(const ScopedTempDirectory&) = delete;
  ScopedTempDirectory& operator=(const ScopedTempDirectory&) = delete;
};

// While the built program runs, the signals that would end ombrix with it
// go to the program instead, so that ombrix outlives it and removes the
// build. What the terminal sends reaches the program's group already.
constexpr int kForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile sig_atomic_t gNimChild = 0;

void forwardToNimChild(int sig, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_KERNEL) return;
  const pid_t child = gNimChild;
  if (child > 0) ::kill(child, sig);
}

// Installs the forwarding for the signals still at their default action
// (an ignored one stays ignored, for the program too); the destructor puts
// them back.
struct NimSignalForwarding {
  bool installed[sizeof kForwardedSignals / sizeof kForwardedSignals[0]] = {};
  sigset_t blocked{};
  sigset_t saved{};
  NimSignalForwarding() {
    sigemptyset(&blocked);
    for (size_t i = 0; i < std::size(kForwardedSignals); i++) {
      struct sigaction old {};
      if (::sigaction(kForwardedSignals[i], nullptr, &old) != 0) continue;
      if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
      struct sigaction sa {};
      sa.sa_sigaction = forwardToNimChild;
      sa.sa_flags = SA_SIGINFO | SA_RESTART;
      ::sigaction(kForwardedSignals[i], &sa, nullptr);
      sigaddset(&blocked, kForwardedSignals[i]);
      installed[i] = true;
    }
    // Held until the child's pid is known.
    ::sigprocmask(SIG_BLOCK, &blocked, &saved);
  }
  // In the child before exec: the default actions back, then the mask, so a
  // signal held meanwhile acts on the program.
  void restoreInChild() const {
    for (size_t i = 0; i < std::size(kForwardedSignals); i++)
      if (installed[i]) ::signal(kForwardedSignals[i], SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  }
  void startForwarding(pid_t child) {
    gNimChild = child;
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  }
  ~NimSignalForwarding() {
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    gNimChild = 0;
    for (size_t i = 0; i < std::size(kForwardedSignals); i++)
      if (installed[i]) ::signal(kForwardedSignals[i], SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
  }
  NimSignalForwarding(const NimSignalForwarding&) = delete;
  NimSignalForwarding& operator=(const NimSignalForwarding&) = delete;
};

// OMBRIX_NIM_FORCE=1: the run goes through the Nim back end, built in a
// private directory and run with the operands (ARGV[0] stays "ombrix");
// a program it refuses, or a failed build, runs interpreted (and is logged).
void tryForcedNim(PipelineContext& ctx) {
  if (envWithFallback("DORRIK_NIM_FORCE", "OMBRIX_NIM_FORCE", "") != "1") return;
  // The trace lines come from the interpreter's own loops and calls: a
  // compiled program has none to write.
  if (!envWithFallback("DORRIK_JIT_DEBUG", "OMBRIX_JIT_DEBUG", "").empty()) {
    aotLog("refused", "nim", "the VM's trace (OMBRIX_JIT_DEBUG) is interp-only; run with --interp");
    return;
  }
#if defined(OMBRIX_LAZY_LIBS)
  // A compiled program links the modules in; here a missing one ends the run
  // at its first use.
  if (std::string missing = lazy::unloadableModule(); !missing.empty()) {
    aotLog("refused", "nim",
           "a compiled program links the modules that ombrix loads on first use, and " + missing +
               " is missing beside ombrix; run with --interp");
    return;
  }
#endif
  // An assignment operand makes a name the program has not used as an array
  // yet a scalar, whose later array uses fail where they run: a Nim
  // program's array variable cannot become one.
  if (!ctx.rawArgs)
    for (const std::string& a : ctx.opts.operands) {
      if (!ombrixIsVarValueOperand(a)) continue;
      const std::string name = a.substr(0, a.find('='));
      const VarInfo* g = ctx.analysis.globals.find(name);
      if (g && g->kind == vkArray && name != "ENVIRON" && name != "ARGV") {
        aotLog("refused", "nim",
               "an assignment operand names the array '" + name + "'; run with --interp");
        return;
      }
    }
  std::string source;
  try {
    source = generateNim(ctx.program.get(), ctx.analysis, nimInputs(ctx));
  } catch (const CodegenError& e) {
    aotLog("refused", "nim", e.what());
    return;
  }
  // The program's TMPDIR may name a directory it means to be missing: the
  // build then takes its scratch space in /tmp, and only the build sees
  // that choice (the program runs in the environment it was given).
  std::string base = tempDirectory();
  std::string tmpl = base + "/ombrix_nimrun_XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    base = "/tmp";
    tmpl = base + "/ombrix_nimrun_XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      aotLog("failed", "nim", std::string("work directory: ") + std::strerror(errno));
      return;
    }
  }
  const std::string dir = tmpl;
  auto removeDir = [&] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  };
  const std::string exe = dir + "/prog";
  bool threads = ctx.programText.find("hatch thread") != std::string::npos;
  NimAotResult r;
  {
    ScopedTempDirectory buildTemp(base);
    r = nimAotCompile(source, exe, ctx.opts.nimcache, true, threads);
  }
  if (!r.ok) {
    aotLog("failed", "nim", trimmed(r.output));
    removeDir();
    return;
  }
  std::vector<std::string> args{"ombrix"};
  for (const std::string& a : ctx.opts.operands) args.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // SIGPIPE is ignored here for our own writes; the program gets what this
  // process inherited.
  const bool pipeIgnored = signalIgnored("SIGPIPE");
  int status = 0;
  pid_t pid;
  {
    NimSignalForwarding forwarding;
    std::optional<DriverNamedToProgram> named(std::in_place);
    pid = ::fork();
    if (pid != 0) named.reset();
    if (pid == 0) {
      if (!pipeIgnored) ::signal(SIGPIPE, SIG_DFL);
      forwarding.restoreInChild();
      // The -v assignments are built into the program: a wrapper's count
      // left in the environment would take its first operands for them.
      ::unsetenv("VELK_V_COUNT");
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    if (pid > 0) forwarding.startForwarding(pid);
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  removeDir();
  if (pid < 0) {
    aotLog("failed", "nim", std::string("fork: ") + std::strerror(errno));
    return;
  }
  aotLog("built", "nim", "");
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
}

// -o and --compile: the program as one Nim module, written or built.
[[noreturn]] void nimBranch(PipelineContext& ctx, bool compileToBinary) {
  const CliOptions& o = ctx.opts;
  std::string source;
  try {
    source = generateNim(ctx.program.get(), ctx.analysis, nimInputs(ctx));
  } catch (const CodegenError& e) {
    writeStderrQuiet(std::string("ombrix: codegen error: ") + e.what() + "\n");
    ombrixExitProcess(1);
  }
  if (compileToBinary && !endsWith(o.outFile, ".nim")) {
    std::string out = o.outFile.empty() ? defaultExecutablePath(o.progFiles) : o.outFile;
    if (out == "/dev/null") ombrixExitProcess(0);
    bool threads = ctx.programText.find("hatch thread") != std::string::npos ||
                   source.find("import std/typedthreads") != std::string::npos;
    NimAotResult r = nimAotCompile(source, out, o.nimcache, o.fastCompile, threads);
    if (r.ok) ombrixExitProcess(0);
    writeStderrQuiet("ombrix: Nim-AOT compile failed:\n" + trimmed(r.output) + "\n");
    ombrixExitProcess(1);
  }
  std::string path = o.outFile.empty() ? defaultNimPath(o.progFiles) : o.outFile;
  std::string err;
  if (!writeWholeFile(path, source, err)) {
    writeStderrQuiet("ombrix: can't write '" + path + "': " + err + "\n");
    ombrixExitProcess(2);
  }
  ombrixExitProcess(0);
}

}  // namespace

bool isNonTrivialProgram(const Node* program, size_t operandCount) {
  if (operandCount > 0) return true;
  if (program == nullptr) return false;
  if (isDecisive(program)) return true;
  // Explicit work stack: a long statement chain must not recurse deeply.
  // The first nodes stay in place; a start (a short BEGIN) allocates nothing.
  const Node* inPlace[32];
  size_t depth = 0;
  std::vector<const Node*> more;
  auto push = [&](const Node* n) {
    if (depth < std::size(inPlace))
      inPlace[depth++] = n;
    else
      more.push_back(n);
  };
  push(program);
  bool found = false;
  while ((depth > 0 || !more.empty()) && !found) {
    const Node* n;
    if (!more.empty()) {
      n = more.back();
      more.pop_back();
    } else {
      n = inPlace[--depth];
    }
    forEachChild(n, [&](const Node* c) {
      if (c == nullptr || found) return;
      if (isDecisive(c)) {
        found = true;
        return;
      }
      push(c);
    });
  }
  return found;
}

void tryAutoAot(const Node* program, const AnalysisResult& analysis, const std::string& fieldSep,
                const std::vector<std::pair<std::string, std::string>>& assigns, Dialect dialect,
                const std::vector<std::string>& operands, const std::string& programText,
                const std::string& programFile, const std::vector<std::string>& progFiles,
                bool release, bool fastCompile, bool rawArgs) {
  if (envWithFallback("DORRIK_NO_AUTOAOT", "OMBRIX_NO_AUTOAOT", "") == "1") {
    aotLog("declined", "", "auto-AOT is switched off");
    return;
  }
  // Forced, every program is offered: the tests run trivial ones natively.
  const bool forced = envWithFallback("DORRIK_AOT_FORCE", "OMBRIX_AOT_FORCE", "") == "1";
  if (!forced && !isNonTrivialProgram(program, operands.size())) {
    aotLog("declined", "", "trivial program");
    return;
  }
  // What compile-time code read (the environment, a file, a command, the
  // clock) is folded into the program but in no key: never cache such a build.
  if (comptimeReachedOutside()) {
    aotLog("declined", "", "compile-time code read outside input");
    return;
  }
  std::string sourceKey = programText;
  sourceKey += '\0';
  sourceKey += "main=" + programFile;
  // The build names its program files, as absolute paths, to the
  // commands it starts: they are part of what it is.
  std::vector<std::string> sources;
  for (const std::string& f : progFiles) {
    sources.push_back(absolutePath(f));
    sourceKey += '\0';
    sourceKey += "file=" + sources.back();
  }
  buildEmitC(program, analysis, fieldSep, assigns, dialect, operands,
             autoAotProgramKey(sourceKey, dialect, fieldSep, rawArgs, assigns), release,
             fastCompile, rawArgs, sources);
}

void compileOrRun(PipelineContext& ctx) {
  const CliOptions& o = ctx.opts;
  bool compileToBinary = o.compile || (ctx.mode == fmCompiler && !endsWith(o.outFile, ".nim"));
  // --dump-mode belongs to the REPL: without it the program runs.
  // --lint alone asks for its report only: the Nim source it would fall
  // through to lands beside the program (x.nim, or a.nim) and overwrites
  // whatever file had that name.
  if (o.lint && !compileToBinary && o.outFile.empty() && o.dumpMode.empty()) return;
  bool runBranch =
      !compileToBinary && o.outFile.empty() && !o.lint && (o.dumpMode.empty() || !o.repl);
  if (runBranch) {
    tryForcedNim(ctx);
    // A compiled program calls its library externs directly: the coupler
    // is the interpreter's.
    if (o.ffiMode == 1)
      aotLog("refused", "", "--ffi-mode coupler is interp-only for now; run with --interp");
    else
      tryAutoAot(ctx.program.get(), ctx.analysis, o.fs, o.assigns, o.dialect, o.operands,
                 ctx.programText, ctx.programFile, o.progFiles, o.release, o.fastCompile,
                 ctx.rawArgs);
    runInterpreted(ctx.program, ctx.analysis, o, ctx.rawArgs);
  }
  nimBranch(ctx, compileToBinary);
}

}  // namespace ombrix
