// Compiler choice, archive finders, identities and the two probes. The probes
// work in a mkdtemp directory of their own, so that no name another user can
// guess (or plant a link at) is ever written.
#include "aot_toolchain.hpp"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aot_cache.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/platform.hpp"
#include "shell_command.hpp"

#ifndef OMBRIX_RT_LINK_LINE
#define OMBRIX_RT_LINK_LINE                                                                      \
  "-Wl,--as-needed -Wl,-Bstatic -lre2 -lstdc++ -Wl,-Bdynamic -lssl -lcrypto -lsodium -lsqlite3 " \
  "-lzstd -lbz2 -llzma -lcrypt -lm -lpthread"
#endif

namespace ombrix {

namespace {

constexpr const char* kTlsCalls[] = {
    "ombrix_tls_connect(",      "ombrix_tls_write(",        "ombrix_tls_close(",
    "ombrix_tls_read(",         "ombrix_tls_backend(",      "ombrix_tls_error(",
    "ombrix_tls_info(",         "ombrix_tls_server_ctx(",   "ombrix_tls_accept(",
    "ombrix_tls_accept_nb(",    "ombrix_tls_handshake_nb(", "ombrix_tls_read_nb(",
    "ombrix_tls_write_nb(",     "ombrix_tls_last_status(",  "ombrix_tls_last_count(",
    "ombrix_tls_read_timeout(", "ombrix_tls_timed_out(",
};

bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The first regular file named `name` in the places beside the program.
std::string findBeside(const char* name, bool underLibOmbrix) {
  std::string self = executablePath();
  if (self.empty()) return "";
  std::string e = dirOf(self);
  std::string p = dirOf(e);
  std::vector<std::string> places = {e, e + "/bin", p + "/bin"};
  if (underLibOmbrix) places.push_back(p + "/lib/ombrix");
  places.push_back(p + "/lib");
  places.push_back(p);
  for (size_t i = 0; i < places.size(); ++i) {
    const std::string& dir = places[i];
    // In a bin/ directory the parent's bin/ is the first place again.
    if (std::find(places.begin(), places.begin() + i, dir) != places.begin() + i) continue;
    std::string candidate = dir + "/" + name;
    if (isRegularFile(candidate)) return candidate;
  }
  return "";
}

std::string lookup(const char* name) {
  std::string d = "DORRIK_" + std::string(name);
  std::string o = "OMBRIX_" + std::string(name);
  return envWithFallback(d.c_str(), o.c_str(), "");
}

std::string ccOrDefault() {
  const char* cc = std::getenv("CC");
  return cc ? std::string(cc) : std::string("cc");
}

// A directory of its own under the temporary directory; removed with its
// files by the guard.
struct ProbeDir {
  std::string path;
  ProbeDir() {
    std::string templ = tempDirectory() + "/ombrix-probe-XXXXXX";
    if (::mkdtemp(templ.data())) path = templ;
  }
  ~ProbeDir() {
    if (path.empty()) return;
    for (const char* f : {"/probe.o", "/probe.c", "/probe"}) ::unlink((path + f).c_str());
    ::rmdir(path.c_str());
  }
};

bool writeSmallFile(const std::string& path, std::string_view text) {
  FILE* f = std::fopen(path.c_str(), "wx");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

std::string chooseAotCompiler(bool release, bool fastCompile) {
  if (release) {
    if (std::string c = lookup("AOT_RELEASE_CC"); !c.empty()) return c;
    if (const char* c = std::getenv("EMITC_RELEASE_CC"); c && *c) return c;
    return ccOrDefault();
  }
  if (std::string c = lookup("AOT_CC"); !c.empty()) return c;
  if (const char* c = std::getenv("EMITC_CC"); c && *c) return c;
  if (fastCompile || lookup("AOT_FAST") == "1") {
    std::string tcc = searchPath("tcc");
    if (!tcc.empty()) {
      if (!fastCompile)
        writeStderrOrThrow("ombrix: using tcc instant tier (unoptimized; DORRIK_AOT_FAST=1)\n");
      return tcc;
    }
  }
  return ccOrDefault();
}

bool isTccCompiler(std::string_view compiler) {
  size_t slash = compiler.rfind('/');
  std::string_view name = slash == std::string_view::npos ? compiler : compiler.substr(slash + 1);
  size_t dot = name.find('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name == "tcc";
}

bool explicitAotCompiler() {
  const char* emitc = std::getenv("EMITC_CC");
  return !lookup("AOT_CC").empty() || (emitc && *emitc);
}

std::string findRuntimeLib() { return findBeside("libombrix_rt.a", true); }
std::string findRuntimeLtoLib() { return findBeside("libombrix_rt-lto.a", false); }
std::string findTlsLib() { return findBeside("libombrix_tls.a", true); }

bool needsTlsLibrary(std::string_view text) {
  // Only the lines that name an ombrix_tls_ entry are looked at: the text
  // is searched for that name by memmem, which skips ahead where a search
  // by its first byte stops at every 'o' of the unit.
  constexpr std::string_view kMark = "ombrix_tls_";
  auto findMark = [&](size_t from) {
    if (from >= text.size()) return std::string_view::npos;
    const void* hit = ::memmem(text.data() + from, text.size() - from, kMark.data(), kMark.size());
    return hit ? size_t(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
  };
  size_t at = 0;
  while ((at = findMark(at)) != std::string_view::npos) {
    size_t begin = text.find_last_of("\r\n", at);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    at = end;
    size_t k = 0;
    while (k < line.size() && (line[k] == ' ' || (line[k] >= '\t' && line[k] <= '\r'))) ++k;
    line.remove_prefix(k);
    if (line.substr(0, 7) == "extern ") continue;
    for (const char* call : kTlsCalls)
      if (line.find(call) != std::string_view::npos) return true;
  }
  return false;
}

namespace {

// The first executable regular file named `name` in a directory of PATH,
// as that directory names it, that `accept` turns into a non-empty answer;
// a directory named twice is looked in once.
template <class Accept>
std::string scanPath(const std::string& name, Accept accept) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string_view> tried;
  for (;;) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    if (dir.empty()) dir = ".";
    if (std::find(tried.begin(), tried.end(), dir) == tried.end()) {
      tried.push_back(dir);
      std::string candidate = std::string(dir) + "/" + name;
      if (isRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0)
        if (std::string found = accept(std::move(candidate)); !found.empty()) return found;
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return "";
}

}  // namespace

std::string searchPath(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return realPath(name);
  // A candidate whose links lead nowhere is passed over.
  return scanPath(name, [](std::string c) { return realPath(c); });
}

std::string compilerIdentity(const std::string& compiler, const std::string& cacheDir) {
  // The digest is of the file the links lead to, which opening the path
  // reaches: resolving them first cost a readlink per path component at
  // every cached start.
  std::string path = compiler.find('/') != std::string::npos
                         ? compiler
                         : scanPath(compiler, [](std::string c) { return c; });
  if (path.empty()) return compiler + ":unresolved";
  std::string digest = fileDigest(cacheDir, path);
  return digest.empty() ? compiler + ":unreadable" : compiler + ":" + digest;
}

std::string selfBinaryHash(const std::string& cacheDir) {
  // The linker's digest of the file, read from memory: hashing the file
  // itself (160 MB with its debug sections) was most of a first build.
  if (std::string id = executableBuildId(); !id.empty()) return "build-id:" + id;
  std::string self = executablePath();
  std::string digest = self.empty() ? "" : fileDigest(cacheDir, self);
  return digest.empty() ? "unreadable-compiler" : digest;
}

std::string runtimeLinkLibs(const std::string& compiler) {
#ifdef OMBRIX_RT_CLANG_SAN_LINK
  // clang links the C++ half of its sanitizer runtime, which the
  // instrumented archive calls, only when told to for a C program.
  size_t slash = compiler.rfind('/');
  if (compiler.compare(slash == std::string::npos ? 0 : slash + 1, 5, "clang") == 0)
    return OMBRIX_RT_LINK_LINE " " OMBRIX_RT_CLANG_SAN_LINK;
#else
  (void)compiler;
#endif
  return OMBRIX_RT_LINK_LINE;
}

std::string tccHelperLibrary(const std::string& tcc) {
  ShellResult r = runShellCommand(shellQuote(tcc) + " -print-search-dirs");
  if (r.status != 0) return "";
  size_t at = r.output.find("install:");
  if (at == std::string::npos) return "";
  size_t start = r.output.find_first_not_of(' ', at + 8);
  size_t end = r.output.find('\n', at);
  if (start == std::string::npos || start >= end) return "";
  std::string lib = r.output.substr(start, end - start) + "/libtcc1.a";
  return isRegularFile(lib) ? lib : "";
}

std::string pchFlags(const std::string& compiler, const std::string& optText) {
  if (isTccCompiler(compiler)) return "";
  std::string off = lookup("NO_PCH");
  if (off == "1" || off == "yes" || off == "true") return "";
  std::vector<std::string> dirs;
  if (const char* d = std::getenv("DORRIKCC_RUNTIME_DIR"); d && *d) dirs.push_back(d);
  std::string self = executablePath();
  std::string e = self.empty() ? "." : dirOf(self);
  dirs.push_back(e + "/../lib/runtime");
  dirs.push_back(dirOf(e) + "/lib/runtime");
  dirs.push_back(e + "/lib/runtime");
  dirs.push_back("lib/runtime");
  std::string found;
  for (const std::string& d : dirs) {
    if (isRegularFile(d + "/ombrix_rt.h") &&
        (isRegularFile(d + "/ombrix_rt.h.gch") || isRegularFile(d + "/ombrix_rt.h.pch"))) {
      found = realPath(d);
      break;
    }
  }
  if (found.empty() || !isDirectory(found)) return "";
  std::string header = " -I" + shellQuote(found) + " -DOMBRIX_NO_MAIN -include " +
                       shellQuote(found + "/ombrix_rt.h");
  ProbeDir probe;
  if (probe.path.empty()) return "";
  std::string out = shellQuote(probe.path + "/probe.o");
  std::string base = shellQuote(compiler) + " " + optText;
  if (runShellCommand(base + " -Wno-invalid-pch" + header + " -c -x c /dev/null -o " + out)
          .status == 0)
    return " -Wno-invalid-pch" + header;
  if (runShellCommand(base + header + " -c -x c /dev/null -o " + out).status == 0) return header;
  return "";
}

std::vector<std::string> linkerCandidates(const std::string& compiler) {
  if (isTccCompiler(compiler)) return {};
  std::string setting = lookup("LINKER");
  std::string fast = envWithFallback("DORRIK_FAST_LINK", "OMBRIX_FAST_LINK", "1");
  std::vector<std::string> candidates;
  if (!setting.empty()) {
    if (setting == "ld" || setting == "bfd" || setting == "none" || setting == "default") return {};
    candidates.push_back(setting);
  } else if (fast != "0") {
    for (const char* name : {"mold", "lld"})
      if (!searchPath(name).empty() || !searchPath(std::string("ld.") + name).empty())
        candidates.push_back(name);
  }
  return candidates;
}

std::string linkerFlag(const std::string& compiler, const std::string& buildFlags) {
  return probeLinkers(compiler, buildFlags, linkerCandidates(compiler));
}

std::string probeLinkers(const std::string& compiler, const std::string& buildFlags,
                         const std::vector<std::string>& candidates) {
  if (candidates.empty()) return "";
  ProbeDir probe;
  if (probe.path.empty()) return "";
  const std::string src = probe.path + "/probe.c";
  const std::string out = probe.path + "/probe";
  if (!writeSmallFile(src, "int main(void) { return 0; }\n")) return "";
  for (const std::string& c : candidates) {
    ::unlink(out.c_str());
    ShellResult r = runShellCommand(shellQuote(compiler) + (buildFlags.empty() ? "" : " ") +
                                    buildFlags + " -fuse-ld=" + shellQuote(c) + " " +
                                    shellQuote(src) + " -o " + shellQuote(out));
    if (r.status == 0 && isRegularFile(out)) return " -fuse-ld=" + c;
  }
  return "";
}

}  // namespace ombrix
