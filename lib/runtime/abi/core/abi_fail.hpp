// Failures inside the C ABI: no C++ exception crosses into emitted C. An
// entry that meets one records the first failure's text as pending and
// returns its zero result; later entries stop at their first check, and the
// report points (value reset, next record, frame push and pop, shutdown)
// print it once and end the process with status 2.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "runtime/abi/core/abi_state.hpp"

namespace ombrix {

// The text the interpreter prints for an exception that ends a run.
std::string abiFailureText(std::exception_ptr e);
// Records the exception as the pending failure unless one is pending already.
void abiRecordFailure(std::exception_ptr e) noexcept;
void abiRecordFailureText(std::string_view text) noexcept;
// Whether the interpreter writes the message of a run-ending exception
// after the output printed so far: every one but its fatal errors (fatal,
// field and format errors), which go out when they happen.
bool abiReportsOutputFirst(std::exception_ptr e) noexcept;

// Runs body(state) unless a failure is pending; whatever it throws becomes
// the pending failure and the result is `zero`.
template <class R, class F>
[[gnu::always_inline]] inline R abiGuard(R zero, F&& body) noexcept {
  AbiState& s = abi();
  if (__builtin_expect(s.failed, 0)) return zero;
  try {
    return body(s);
  } catch (...) {
    abiRecordFailure(std::current_exception());
    return zero;
  }
}
template <class F>
[[gnu::always_inline]] inline void abiGuardVoid(F&& body) noexcept {
  AbiState& s = abi();
  if (__builtin_expect(s.failed, 0)) return;
  try {
    body(s);
  } catch (...) {
    abiRecordFailure(std::current_exception());
  }
}

// The report point: on the main thread a pending failure ends the process
// (its text, status 2); on a worker thread it stays for the carrier, which
// fails the worker with it when its entry returns. The test is inline: the
// record loop passes a report point several times per record.
void abiReportPendingSlow() noexcept;
[[gnu::always_inline]] inline void abiReportPending() noexcept {
  AbiState* s = tAbiState;
  if (__builtin_expect(s != nullptr && s->failed, 0)) abiReportPendingSlow();
}

// Runs body; whatever it throws becomes the pending failure, reported at
// once, and the result is `zero`. For entries whose callers (the Nim build)
// have no report point of their own between calls.
template <class R, class F>
R abiGuardReported(R zero, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    abiRecordFailure(std::current_exception());
    abiReportPending();
    return zero;
  }
}

// This thread's state when it exists and no failure is pending, else null:
// the entries' fast paths run on it, everything else takes the guarded way.
[[gnu::always_inline]] inline AbiState* abiReadyState() noexcept {
  AbiState* s = tAbiState;
  return __builtin_expect(s != nullptr && !s->failed, 1) ? s : nullptr;
}
// The pending failure's text, cleared; empty when none.
std::string abiTakePendingFailure() noexcept;
// On a hatch worker, once the program's entry returned `status`: that
// status, or the failure the entry left pending thrown as the worker's
// TaskError after the output it had collected has gone to the parent.
int64_t abiHatchWorkerStatus(int status);

// Writes the exit lines of the traced calls still under way on this thread,
// innermost first: a run that ends inside them leaves them as the
// interpreter's unwinding does, before its message and output.
void abiTraceUnwindAll() noexcept;

// The one way a compiled program ends early: standard output flushed, every
// output of this thread closed and its commands waited for, the message
// written in one piece (a newline added when it lacks one), then _exit.
// A closed standard error changes nothing.
[[noreturn]] void abiExit(int status, std::string_view message) noexcept;
// The same with the message written before the output is flushed, as the
// interpreter's fatal errors (an integer overflow) are.
[[noreturn]] void abiExitMessageFirst(int status, std::string_view message) noexcept;
// The same with what the program printed written first, as the interpreter
// reports a refused store.
[[noreturn]] void abiExitOutputFirst(int status, std::string_view message) noexcept;

// Throws the range failure of a handle or slot outside its table.
[[noreturn]] void abiRangeFailure(const char* what, long long index);

}  // namespace ombrix
