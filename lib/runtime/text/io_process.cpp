// Starting and waiting for the shell commands of getline, print | and system.
// posix_spawn keeps the parent's memory untouched (no fork of a large heap)
// and the descriptors we pass are the only ones the child gets beyond 0-2.
#include "runtime/text/io_process.hpp"

#include "runtime/system/capability.hpp"
#include "runtime/system/platform.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace ombrix {

pid_t spawnShellCommand(std::string_view cmd, int stdinFd, int stdoutFd, int stderrFd) {
  std::string text(cmd);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  const int wanted[3] = {stdinFd, stdoutFd, stderrFd};
  int rc = 0;
  for (int target = 0; target < 3 && rc == 0; ++target) {
    if (wanted[target] != kInheritFd && wanted[target] != target)
      rc = posix_spawn_file_actions_adddup2(&actions, wanted[target], target);
  }
  // The program ignores SIGPIPE; its commands must not inherit that.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t emptyMask;
  sigemptyset(&emptyMask);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &emptyMask);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (rc == 0) {
    char sh[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {sh, dashC, text.data(), nullptr};
    rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  noteChildStarted();
  return pid;
}

int waitShellStatus(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) break;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void requireProcessCapability() { capabilityRequire(capProc, "proc"); }

}  // namespace ombrix
