// Runs a piece of C ABI code in a child process and returns what it printed
// and how it ended: entries that end the process (traps, assertions) and
// entries that print are checked on the bytes a user would see.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "runtime/text/io_output.hpp"

namespace ombrix::testing {

struct ChildRun {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out, err;
};

inline std::string slurpFd(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(fd);
  return text;
}

// f runs in the child; a child that returns from f flushes and exits 0.
template <class F>
ChildRun runChild(F&& f) {
  char outName[] = "/tmp/abi-child-outXXXXXX";
  char errName[] = "/tmp/abi-child-errXXXXXX";
  int outFd = mkstemp(outName), errFd = mkstemp(errName);
  unlink(outName);
  unlink(errName);
  flushStdout();  // nothing of ours may be written twice
  ChildRun r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    f();
    flushStdout();
    _exit(0);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = slurpFd(outFd);
  r.err = slurpFd(errFd);
  return r;
}

}  // namespace ombrix::testing
