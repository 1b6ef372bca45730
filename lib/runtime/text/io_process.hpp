// Commands of the AWK I/O built-ins: "/bin/sh -c text" started with
// posix_spawn over close-on-exec pipes, and the wait that turns the child's
// end into the status a shell reports. Shared by getline, print | and system.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace ombrix {

// Where a child's standard stream comes from: kInherit keeps the program's.
constexpr int kInheritFd = -1;

// Starts "/bin/sh" "-c" cmd in the program's environment and directory, with
// the given descriptors as its standard input, output and error. SIGPIPE and
// the signal mask are reset to their defaults in the child. Returns the pid,
// or -1 when the system cannot start it (errno is kept).
pid_t spawnShellCommand(std::string_view cmd, int stdinFd, int stdoutFd, int stderrFd);

// Waits for the child: its exit code (0 to 255), or 128 plus the signal that
// ended it; -1 on an OS error.
int waitShellStatus(pid_t pid);

// The process capability check made before a command starts: ends the
// process with status 2 when the innermost capability scope lacks "proc".
void requireProcessCapability();

}  // namespace ombrix
