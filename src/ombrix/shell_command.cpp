// posix_spawn of the shell with one pipe for the merged output.
#include "shell_command.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/system/os_utils.hpp"

// Runs a command line through the shell, reads its output until the pipe closes and only then
// collects the exit status; shellQuote prepares single words for such a line.
extern char** environ;

namespace ombrix {

std::string shellQuote(std::string_view word) {
  if (word.empty()) return "''";
  bool plain = true;
  for (char c : word) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::strchr("%+-./_:=@", c) != nullptr;
    // strchr also matches the terminator of its search string, so a zero byte would count as plain
    // without the last test.
    plain = plain && ok && c != '\0';
  }
  if (plain) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    // Nothing can be escaped inside single quotes, so the quoting is closed, the quote added in
    // double quotes and the quoting reopened.
    if (c == '\'')
      out += "'\"'\"'";
    else
      out += c;
  }
  out += '\'';
  return out;
}

ShellResult runShellCommand(const std::string& command) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw OsError(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    throw OsError("cannot start /bin/sh: " + std::string(std::strerror(rc)));
  }
  ShellResult res;
  char buf[65536];
  // End of file comes only when no process holds the write end, hence the parent's close above.
  // Draining before waitpid keeps a child with much output from blocking on a full pipe.
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    res.output.append(buf, size_t(n));
  }
  ::close(fds[0]);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3; death by signal 9 gives 137.
  res.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 1;
  return res;
}

}  // namespace ombrix
