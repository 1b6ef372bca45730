// Descriptor built-ins. Every call but the last-error read requires the "io"
// capability; opening a path also requires "fs" for that path, as every
// other way of reaching a file does.
#include "runtime/text/io_native.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/system/capability.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// Shared by the built-ins below: a failing call leaves its text here and a completed system call
// clears it, so a script reads it right after the call it asks about.
thread_local std::string gIoLastError;

void requireIo() { capabilityRequire(capIo, "io"); }

AwkValue num(double x) { return newAwkValueNum(x); }

int fdOf(const AwkValue& v) { return int(int32_t(truncSatI64(toNum(v)))); }

// Reads errno, so it must come straight after the failed system call, before anything else can
// change it.
AwkValue failNum() {
  gIoLastError = std::strerror(errno);
  return num(-1);
}

// A negative descriptor is refused before any system call, so errno says nothing about it and a
// fixed text is used.
AwkValue badFd() {
  gIoLastError = "invalid file descriptor";
  return num(-1);
}

void flushStd(int fd) {
  try {
    if (fd == 1) flushStdout();
    // Standard error is written at once; it has nothing buffered.
  } catch (const std::exception&) {
  }
}

std::string lowerText(const AwkValue& v) {
  std::string s(toStr(v).view());
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Expects lower-case text. Any mode not listed, "r" and "rb" included, opens read-only, so a
// mistyped mode never creates or truncates a file.
int openFlags(std::string_view m) {
  if (m == "r+" || m == "r+b" || m == "rb+") return O_RDWR;
  if (m == "w" || m == "wb") return O_WRONLY | O_CREAT | O_TRUNC;
  if (m == "w+" || m == "w+b" || m == "wb+") return O_RDWR | O_CREAT | O_TRUNC;
  if (m == "a" || m == "ab") return O_WRONLY | O_CREAT | O_APPEND;
  if (m == "a+" || m == "a+b" || m == "ab+") return O_RDWR | O_CREAT | O_APPEND;
  return O_RDONLY;
}

}  // namespace

std::string getIoLastErrorRaw() { return gIoLastError; }
void setIoLastErrorRaw(std::string_view text) { gIoLastError.assign(text); }

AwkValue dkNativeIoWrite(const AwkValue& fdv, const AwkValue& data) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) return badFd();
  Str s = toStr(data);
  if (s.empty()) return num(0);
  // Text still waiting in the runtime's standard output buffer goes first, or this direct write
  // would overtake it.
  if (fd == 1 || fd == 2) flushStd(fd);
  ssize_t r;
  do {
    // One write, repeated only when a signal interrupts it. The descriptor may take fewer bytes
    // than given; the result is the count it took.
    r = ::write(fd, s.data(), s.size());
  } while (r < 0 && errno == EINTR);
  if (r < 0) return failNum();
  gIoLastError.clear();
  return num(double(r));
}

AwkValue dkNativeIoWriteStdout(const AwkValue& data) { return dkNativeIoWrite(num(1), data); }
AwkValue dkNativeIoWriteStderr(const AwkValue& data) { return dkNativeIoWrite(num(2), data); }

// Gives an empty string both at end of input and on failure; only the last-error text, empty at
// the end, tells them apart.
AwkValue dkNativeIoRead(const AwkValue& fdv, const AwkValue& nv) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) {
    badFd();
    return newAwkValue(Str());
  }
  int64_t n = truncSatI64(toNum(nv));
  if (n < 1) n = 4096;
  char stack[16384];
  std::string big;
  char* buf = stack;
  // Up to 16384 bytes fit the stack buffer; a request for 16385 allocates.
  if (n > int64_t(sizeof stack)) {
    big.resize(size_t(n));
    buf = big.data();
  }
  ssize_t r;
  do {
    r = ::read(fd, buf, size_t(n));
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    failNum();
    return newAwkValue(Str());
  }
  gIoLastError.clear();
  return newAwkValue(Str(buf, size_t(r)));
}

// The result indexes kWhence, so it must stay within 0 to 2: "END" gives 2, the number 1 gives 1,
// and 7 falls back to 0.
int parseWhence(const AwkValue& v) {
  std::string w = lowerText(v);
  if (w == "seek_set" || w == "set") return 0;
  if (w == "seek_cur" || w == "cur") return 1;
  if (w == "seek_end" || w == "end") return 2;
  int64_t n = truncSatI64(toNum(v));
  return n == 1 ? 1 : n == 2 ? 2 : 0;
}

AwkValue dkNativeIoSeek(const AwkValue& fdv, const AwkValue& offset, const AwkValue& whence) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) return badFd();
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // The result is the new position from the start, so offset 0 with "cur" asks where the
  // descriptor stands.
  off_t r = ::lseek(fd, off_t(truncSatI64(toNum(offset))), kWhence[parseWhence(whence)]);
  if (r < 0) return failNum();
  gIoLastError.clear();
  return num(double(r));
}

AwkValue dkNativeIoFlush(const AwkValue& fdv) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) return badFd();
  if (fd == 1 || fd == 2) {
    flushStd(fd);
    gIoLastError.clear();
    return num(0);
  }
  if (::fsync(fd) != 0) return failNum();
  gIoLastError.clear();
  return num(0);
}

AwkValue dkNativeIoOpen(const AwkValue& pathv, const AwkValue& modev) {
  requireIo();
  Str path = toStr(pathv);
  if (path.empty()) {
    gIoLastError = "empty path";
    return num(-1);
  }
  // Checked before the open, because a "w" mode creates or empties the file as it opens.
  capabilityRequirePath(capFs, "fs", path.view());
  std::string p(path.view());
  int fd;
  do {
    fd = ::open(p.c_str(), openFlags(lowerText(modev)), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failNum();
  gIoLastError.clear();
  return num(fd);
}

AwkValue dkNativeIoClose(const AwkValue& fdv) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) return badFd();
  // Descriptors 0 to 2 stay open, as the runtime's own streams keep using them; closing 1 only
  // flushes it.
  if (fd <= 2) {
    flushStd(fd);
    gIoLastError.clear();
    return num(0);
  }
  if (::close(fd) != 0) return failNum();
  gIoLastError.clear();
  return num(0);
}

AwkValue dkNativeIoIsatty(const AwkValue& fdv) {
  requireIo();
  int fd = fdOf(fdv);
  if (fd < 0) return badFd();
  if (::isatty(fd)) {
    gIoLastError.clear();
    return num(1);
  }
  // These errors mean "not a terminal", which is an answer of 0; others, such as a closed
  // descriptor, give -1.
  if (errno == ENOTTY || errno == EINVAL) {
    gIoLastError.clear();
    return num(0);
  }
  return failNum();
}

AwkValue dkNativeIoLastError() { return newAwkValue(Str(gIoLastError)); }

}  // namespace ombrix
