// Program output: the buffered descriptor writer, the process's standard
// output and error streams, and the redirections `>`, `>>` and `|` with
// close, fflush and system. Failed writes are reported, never dropped.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value/rt_object.hpp"

namespace ombrix {

// A write buffer over one descriptor (64 KiB). It reports failures to its
// owner instead of printing, so the owner decides the message and the status.
class BufWriter {
 public:
  static constexpr size_t kBufSize = 64 * 1024;
  BufWriter(int fd, bool ownsFd) noexcept : fd_(fd), ownsFd_(ownsFd) {}
  ~BufWriter();
  BufWriter(const BufWriter&) = delete;
  BufWriter& operator=(const BufWriter&) = delete;

  // False once a write has failed (the text is then dropped); errNo() says why.
  // Text that fits the buffer is copied inline: a print per record lands here.
  bool write(const char* p, size_t n) {
    if (buf_ != nullptr && err_ == 0 && n <= kBufSize - len_) {
      // An empty view may have no data pointer: memcpy never sees it.
      if (n > 1)
        std::memcpy(buf_ + len_, p, n);
      else if (n == 1)
        buf_[len_] = *p;  // ORS, mostly
      len_ += n;
      return true;
    }
    return writeSlow(p, n);
  }
  bool write(std::string_view s) { return write(s.data(), s.size()); }
  // A large block (a run of records copied whole) goes out in one write
  // after what is pending, instead of through the buffer.
  bool writeBulk(const char* p, size_t n);
  bool flush();
  // Closes an owned descriptor; false (errno kept in errNo) when close fails.
  bool closeFd();
  int fd() const noexcept { return fd_; }
  int errNo() const noexcept { return err_; }
  size_t pending() const noexcept { return len_; }

 private:
  bool writeSlow(const char* p, size_t n);
  bool writeDirect(const char* p, size_t n);
  bool writeDirect(const char* a, size_t na, const char* b, size_t nb);
  int fd_;
  bool ownsFd_;
  char* buf_ = nullptr;
  size_t len_ = 0;
  int err_ = 0;
};

// Raised when standard output is a pipe whose reader has gone (EPIPE): the run
// ends quietly, as `ombrix ... | head -1` expects. The top level catches it
// before its general handlers and calls exitOnClosedStdout. Later writes to
// standard output are dropped silently.
class StdoutClosed : public std::exception {
 public:
  const char* what() const noexcept override { return "standard output closed"; }
};

// True once standard output failed with EPIPE (its reader went away).
bool stdoutClosedByReader() noexcept;
// Ends the process as a SIGPIPE death would (status 141 to a shell), after
// flushing this thread's output files: what every AWK does when the reader
// of its standard output goes away.
[[noreturn]] void exitOnClosedStdout() noexcept;

// Reports a failed write to standard output or a file (reportOutputError),
// flushes the other output files and ends the process with status 2. A
// failure met while those flush is reported and returns.
void exitOnFailedOutput(std::string_view name, int err) noexcept;
// Called where a fatal error ends the run: from then on a failed write is
// only reported (and fails the status), so the error's own message and
// status still follow.
void noteRunEnding() noexcept;

// Writes "ombrix: " + name + ": " + the system's text for err on standard
// error and marks the run as failed (outputFailed).
void reportOutputError(std::string_view name, int err);
// True once any output error was reported in this process: the top level makes
// the exit status non-zero (2) when it is set.
bool outputFailed() noexcept;

// The process's standard streams, shared by all threads (locked). Standard
// output is buffered (flushed per write when it is a terminal); standard
// error is written at once.
void writeStdout(std::string_view text);
// The two texts as one write (`print` of $0 and ORS): one lock, no joined copy.
void writeStdout(std::string_view text, std::string_view tail);
// A large block of whole records, written past the buffer when it is large.
void writeStdoutBulk(std::string_view text);
void flushStdout();
void writeStderr(std::string_view text);
// A traced call's line on standard error, `<arrow><fn> (<file>:<line>)`, the
// file "<input>" when the program came from none: the interpreter's and a
// compiled program's alike.
void writeTraceCallLine(std::string_view arrow, std::string_view fn, std::string_view file,
                        int64_t line);

enum OutputHandleKind : uint8_t { ohkFile = 0, ohkPipe = 1 };

// One open redirection. Closing is explicit (closeOutputHandle); a handle
// released while open flushes and drops its descriptor, so no text is lost.
struct OutputHandle : RtObject {
  OutputHandle();
  ~OutputHandle();

  OutputHandleKind kind = ohkFile;
  std::string name;             // the redirection's name, for messages
  BufWriter* writer = nullptr;  // nil for the standard streams
  int stdTarget = 0;            // 1 standard output, 2 standard error, else 0
  bool autoFlush = false;       // flush after every write
  bool isOpen = true;
  bool errorReported = false;  // report a failing stream once
  pid_t process = -1;          // ohkPipe: the running command
  int captureOut = -1;         // ohkPipe, collecting: the command's stdout
  int captureErr = -1;         // ohkPipe, collecting: the command's stderr
};

struct OutputEntry {
  std::string name;
  Ref<OutputHandle> handle;
};
using OutputTable = std::vector<OutputEntry>;

// Opens a file for `>` (append false) or `>>`; "/dev/stdout", "/dev/stderr" and
// "/dev/fd/N" are the process's own descriptors. Nil when it cannot be opened.
Ref<OutputHandle> openOutputFile(std::string_view path, bool append);
// Starts the command for `|` (after flushing standard output and every
// output file); nil when it cannot be started. The command writes to the
// program's standard output and error directly; with `collect` its output is
// held in temporary files and written to our streams at close instead.
Ref<OutputHandle> openOutputPipe(std::string_view cmd, bool collect = false);
// Writes text unchanged (the caller added ORS). A failure is reported once per
// handle and marks the run as failed; EPIPE on standard output raises
// StdoutClosed.
void writeRecord(OutputHandle* handle, std::string_view text);
// The same for a text given in two parts (a record and its ORS), written as
// one record.
void writeRecordParts(OutputHandle* handle, std::string_view text, std::string_view end);
// Raises AwkFatalError "ombrix: can't <what> <name> (<system text for err>)",
// the message of a redirection that cannot be opened (what: "redirect to",
// "open pipe to"); err 0 leaves the reason out.
[[noreturn]] void raiseRedirectError(std::string_view what, std::string_view name, int err);
// 0 for a file, the command's status for a pipe, -1 for nil or an OS error.
int closeOutputHandle(OutputHandle* handle);
// Flushes one redirection's buffer (a failure reported as writeRecord does).
void flushOutputHandle(OutputHandle* handle);
// Flushes every file and command opened in this thread, in opening order.
void flushAllOutFiles();
// Closes every handle of the table in order and empties it (end of a run).
void closeOutputTable(OutputTable& table);

void awkFflush(std::string_view name);
int awkSystem(std::string_view cmd);

// N for a name "/dev/fd/N" (N all digits), else -1.
int devFdNumber(std::string_view path) noexcept;

// Index of the entry named `name`, or -1.
int64_t findOutput(const OutputTable& table, std::string_view name) noexcept;

// Start-up of the I/O layer: SIGPIPE ignored (write errors are handled where
// they happen) and the standard streams' final flush registered. Idempotent.
void initIoModule();

}  // namespace ombrix
