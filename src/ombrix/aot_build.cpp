// buildEmitC: keys, the C entry (generated on a miss), the compile and link with the chosen
// compiler, the executable entry, and the execv that replaces this process.
#include "aot_build.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "aot_cache.hpp"
#include "aot_toolchain.hpp"
#include "frontend/analysis/yield_analysis.hpp"
#include "frontend/infer/analysis_switches.hpp"
#include "frontend/modules/source_reads.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/tasks/hatch_runner.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/strfuncs.hpp"
#include "shell_command.hpp"

#include "codegen/c/program/generate_c.hpp"
#include "codegen/common/trace_switch.hpp"

#ifndef OMBRIX_RT_EXE_FLAGS
#define OMBRIX_RT_EXE_FLAGS "-Wl,--gc-sections"
#endif

namespace ombrix {

namespace {

// Settings the C emitter reads besides the analysis switches: each makes
// other C (the VM's debug switch makes it refuse user calls, which then run
// interpreted to print the VM's lines).
constexpr const char* kEmitterSwitches[] = {"OMBRIX_CALLSPEC_OFF", "OMBRIX_PAIRSTORE_OFF",
                                            "OMBRIX_JIT_DEBUG", "DORRIK_JIT_DEBUG"};

enum EmitOutcome { eoDone, eoRefused, eoFailed };

// A forced run (the tests' switch) takes what a default run leaves to the
// interpreter: it makes other C, and the C key tells the two apart.
bool emitForDefaultRun() {
  return envWithFallback("DORRIK_AOT_FORCE", "OMBRIX_AOT_FORCE", "") != "1";
}

// The pipeline's analysis of the program: the emitter works on a copy of it
// and leaves the tree as it is. Analysing again would repeat the analyses'
// debug lines and their cost.
EmitOutcome emitProgramC(const Node* program, const AnalysisResult& analysis, Dialect dialect,
                         const std::string& fieldSep,
                         const std::vector<std::pair<std::string, std::string>>& assigns,
                         bool rawArgs, bool operandsAssignFree,
                         const std::vector<std::string>& programSources, std::string& cText,
                         std::string& message) {
  struct DefaultRunScope {
    explicit DefaultRunScope(bool assignFree) {
      setCEmitForDefaultRun(emitForDefaultRun());
      setCEmitOperandsAssignFree(assignFree);
    }
    ~DefaultRunScope() {
      setCEmitForDefaultRun(false);
      setCEmitOperandsAssignFree(false);
    }
  } scope(operandsAssignFree);
  try {
    cText = generateC(program, analysis, false, dialect == dlPosix2024, programSources, fieldSep,
                      assigns, dialect, {}, rawArgs);
    return eoDone;
  } catch (const CEmitUnsupported& e) {
    message = e.what();
    return eoRefused;
  } catch (const std::exception& e) {
    message = e.what();
    return eoFailed;
  }
}

std::string firstLine(std::string_view text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return "";
  text.remove_prefix(start);
  return std::string(text.substr(0, text.find('\n')));
}

bool traceOn() { return traceProbesWanted(); }

// How one executable is made from the C entry.
struct LinkJob {
  std::string compiler;
  bool tcc = false;
  std::string optText;
  std::string entry;
  std::string archive;
  std::string tlsArchive;  // linked after the runtime when the text needs it
  std::string output;
  std::string dir;
  std::string objectPrefix;
  std::string linker;  // what linked it: the probed " -fuse-ld=" flag, or empty
  std::string note;    // why the link did not take the probed linker
};

std::string archives(const LinkJob& j) {
  if (j.tlsArchive.empty()) return shellQuote(j.archive);
  return "-Wl,--start-group " + shellQuote(j.archive) + " " + shellQuote(j.tlsArchive) +
         " -Wl,--end-group -Wl,--allow-multiple-definition";
}

// Every executable is linked stripped (debug sections made each one 20 MB
// and its link twice as slow), keeping only the runtime's sections the
// program reaches.
constexpr std::string_view kExecutableFlags = " -s " OMBRIX_RT_EXE_FLAGS;

// The compiler folds pow of known operands correctly rounded (and pow(x, 2)
// into x * x), where the maths library the interpreter calls rounds some exact
// halfway results the other way (3^34, 123456789^2): every power is left to
// the library.
// -frounding-math keeps gcc from folding 0.0 - (double)i into -(double)i,
// which is -0 where the difference is 0 (printf "%g", log(1) - (x < 1)).
constexpr std::string_view kMathFlags = " -fno-builtin-pow -frounding-math";

std::string linkCommand(const LinkJob& j, const std::string& driver, const std::string& object,
                        const std::string& extra, const std::string& linker) {
  const std::string libs = " " + runtimeLinkLibs(j.tcc ? "cc" : j.compiler);
  return shellQuote(driver) + (j.tcc ? "" : " " + j.optText) + std::string(kExecutableFlags) +
         linker + extra + " " + shellQuote(object) + " " + archives(j) + libs + " -o " +
         shellQuote(j.output);
}

// After a link with j.linker that failed: the compiler's own linker.
ShellResult relinkByDefault(LinkJob& j, const ShellResult& failed, const std::string& driver,
                            const std::string& object, const std::string& extra) {
  j.note = "the link with" + j.linker + " failed (" + firstLine(failed.output) +
           "); linked by the compiler's default linker";
  j.linker.clear();
  ::unlink(j.output.c_str());
  return runShellCommand(linkCommand(j, driver, object, extra, ""));
}

// The unit is compiled to an object while the linker is probed, with the
// flags the link will use (so a release build never takes a linker that
// cannot read its objects). The link starts as soon as the object is there,
// with the linker the probe tries first: the probe's answer unless that one
// fails it, and then the object is linked again with the answer. The
// compiler's own linker links what the chosen one cannot.
ShellResult compileAndLink(LinkJob& j) {
  std::string object = makeTempFile(j.dir, j.objectPrefix, ".o");
  if (object.empty()) return ShellResult{"cannot make a temporary object file\n", 1};
  struct ObjectGone {
    const std::string& path;
    ~ObjectGone() { ::unlink(path.c_str()); }
  } gone{object};
  // tcc cannot link the thread-local archive: cc links what it compiled,
  // with the linker probed for cc.
  const std::string linkDriver = j.tcc ? "cc" : j.compiler;
  const std::vector<std::string> candidates = linkerCandidates(linkDriver);
  std::string probed;
  std::exception_ptr probeError;
  std::thread probe([&] {
    try {
      probed = probeLinkers(linkDriver, j.tcc ? "" : j.optText, candidates);
    } catch (...) {
      probeError = std::current_exception();
    }
  });
  // tcc's objects say nothing of the stack: without the note the link
  // would make it executable. tcc names its helper library meanwhile.
  std::string extra;
  std::exception_ptr helperError;
  std::thread helper;
  if (j.tcc)
    helper = std::thread([&] {
      try {
        std::string lib = tccHelperLibrary(j.compiler);
        extra = " -Wl,-z,noexecstack" + (lib.empty() ? "" : " " + shellQuote(lib));
      } catch (...) {
        helperError = std::current_exception();
      }
    });
  struct Joined {
    std::thread& a;
    std::thread& b;
    ~Joined() {
      if (a.joinable()) a.join();
      if (b.joinable()) b.join();
    }
  } joined{probe, helper};
  const std::string compile =
      j.tcc ? shellQuote(j.compiler) + " -c " + j.optText + " -DOMBRIX_TCC " + shellQuote(j.entry) +
                  " -o " + shellQuote(object)
            : shellQuote(j.compiler) + " " + j.optText + pchFlags(j.compiler, j.optText) +
                  " -ffunction-sections -fdata-sections -c " + shellQuote(j.entry) + " -o " +
                  shellQuote(object);
  ShellResult r = runShellCommand(compile);
  if (helper.joinable()) helper.join();
  if (r.status != 0 || helperError) {
    probe.join();
    if (probeError) std::rethrow_exception(probeError);
    if (helperError) std::rethrow_exception(helperError);
    return r;
  }
  j.linker = candidates.empty() ? "" : " -fuse-ld=" + candidates.front();
  r = runShellCommand(linkCommand(j, linkDriver, object, extra, j.linker));
  probe.join();
  if (probeError) std::rethrow_exception(probeError);
  if (probed != j.linker) {
    ::unlink(j.output.c_str());
    if (probed.empty()) {
      std::string names;
      for (const std::string& c : candidates) names += (names.empty() ? "" : ", ") + c;
      j.note = "no linker of " + names + " links a test program with the build's flags" +
               (j.tcc ? std::string() : " (" + j.optText + ")");
    }
    j.linker = probed;
    r = runShellCommand(linkCommand(j, linkDriver, object, extra, j.linker));
  }
  if (r.status != 0 && !j.linker.empty()) r = relinkByDefault(j, r, linkDriver, object, extra);
  return r;
}

bool linkedExecutable(const ShellResult& r, const std::string& output) {
  struct stat st;
  return r.status == 0 && ::stat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

DriverNamedToProgram::DriverNamedToProgram() {
  if (const char* v = std::getenv(kHatchDriverVar)) {
    hadValue_ = true;
    value_ = v;
  }
  std::string self = executablePath();
  if (!self.empty()) ::setenv(kHatchDriverVar, self.c_str(), 1);
}

DriverNamedToProgram::~DriverNamedToProgram() {
  if (hadValue_)
    ::setenv(kHatchDriverVar, value_.c_str(), 1);
  else
    ::unsetenv(kHatchDriverVar);
}

namespace {

// Replaces the process; returns only when execv fails.
void runExecutable(const std::string& entry, const std::vector<std::string>& operands) {
  std::vector<char*> argv;
  argv.reserve(operands.size() + 2);
  // The interpreter's ARGV[0].
  static char argv0[] = "ombrix";
  argv.push_back(argv0);
  for (const std::string& op : operands) argv.push_back(const_cast<char*>(op.c_str()));
  argv.push_back(nullptr);
  flushStdout();
  // SIGPIPE is ignored here for our own writes; the program gets what this
  // process inherited.
  const bool pipeIgnored = signalIgnored("SIGPIPE");
  if (!pipeIgnored) resetSignalDefault(SIGPIPE);
  DriverNamedToProgram named;
  ::execv(entry.c_str(), argv.data());
  if (!pipeIgnored) ignoreSignalNotingInherited(SIGPIPE);
}

// The largest function body of a unit, in bytes: from a line that opens a
// definition at the left margin to the "}" that closes it there.
size_t largestFunctionBytes(std::string_view c) {
  size_t largest = 0, start = std::string_view::npos, pos = 0;
  while (pos < c.size()) {
    size_t end = c.find('\n', pos);
    if (end == std::string_view::npos) end = c.size();
    std::string_view line = c.substr(pos, end - pos);
    if (start == std::string_view::npos) {
      if (!line.empty() && line.back() == '{' && line[0] != ' ' && line[0] != '#' &&
          line.find('(') != std::string_view::npos)
        start = pos;
    } else if (line == "}") {
      largest = std::max(largest, end - start);
      start = std::string_view::npos;
    }
    pos = end + 1;
  }
  return largest;
}

// What the build asks of a unit, taken once per C entry: a cached start
// finds it kept beside the entry.
CUnitFacts unitFactsOf(std::string_view c) {
  CUnitFacts f;
  f.bytes = c.size();
  f.largestFunction = largestFunctionBytes(c);
  f.needsTls = needsTlsLibrary(c);
  f.threadLocal = c.find("_Thread_local") != std::string_view::npos;
  return f;
}

// Compilers spend minutes and gigabytes optimising one huge function: such
// units build without optimisation, and the largest are left interpreted.
constexpr size_t kSlowFunctionBytes = 64 * 1024;
constexpr size_t kMaxFunctionBytes = 512 * 1024;
constexpr size_t kMaxUnitBytes = 4 * 1024 * 1024;

}  // namespace

void aotLog(std::string_view outcome, std::string_view key, std::string_view detail) {
  std::string path = envWithFallback("DORRIK_AOT_LOG", "OMBRIX_AOT_LOG", "");
  if (path.empty()) return;
  std::string line;
  line.reserve(outcome.size() + key.size() + detail.size() + 3);
  line += outcome;
  line += ' ';
  line += key.empty() ? std::string_view("-") : key;
  if (!detail.empty()) line += ' ';
  for (char c : detail) line += c == '\n' || c == '\r' ? ' ' : c;
  line += '\n';
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // One write: lines of processes that run at once never interleave.
  ssize_t w;
  do {
    w = ::write(fd, line.data(), line.size());
  } while (w < 0 && errno == EINTR);
  ::close(fd);
}

void buildEmitC(const Node* program, const AnalysisResult& analysis, const std::string& fieldSep,
                const std::vector<std::pair<std::string, std::string>>& assigns, Dialect dialect,
                const std::vector<std::string>& operands, const std::string& programKey,
                bool release, bool fastCompile, bool rawArgs,
                const std::vector<std::string>& programSources) {
  release = release || envWithFallback("DORRIK_AOT_RELEASE", "OMBRIX_AOT_RELEASE", "") == "1";
  // The interpreter's loop-tier trace lines have no native counterpart.
  if (!envWithFallback("DORRIK_JIT_DEBUG", "OMBRIX_JIT_DEBUG", "").empty()) {
    aotLog("refused", "", "the loop-tier debug trace is written only by the interpreter");
    return;
  }
  std::string compiler = chooseAotCompiler(release, fastCompile);
  bool tcc = isTccCompiler(compiler);
  const bool explicitCompiler = explicitAotCompiler();
  std::string archive = findRuntimeLib();
  if (archive.empty()) {
    aotLog("failed", "", "libombrix_rt.a not found beside the program");
    return;
  }
  std::string linkedArchive = archive;
  if (release)
    if (std::string lto = findRuntimeLtoLib(); !lto.empty()) linkedArchive = lto;
  const std::string dir = aotCacheDirectory();
  if (!makeDirectories(dir)) {
    aotLog("failed", "", "cannot create the cache directory '" + dir + "'");
    return;
  }

  // A run none of whose operands assigns a variable gets a build that may
  // keep numeric globals in C doubles; the key tells the two kinds apart.
  // Raw arguments change nothing here: the interpreter chooses how it holds
  // its globals from the operands' form alone.
  const bool assignFree = std::none_of(operands.begin(), operands.end(), [](const std::string& a) {
    return ombrixIsVarValueOperand(a);
  });
  CKeyParts parts;
  parts.programKey = programKey;
  if (!assignFree) parts.programKey += std::string("\0operand-assignments", 20);
  for (const SourceFileRead& f : sourceFilesRead())
    parts.sourceDigests.emplace_back(f.path, hexOf(f.sha256.data(), f.sha256.size()));
  parts.analysisSwitches = analysisSwitchesKey();
  for (const char* name : kEmitterSwitches) {
    const char* v = std::getenv(name);
    parts.emitterSwitches.push_back(std::string(name) + "=" + (v ? v : ""));
  }
  parts.emitterSwitches.push_back(emitForDefaultRun() ? "run=default" : "run=forced");
  parts.stacklessMode = std::string(stacklessModeName(stacklessMode));
  parts.trace = traceOn();
  parts.selfDigest = selfBinaryHash(dir);
  const std::string cKey = upperSha256(cKeyText(parts));
  const std::string cEntry = dir + "/c-" + cKey + ".c";

  std::string cDigest;
  CUnitFacts facts;
  if (!readCEntryFacts(cEntry, cKey, unitFactsOf, cDigest, facts)) {
    std::string cText, message;
    EmitOutcome got = emitProgramC(program, analysis, dialect, fieldSep, assigns, rawArgs,
                                   assignFree, programSources, cText, message);
    if (got != eoDone) {
      aotLog(got == eoRefused ? "refused" : "failed", cKey, message);
      return;
    }
    std::string kept;
    // The process that comes second keeps what the first stored.
    if (readCEntry(cEntry, cKey, kept, &cDigest)) {
      cText = std::move(kept);
    } else {
      if (!storeFileAtomic(dir, cEntry, cEntryText(cKey, cText), 0644)) {
        aotLog("failed", cKey, "cannot store the C entry");
        return;
      }
      cDigest = upperSha256(cText);
    }
    facts = unitFactsOf(cText);
  }

  // Units that need thread-local storage go to cc, as every fallback does.
  if (tcc && facts.threadLocal) {
    compiler = std::getenv("CC") ? std::getenv("CC") : "cc";
    tcc = false;
  }
  const size_t largest = facts.largestFunction;
  if (largest > kMaxFunctionBytes || facts.bytes > kMaxUnitBytes) {
    aotLog("refused", cKey,
           "the unit is too large to build natively (" + std::to_string(facts.bytes) +
               " bytes, largest function " + std::to_string(largest) + " bytes)");
    return;
  }
  std::string optText = fastCompile && !release ? "-O0" : "-O2";
  if (release) optText = "-O3 -fno-math-errno -flto";
  if (largest > kSlowFunctionBytes) optText = "-O0";
  optText += kMathFlags;
  // A traced unit's probes become USDT notes where sys/sdt.h exists; the
  // define is among the flags, so traced and untraced builds never share an
  // executable.
  if (traceOn()) optText += " -DOMBRIX_WITH_USDT";
  std::string tlsArchive;
  if (facts.needsTls) tlsArchive = findTlsLib();

  ExecutableKeyParts ek;
  ek.cTextDigest = cDigest;
  ek.compiler = compiler;
  ek.compilerIdentity = compilerIdentity(compiler, dir);
  // How the command is made, not only its options: a changed recipe is
  // another executable.
  ek.flags = optText + std::string(kExecutableFlags) +
             (tcc ? " -DOMBRIX_TCC; linked by cc -Wl,-z,noexecstack with libtcc1.a"
                  : "; compiled -c -ffunction-sections -fdata-sections");
  ek.linkLine =
      runtimeLinkLibs(tcc ? "cc" : compiler) + (tlsArchive.empty() ? "" : " tls=" + tlsArchive);
  ek.archive = linkedArchive;
  ek.archiveDigest = fileDigest(dir, linkedArchive);
  if (!tlsArchive.empty()) ek.archiveDigest += " " + fileDigest(dir, tlsArchive);
  const std::string exeKey = upperSha256(executableKeyText(ek));
  const std::string exeEntry = dir + "/" + exeKey + ".bin";

  if (executableEntryTrusted(exeEntry)) {
    aotLog("cached", cKey, exeKey + ".bin");
    runExecutable(exeEntry, operands);
    aotLog("failed", cKey, "cannot run " + exeEntry + ": " + std::strerror(errno));
    return;
  }

  LinkJob job;
  job.compiler = compiler;
  job.tcc = tcc;
  job.optText = optText;
  job.entry = cEntry;
  job.archive = linkedArchive;
  job.tlsArchive = tlsArchive;
  job.dir = dir;
  job.objectPrefix = "t-" + exeKey + "-";
  job.output = makeTempFile(dir, "t-" + exeKey + "-", ".bin");
  if (job.output.empty()) {
    aotLog("failed", cKey, "cannot make a temporary file in '" + dir + "'");
    return;
  }
  ShellResult r = compileAndLink(job);
  if (!linkedExecutable(r, job.output) && tcc) {
    if (explicitCompiler) {
      std::string out = r.output;
      size_t a = out.find_first_not_of(" \t\r\n\v\f");
      size_t b = out.find_last_not_of(" \t\r\n\v\f");
      std::string trimmed = a == std::string::npos ? "" : out.substr(a, b - a + 1);
      writeStderrQuiet("ombrix: explicit tcc tier link failed\n" +
                       (trimmed.empty() ? std::string() : trimmed + "\n"));
    } else {
      writeStderrQuiet("ombrix: tcc tier failed; falling back to gcc\n");
      job.compiler = std::getenv("CC") ? std::getenv("CC") : "cc";
      job.tcc = false;
      job.optText =
          std::string(largest > kSlowFunctionBytes ? "-O0" : "-O2") + std::string(kMathFlags);
      if (traceOn()) job.optText += " -DOMBRIX_WITH_USDT";
      r = compileAndLink(job);
    }
  }
  if (!linkedExecutable(r, job.output)) {
    ::unlink(job.output.c_str());
    std::string why = firstLine(r.output);
    aotLog("failed", cKey, why.empty() ? "the compiler exited " + std::to_string(r.status) : why);
    return;
  }
  ::chmod(job.output.c_str(), 0755);
  if (executableEntryTrusted(exeEntry)) {
    ::unlink(job.output.c_str());
  } else if (!storeExecutableEntry(dir, job.output, exeEntry)) {
    ::unlink(job.output.c_str());
    aotLog("failed", cKey, "cannot store the executable entry");
    return;
  }
  if (!executableEntryTrusted(exeEntry)) {
    aotLog("failed", cKey, "the executable entry changed while it was stored");
    return;
  }
  aotLog("built", cKey,
         exeKey + ".bin linker=" + (job.linker.empty() ? "default" : job.linker.substr(10)) +
             (job.note.empty() ? "" : ": " + job.note));
  runExecutable(exeEntry, operands);
  aotLog("failed", cKey, "cannot run " + exeEntry + ": " + std::strerror(errno));
}

}  // namespace ombrix
