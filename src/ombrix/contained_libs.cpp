// buildContainedLibraries: each "__usedlib_" pragma names a library used in
// contained or secure mode; its sandbox reactor is rebuilt by the outside
// build script when missing or older than the library's source.
#include <sys/stat.h>

#include <cstdlib>

#include "frontend/registry/env_lookup.hpp"
#include "pipeline.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "shell_command.hpp"

namespace ombrix {

namespace {

bool statOf(const std::string& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

bool olderThan(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::string findBuildScript() {
  std::string chosen = envWithFallback("DORRIK_USE_BUILD", "OMBRIX_USE_BUILD", "");
  if (!chosen.empty()) return chosen;
  std::string exe = executablePath();
  std::string dir = exe.substr(0, exe.rfind('/') == std::string::npos ? 0 : exe.rfind('/'));
  for (const char* rel :
       {"/tools/wasm-sandbox/build_use_lib.sh", "/../tools/wasm-sandbox/build_use_lib.sh"}) {
    struct stat st;
    if (statOf(dir + rel, st)) return dir + rel;
  }
  return "";
}

}  // namespace

void buildContainedLibraries(const PragmaTable& pragmas) {
  for (const auto& [key, value] : pragmas) {
    if (key.rfind("__usedlib_", 0) != 0) continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t sep = value.find('\x1f', start);
      fields.push_back(
          value.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
      if (sep == std::string::npos) break;
      start = sep + 1;
    }
    if (fields.size() < 3 || (fields[0] != "contained" && fields[0] != "secure")) continue;
    const std::string& source = fields[1];
    const std::string& output = fields[2];
    struct stat src, out;
    bool haveOut = statOf(output, out);
    bool haveSrc = statOf(source, src);
    if (haveOut && (!haveSrc || !olderThan(out.st_mtim, src.st_mtim))) continue;
    std::string script = findBuildScript();
    struct stat st;
    if (script.empty() || !statOf(script, st)) {
      // Say what to write: most users meet this with a library they meant to
      // trust, not one they meant to sandbox.
      writeStderrQuiet("ombrix: use contained: '" + source +
                       "': a library in contained form needs the WebAssembly sandbox build "
                       "step (OMBRIX_USE_BUILD, or a pre-built " +
                       output + "); use it `trusted`\n");
      ombrixExitProcess(2);
    }
    ::setenv("OMBRIX", executablePath().c_str(), 1);
    ShellResult r = runShellCommand("sh " + shellQuote(script) + " " + shellQuote(source) + " " +
                                    shellQuote(output));
    if (r.status != 0)
      writeStderrQuiet("ombrix: use contained: failed to build sandbox reactor for '" + source +
                       "':\n" + r.output + "\n");
  }
}

}  // namespace ombrix
