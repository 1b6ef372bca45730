// OS utilities over POSIX calls. Capability checks come first in each
// built-in that reaches the environment, the working directory or other
// processes.
#include "runtime/system/os_utils.hpp"

#include <signal.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/system/capability.hpp"
#include "runtime/system/signals.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Gives AWK programs their process, environment, signal and clock services, and ends the process.
// Arguments are reduced to plain numbers or strings first, then range-checked where the system
// type is narrower, and most failures come back as a result value instead of an exception. Exits
// go through ombrixExitProcess, which sends out buffered output before the C library's exit, and
// the out-of-memory path joins it after writing its message. The variable here is the only state
// kept between calls: the last clock reading of each thread, which monotonicSeconds uses as a
// floor.
thread_local double gLastMonotonicSec = 0;

bool isBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimBlanks(std::string_view s) noexcept {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Numeric value truncated toward zero to 64 bits, saturating (NaN gives 0).
int64_t truncInt(double x) noexcept {
  if (std::isnan(x)) return 0;
  if (x >= 9.2233720368547758e18) return INT64_MAX;
  if (x <= -9.2233720368547758e18) return INT64_MIN;
  return int64_t(x);
}

double numOf(const AwkValue& v) { return toNum(v); }

std::string strOf(const AwkValue& v) { return std::string(toStr(v).view()); }

AwkValue numResult(int64_t n) { return newAwkValue(n); }

}  // namespace

void ombrixExitProcess(int64_t status) {
  try {
    flushStdout();
  } catch (...) {
    // A closed or failing standard output must not keep the process alive.
  }
  // A reader that went away ends the process as SIGPIPE would, whatever
  // status the program chose: a pipeline sees what it sees with any AWK.
  if (stdoutClosedByReader()) exitOnClosedStdout();
  std::fflush(stdout);
  std::fflush(stderr);
  // Only the low 8 bits reach the parent process: 256 becomes 0 and -1 becomes 255.
  std::exit(int(status & 255));
}

void exitOutOfMemory() noexcept {
  noteRunEnding();
  try {
    flushStdout();
  } catch (...) {
  }
  // Tested before the message is written, so a run whose reader has gone ends without the
  // out-of-memory text.
  if (stdoutClosedByReader()) exitOnClosedStdout();
  static const char kMessage[] = "ombrix: out of memory\n";
  // The size leaves out the array's closing NUL, which would otherwise be written too.
  writeStderrQuiet(std::string_view(kMessage, sizeof kMessage - 1));
  ombrixExitProcess(2);
}

void writeStderrOrThrow(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  // A write may take only part of the text, so p and n move on by what was accepted until nothing
  // is left. Empty text makes no system call.
  while (n > 0) {
    ssize_t w = ::write(2, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw OsError(std::string("write to standard error failed: ") + std::strerror(errno));
    }
    p += w;
    n -= size_t(w);
  }
}

void writeStderrQuiet(std::string_view text) noexcept {
  try {
    writeStderrOrThrow(text);
  } catch (...) {
  }
}

// Tries a whole integer, then a numeric value, then a name. " 15 " gives 15 directly, "1.5e1"
// stops at the point and gives 15 through the numeric path, and "TERM" goes to the name look-up. A
// negative integer such as "-9" is returned as it is, so callers have to test for below zero, not
// just for -1.
int32_t resolveSignal(const AwkValue& v) {
  std::string s = strOf(v);
  std::string_view t = trimBlanks(s);
  bool digitStart = !t.empty() && t[0] >= '0' && t[0] <= '9';
  bool negDigit = t.size() > 1 && t[0] == '-' && t[1] >= '0' && t[1] <= '9';
  if (digitStart || negDigit) {
    int32_t n = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    // The whole text must be consumed, or "15abc" would pass as 15.
    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return n;
  }
  bool numeric =
      ((v.flags & flagNumValid) && !(v.flags & flagIsStr) && v.extKind == 0) || isNumericString(s);
  if (!numeric) return signalNumByName(t);
  int64_t n = truncInt(numOf(v));
  if (n < INT32_MIN || n > INT32_MAX) return -1;
  return int32_t(n);
}

AwkValue dkNativeOsGetcwd() {
  std::string buf(4096, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr)
      return newAwkValue(std::string_view(buf.c_str()));
    // ERANGE means the buffer was too small, so it doubles from 4096 up to 2 MiB, the last size
    // tried. Any other error gives "/", which a caller cannot tell from really being in the root.
    if (errno != ERANGE || buf.size() > (size_t(1) << 20)) return newAwkValue("/");
    buf.resize(buf.size() * 2);
  }
}

AwkValue dkNativeOsGetpid() { return numResult(::getpid()); }

AwkValue dkNativeOsHostname() {
  char buf[256];
  if (::gethostname(buf, sizeof buf) != 0) return newAwkValue("localhost");
  // gethostname may leave a truncated name unterminated, and the strlen below needs the NUL.
  buf[sizeof buf - 1] = '\0';
  return newAwkValue(std::string_view(buf, std::strlen(buf)));
}

AwkValue dkNativeOsSetenv(const AwkValue& name, const AwkValue& value) {
  const std::string variable = strOf(name);
  capabilityRequireEnvName(variable);
  // The last argument of setenv makes it replace an existing value. The result is 1 for success
  // and 0 for failure, unlike kill and raise, which return 0 and -1.
  return numResult(::setenv(variable.c_str(), strOf(value).c_str(), 1) == 0 ? 1 : 0);
}

AwkValue dkNativeOsUnsetenv(const AwkValue& name) {
  const std::string variable = strOf(name);
  capabilityRequireEnvName(variable);
  return numResult(::unsetenv(variable.c_str()) == 0 ? 1 : 0);
}

AwkValue dkNativeOsChdir(const AwkValue& path) {
  const std::string dir = strOf(path);
  capabilityRequirePath(capFs, "fs", dir);
  return numResult(::chdir(dir.c_str()) == 0 ? 1 : 0);
}

AwkValue rtTimeNow() { return numResult(int64_t(::time(nullptr))); }

void dkNativeOsExit(const AwkValue& code) { ombrixExitProcess(truncInt(numOf(code))); }

int sleepSeconds(double seconds) noexcept {
  // Written as a negated comparison because NaN fails every comparison and so lands here as well.
  if (!(seconds >= 0)) return -1;  // negative (or NaN)
  struct timespec req;
  double whole = std::trunc(seconds);
  req.tv_sec = whole >= double(INT64_MAX) ? INT64_MAX : time_t(whole);
  // 1.25 seconds become tv_sec 1 and tv_nsec 250000000.
  long ns = long((seconds - whole) * 1e9);
  // nanosleep refuses a tv_nsec above 999999999, so a fraction rounded up to a full second is
  // carried over.
  if (ns > 999999999) {
    req.tv_sec += 1;
    ns = 0;
  }
  req.tv_nsec = ns;
  for (;;) {
    struct timespec rem;
    if (::nanosleep(&req, &rem) == 0) return 0;
    if (errno != EINTR) return -1;
    // A caught signal ends the sleep early so that the program can handle it. Any other
    // interruption goes on with the time that remains, which keeps the total length right.
    if (hasPendingSignal()) return -1;
    req = rem;
  }
}

AwkValue dkNativeTimeSleep(const AwkValue& seconds) {
  return numResult(sleepSeconds(numOf(seconds)));
}

AwkValue dkNativeOsSleep(const AwkValue& seconds) { return dkNativeTimeSleep(seconds); }

AwkValue dkNativeOsKill(const AwkValue& pid, const AwkValue& sig) {
  capabilityRequire(capProc, "proc");
  int64_t p = truncInt(numOf(pid));
  int32_t s = resolveSignal(sig);
  if (s < 0) return numResult(-1);
  // The cast to pid_t would wrap: 4294967296 would become 0, which to kill means the caller's
  // whole process group.
  if (p < INT32_MIN || p > INT32_MAX) return numResult(-1);
  return numResult(::kill(pid_t(p), s));
}

AwkValue dkNativeOsRaise(const AwkValue& sig) {
  capabilityRequire(capProc, "proc");
  int32_t s = resolveSignal(sig);
  if (s < 0) return numResult(-1);
  // When a program raises the signal it is just handling, the default action is restored first, so
  // the raise takes effect instead of entering the handler again.
  if (s == gActiveSignal) resetSignalDefault(s);
  return numResult(::raise(s));
}

AwkValue dkNativeOsAlarm(const AwkValue& seconds) {
  int64_t n = truncInt(numOf(seconds));
  // alarm(0) cancels a pending alarm, so a negative number does too. The result is the seconds the
  // earlier alarm had left, or 0.
  if (n < 0) n = 0;
  if (n >= 2147483648LL) throw std::range_error("alarm: seconds out of range");
  return numResult(int64_t(::alarm(unsigned(n))));
}

AwkValue dkNativeOsGetppid() { return numResult(::getppid()); }
AwkValue dkNativeOsGetuid() { return numResult(int64_t(::getuid())); }
AwkValue dkNativeOsGeteuid() { return numResult(int64_t(::geteuid())); }
AwkValue dkNativeOsGetgid() { return numResult(int64_t(::getgid())); }
AwkValue dkNativeOsGetegid() { return numResult(int64_t(::getegid())); }

double monotonicSeconds() noexcept {
  struct timespec ts;
  if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return -1;
  double s = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
  // A reading below the thread's last one is replaced by that one, so differences between calls
  // are never negative. A failed clock call returns before this and leaves the stored value as it
  // was.
  if (s < gLastMonotonicSec) return gLastMonotonicSec;
  gLastMonotonicSec = s;
  return s;
}

AwkValue dkNativeTimeMonotonic() { return newAwkValueNum(monotonicSeconds()); }

}  // namespace ombrix
