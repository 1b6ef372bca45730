// The OS and time built-ins (process identity, environment, working
// directory, sleeping, the monotonic clock, alarms, signals to processes) and
// ombrixExitProcess, the runtime's one exit path.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// An operating-system failure these services raise (a failed message write,
// an alarm out of range).
class OsError : public std::runtime_error {
 public:
  explicit OsError(const std::string& msg) : std::runtime_error(msg) {}
};

// Flushes standard output, then standard error, and exits with status & 255
// (C library exit handlers run); once standard output's reader has gone, the
// process ends as a SIGPIPE death instead.
[[noreturn]] void ombrixExitProcess(int64_t status);
// The end of a run whose allocation failed, wherever it failed: what
// standard output holds goes out, then "ombrix: out of memory", status 2.
// Allocates nothing itself.
[[noreturn]] void exitOutOfMemory() noexcept;

// Writes the whole text on descriptor 2; OsError when the write fails.
void writeStderrOrThrow(std::string_view text);
// The same, ignoring failures (paths that are about to exit).
void writeStderrQuiet(std::string_view text) noexcept;

// A signal number from a name or number value; -1 when nothing matches.
int32_t resolveSignal(const AwkValue& v);

AwkValue dkNativeOsGetcwd();
AwkValue dkNativeOsGetpid();
AwkValue dkNativeOsHostname();
AwkValue dkNativeOsSetenv(const AwkValue& name, const AwkValue& value);
AwkValue dkNativeOsUnsetenv(const AwkValue& name);
AwkValue dkNativeOsChdir(const AwkValue& path);
[[noreturn]] void dkNativeOsExit(const AwkValue& code);
AwkValue dkNativeTimeSleep(const AwkValue& seconds);
AwkValue dkNativeOsSleep(const AwkValue& seconds);
AwkValue dkNativeOsKill(const AwkValue& pid, const AwkValue& sig);
AwkValue dkNativeOsRaise(const AwkValue& sig);
AwkValue dkNativeOsAlarm(const AwkValue& seconds);
AwkValue dkNativeOsGetppid();
AwkValue dkNativeOsGetuid();
AwkValue dkNativeOsGeteuid();
AwkValue dkNativeOsGetgid();
AwkValue dkNativeOsGetegid();
AwkValue dkNativeTimeMonotonic();
// Whole seconds since the epoch.
AwkValue rtTimeNow();

// The sleep behind the two sleep built-ins, on a plain number: 0 after the
// full time, -1 for a negative time, a failure, or a caught signal.
int sleepSeconds(double seconds) noexcept;
// Monotonic seconds that never decrease on one thread; -1 on failure.
double monotonicSeconds() noexcept;

}  // namespace ombrix
