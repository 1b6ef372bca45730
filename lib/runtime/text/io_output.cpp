// Buffered writers, the standard streams and the output redirections. A
// pipe's command writes to the program's own standard output and error, as
// in every AWK; only where the program's output is captured (a worker with
// an output sink) does it write into unlinked temporary files, replayed at
// close, so that it can never block on a full pipe.
#include "runtime/text/io_output.hpp"
#include "runtime/value/runtime_error.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "runtime/system/signals.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/text/io_process.hpp"

namespace ombrix {

// ---- BufWriter -------------------------------------------------------------

BufWriter::~BufWriter() {
  std::free(buf_);
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool BufWriter::writeDirect(const char* p, size_t n) { return writeDirect(nullptr, 0, p, n); }

// The bytes [a, a + na) then [b, b + nb), in as few writes as the
// descriptor takes.
bool BufWriter::writeDirect(const char* a, size_t na, const char* b, size_t nb) {
  iovec v[2] = {{const_cast<char*>(a), na}, {const_cast<char*>(b), nb}};
  int first = na == 0 ? 1 : 0;
  while (first < 2) {
    ssize_t w = ::writev(fd_, v + first, 2 - first);
    if (w > 0) {
      for (size_t left = size_t(w); left > 0 && first < 2;) {
        size_t take = std::min(left, v[first].iov_len);
        v[first].iov_base = static_cast<char*>(v[first].iov_base) + take;
        v[first].iov_len -= take;
        left -= take;
        if (v[first].iov_len == 0) ++first;
      }
      while (first < 2 && v[first].iov_len == 0) ++first;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor handed to us: wait until it takes more.
      pollfd pfd{fd_, POLLOUT, 0};
      if (::poll(&pfd, 1, -1) >= 0 || errno == EINTR) continue;
    }
    err_ = (w == 0) ? EIO : errno;
    return false;
  }
  return true;
}

bool BufWriter::writeBulk(const char* p, size_t n) {
  if (n < kBufSize / 2) return write(p, n);
  if (err_ != 0) return false;
  // What is pending goes out in the same write as the block.
  size_t pend = len_;
  len_ = 0;
  return writeDirect(buf_, pend, p, n);
}

bool BufWriter::writeSlow(const char* p, size_t n) {
  if (err_ != 0) return false;
  if (n > kBufSize - len_) {
    if (!flush()) return false;
    if (n >= kBufSize) return writeDirect(p, n);
  }
  if (buf_ == nullptr) {
    buf_ = static_cast<char*>(std::malloc(kBufSize));
    if (buf_ == nullptr) return writeDirect(p, n);
  }
  // The first write may be an empty view with no data pointer.
  if (n != 0) std::memcpy(buf_ + len_, p, n);
  len_ += n;
  return true;
}

bool BufWriter::flush() {
  if (err_ != 0) {
    len_ = 0;
    return false;
  }
  if (len_ == 0) return true;
  bool ok = writeDirect(buf_, len_);
  len_ = 0;
  return ok;
}

bool BufWriter::closeFd() {
  if (!ownsFd_ || fd_ < 0) return true;
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0 && errno != EINTR) {
    if (err_ == 0) err_ = errno;
    return false;
  }
  return true;
}

// ---- errors ------------------------------------------------------------------

namespace {

std::atomic<bool> gOutputFailed{false};
// The run is ending for a reason of its own (a fatal error): a failed write
// is then reported and the ending goes on with its own message and status.
std::atomic<bool> gRunEnding{false};
// Standard output's reader went away (EPIPE): every way out of the process
// then ends it as the SIGPIPE death the shell expects.
std::atomic<bool> gStdoutClosed{false};

void writeAllRaw(int fd, const char* p, size_t n) noexcept {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= size_t(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace

void reportOutputError(std::string_view name, int err) {
  std::string msg = "ombrix: ";
  msg.append(name);
  msg.append(": ");
  msg.append(std::strerror(err));
  msg.push_back('\n');
  writeStderr(msg);
  gOutputFailed.store(true, std::memory_order_relaxed);
}

bool outputFailed() noexcept { return gOutputFailed.load(std::memory_order_relaxed); }

bool stdoutClosedByReader() noexcept { return gStdoutClosed.load(std::memory_order_relaxed); }

void noteRunEnding() noexcept { gRunEnding.store(true, std::memory_order_relaxed); }

void exitOnFailedOutput(std::string_view name, int err) noexcept {
  // A device that takes no more text would take none of the rest either:
  // the run stops here, as every AWK stops, instead of computing on into
  // nothing. What the other outputs hold still goes out (once: a failing
  // flush there comes back here and must not flush again).
  static std::atomic<bool> ending{false};
  try {
    reportOutputError(name, err);
  } catch (...) {
  }
  if (gRunEnding.load(std::memory_order_relaxed) || ending.exchange(true)) return;
  try {
    flushAllOutFiles();
    flushStdout();
  } catch (...) {
  }
  if (stdoutClosedByReader()) exitOnClosedStdout();
  runFatalCleanup();
  ::_exit(2);
}

void exitOnClosedStdout() noexcept {
  gStdoutClosed.store(true, std::memory_order_relaxed);
  // Text for files and commands is not lost because standard output was
  // (once: a failing flush here may lead back to this function).
  static std::atomic<bool> flushing{false};
  if (!flushing.exchange(true)) {
    try {
      flushAllOutFiles();
    } catch (...) {
    }
  }
  runFatalCleanup();
  noteInheritedSignal(SIGPIPE);
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  ::pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);  // only when the signal could not end the process
}

// ---- standard streams ----------------------------------------------------------

namespace {

// Standard output's lock: taken on every print, contended only between the
// threads of a hatch program, where a holder may be inside write(2), so a
// waiter yields rather than spinning hot. Cheaper than a mutex uncontended.
class StreamLock {
 public:
  void lock() noexcept {
    while (busy_.exchange(true, std::memory_order_acquire))
      while (busy_.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void unlock() noexcept { busy_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> busy_{false};
};

struct StdStream {
  StreamLock lock;
  BufWriter writer;
  bool flushEach = false;  // a terminal sees each write at once
  bool dead = false;       // EPIPE seen or an error reported: drop further text
  explicit StdStream(int fd) : writer(fd, false) { flushEach = ::isatty(fd) == 1; }
};

// Never destroyed: the final flush may run after static destructors.
StdStream& stdoutStream() {
  static StdStream* s = new StdStream(1);
  return *s;
}

// Decides what a failure of standard output means. Called with the lock held,
// so it only records the outcome: StdoutClosed to raise (the reader went
// away) or an errno that ends the run once the lock is released.
struct StdoutOutcome {
  bool raiseClosed = false;
  int fatalErr = 0;
};

StdoutOutcome stdoutFailure(StdStream& s) {
  if (s.dead) return {};
  s.dead = true;
  if (s.writer.errNo() == EPIPE) {
    gStdoutClosed.store(true, std::memory_order_relaxed);
    return {true, 0};
  }
  return {false, s.writer.errNo()};
}

void settleStdoutFailure(const StdoutOutcome& o) {
  if (o.fatalErr != 0) exitOnFailedOutput("standard output", o.fatalErr);
  if (o.raiseClosed) throw StdoutClosed();
}

void flushStdoutAtExit() {
  StdStream& s = stdoutStream();
  std::lock_guard<StreamLock> g(s.lock);
  if (s.dead) return;
  if (!s.writer.flush()) {
    s.dead = true;
    if (s.writer.errNo() == EPIPE) {
      gStdoutClosed.store(true, std::memory_order_relaxed);
    } else {
      std::string msg = "ombrix: standard output: ";
      msg.append(std::strerror(s.writer.errNo()));
      msg.push_back('\n');
      writeAllRaw(2, msg.data(), msg.size());
      gOutputFailed.store(true, std::memory_order_relaxed);
      // Too late to change the status any other way: output was lost.
      ::_exit(2);
    }
  }
  if (gStdoutClosed.load(std::memory_order_relaxed)) exitOnClosedStdout();
}

std::mutex gStderrLock;

}  // namespace

namespace {

// One write to standard output under its lock: put(writer) writes, the
// stream's flush rule and failure report follow.
template <class F>
void writeStdoutWith(F&& put) {
  StdStream& s = stdoutStream();
  StdoutOutcome o;
  {
    std::lock_guard<StreamLock> g(s.lock);
    if (s.dead) return;
    bool ok = put(s.writer);
    if (ok && s.flushEach) ok = s.writer.flush();
    if (!ok) o = stdoutFailure(s);
  }
  settleStdoutFailure(o);
}

}  // namespace

void writeStdout(std::string_view text) {
  writeStdoutWith([&](BufWriter& w) { return w.write(text.data(), text.size()); });
}

void writeStdoutBulk(std::string_view text) {
  writeStdoutWith([&](BufWriter& w) { return w.writeBulk(text.data(), text.size()); });
}

void writeStdout(std::string_view text, std::string_view tail) {
  writeStdoutWith([&](BufWriter& w) {
    return w.write(text.data(), text.size()) && w.write(tail.data(), tail.size());
  });
}

void flushStdout() {
  StdStream& s = stdoutStream();
  StdoutOutcome o;
  {
    std::lock_guard<StreamLock> g(s.lock);
    if (s.dead) return;
    if (!s.writer.flush()) o = stdoutFailure(s);
  }
  settleStdoutFailure(o);
}

void writeStderr(std::string_view text) {
  std::lock_guard<std::mutex> g(gStderrLock);
  writeAllRaw(2, text.data(), text.size());
}

void writeTraceCallLine(std::string_view arrow, std::string_view fn, std::string_view file,
                        int64_t line) {
  std::string t(arrow);
  t += fn;
  t += " (";
  t += file.empty() ? std::string_view("<input>") : file;
  t += ':';
  t += std::to_string(line);
  t += ")\n";
  writeStderr(t);
}

// ---- output handles ----------------------------------------------------------------

namespace {

thread_local std::vector<Ref<OutputHandle>> gOpenOutFiles;

void destroyOutputHandle(RtObject* o) { delete static_cast<OutputHandle*>(o); }

// Reports a failed handle once; EPIPE on a standard-output handle ends the run.
// A pipe whose reader has gone reports POLLERR to its writer.
bool stdoutReaderGone() {
  pollfd pfd{1, POLLOUT, 0};
  return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLERR) != 0;
}

void handleFailure(OutputHandle& h) {
  const int err = h.writer ? h.writer->errNo() : EIO;
  // A command writing to our standard output died with it (`print | "cat"`
  // piped into `head`): the run ends as our own closed standard output
  // would end it, instead of printing on into nothing.
  if (h.kind == ohkPipe && err == EPIPE && stdoutReaderGone()) exitOnClosedStdout();
  if (h.errorReported) return;
  h.errorReported = true;
  // A command that stopped reading (it exited, as `head` does) was done
  // with its input: what is printed to it from now on is dropped quietly
  // and the run goes on; close gives the command's status.
  if (h.kind == ohkPipe && err == EPIPE) return;
  // A file that takes no more text ends the run; any other failure of a
  // command's pipe is reported and the run goes on.
  if (h.kind == ohkFile && err != EPIPE) return exitOnFailedOutput(h.name, err);
  reportOutputError(h.name, err);
}

bool writeStdTarget(int target, std::string_view text, bool flush) {
  if (target == 2) {
    writeStderr(text);
    return true;
  }
  writeStdout(text);
  if (flush) flushStdout();
  return true;
}

// An unlinked temporary file that a command writes into.
int makeCaptureFile() {
  const char* dir = std::getenv("TMPDIR");
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string path = (attempt == 0 && dir && *dir) ? std::string(dir) : std::string("/tmp");
    path += "/ombrix-pipe-XXXXXX";
    int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::unlink(path.c_str());
      return fd;
    }
  }
  return -1;
}

// Copies what a command wrote into its capture file to one of our streams.
void replayCapture(int fd, int target) {
  if (fd < 0) return;
  if (::lseek(fd, 0, SEEK_SET) == 0) {
    std::unique_ptr<char[]> chunk(new char[BufWriter::kBufSize]);
    bool any = false;
    for (;;) {
      ssize_t r = ::read(fd, chunk.get(), BufWriter::kBufSize);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      any = true;
      if (target == 1)
        writeStdout(std::string_view(chunk.get(), size_t(r)));
      else
        writeStderr(std::string_view(chunk.get(), size_t(r)));
    }
    if (any && target == 1) flushStdout();
  }
  ::close(fd);
}

}  // namespace

OutputHandle::OutputHandle() : RtObject(RtTag::rtOther, destroyOutputHandle) {}

OutputHandle::~OutputHandle() {
  if (writer) {
    // Closing was skipped: keep the text anyway, and say so when it fails.
    if (isOpen && !writer->flush() && !errorReported) reportOutputError(name, writer->errNo());
    delete writer;
  }
  if (captureOut >= 0) ::close(captureOut);
  if (captureErr >= 0) ::close(captureErr);
}

Ref<OutputHandle> openOutputFile(std::string_view path, bool append) {
  int target = 0;
  int fd = -1;
  if (path == "/dev/stdout") {
    target = 1;
  } else if (path == "/dev/stderr") {
    target = 2;
  } else if (int n = path == "/dev/stdin" ? 0 : devFdNumber(path); n >= 0) {
    if (n == 1 || n == 2) {
      target = n;
    } else {
      fd = ::fcntl(n, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) return nullptr;
    }
  } else {
    // The system would cut the name at a NUL byte and open another file.
    if (path.find('\0') != std::string_view::npos) {
      errno = EINVAL;
      return nullptr;
    }
    std::string p(path);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    do {
      fd = ::open(p.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
  }
  Ref<OutputHandle> h = makeRef<OutputHandle>();
  h->kind = ohkFile;
  h->name.assign(path);
  h->stdTarget = target;
  h->autoFlush = path.substr(0, 5) == "/dev/" || (fd >= 0 && ::isatty(fd) == 1);
  if (target == 0) h->writer = new BufWriter(fd, true);
  gOpenOutFiles.push_back(h);
  return h;
}

Ref<OutputHandle> openOutputPipe(std::string_view cmd, bool collect) {
  requireProcessCapability();
  // What the program printed so far comes before anything the command writes.
  flushStdout();
  flushAllOutFiles();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  int outCap = collect ? makeCaptureFile() : -1;
  int errCap = collect ? makeCaptureFile() : -1;
  pid_t pid = spawnShellCommand(cmd, fds[0], outCap >= 0 ? outCap : kInheritFd,
                                errCap >= 0 ? errCap : kInheritFd);
  ::close(fds[0]);
  if (pid < 0) {
    ::close(fds[1]);
    if (outCap >= 0) ::close(outCap);
    if (errCap >= 0) ::close(errCap);
    return nullptr;
  }
  Ref<OutputHandle> h = makeRef<OutputHandle>();
  h->kind = ohkPipe;
  h->name.assign(cmd);
  h->writer = new BufWriter(fds[1], true);
  h->process = pid;
  h->captureOut = outCap;
  h->captureErr = errCap;
  // Buffered like a file, so a command fed a record at a time costs no write
  // per record; someone watching a terminal sees each record at once.
  // Every command start, system, getline from a command, fflush and close
  // flushes it first.
  h->autoFlush = ::isatty(1) == 1;
  gOpenOutFiles.push_back(h);
  return h;
}

void writeRecord(OutputHandle* handle, std::string_view text) {
  if (handle == nullptr || !handle->isOpen) return;
  if (handle->stdTarget != 0) {
    writeStdTarget(handle->stdTarget, text, handle->autoFlush);
    return;
  }
  BufWriter& w = *handle->writer;
  bool ok = w.write(text.data(), text.size());
  if (ok && handle->autoFlush) ok = w.flush();
  if (!ok) handleFailure(*handle);
}

void writeRecordParts(OutputHandle* handle, std::string_view text, std::string_view end) {
  if (handle == nullptr || !handle->isOpen) return;
  if (handle->stdTarget != 0) {
    // Standard error is unbuffered: one write, so the line stays whole.
    std::string line(text);
    line.append(end);
    writeStdTarget(handle->stdTarget, line, handle->autoFlush);
    return;
  }
  BufWriter& w = *handle->writer;
  bool ok = w.write(text.data(), text.size()) && w.write(end.data(), end.size());
  if (ok && handle->autoFlush) ok = w.flush();
  if (!ok) handleFailure(*handle);
}

[[noreturn]] void raiseRedirectError(std::string_view what, std::string_view name, int err) {
  std::string msg = "ombrix: can't ";
  msg += what;
  msg += ' ';
  msg += name;
  if (err != 0) {
    msg += " (";
    msg += std::strerror(err);
    msg += ')';
  }
  throw AwkFatalError(msg);
}

int closeOutputHandle(OutputHandle* handle) {
  if (handle == nullptr || !handle->isOpen) return -1;
  Ref<OutputHandle> keep(handle);
  handle->isOpen = false;
  auto it = std::find_if(gOpenOutFiles.begin(), gOpenOutFiles.end(),
                         [&](const Ref<OutputHandle>& r) { return r.get() == handle; });
  if (it != gOpenOutFiles.end()) gOpenOutFiles.erase(it);
  if (handle->stdTarget != 0) {
    if (handle->stdTarget == 1) flushStdout();
    return 0;
  }
  BufWriter& w = *handle->writer;
  bool ok = w.flush();
  if (!ok) handleFailure(*handle);
  bool closed = w.closeFd();
  if (!closed && ok) handleFailure(*handle);
  if (handle->kind == ohkFile) return ok && closed ? 0 : -1;
  int status = waitShellStatus(handle->process);
  handle->process = -1;
  replayCapture(std::exchange(handle->captureOut, -1), 1);
  replayCapture(std::exchange(handle->captureErr, -1), 2);
  return status;
}

void flushOutputHandle(OutputHandle* h) {
  if (h == nullptr || !h->isOpen) return;
  if (h->stdTarget == 1) {
    flushStdout();
  } else if (h->writer && !h->writer->flush()) {
    handleFailure(*h);
  }
}

void flushAllOutFiles() {
  for (const Ref<OutputHandle>& h : gOpenOutFiles) flushOutputHandle(h.get());
}

void closeOutputTable(OutputTable& table) {
  for (OutputEntry& e : table) closeOutputHandle(e.handle.get());
  table.clear();
}

int devFdNumber(std::string_view path) noexcept {
  constexpr std::string_view prefix = "/dev/fd/";
  if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix) return -1;
  int n = 0;
  for (char c : path.substr(prefix.size())) {
    if (c < '0' || c > '9' || n > 100000) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

int64_t findOutput(const OutputTable& table, std::string_view name) noexcept {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name) return int64_t(i);
  return -1;
}

void awkFflush(std::string_view name) {
  flushAllOutFiles();
  // Standard error is written unbuffered; only standard output holds text.
  if (name != "stderr" && name != "/dev/stderr") flushStdout();
}

int awkSystem(std::string_view cmd) {
  requireProcessCapability();
  flushStdout();
  flushAllOutFiles();
  pid_t pid = spawnShellCommand(cmd, kInheritFd, kInheritFd, kInheritFd);
  if (pid < 0) return -1;
  return waitShellStatus(pid);
}

void initIoModule() {
  // Once, by a function-local static (std::call_once's first pass makes a
  // futex system call).
  static const bool once = [] {
    ignoreSignalNotingInherited(SIGPIPE);
    stdoutStream();
    std::atexit(flushStdoutAtExit);
    return true;
  }();
  (void)once;
}

}  // namespace ombrix
