// getval reads. No buffering of our own: every byte getval does not return
// stays in the descriptor, so a delimiter read consumes exactly through the
// delimiter and later reads (or another program) see the rest.
#include "runtime/text/getval.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "runtime/text/io_output.hpp"
#include "runtime/text/io_process.hpp"

namespace ombrix {

namespace {

// Serves reads from standard input, files and shell commands through GvSource objects that hold a
// descriptor, an open flag and, for commands, a child pid. File and command reads go through
// readNamed, which opens a name on first use and keeps it in the caller's table, so later reads
// continue where the last one stopped. Every read ends in awkGetval, which first waits if given a
// positive timeout. Sources stay open until gvClose, which also collects a command's status.
void destroyGvSource(RtObject* o) { delete static_cast<GvSource*>(o); }

Ref<GvSource> newGvSource(GvSourceKind kind, int fd) {
  Ref<GvSource> s(new GvSource());
  s->kind = kind;
  s->fd = fd;
  return s;
}

ssize_t readRetry(int fd, void* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// 1 ready, 0 timed out, -1 failed.
int waitReadable(int fd, double timeout) {
  // Fractions of a millisecond are dropped: 1.2345 seconds waits 1234 ms, and 0.0005 becomes 0, a
  // poll that returns at once. The clamp keeps the conversion to int in range.
  double ms = std::trunc(timeout * 1000);
  int wait = ms > 2147483647.0 ? 2147483647 : int(ms);
  struct pollfd p = {fd, POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, wait);
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

GvResult readNamed(GvTable& table, std::string_view name, int64_t n, std::string_view rs,
                   double timeout, Ref<GvSource> (*open)(std::string_view)) {
  // A closed source still in the table matches too, so its name then yields -1 instead of being
  // reopened.
  for (GvEntry& e : table)
    if (e.name == name) return awkGetval(e.source.get(), n, rs, timeout);
  Ref<GvSource> src = open(name);
  if (!src) return GvResult();
  table.push_back(GvEntry{std::string(name), src});
  return awkGetval(src.get(), n, rs, timeout);
}

}  // namespace

GvSource::GvSource() : RtObject(RtTag::rtOther, destroyGvSource) {}

Ref<GvSource> gvMain() { return newGvSource(gvkMain, 0); }

Ref<GvSource> gvOpenFile(std::string_view path) {
  if (path == "-") return newGvSource(gvkFile, 0);
  std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return newGvSource(gvkFile, fd);
}

Ref<GvSource> gvOpenCommand(std::string_view cmd) {
  requireProcessCapability();
  flushAllOutFiles();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  // The parent's copy of the write end is closed right after, since read reports end of input only
  // once no writer is left.
  pid_t pid = spawnShellCommand(cmd, kInheritFd, fds[1], kInheritFd);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return nullptr;
  }
  Ref<GvSource> s = newGvSource(gvkCommand, fds[0]);
  s->process = pid;
  return s;
}

GvResult awkGetval(GvSource* src, int64_t n, std::string_view rs, double timeout) {
  GvResult res;
  if (!src || !src->isOpen) return res;
  if (timeout > 0) {
    int w = waitReadable(src->fd, timeout);
    if (w < 0) return res;
    if (w == 0) {
      res.status = -2;
      return res;
    }
  }
  // One read may return fewer than n bytes, as from a pipe or terminal; that short result still
  // counts as data.
  if (n >= 1) {
    char stack[65536];
    if (n <= int64_t(sizeof stack)) {
      ssize_t r = readRetry(src->fd, stack, size_t(n));
      if (r < 0) return res;
      res.status = r == 0 ? 0 : 1;
      res.text = Str(stack, size_t(r));
      return res;
    }
    std::string big(size_t(n), '\0');
    ssize_t r = readRetry(src->fd, big.data(), size_t(n));
    if (r < 0) return res;
    res.status = r == 0 ? 0 : 1;
    res.text = Str(big.data(), size_t(r));
    return res;
  }
  char delim = rs.empty() ? '\n' : rs[0];
  std::string got;
  bool any = false;
  for (;;) {
    char c;
    ssize_t r = readRetry(src->fd, &c, 1);
    if (r < 0) {
      res.status = -1;
      res.text = Str(got);
      return res;
    }
    if (r == 0) {
      // Input "ab" without a delimiter gives status 1 and "ab"; the next call finds nothing and
      // gives 0. An empty record before a delimiter gives 1 with empty text.
      res.status = any ? 1 : 0;
      res.text = Str(got);
      return res;
    }
    any = true;
    if (c == delim) break;
    got.push_back(c);
  }
  res.status = 1;
  res.text = Str(got);
  return res;
}

GvResult awkGetvalMain(Ref<GvSource>& mainSrc, int64_t n, std::string_view rs, double timeout) {
  if (!mainSrc) mainSrc = gvMain();
  return awkGetval(mainSrc.get(), n, rs, timeout);
}

GvResult awkGetvalFile(GvTable& table, std::string_view path, int64_t n, std::string_view rs,
                       double timeout) {
  return readNamed(table, path, n, rs, timeout, gvOpenFile);
}

GvResult awkGetvalCommand(GvTable& table, std::string_view cmd, int64_t n, std::string_view rs,
                          double timeout) {
  return readNamed(table, cmd, n, rs, timeout, gvOpenCommand);
}

int gvClose(GvSource* src) {
  if (!src || !src->isOpen) return -1;
  // Cleared before any closing, so a second call returns -1 and cannot close a reused descriptor
  // number.
  src->isOpen = false;
  switch (src->kind) {
    case gvkMain:
      return 0;
    case gvkFile:
      if (src->fd != 0) ::close(src->fd);
      return 0;
    case gvkCommand: {
      // Closing the read end before waiting keeps a child that is still writing from blocking
      // forever on a full pipe.
      int rc = ::close(src->fd);
      int status = waitShellStatus(src->process);
      src->process = -1;
      return rc != 0 ? -1 : status;
    }
  }
  return -1;
}

void closeGvTable(GvTable& table) {
  for (GvEntry& e : table) gvClose(e.source.get());
  table.clear();
}

}  // namespace ombrix
