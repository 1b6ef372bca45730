// The host-specific calls of the runtime in one small layer: host names, the
// running executable's path, the temporary directory and running a procedure
// on a thread with a large stack. Everything else stays portable POSIX.
#pragma once

#include <cstddef>
#include <string>

namespace ombrix {

// Names of the host as the toolchain reports them (where a build key or a
// cache directory names the operating system and the machine).
const char* hostOsName() noexcept;    // "linux"
const char* hostArchName() noexcept;  // "x86_64"

// Whether this process ever started a child of its own (a command, a
// coprocess, a hatchling): one, or a process it started in turn, may know
// the names of this process's channels.
void noteChildStarted() noexcept;
bool anyChildStarted() noexcept;

// Absolute path of the running executable; empty when it cannot be found.
std::string executablePath();

// The running executable's build id (the linker's digest of the file it
// wrote, from its GNU build-id note) in lower-case hex, read from memory;
// empty when it was linked without one.
std::string executableBuildId();

// A C function a program declared against a system header: from the running
// program and the libraries loaded into it, then from the C library's math
// library, which a C program using <math.h> links with (this executable
// carries its own copy of the maths it uses, so libm is not loaded here).
// Null when neither has it. Both handles are opened once and kept.
void* hostHeaderSymbol(const char* symbol);
// The first of TMPDIR, TEMP, TMP, TEMPDIR that is set and non-empty, else
// "/tmp".
std::string tempDirectory();

// Runs fn(arg) on a stack `stackBytes` large (reserved, committed only as it
// is used): the calling thread switches to a mapping of that size, or under
// the sanitizers a new thread of that size runs it while the caller waits.
// Raising RLIMIT_STACK does not grow an already running main thread on
// Linux, so deep recursion runs there instead. Falls back to smaller stacks,
// and finally to calling fn on the current stack, when the system refuses.
// Returns fn's result.
int runOnLargeStack(int (*fn)(void*), void* arg, size_t stackBytes);
// The threads that only wait for a job runOnLargeStack runs on a thread of
// its own: they can neither send nor receive, so a count of the threads that
// might leaves them out.
int largeStackWaiters() noexcept;

// The program thread's stack: as large as the raised stack limit, so that
// a recursion that never ends reaches the overflow message having used
// that much, not gigabytes. The sanitizers put several times the room
// around every frame, so the same recursion needs a larger stack there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OMBRIX_BIG_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OMBRIX_BIG_FRAMES 1
#endif
#endif
#ifdef OMBRIX_BIG_FRAMES
constexpr size_t kProgramStackBytes = size_t(4) << 30;
#else
constexpr size_t kProgramStackBytes = size_t(512) << 20;
#endif

}  // namespace ombrix
