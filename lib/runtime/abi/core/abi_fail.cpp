// Pending failures of the C ABI and the one exit routine of a compiled
// program.
#include "runtime/abi/core/abi_fail.hpp"

#include "runtime/abi/services/abi_redirect.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "runtime/system/os_utils.hpp"
#include "runtime/system/stack_guard.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/runtime_error.hpp"

namespace ombrix {

namespace {

std::string withOmbrixPrefix(std::string msg) {
  return msg.rfind("ombrix:", 0) == 0 ? msg : "ombrix: " + msg;
}

void writeAllStderr(const char* p, size_t n) noexcept {
  while (n > 0) {
    ssize_t w = ::write(2, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // a closed standard error ends nothing but the message
    }
    p += w;
    n -= size_t(w);
  }
}

}  // namespace

std::string abiFailureText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return "ombrix: out of memory";
  } catch (const StdoutClosed&) {
    return "";
  } catch (const AwkFatalError& x) {
    // A fatal error's text stands as it is, as the interpreter prints it.
    return x.what();
  } catch (const std::exception& x) {
    return withOmbrixPrefix(x.what());
  } catch (...) {
    return "ombrix: the run failed with an unknown error";
  }
}

bool abiReportsOutputFirst(std::exception_ptr e) noexcept {
  try {
    std::rethrow_exception(e);
  } catch (const AwkFatalError&) {
    return false;
  } catch (const AwkFieldError&) {
    return false;
  } catch (const AwkFormatError&) {
    return false;
  } catch (...) {
    return true;
  }
}

void abiRecordFailureText(std::string_view text) noexcept {
  AbiState& s = abi();
  if (s.failed) return;
  s.failed = true;
  s.failOutputFirst = false;
  tAbiResetDue = true;
  try {
    s.failMsg.assign(text);
  } catch (...) {
  }
}

void abiRecordFailure(std::exception_ptr e) noexcept {
  AbiState& s = abi();
  if (s.failed) return;
  try {
    // A reader gone from standard output ends the run as SIGPIPE would.
    std::rethrow_exception(e);
  } catch (const StdoutClosed&) {
    exitOnClosedStdout();
  } catch (...) {
  }
  std::string text;
  try {
    text = abiFailureText(e);
  } catch (...) {
    text = "ombrix: out of memory";
  }
  abiRecordFailureText(text);
  s.failOutputFirst = abiReportsOutputFirst(e);
}

std::string abiTakePendingFailure() noexcept {
  AbiState& s = abi();
  if (!s.failed) return {};
  std::string m = std::move(s.failMsg);
  s.failMsg.clear();
  s.failed = false;
  return m;
}

void abiReportPendingSlow() noexcept {
  AbiState& s = abi();
  if (!s.failed) return;
  // A worker's failure is the carrier's to report, when its entry returns.
  if (threadCurrentSlot() >= 0) return;
  if (s.failOutputFirst) abiExitOutputFirst(2, s.failMsg);
  abiExit(2, s.failMsg);
}

void abiExit(int status, std::string_view message) noexcept {
  abiTraceUnwindAll();
  noteRunEnding();
  // Running out of memory ends as the interpreter's does: the output first.
  if (message == "ombrix: out of memory") exitOutOfMemory();
  // Any other message goes out when the failure happens, before the
  // buffered output is written, as the interpreter reports it.
  if (!message.empty()) {
    std::string line;
    try {
      line.assign(message);
      if (line.back() != '\n') line.push_back('\n');
      writeAllStderr(line.data(), line.size());
    } catch (...) {
      writeAllStderr(message.data(), message.size());
      writeAllStderr("\n", 1);
    }
  }
  // The pipes close before standard output is flushed, as the
  // interpreter's run ends.
  abiCloseRedirectionsQuietly();
  try {
    flushStdout();
  } catch (...) {
  }
  try {
    flushAllOutFiles();
  } catch (...) {
  }
  if (stdoutClosedByReader()) exitOnClosedStdout();
  // What a host program or a foreign function wrote through C's streams
  // goes out too, as the interpreter's exit writes it.
  std::fflush(stdout);
  std::fflush(stderr);
  // No exit handlers run past here: the channel files go now, and the
  // workers that have ended are joined (the running ones end with us).
  runFatalCleanup();
  threadJoinFinished();
  ::_exit(status & 255);
}

void abiExitOutputFirst(int status, std::string_view message) noexcept {
  abiTraceUnwindAll();
  noteRunEnding();
  abiCloseRedirectionsQuietly();
  try {
    flushStdout();
  } catch (...) {
  }
  abiExit(status, message);
}

void abiExitMessageFirst(int status, std::string_view message) noexcept {
  abiTraceUnwindAll();
  std::string line;
  try {
    line.assign(message);
    line.push_back('\n');
    writeAllStderr(line.data(), line.size());
  } catch (...) {
    writeAllStderr(message.data(), message.size());
    writeAllStderr("\n", 1);
  }
  abiExit(status, {});
}

void abiRangeFailure(const char* what, long long index) {
  throw std::out_of_range(std::string(what) + " " + std::to_string(index) + " out of range");
}

}  // namespace ombrix
