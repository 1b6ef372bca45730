// Redirected output of compiled programs: the process-wide stream tables
// and the entries that write through them. Writes to a stream happen under
// the tables' lock, since a stream's buffer is shared by every thread.
#include "runtime/abi/services/abi_redirect.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/core/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/io.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/io_process.hpp"
#include "runtime/value/runtime_error.hpp"

namespace ombrix {

namespace {

// Recursive: a failure met while the lock is held may end the process, and
// the exit routine closes the tables too.
struct SharedOutputs {
  std::recursive_timed_mutex mu;
  OutputTable files, pipes;
};

// Never destroyed: threads may still write while the process exits.
SharedOutputs& shared() {
  static SharedOutputs* t = new SharedOutputs;
  return *t;
}

using Lock = std::lock_guard<std::recursive_timed_mutex>;

// The lock, if it comes free within the limit. Polled: the thread
// sanitizer does not follow the timed wait of a recursive mutex, and would
// take the unlock after it for one of a mutex never locked.
bool lockWithin(std::recursive_timed_mutex& mu, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!mu.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

OutputHandle* findOpen(OutputTable& t, std::string_view name) {
  for (OutputEntry& e : t)
    if (e.name == name) return e.handle.get();
  return nullptr;
}

void flushShared(SharedOutputs& o) {
  for (OutputTable* t : {&o.files, &o.pipes})
    for (OutputEntry& e : *t) flushOutputHandle(e.handle.get());
}

// The stream for a target; the lock is held.
OutputHandle* streamFor(SharedOutputs& o, std::string_view target, int kind) {
  OutputTable& t = kind == 3 ? o.pipes : o.files;
  if (OutputHandle* h = findOpen(t, target)) return h;
  // What the program wrote so far, from any thread, comes before the
  // command's own output.
  if (kind == 3) flushShared(o);
  errno = 0;
  Ref<OutputHandle> h = kind == 3 ? openOutputPipe(target) : openOutputFile(target, kind == 2);
  if (!h) raiseRedirectError(kind == 3 ? "open pipe to" : "redirect to", target, errno);
  t.push_back(OutputEntry{std::string(target), h});
  return h.get();
}

}  // namespace

void abiRedirWrite(std::string_view target, int kind, std::string_view text,
                   std::string_view tail) {
  if (kind < 1 || kind > 3) return;
  SharedOutputs& o = shared();
  Lock g(o.mu);
  OutputHandle* h = streamFor(o, target, kind);
  if (tail.empty())
    writeRecord(h, text);
  else
    writeRecordParts(h, text, tail);
}

int abiCloseByName(AbiState& s, std::string_view name) {
  // Input streams are the thread's own; close looks at them first.
  auto named = [name](const InputEntry& e) { return e.name == name; };
  bool input = std::any_of(s.ombrixOpenInFiles.begin(), s.ombrixOpenInFiles.end(), named) ||
               std::any_of(s.ombrixOpenInCmds.begin(), s.ombrixOpenInCmds.end(), named);
  OutputTable files, pipes;
  if (!input) {
    // The stream leaves the shared tables under the lock and is closed
    // without it: closing a pipe waits for its command, which may wait for
    // what another thread of the program writes.
    SharedOutputs& o = shared();
    Lock g(o.mu);
    for (auto [from, to] : {std::pair{&o.files, &files}, std::pair{&o.pipes, &pipes}}) {
      int64_t at = findOutput(*from, name);
      if (at < 0) continue;
      to->push_back(std::move((*from)[size_t(at)]));
      from->erase(from->begin() + at);
      break;
    }
  }
  return awkClose(name, s.ombrixOpenInFiles, s.ombrixOpenInCmds, files, pipes);
}

void abiFflush(std::string_view name) {
  SharedOutputs& o = shared();
  Lock g(o.mu);
  flushShared(o);
  awkFflush(name);
}

int abiSystem(std::string_view cmd) {
  requireProcessCapability();
  SharedOutputs& o = shared();
  {
    Lock g(o.mu);
    flushStdout();
    flushShared(o);
    flushAllOutFiles();
  }
  // The command runs without the lock: it may wait for what another
  // thread of the program writes.
  pid_t pid = spawnShellCommand(cmd, kInheritFd, kInheritFd, kInheritFd);
  if (pid < 0) return -1;
  return waitShellStatus(pid);
}

void abiCloseRedirections() {
  SharedOutputs& o = shared();
  Lock g(o.mu);
  std::exception_ptr first;
  // Pipes before files, in the interpreter's order.
  for (OutputTable* t : {&o.pipes, &o.files}) {
    for (OutputEntry& e : *t) {
      try {
        closeOutputHandle(e.handle.get());
      } catch (...) {
        if (!first) first = std::current_exception();
      }
    }
    t->clear();
  }
  if (first) std::rethrow_exception(first);
}

void abiCloseRedirectionsQuietly() noexcept {
  SharedOutputs& o = shared();
  // Another thread may be stuck writing to a full pipe: the exit goes on
  // without closing rather than hang.
  if (!lockWithin(o.mu, std::chrono::seconds(2))) return;
  try {
    closeOutputTable(o.pipes);
    closeOutputTable(o.files);
  } catch (...) {
  }
  o.mu.unlock();
}

void abiDropRedirections() noexcept {
  SharedOutputs& o = shared();
  Lock g(o.mu);
  o.files.clear();
  o.pipes.clear();
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_redir_write(const char* target, int kind, const char* text) {
  abiGuardVoid([&](AbiState&) { abiRedirWrite(cText(target), kind, cText(text)); });
}

// printf output that may hold NUL bytes.
void ombrix_redir_write_nstr(const char* target, int kind, ombrix_nstr_t text) {
  abiGuardVoid([&](AbiState&) {
    abiRedirWrite(cText(target), kind,
                  std::string_view(text.p ? text.p : "", text.p ? size_t(text.n) : 0));
  });
}

// `print > target` with no arguments: the record and ORS written as two
// parts, so no line is built per record.
void ombrix_redir_print_record(const char* target, int kind) {
  abiGuardVoid([&](AbiState& s) {
    abiRedirWrite(cText(target), kind, ombrixCurrentRecordText(s).view(), s.gOmbrixORS.view());
  });
}

void ombrix_redir_print_end(const char* target, int kind) {
  abiGuardVoid([&](AbiState& s) {
    Str line = ombrixPrintStagePop(s);
    abiRedirWrite(cText(target), kind, line.view(), s.gOmbrixORS.view());
  });
}

}  // extern "C"
