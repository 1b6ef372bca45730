// The descriptor I/O built-ins over read, write, lseek, fsync, open, close
// and isatty. Each asks for the io capability first (open checks its path
// against a narrowed grant); the last error is one locked process-wide text.
#include "runtime/text/native_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#include "runtime/system/capability.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Guards the text below. One text serves all threads, so a reader sees what the latest recording
// call in the process left, not necessarily its own result.
std::mutex gIoErrorLock;
std::string gIoLastError;

void recordText(std::string text) {
  std::lock_guard<std::mutex> g(gIoErrorLock);
  gIoLastError = std::move(text);
}
// Success is stored as empty text, so it clears an earlier failure.
void recordOk() { recordText(std::string()); }
void recordErrno(int err) { recordText(std::strerror(err)); }

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. The tests come first because converting
// NaN or an out-of-range double to int64_t is undefined; the limit is 2^63, one above INT64_MAX.
int64_t truncInt(double x) noexcept {
  if (std::isnan(x)) return 0;
  if (x >= 9.2233720368547758e18) return INT64_MAX;
  if (x <= -9.2233720368547758e18) return INT64_MIN;
  return int64_t(x);
}

// A descriptor argument: the number truncated to 32 bits (a value outside
// that range cannot name a descriptor and counts as invalid).
int fdOf(const AwkValue& v) {
  // A plain cast could turn 4294967297 into descriptor 1; here it becomes -1. Negative numbers in
  // range pass through, and callers reject every fd below 0.
  int64_t n = truncInt(toNum(v));
  return n < INT_MIN || n > INT_MAX ? -1 : int(n);
}

void requireIo() { capabilityRequire(capIo, "io"); }

AwkValue num(int64_t n) { return newAwkValue(n); }

AwkValue invalidFd() {
  recordText("invalid file descriptor");
  return num(-1);
}

// Earlier buffered output comes before bytes written straight to 1 or 2.
void flushStream(int fd) {
  if (fd != 1) return;  // standard error is never buffered
  try {
    flushStdout();
  } catch (...) {
    // A failing flush is reported by the stream itself.
  }
}

AwkValue writeFd(int fd, const AwkValue& data) {
  if (fd < 0) return invalidFd();
  Str s = toStr(data);
  std::string_view text = s.view();
  // Empty data makes no system call and leaves the last error as it was.
  if (text.empty()) return num(0);
  flushStream(fd);
  ssize_t w;
  // Only an interrupted call is repeated. A short write is returned as it is, so the caller must
  // compare the count with the length and send the rest.
  do w = ::write(fd, text.data(), text.size());
  while (w < 0 && errno == EINTR);
  if (w < 0) {
    recordErrno(errno);
    return num(-1);
  }
  recordOk();
  return num(int64_t(w));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Expects lower-case text and compares it whole: "r", an empty mode and any unlisted spelling open
// read-only.
int openFlags(const std::string& m) {
  if (m == "r+" || m == "r+b" || m == "rb+") return O_RDWR;
  if (m == "w" || m == "wb") return O_WRONLY | O_CREAT | O_TRUNC;
  if (m == "w+" || m == "w+b" || m == "wb+") return O_RDWR | O_CREAT | O_TRUNC;
  if (m == "a" || m == "ab") return O_WRONLY | O_CREAT | O_APPEND;
  if (m == "a+" || m == "a+b" || m == "ab+") return O_RDWR | O_CREAT | O_APPEND;
  return O_RDONLY;
}

}  // namespace

int parseWhence(const AwkValue& v) {
  // Names are tried before the number. 1.9 truncates to 1 and gives SEEK_CUR; numbers other than 1
  // and 2 give SEEK_SET.
  std::string s = lower(toStr(v).view());
  if (s == "seek_set" || s == "set") return SEEK_SET;
  if (s == "seek_cur" || s == "cur") return SEEK_CUR;
  if (s == "seek_end" || s == "end") return SEEK_END;
  int64_t n = truncInt(toNum(v));
  return n == 1 ? SEEK_CUR : n == 2 ? SEEK_END : SEEK_SET;
}

std::string getIoLastErrorRaw() {
  std::lock_guard<std::mutex> g(gIoErrorLock);
  return gIoLastError;
}

void setIoLastErrorRaw(std::string text) { recordText(std::move(text)); }

AwkValue dkNativeIoWrite(const AwkValue& fd, const AwkValue& data) {
  requireIo();
  return writeFd(fdOf(fd), data);
}

AwkValue dkNativeIoWriteStdout(const AwkValue& data) {
  requireIo();
  return writeFd(1, data);
}

AwkValue dkNativeIoWriteStderr(const AwkValue& data) {
  requireIo();
  return writeFd(2, data);
}

AwkValue dkNativeIoRead(const AwkValue& fdv, const AwkValue& nv) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) {
    recordText("invalid file descriptor");
    return newAwkValue("");
  }
  int64_t n = truncInt(toNum(nv));
  // Zero, negative and NaN counts ask for 4096 bytes.
  if (n < 1) n = 4096;
  char stackBuf[16384];
  std::string big;
  char* buf = stackBuf;
  // Up to 16384 bytes fit on the stack; a larger count uses `big`, which must live until the
  // result is built from `buf`.
  if (n > int64_t(sizeof stackBuf)) {
    big.resize(size_t(n));
    buf = big.data();
  }
  ssize_t r;
  do r = ::read(fd, buf, size_t(n));
  while (r < 0 && errno == EINTR);
  if (r < 0) {
    recordErrno(errno);
    return newAwkValue("");
  }
  recordOk();
  // End of file also gives an empty string, but with the last error cleared; that tells it from a
  // failed read.
  return newAwkValue(std::string_view(buf, size_t(r)));
}

AwkValue dkNativeIoSeek(const AwkValue& fdv, const AwkValue& offset, const AwkValue& whence) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) return invalidFd();
  off_t r = ::lseek(fd, off_t(truncInt(toNum(offset))), parseWhence(whence));
  if (r < 0) {
    recordErrno(errno);
    return num(-1);
  }
  recordOk();
  return num(int64_t(r));
}

AwkValue dkNativeIoFlush(const AwkValue& fdv) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) return invalidFd();
  // Standard output and error skip fsync, which fails on terminals and pipes; only the stream
  // buffer matters here.
  if (fd == 1 || fd == 2) {
    flushStream(fd);
    recordOk();
    return num(0);
  }
  if (::fsync(fd) != 0) {
    recordErrno(errno);
    return num(-1);
  }
  recordOk();
  return num(0);
}

AwkValue dkNativeIoOpen(const AwkValue& path, const AwkValue& mode) {
  std::string p(toStr(path).view());
  capabilityRequirePath(capIo, "io", p);
  if (p.empty()) {
    recordText("empty path");
    return num(-1);
  }
  // c_str() would end at the NUL, so open would see a shorter path than the one checked above.
  if (p.find('\0') != std::string::npos) {
    recordErrno(EINVAL);
    return num(-1);
  }
  // The permission bits count only when the mode creates the file, and the umask reduces them.
  int fd = ::open(p.c_str(), openFlags(lower(toStr(mode).view())), 0666);
  if (fd < 0) {
    recordErrno(errno);
    return num(-1);
  }
  recordOk();
  return num(fd);
}

AwkValue dkNativeIoClose(const AwkValue& fdv) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) return invalidFd();
  // Descriptors 0 to 2 stay open and the call still reports success, so the process keeps its
  // standard streams.
  if (fd <= 2) {
    flushStream(fd);
    recordOk();
    return num(0);
  }
  // Not repeated on EINTR, unlike read and write: Linux has released the descriptor by then, and
  // another thread may already have reused its number.
  if (::close(fd) != 0) {
    recordErrno(errno);
    return num(-1);
  }
  recordOk();
  return num(0);
}

AwkValue dkNativeIoIsatty(const AwkValue& fdv) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) return invalidFd();
  if (::isatty(fd)) {
    recordOk();
    return num(1);
  }
  // Saved at once, since later calls may change errno. ENOTTY and EINVAL mean "not a terminal" and
  // give 0; others, such as EBADF, give -1.
  int err = errno;
  if (err == ENOTTY || err == EINVAL) {
    recordOk();
    return num(0);
  }
  recordErrno(err);
  return num(-1);
}

// Needs no capability and does not clear the text, so repeated calls can read the same error.
AwkValue dkNativeIoLastError() { return newAwkValue(std::string_view(getIoLastErrorRaw())); }

}  // namespace ombrix
