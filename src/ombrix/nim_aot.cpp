// nimAotCompile: the source written into a mkdtemp work directory, the
// compiler cache wrapper created exclusively there, `nim c` run (once more
// with a private cache when the shared one may be at fault), the work
// directory removed on every way out.
#include "nim_aot.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "aot_cache.hpp"
#include "aot_toolchain.hpp"
#include "frontend/registry/env_lookup.hpp"
#include "runtime/system/platform.hpp"
#include "shell_command.hpp"

namespace ombrix {

namespace {

// stat follows symbolic links, so a link to a regular file counts, while a directory, a device or
// a missing path does not.
bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isOn(const std::string& v) { return v == "1" || v == "yes" || v == "true"; }

// The path need not exist and its links are not resolved. If the working directory cannot be
// found, the path comes back as it was given.
std::string absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

// The cast to unsigned char matters: isspace is undefined for the negative values that a plain
// char may hold for non-ASCII bytes.
std::string trim(std::string s) {
  while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

// Cuts at the first dot, not the last: "/usr/bin/clang.real" gives "clang". A version joined by a
// dash stays, so "gcc-12" remains "gcc-12" and compilerCacheOptions does not take it for a known
// compiler.
std::string baseName(const std::string& path) {
  std::string n = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  size_t dot = n.find('.');
  return dot == std::string::npos ? n : n.substr(0, dot);
}

// A private directory (0700) that no other user can have prepared.
struct WorkDir {
  std::string path;
  WorkDir() {
    // mkdtemp replaces the six X's inside tmpl itself, so tmpl names the directory afterwards. On
    // failure path stays empty, which nimAotCompile tests and the destructor takes as nothing to
    // remove.
    std::string tmpl = tempDirectory() + "/ombrix_nimaot_XXXXXX";
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~WorkDir() {
    if (path.empty()) return;
    // The error_code form reports a failed removal through ec instead of throwing, which would end
    // the process from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Held while nim writes the cache: concurrent builds would mix their C and
// object files there.
struct CacheLock {
  int fd = -1;
  explicit CacheLock(const std::string& dir) {
    // O_CLOEXEC keeps the descriptor out of the programs started during the build; one that
    // inherited it and lived on would hold the lock after this object closed its own. If the open
    // fails, fd stays negative and the build goes on without a lock.
    fd = ::open((dir + "/.ombrix-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
      while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~CacheLock() {
    if (fd >= 0) ::close(fd);
  }
};

// O_EXCL makes the call fail when the name already exists, so nothing is overwritten. After a
// failed write the partial file remains; here it lies in the work directory and goes with it.
bool writeNew(const std::string& path, const std::string& text, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop continues from done. An interrupted call
    // is repeated and does not count as a failure.
    ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ::close(fd);
      return false;
    }
    done += size_t(w);
  }
  // close can report a write error that was delayed until then, so its result decides success too.
  return ::close(fd) == 0;
}

// The compiler-cache options: ccache through a wrapper, or the object-cache
// gate script shipped beside the executable (never one from the current
// directory).
std::string compilerCacheOptions(const std::string& work, const std::string& cc,
                                 const std::string& cacheDir) {
  // An empty result adds nothing to the command, so nim keeps its own choice of compiler. Each
  // failure below ends the same way: the build loses the cache but still runs.
  if (isOn(envWithFallback("DORRIK_NO_CCACHE", "OMBRIX_NO_CCACHE", ""))) return "";
  const std::string n = baseName(cc);
  // "cc" is passed to nim under the gcc name. Other names also get "gcc" here, but known is false
  // for them and they leave before options is called.
  const std::string k = n == "clang" ? "clang" : "gcc";
  const bool known = n == "clang" || n == "gcc" || n == "cc";
  const std::string ccache = searchPath("ccache");
  // Only compiling goes through exe; linking calls the real compiler directly.
  auto options = [&](const std::string& exe) {
    return " --cc:" + k + " --" + k + ".exe:" + shellQuote(exe) + " --" + k +
           ".linkerexe:" + shellQuote(cc);
  };
  if (!ccache.empty() && known) {
    const std::string wrapper = work + "/ccache_cc.sh";
    // The exe option names one program, while ccache needs the compiler as its first argument, so
    // a script joins the two and hands on nim's arguments unchanged through "$@".
    std::string text = "#!/bin/sh\nexec " + shellQuote(ccache) + " " + shellQuote(cc) + " \"$@\"\n";
    if (!writeNew(wrapper, text, 0700)) return "";
    return options(wrapper);
  }
  if (!known || cacheDir.empty()) return "";
  std::string exeDir = executablePath();
  exeDir = exeDir.substr(0, exeDir.rfind('/'));
  std::string parent = exeDir.substr(0, exeDir.rfind('/'));
  // For /opt/x/bin/ombrix both roots mean /opt/x. They differ when bin is a symbolic link: the
  // system resolves ".." from the link's target, while parent is cut from the text of the path.
  for (const std::string& root : {exeDir + "/..", parent}) {
    std::string script = root + "/tools/gate/cc_objcache.sh";
    if (!isRegularFile(script)) continue;
    // The object cache lives inside the Nim cache, so a private Nim cache takes it along when
    // removed. The script gets its settings through this process's environment, which the command
    // run later inherits.
    std::string objcache = cacheDir + "/objcache";
    if (!makeDirectories(objcache)) return "";
    ::setenv("QZ_OBJCACHE_DIR", objcache.c_str(), 1);
    ::setenv("QZ_REAL_CC", cc.c_str(), 1);
    return options(absolute(script));
  }
  return "";
}

}  // namespace

std::string nimcacheDir(const std::string& suffix) {
  // A directory named here wins over the switch below and is used without the suffix, so fast and
  // release builds then share it.
  std::string env = envWithFallback("DORRIK_NIMCACHE", "OMBRIX_NIMCACHE", "");
  if (!env.empty()) return env;
  if (isOn(envWithFallback("DORRIK_NO_SHARED_NIMCACHE", "OMBRIX_NO_SHARED_NIMCACHE", "")))
    return "";
  std::string home;
  // A variable set to nothing counts as unset. With only HOME=/home/u, the suffix "fast" gives
  // /home/u/.cache/dorrik/nimcache-linux-amd64-fast.
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
    home = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    home = std::string(h) + "/.cache";
  else
    return "";
  return home + "/dorrik/nimcache-linux-amd64-" + suffix;
}

NimAotResult nimAotCompile(const std::string& nimSource, const std::string& outFile,
                           const std::string& nimcacheOverride, bool fast, bool threads) {
  NimAotResult r;
  const std::string nim = searchPath("nim");
  if (nim.empty()) {
    r.output = "ombrix: 'nim' compiler not found on PATH";
    return r;
  }
  // Fast and release builds differ in their options, so by default each has a cache of its own.
  const std::string shared =
      nimcacheOverride.empty() ? nimcacheDir(fast ? "fast" : "release") : nimcacheOverride;
  WorkDir work;
  if (work.path.empty()) {
    r.output = std::string("ombrix: cannot create a work directory: ") + std::strerror(errno);
    return r;
  }
  // Without a shared cache this lies in the work directory, which is already removed when the
  // caller receives the result.
  r.nimcache = shared.empty() ? work.path + "/nc" : shared;
  if (!makeDirectories(r.nimcache)) {
    r.output = "ombrix: cannot create nimcache '" + r.nimcache + "': " + std::strerror(errno);
    return r;
  }
  const std::string outAbs = absolute(outFile);
  if (size_t slash = outAbs.rfind('/'); slash != std::string::npos && slash > 0)
    makeDirectories(outAbs.substr(0, slash));
  const std::string src = work.path + "/ombrix_aot_prog.nim";
  if (!writeNew(src, nimSource, 0600)) {
    r.output = std::string("ombrix: cannot write temporary Nim source: ") + std::strerror(errno);
    return r;
  }
  const char* ccEnv = std::getenv("CC");
  // An empty CC counts as unset.
  const std::string cc = ccEnv && *ccEnv ? ccEnv : "cc";
  std::string link = trim(linkerFlag(cc));
  std::string linkOpt = link.empty() ? "" : " --passL:" + shellQuote(link);
  std::string cacheOpt = compilerCacheOptions(work.path, cc, r.nimcache);
  // No power folded by the C compiler: it rounds some exact halfway results
  // otherwise than the maths library the interpreter calls (3^34).
  auto command = [&](const std::string& cache) {
    // The cache is the only part that varies, so a second run repeats the first with the same
    // options. cacheOpt and linkOpt bring their own leading space or are empty.
    return shellQuote(nim) + " c" + (fast ? " --opt:none" : " -d:release") +
           " -d:nimCoroutines --mm:orc --passC:-fno-builtin-pow" +
           (threads ? " --threads:on --deepcopy:on" : "") + cacheOpt + linkOpt +
           " --hints:off --warnings:off --nimcache:" + shellQuote(cache) +
           " -o:" + shellQuote(outAbs) + " " + shellQuote(src);
  };
  ShellResult run;
  {
    // The inner block ends the lock before any second run, which writes only to its private
    // directory and needs none.
    CacheLock lock(r.nimcache);
    run = runShellCommand(command(r.nimcache));
  }
  bool failed = run.status != 0 || !isRegularFile(outAbs);
  // A cache the caller named is not replaced, and a private one cannot have been disturbed by
  // other builds. A real error in the source is thus compiled twice, and the output returned is
  // that of the second run.
  if (failed && !shared.empty() && nimcacheOverride.empty()) {
    const std::string fallback = work.path + "/nc_fallback";
    makeDirectories(fallback);
    run = runShellCommand(command(fallback));
  }
  // /dev/null is no regular file, so for it the exit status alone decides.
  r.ok = run.status == 0 && (outAbs == "/dev/null" || isRegularFile(outAbs));
  r.output = run.output;
  return r;
}

}  // namespace ombrix
