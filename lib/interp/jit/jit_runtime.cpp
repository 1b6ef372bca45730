// Settings, trace lines and the work directory of the JIT. The directory's
// removal never follows a link and allocates nothing, so the fatal-signal
// handler and the stack guard run the same code as the exit procedure. The
// handler is installed only for signals still at their default action:
// ignored signals and the program's signal rules keep their owners.
#include "interp/jit/jit_runtime.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/registry/env_lookup.hpp"
#include "runtime/system/stack_guard.hpp"

namespace ombrix {

const char* const kJitCompilers[4] = {"gcc", "tcc", "cc", "clang"};

namespace {

JitSettings gSettings;
int gLogFd = -1;

std::string setting(const char* primary, const char* fallback, std::string_view dflt) {
  std::string v = envWithFallback(primary, fallback, "");
  return v.empty() ? std::string(dflt) : v;
}

long parseLong(const std::string& s, long dflt) {
  long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() ? v : dflt;
}

// The work directory's path for the signal handler, filled before the
// handler is installed and only cleared afterwards.
char gCleanupPath[4096];
std::atomic<pid_t> gOwnerPid{0};
std::string gTempDir;
bool gTempDirTried = false;
bool gTempDirGone = false;
std::atomic<long> gUnitCounter{0};

// Compiler process groups still running; the handler kills them first so
// nothing writes into the directory while it goes.
constexpr int kMaxChildren = 32;
std::atomic<int> gChildren[kMaxChildren];

struct linux_dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

void removeEntriesAt(int dirfd, int depth) noexcept {
  alignas(8) char buf[4096];
  // Entries are removed while the directory is read, so it is read again
  // from the start until a pass removes nothing.
  for (int pass = 0; pass < 64; ++pass) {
    if (::lseek(dirfd, 0, SEEK_SET) < 0) return;
    bool removed = false;
    while (true) {
      long n = ::syscall(SYS_getdents64, dirfd, buf, sizeof buf);
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        auto* d = reinterpret_cast<linux_dirent64*>(buf + off);
        off += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        struct stat st;
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
          if (depth < 16) {
            int sub = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
              removeEntriesAt(sub, depth + 1);
              ::close(sub);
            }
          }
          if (::unlinkat(dirfd, name, AT_REMOVEDIR) == 0) removed = true;
        } else if (::unlinkat(dirfd, name, 0) == 0) {
          removed = true;
        }
      }
    }
    if (!removed) return;
  }
}

void killChildren() noexcept {
  for (std::atomic<int>& c : gChildren) {
    int pid = c.exchange(0);
    if (pid > 0) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
}

// The directory goes only in the process that made it: a forked child
// that inherited the handler leaves it alone.
void fatalCleanup() noexcept {
  if (gCleanupPath[0] == 0 || ::getpid() != gOwnerPid.load()) return;
  killChildren();
  removeTreeNoFollow(gCleanupPath);
  gCleanupPath[0] = 0;
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};

void onFatalSignal(int sig) {
  fatalCleanup();
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  ::sigaction(sig, &sa, nullptr);
  ::kill(::getpid(), sig);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  ::_exit(128 + sig);
}

void cleanupSignalSet(sigset_t& set) noexcept {
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
}

void installCleanupHandlers() {
  for (int sig : kCleanupSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    const bool dfl = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
    if (!dfl) continue;
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    // A second fatal signal waits: the removal runs once, and the process
    // dies of the first.
    cleanupSignalSet(sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
  setFatalCleanup(fatalCleanup);
}

// The notes the SIGCHLD handler clears, and whether it is installed.
constexpr int kMaxNotes = 16;
std::atomic<const Node**> gNotes[kMaxNotes];
bool gChildHandler = false;

void onChildExit(int) {
  const int saved = errno;
  for (std::atomic<const Node**>& n : gNotes)
    if (const Node** slot = n.load(std::memory_order_relaxed))
      std::atomic_ref<const Node*>(*slot).store(nullptr, std::memory_order_relaxed);
  errno = saved;
}

bool setChildHandler(bool on) noexcept {
  struct sigaction old {};
  if (::sigaction(SIGCHLD, nullptr, &old) != 0) return false;
  if (on) {
    if (old.sa_flags & SA_SIGINFO || old.sa_handler != SIG_DFL) return false;
    struct sigaction sa {};
    sa.sa_handler = onChildExit;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    return ::sigaction(SIGCHLD, &sa, nullptr) == 0;
  }
  // Put back only what is still ours.
  if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == onChildExit) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &sa, nullptr);
  }
  return true;
}

timer_t gWakeup;
bool gWakeupMade = false;

}  // namespace

bool jitArmWakeup(int64_t nanos) noexcept {
  if (!gChildHandler) return false;
  if (!gWakeupMade) {
    struct sigevent ev {};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGCHLD;
    if (::timer_create(CLOCK_MONOTONIC, &ev, &gWakeup) != 0) return false;
    gWakeupMade = true;
  }
  struct itimerspec now {};
  if (::timer_gettime(gWakeup, &now) == 0 && (now.it_value.tv_sec || now.it_value.tv_nsec) &&
      int64_t(now.it_value.tv_sec) * 1000000000 + now.it_value.tv_nsec <= nanos)
    return true;
  struct itimerspec at {};
  if (nanos < 1) nanos = 1;
  at.it_value.tv_sec = time_t(nanos / 1000000000);
  at.it_value.tv_nsec = long(nanos % 1000000000);
  return ::timer_settime(gWakeup, 0, &at, nullptr) == 0;
}

bool jitNoteUntilChildExit(const Node** slot) noexcept {
  if (!gChildHandler) {
    if (!setChildHandler(true)) return false;
    gChildHandler = true;
  }
  for (std::atomic<const Node**>& n : gNotes)
    if (n.load() == slot) return true;
  for (std::atomic<const Node**>& n : gNotes) {
    const Node** none = nullptr;
    if (n.compare_exchange_strong(none, slot)) return true;
  }
  return false;
}

void jitForgetChildNote(const Node** slot) noexcept {
  bool any = false;
  for (std::atomic<const Node**>& n : gNotes) {
    const Node** mine = slot;
    n.compare_exchange_strong(mine, nullptr);
    if (n.load()) any = true;
  }
  if (!any && gChildHandler) {
    if (gWakeupMade) {
      struct itimerspec off {};
      ::timer_settime(gWakeup, 0, &off, nullptr);
    }
    setChildHandler(false);
    gChildHandler = false;
  }
}

JitSignalHold::JitSignalHold() noexcept {
  sigset_t set;
  cleanupSignalSet(set);
  ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

JitSignalHold::~JitSignalHold() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

JitSettings& jitSettings() { return gSettings; }

const std::string& jitToolPath(const std::string& name) {
  // (name, PATH then, path found)
  static std::vector<std::array<std::string, 3>> found;
  const char* pathVar = std::getenv("PATH");
  const std::string_view pathNow = pathVar ? pathVar : "";
  for (const auto& f : found)
    if (f[0] == name && f[1] == pathNow) return f[2];
  std::string hit;
  if (name.find('/') != std::string::npos) {
    if (::access(name.c_str(), X_OK) == 0) hit = name;
  } else if (pathVar) {
    std::string_view rest(pathNow);
    while (hit.empty()) {
      const size_t c = rest.find(':');
      std::string dir(rest.substr(0, c));
      if (dir.empty()) dir = ".";
      std::string full = dir + "/" + name;
      struct stat st;
      if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(full.c_str(), X_OK) == 0)
        hit = std::move(full);
      if (c == std::string_view::npos) break;
      rest.remove_prefix(c + 1);
    }
  }
  found.push_back({name, std::string(pathNow), std::move(hit)});
  return found.back()[2];
}

int jitCompiler() noexcept {
  // Searched for at the first compile, not at every start.
  if (gSettings.compiler < 0)
    gSettings.compiler = !jitToolPath("tcc").empty() ? 1 : !jitToolPath("cc").empty() ? 2 : 0;
  return gSettings.compiler;
}

void loadJitSettings() {
  JitSettings s;
  s.debug = !setting("DORRIK_JIT_DEBUG", "OMBRIX_JIT_DEBUG", "").empty();
  s.verbose = s.debug || !setting("DORRIK_JIT_VERBOSE", "OMBRIX_JIT_VERBOSE", "").empty();
  std::string eager = setting("DORRIK_JIT_EAGER", "OMBRIX_JIT_EAGER", "");
  s.eager = !eager.empty() && eager != "0";
  s.cUnits = setting("DORRIK_JIT_C", "OMBRIX_JIT_C", "1") != "0";
  std::string cc = setting("DORRIK_JIT_CC", "OMBRIX_JIT_CC", "");
  s.compiler = -1;
  for (int i = 0; i < 4; ++i)
    if (cc == kJitCompilers[i]) s.compiler = i;
  s.opt = setting("DORRIK_JIT_OPT", "OMBRIX_JIT_OPT", "-O0");
  if (s.opt.rfind("-O", 0) != 0) s.opt = "-O" + s.opt;
  std::string mr = setting("DORRIK_JIT_MIN_RECORDS", "OMBRIX_JIT_MIN_RECORDS", "");
  s.minRecords = mr.empty() ? 1500000 : parseLong(mr, 1500000);
  if (s.minRecords < 0) s.minRecords = 0;
  std::string sl = setting("DORRIK_JIT_LOOP_SLICE", "OMBRIX_JIT_LOOP_SLICE", "");
  s.loopSlice = sl.empty() ? 100000 : parseLong(sl, 100000);
  if (s.loopSlice < 2) s.loopSlice = 1;
  s.logPath = setting("DORRIK_JIT_LOG", "OMBRIX_JIT_LOG", "");
  gSettings = s;
}

void jitTrace(std::string_view line) {
  std::string text(line);
  text += '\n';
  int fd = 2;
  if (!gSettings.logPath.empty()) {
    if (gLogFd < 0)
      gLogFd = ::open(gSettings.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (gLogFd >= 0) fd = gLogFd;
  }
  const char* p = text.data();
  size_t n = text.size();
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

int64_t jitNowNanos() noexcept {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t jitWarmNanos() noexcept {
  // tcc with a direct ld link builds a unit in a few milliseconds, the cc
  // drivers in tens.
  return jitCompiler() == 1 ? 5000000 : 40000000;
}

std::string jitNameList(const std::vector<std::string>& names) {
  std::string s = "@[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += '"';
    for (char c : names[i]) {
      if (c == '"' || c == '\\') s += '\\';
      s += c;
    }
    s += '"';
  }
  return s + "]";
}

const std::string& jitTempDir() {
  if (gTempDirTried) return gTempDir;
  gTempDirTried = true;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string pattern = base + "/ombrix_jit_" + std::to_string(::getpid()) + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  // A fatal signal before the handler is in would leave the directory.
  JitSignalHold hold;
  if (!::mkdtemp(buf.data())) return gTempDir;
  gTempDir = buf.data();
  if (!gSettings.debug && gTempDir.size() < sizeof gCleanupPath) {
    std::memcpy(gCleanupPath, gTempDir.c_str(), gTempDir.size() + 1);
    gOwnerPid.store(::getpid());
    installCleanupHandlers();
  }
  return gTempDir;
}

namespace {

// Only the process that made the directory removes it, and not while
// debugging; `whole` takes what is left in it as well.
void removeOwnTempDir(bool whole) noexcept {
  if (gTempDir.empty() || gSettings.debug || gTempDirGone || ::getpid() != gOwnerPid.load()) return;
  if (::rmdir(gTempDir.c_str()) != 0) {
    if (!whole) return;
    removeTreeNoFollow(gTempDir.c_str());
  }
  gTempDirGone = true;
  gCleanupPath[0] = 0;
}

}  // namespace

void removeEmptyJitTempDir() noexcept { removeOwnTempDir(false); }

// Each unit's files are gone by now, as a rule: one rmdir.
void removeJitTempDir() noexcept { removeOwnTempDir(true); }

bool jitTempDirGone() noexcept { return gTempDirGone; }

long nextJitUnitNumber() noexcept { return ++gUnitCounter; }

void removeTreeNoFollow(const char* path) noexcept {
  struct stat st;
  if (::lstat(path, &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path);
    return;
  }
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    removeEntriesAt(fd, 0);
    ::close(fd);
  }
  ::rmdir(path);
}

void noteJitChild(int pid) noexcept {
  for (std::atomic<int>& c : gChildren) {
    int zero = 0;
    if (c.compare_exchange_strong(zero, pid)) return;
  }
}

void forgetJitChild(int pid) noexcept {
  for (std::atomic<int>& c : gChildren) {
    int p = pid;
    if (c.compare_exchange_strong(p, 0)) return;
  }
}

}  // namespace ombrix
