// The coprocess table and its operations. Children start through posix_spawn
// (the environment and the directory change prepared in the parent, so
// nothing runs between fork and exec); exec failures come back as the spawn's
// own error. Output of a child is read through one read-ahead buffer per
// stream, shared by the line and raw readers, so no byte is lost between them.
#include "runtime/tasks/coprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "runtime/collections/collection_box.hpp"
#include "runtime/collections/collections.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/system/platform.hpp"
#include "runtime/tasks/coop.hpp"
#include "runtime/tasks/task_error.hpp"
#include "runtime/tasks/thread_carrier.hpp"
#include "runtime/value/value_number.hpp"

// Keeps a table of child processes under integer tokens and offers two sets of calls over it:
// script operations that take and return AwkValue, and line-based ones that take a token directly.
// A spawn builds pipes, starts the child and records it; reads and writes then look the entry up
// by token, and its exit code is noted when the child is reaped. Closing or waiting can drop the
// entry, but the code stays available in a second map. Liveness, exit code and kill also accept
// coop and thread handles, which are sorted out before the value is read as a token. A line
// receive inside the coop scheduler gives up its turn instead of blocking the thread while other
// tasks can run.
extern char** environ;

namespace ombrix {

namespace {

// One output stream of a child. Once eof is set no further read is tried, but buf may still hold
// bytes to hand out, so readers look at buf first.
struct ReadSide {
  int fd = -1;
  std::string buf;  // read ahead, not yet returned
  bool eof = false;
};

// exitCode means something only once reaped is set, and reaped must be set by whoever collects the
// child, since a second waitpid on the same pid would fail or hit another child. A descriptor of
// -1 means the stream was not piped or is already closed.
struct CoprocEntry {
  int pid = -1;
  bool reaped = false;
  int64_t exitCode = 0;
  int inFd = -1;
  ReadSide out, err;
};

// Guards the two maps and the token counter, not the fields inside an entry. It is not recursive,
// so recordExit and entryOf must not be called with it held.
std::mutex gLock;
std::unordered_map<int64_t, std::shared_ptr<CoprocEntry>> gCoprocs;
// Exit codes by token, written when a child is reaped, so they outlive the entry in gCoprocs.
std::unordered_map<int64_t, int64_t> gClosedExit;
// Tokens start at 1 and are not reused, which leaves 0 free to report a failed spawn.
int64_t gNextToken = 1;
thread_local bool tTimedOut = false;

using Clock = std::chrono::steady_clock;

void requireProc() { capabilityRequire(capProc, "proc"); }

// Returns a shared pointer, so an entry erased from the table by another caller stays valid until
// this user lets go of it.
std::shared_ptr<CoprocEntry> entryOf(int64_t token) {
  std::lock_guard<std::mutex> lk(gLock);
  auto it = gCoprocs.find(token);
  return it == gCoprocs.end() ? nullptr : it->second;
}

void recordExit(int64_t token, int64_t code) {
  // A negative code means the status could not be had; leaving it out gives the same answer later,
  // as a missing token also reads as -1.
  if (code < 0) return;
  std::lock_guard<std::mutex> lk(gLock);
  gClosedExit[token] = code;
}

int64_t record(std::shared_ptr<CoprocEntry> e) {
  std::lock_guard<std::mutex> lk(gLock);
  int64_t t = gNextToken++;
  gCoprocs[t] = std::move(e);
  return t;
}

// Resets the descriptor to -1, so closing twice is harmless and cannot hit a number the system has
// since given to another file.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Reads once into side.buf; false at end of output or on error.
bool fill(ReadSide& side) {
  if (side.fd < 0 || side.eof) return false;
  // One call takes at most 64 KiB. The read blocks when nothing is there, so callers that must not
  // wait ask awaitReadable first.
  char tmp[65536];
  for (;;) {
    ssize_t n = ::read(side.fd, tmp, sizeof tmp);
    if (n > 0) {
      side.buf.append(tmp, size_t(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // A read error is treated like the end of output: later calls return false at once, and what
    // was buffered before stays readable.
    side.eof = true;
    return false;
  }
}

// Waits for input for at most ms (negative: no limit); true when readable.
bool awaitReadable(int fd, int64_t ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, ms < 0 ? -1 : int(ms));
    if (r < 0 && errno == EINTR) continue;
    // A closed pipe also makes poll return a positive count, so true can mean end of output; the
    // following fill finds that out. A time-out or a poll error gives false.
    return r > 0;
  }
}

// One line (without its newline) from the side; the rest of a last line
// without newline at end of output.
bool readLine(ReadSide& side, std::string& line) {
  // With "a\nb" and then end of output, the calls give "a", then "b", then false. An empty line
  // gives true with an empty string, so only the return value tells it from the end.
  for (;;) {
    size_t nl = side.buf.find('\n');
    if (nl != std::string::npos) {
      line.assign(side.buf, 0, nl);
      side.buf.erase(0, nl + 1);
      return true;
    }
    if (!fill(side)) {
      if (side.buf.empty()) return false;
      line = std::move(side.buf);
      // A moved-from string has no promised content; without the clear, the last line could be
      // returned again.
      side.buf.clear();
      return true;
    }
  }
}

bool writeAll(int fd, std::string_view s) {
  // A pipe may take only part of the text, so the loop goes on with what is left. It blocks while
  // the pipe is full.
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    s.remove_prefix(size_t(n));
  }
  return true;
}

// A non-blocking look at the child: true when it has ended (and is reaped).
bool pollExit(int64_t token, CoprocEntry& e) {
  if (e.reaped) return true;
  // Passing -1 to waitpid would collect any child of this process, so an entry without a pid never
  // gets that far.
  if (e.pid < 0) return true;
  int status = 0;
  pid_t r = ::waitpid(e.pid, &status, WNOHANG);
  if (r == 0) return false;
  // Set on failure as well: if waitpid reports an error, the status is lost for good and the code
  // becomes -1 instead of the child being asked after again.
  e.reaped = true;
  e.exitCode = r == e.pid ? decodeWaitStatus(status) : -1;
  recordExit(token, e.exitCode);
  return true;
}

// The blocking counterpart of pollExit. A child reaped earlier answers from the stored code, so
// repeated waits return the same value.
int64_t waitBlocking(int64_t token, CoprocEntry& e) {
  if (e.reaped) return e.exitCode;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(e.pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  e.reaped = true;
  e.exitCode = r == e.pid ? decodeWaitStatus(status) : -1;
  recordExit(token, e.exitCode);
  return e.exitCode;
}

AwkValue str(std::string s) { return newAwkValue(std::move(s)); }
AwkValue num(int64_t n) { return newAwkValue(n); }

// The paths to try for a command, in PATH order. A name with a slash is used as it is. For PATH
// "/usr/bin::/bin" and "ls" this gives "/usr/bin/ls", "./ls" and "/bin/ls", as an empty piece
// stands for the current directory.
std::vector<std::string> candidates(const std::string& cmd) {
  if (cmd.find('/') != std::string::npos) return {cmd};
  // The search uses the parent's own PATH; an override in the spawn options reaches only the
  // child's environment.
  const char* p = std::getenv("PATH");
  std::string path = p ? p : "/usr/bin:/bin";
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t c = path.find(':', start);
    std::string piece = path.substr(start, c == std::string::npos ? std::string::npos : c - start);
    if (piece.empty()) piece = ".";
    out.push_back(piece + (piece.back() == '/' ? "" : "/") + cmd);
    if (c == std::string::npos) break;
    start = c + 1;
  }
  return out;
}

// An HTTP message in acc is complete at `need` (or at end when chunked).
struct HttpFrame {
  // What the header said, kept between calls of httpComplete so that it is parsed once while the
  // body is still arriving. -1 means not found yet, or no usable length.
  int64_t headerEnd = -1;
  int64_t contentLength = -1;
  bool chunked = false;
};

std::string trimLower(std::string_view s, bool lower) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  std::string out(s.substr(a, b - a + 1));
  if (lower)
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// A whole run of decimal or hexadecimal digits, leading zeros and all,
// into n: false when it is empty, holds another character or passes 64 bits.
bool readDigits(std::string_view s, unsigned base, uint64_t& n) {
  if (s.empty()) return false;
  n = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = unsigned(c - '0');
    else if (base == 16 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
      d = unsigned((c | 0x20) - 'a' + 10);
    else
      return false;
    // Tests before multiplying, so n never wraps. In base 10, 18446744073709551616 fails at its
    // last digit: n is 1844674407370955161, and (UINT64_MAX - 6) / 10 is one less.
    if (n > (UINT64_MAX - d) / base) return false;
    n = n * base + d;
  }
  return true;
}

// Complete: acc is cut to the message and the rest goes to rest.
bool httpComplete(std::string& acc, HttpFrame& f, std::string& rest) {
  if (f.headerEnd < 0) {
    // The blank line ends the header. Until it has arrived nothing is parsed, and the next call
    // searches again with more data.
    size_t he = acc.find("\r\n\r\n");
    if (he == std::string::npos) return false;
    f.headerEnd = int64_t(he);
    std::string_view head(acc.data(), he);
    size_t pos = 0;
    while (pos <= head.size()) {
      size_t e = head.find("\r\n", pos);
      std::string_view line =
          head.substr(pos, e == std::string_view::npos ? std::string_view::npos : e - pos);
      size_t colon = line.find(':');
      // A start line such as "HTTP/1.1 200 OK" has no colon and is passed over.
      if (colon != std::string_view::npos && colon > 0) {
        std::string name = trimLower(line.substr(0, colon), true);
        std::string value = trimLower(line.substr(colon + 1), false);
        if (name == "content-length") {
          // An unreadable or too large length leaves -1, as if the header were not there, and a
          // later Content-Length line replaces an earlier one.
          f.contentLength = -1;
          uint64_t n = 0;
          if (readDigits(value, 10, n) && n <= uint64_t(INT64_MAX)) f.contentLength = int64_t(n);
        } else if (name == "transfer-encoding") {
          // Only the last coding in the list decides how the body is framed: "gzip, chunked"
          // counts as chunked, "chunked, gzip" does not.
          size_t comma = value.rfind(',');
          std::string last =
              trimLower(comma == std::string::npos ? value : value.substr(comma + 1), true);
          if (last == "chunked") f.chunked = true;
        }
      }
      if (e == std::string_view::npos) break;
      pos = e + 2;
    }
  }
  size_t body = size_t(f.headerEnd) + 4;
  if (f.contentLength >= 0) {
    // With the blank line found at 20 and a length of 5, body is 24 and need is 29. If 31 bytes
    // have come, the last 2 belong to the next message and go to rest.
    size_t need = body + size_t(f.contentLength);
    if (acc.size() < need) return false;
    rest = acc.substr(need);
    acc.resize(need);
    return true;
  }
  if (f.chunked) {
    // The chunks are walked from the start of the body on each call, since no position is kept
    // between calls.
    size_t p = body;
    for (;;) {
      size_t e = acc.find("\r\n", p);
      if (e == std::string::npos) return false;
      std::string line = trimLower(std::string_view(acc).substr(p, e - p), false);
      // Anything after a semicolon on the size line is a chunk extension and plays no part in the
      // size.
      size_t semi = line.find(';');
      if (semi != std::string::npos) line = trimLower(line.substr(0, semi), false);
      // A size past 64 bits can never arrive whole.
      uint64_t size = 0;
      if (!readDigits(line, 16, size)) return false;
      if (size == 0) return true;
      // Besides saying that the chunk is not here yet, this keeps the sum below from wrapping on a
      // huge size.
      if (size > acc.size()) return false;
      // Skips the size line's break, the data and the break after the data. For "5\r\nhello\r\n"
      // starting at p, e is p + 1 and the next size line starts at p + 10.
      p = e + 2 + size + 2;
      if (p > acc.size()) return false;
    }
  }
  // With neither a length nor chunks, only the end of output ends the message;
  // dkNativeCoprocReadAll handles that case.
  return false;
}

}  // namespace

// Follows the shell's convention: exit 3 gives 3, and death by SIGKILL, signal 9, gives 137. Any
// other status gives -1.
int64_t decodeWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Turns a list or a numbered dict into program arguments. On false, argv may already hold the
// arguments taken before the bad one, so callers must not use it.
bool extractArgvSeq(const AwkValue& v, std::vector<std::string>& argv) {
  argv.clear();
  DorrikinCollection* c = heldCollection(v);
  if (!c) return false;
  auto take = [&argv](const CollectionVal& cv) {
    if (cv.kind != cvkScalar) return false;
    Str s = toStr(cv.scalarVal);
    // The arguments are passed on as C strings, which a NUL byte would cut short, so such text is
    // refused.
    if (hasNul(s.view())) return false;
    argv.emplace_back(s.view());
    return true;
  };
  if (c->kind == ckList) {
    ElementSeq seq = elementSequence(v);
    for (size_t i = 0; i < seq.size(); ++i)
      if (!take(seq[i])) return false;
  } else if (c->kind == ckDict) {
    ensureDictDataSynced(c);
    std::map<std::string, const CollectionVal*> byKey;
    for (const auto& e : c->dict().dictData) byKey[std::string(e.key.view())] = &e.value;
    size_t n = byKey.size();
    // A dict may count from 0 or from 1. Keys "1" and "2" give base 1 and two arguments; keys "1"
    // and "3" fail, because "2" is looked for and missing. The order in which the dict stores its
    // keys does not matter.
    size_t base = byKey.count("0") ? 0 : byKey.count("1") ? 1 : 2;
    if (base == 2) return false;
    for (size_t i = 0; i < n; ++i) {
      auto it = byKey.find(std::to_string(base + i));
      if (it == byKey.end() || !take(*it->second)) return false;
    }
  } else {
    return false;
  }
  return !argv.empty() && !argv[0].empty();
}

// Fills opts from a dict and refuses the whole set on an unknown key or a wrong value, at which
// point opts may be partly filled. The detach option cannot be set from here.
bool parseSpawnOpts(const AwkValue& v, SpawnOpts& opts) {
  DorrikinCollection* c = heldCollection(v);
  if (!c) return false;
  // An empty list is accepted as no options at all.
  if (c->kind == ckList) return collectionCount(*c) == 0;
  if (c->kind != ckDict) return false;
  ensureDictDataSynced(c);
  for (const auto& e : c->dict().dictData) {
    std::string_view key = e.key.view();
    const CollectionVal& val = e.value;
    if (key == "env") {
      if (val.kind != cvkCollection || val.collVal->kind != ckDict) return false;
      DorrikinCollection* env = val.collVal.get();
      ensureDictDataSynced(env);
      for (const auto& kv : env->dict().dictData) {
        std::string_view k = kv.key.view();
        // An equals sign in a name would shift the border between name and value in the
        // "name=value" form the child receives.
        if (k.empty() || k.find('=') != std::string_view::npos || hasNul(k)) return false;
        if (kv.value.kind != cvkScalar) return false;
        Str s = toStr(kv.value.scalarVal);
        if (hasNul(s.view())) return false;
        opts.env.emplace_back(std::string(k), std::string(s.view()));
      }
      continue;
    }
    if (val.kind != cvkScalar) return false;
    if (key == "cwd") {
      Str s = toStr(val.scalarVal);
      if (hasNul(s.view())) return false;
      opts.cwd = std::string(s.view());
    } else if (key == "stdin" || key == "stdout" || key == "stderr") {
      bool on = toNum(val.scalarVal) > 0;
      (key == "stdin" ? opts.pipeStdin : key == "stdout" ? opts.pipeStdout : opts.pipeStderr) = on;
    } else {
      return false;
    }
  }
  return true;
}

// Starts the child and passes the parent's pipe ends to the caller in fds, in the order stdin,
// stdout, stderr, with -1 where no pipe was asked for. The caller then owns them and must also
// reap pid. On false there is no child and no descriptor is left open.
bool spawnArgv(const std::vector<std::string>& argv, const SpawnOpts& opts, int& pid, int fds[3]) {
  fds[0] = fds[1] = fds[2] = -1;
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<std::string> cands = candidates(argv[0]);
  std::vector<char*> args;
  // These pointers lead into the strings of argv, which must stay unchanged until the spawn is
  // done.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child's environment, built here: the parent's with the overrides.
  std::vector<std::string> envStore;
  for (char** e = environ; e && *e; ++e) envStore.emplace_back(*e);
  for (const auto& [k, val] : opts.env) {
    // The equals sign is part of the comparison, so an override of "PATH" does not touch
    // "PATHS=...".
    std::string prefix = k + "=";
    bool replaced = false;
    for (std::string& s : envStore)
      if (s.compare(0, prefix.size(), prefix) == 0) {
        s = prefix + val;
        replaced = true;
      }
    if (!replaced) envStore.push_back(prefix + val);
  }
  // Taken only once envStore is complete: adding another string could move the stored ones and
  // leave these pointers dangling.
  std::vector<char*> envp;
  for (std::string& s : envStore) envp.push_back(s.data());
  envp.push_back(nullptr);

  bool want[3] = {opts.pipeStdin, opts.pipeStdout, opts.pipeStderr};
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  auto closeAll = [&] {
    for (auto& p : pipes) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
  };
  // Close-on-exec keeps the pipe ends out of this and other children; only the copies that dup2
  // makes in the child survive the exec. A child holding a stray write end would keep a reader
  // from ever seeing the end.
  for (int i = 0; i < 3; ++i)
    if (want[i] && ::pipe2(pipes[i], O_CLOEXEC) != 0) {
      closeAll();
      return false;
    }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int i = 0; i < 3; ++i)
    if (want[i]) posix_spawn_file_actions_adddup2(&fa, i == 0 ? pipes[0][0] : pipes[i][1], i);
  // The actions run in the order they were added, so with detach the null device replaces whatever
  // the pipes put on 0, 1 and 2.
  if (opts.detach) {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling (we ignore SIGPIPE).
  sigset_t def;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &def);
  // The signal mask also passes through exec, so an empty one is set lest the child inherit
  // signals blocked in the calling thread.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags the two signal sets above would be ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  int rc = ENOENT;
  bool sawAccess = false;
  pid_t child = -1;
  // A missing or forbidden file moves on to the next path; any other error ends the search, as
  // another directory would not cure it.
  for (const std::string& c : cands) {
    rc = posix_spawn(&child, c.c_str(), &fa, &attr, args.data(), envp.data());
    if (rc == 0) break;
    if (rc == EACCES)
      sawAccess = true;
    else if (rc != ENOENT && rc != ENOTDIR)
      break;
  }
  (void)sawAccess;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    closeAll();
    return false;
  }
  noteChildStarted();
  // The parent drops the child's ends. If it kept the write end of stdout, its own reads would
  // never reach the end of output. Setting the passed-on end to -1 marks it as the caller's.
  for (int i = 0; i < 3; ++i) {
    if (!want[i]) continue;
    if (i == 0) {
      closeFd(pipes[0][0]);
      fds[0] = pipes[0][1];
      pipes[0][1] = -1;
    } else {
      closeFd(pipes[i][1]);
      fds[i] = pipes[i][0];
      pipes[i][0] = -1;
    }
  }
  pid = child;
  return true;
}

// Takes over the descriptors; they are closed through dkNativeCoprocClose. -1 stands for a stream
// without a pipe.
int64_t coprocRecord(int pid, int inFd, int outFd, int errFd) {
  auto e = std::make_shared<CoprocEntry>();
  e->pid = pid;
  e->inFd = inFd;
  e->out.fd = outFd;
  e->err.fd = errFd;
  return record(std::move(e));
}

int64_t coprocTokenOf(const AwkValue& v) {
  double d = toNum(v);
  // Written as a negated range so that NaN fails it too. The bounds lie just inside 64 bits, which
  // keeps the cast defined. The 0 returned matches no entry, and a fraction is cut: 3.9 gives 3.
  if (!(d >= -9.2e18 && d <= 9.2e18)) return 0;
  return int64_t(d);
}

AwkValue dkNativeCoprocSpawn(const AwkValue& command) {
  requireProc();
  std::vector<std::string> argv{"/bin/sh", "-c", std::string(toStr(command).view())};
  SpawnOpts o;
  o.pipeStdin = o.pipeStdout = o.pipeStderr = true;
  int pid, fds[3];
  if (!spawnArgv(argv, o, pid, fds))
    throw TaskError("coproc_spawn: cannot start /bin/sh: " + std::string(std::strerror(errno)));
  return num(coprocRecord(pid, fds[0], fds[1], fds[2]));
}

// The child shares the parent's standard streams, so its token serves for liveness, signals and
// waiting, not for reads or writes. A start that fails gives 0 instead of raising.
AwkValue dkNativeCoprocSpawnArgv(const AwkValue& argvV) {
  requireProc();
  std::vector<std::string> argv;
  if (!extractArgvSeq(argvV, argv)) return num(0);
  int pid, fds[3];
  if (!spawnArgv(argv, SpawnOpts(), pid, fds)) return num(0);
  return num(coprocRecord(pid, -1, -1, -1));
}

AwkValue dkNativeCoprocSpawnArgvOpts(const AwkValue& argvV, const AwkValue& optsV) {
  requireProc();
  std::vector<std::string> argv;
  SpawnOpts o;
  if (!extractArgvSeq(argvV, argv) || !parseSpawnOpts(optsV, o)) return num(0);
  int pid, fds[3];
  if (!spawnArgv(argv, o, pid, fds)) return num(0);
  return num(coprocRecord(pid, fds[0], fds[1], fds[2]));
}

namespace {
// Runs a child without entering it in the table, so no token exists and nobody else can reap it.
// -1 stands for a failed start or a lost status.
int64_t runToEnd(const std::vector<std::string>& argv, const SpawnOpts& o) {
  int pid, fds[3];
  if (!spawnArgv(argv, o, pid, fds)) return -1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r != pid) return -1;
  return decodeWaitStatus(status);
}
}  // namespace

AwkValue dkNativeCoprocExecArgv(const AwkValue& argvV) {
  requireProc();
  std::vector<std::string> argv;
  if (!extractArgvSeq(argvV, argv)) return num(-1);
  return num(runToEnd(argv, SpawnOpts()));
}

AwkValue dkNativeCoprocExecArgvOpts(const AwkValue& argvV, const AwkValue& optsV) {
  requireProc();
  std::vector<std::string> argv;
  SpawnOpts o;
  if (!extractArgvSeq(argvV, argv) || !parseSpawnOpts(optsV, o)) return num(-1);
  // Nobody would serve the pipes while runToEnd waits, and a child that filled one would block for
  // ever.
  if (o.pipeStdin || o.pipeStdout || o.pipeStderr) return num(-1);
  return num(runToEnd(argv, o));
}

AwkValue dkNativeCoprocWrite(const AwkValue& token, const AwkValue& text) {
  requireProc();
  auto e = entryOf(coprocTokenOf(token));
  // 0 reports an unknown token or a child without a stdin pipe; a write that succeeds gives the
  // empty string.
  if (!e || e->inFd < 0) return num(0);
  std::string line(toStr(text).view());
  line.push_back('\n');
  if (!writeAll(e->inFd, line))
    throw TaskError("coproc_write: " + std::string(std::strerror(errno)));
  return str("");
}

AwkValue dkNativeCoprocRead(const AwkValue& token) {
  requireProc();
  auto e = entryOf(coprocTokenOf(token));
  std::string line;
  if (!e || !readLine(e->out, line)) return str("");
  return str(std::move(line));
}

AwkValue dkNativeCoprocReadErr(const AwkValue& token) {
  requireProc();
  auto e = entryOf(coprocTokenOf(token));
  std::string line;
  if (!e || !readLine(e->err, line)) return str("");
  return str(std::move(line));
}

// Returns one whole HTTP message from the child's output, and keeps whatever follows it for the
// next read.
AwkValue dkNativeCoprocReadAll(const AwkValue& token, int64_t timeoutMs) {
  requireProc();
  auto e = entryOf(coprocTokenOf(token));
  if (!e) return str("");
  if (timeoutMs < 1) timeoutMs = 30000;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string acc = std::move(e->out.buf);
  e->out.buf.clear();
  HttpFrame f;
  std::string rest;
  if (!acc.empty() && httpComplete(acc, f, rest)) {
    e->out.buf = std::move(rest);
    return str(std::move(acc));
  }
  for (;;) {
    int64_t remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (remaining <= 0 || e->out.fd < 0) break;
    // Waits in slices of at most 200 ms, so the deadline is checked again even when nothing
    // arrives.
    if (!awaitReadable(e->out.fd, std::min<int64_t>(remaining, 200))) continue;
    size_t before = acc.size();
    // fill appends to the side's buffer, so acc is lent to it for the one read and then taken
    // back, which avoids a copy.
    std::swap(acc, e->out.buf);
    bool got = fill(e->out);
    std::swap(acc, e->out.buf);
    if (!got) {
      // A message with neither length nor chunks is complete when the output ends. One that
      // announced its size and stopped short is not, and falls through to the end.
      if (f.headerEnd >= 0 && f.contentLength < 0 && !f.chunked) return str(std::move(acc));
      break;
    }
    (void)before;
    if (httpComplete(acc, f, rest)) {
      e->out.buf = std::move(rest);
      return str(std::move(acc));
    }
  }
  // An unfinished message goes back to the buffer, so a later call or another reader still gets
  // all its bytes.
  e->out.buf = std::move(acc);
  return str("");
}

AwkValue dkNativeCoprocReadDeadline(const AwkValue& token, int64_t timeoutMs) {
  requireProc();
  // Cleared first, so dkNativeCoprocTimedOut speaks of the latest call on this thread, even when
  // the token is unknown.
  tTimedOut = false;
  auto e = entryOf(coprocTokenOf(token));
  if (!e) return str("");
  if (timeoutMs < 1) timeoutMs = 30000;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int64_t remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (remaining <= 0) {
      tTimedOut = true;
      break;
    }
    if (e->out.fd < 0 || e->out.eof) break;
    if (awaitReadable(e->out.fd, std::min<int64_t>(remaining, 200)) && !fill(e->out)) break;
  }
  // Unlike dkNativeCoprocReadAll, this hands out what has arrived even when time ran out; the flag
  // tells the two endings apart.
  std::string acc = std::move(e->out.buf);
  e->out.buf.clear();
  return str(std::move(acc));
}

AwkValue dkNativeCoprocTimedOut() { return num(tTimedOut ? 1 : 0); }

AwkValue dkNativeCoprocIsAlive(const AwkValue& h) {
  if (isCoopHandle(h)) {
    coopRefuseForeign("is_alive", h);
    return num(coopIsAlive(h) ? 1 : 0);
  }
  Str t = toStr(h);
  if (isThreadHandle(t.view())) return num(threadIsAlive(t.view()) ? 1 : 0);
  // Asking after a child process is a process operation, as kill is.
  requireProc();
  int64_t token = coprocTokenOf(h);
  auto e = entryOf(token);
  if (!e) return num(0);
  return num(pollExit(token, *e) ? 0 : 1);
}

AwkValue dkNativeCoprocExitCode(const AwkValue& h) {
  if (isCoopHandle(h)) {
    coopRefuseForeign("exit_code", h);
    return num(coopExitCode(h));
  }
  Str t = toStr(h);
  if (isThreadHandle(t.view())) return num(threadExitCode(t.view()));
  requireProc();
  int64_t token = coprocTokenOf(h);
  auto e = entryOf(token);
  // -1 also means the child is still running. Once the entry is gone, the code noted at reaping
  // answers instead.
  if (e) return num(pollExit(token, *e) ? e->exitCode : -1);
  std::lock_guard<std::mutex> lk(gLock);
  auto it = gClosedExit.find(token);
  return num(it == gClosedExit.end() ? -1 : it->second);
}

namespace {
AwkValue signalChild(const AwkValue& h, int sig) {
  if (isCoopHandle(h)) {
    coopRefuseForeign("kill", h);
    coopKill(h);
    return str("");
  }
  Str t = toStr(h);
  if (isThreadHandle(t.view())) {
    threadCloseRouted(t.view());
    return str("");
  }
  requireProc();
  int64_t token = coprocTokenOf(h);
  auto e = entryOf(token);
  if (!e) return num(0);
  // An ended child keeps its pid until it is reaped, so a signal sent after this check cannot
  // reach a stranger that was given the same number.
  if (!pollExit(token, *e)) ::kill(e->pid, sig);
  return str("");
}
}  // namespace

AwkValue dkNativeCoprocKill(const AwkValue& h) { return signalChild(h, SIGTERM); }
AwkValue dkNativeCoprocForceKill(const AwkValue& h) { return signalChild(h, SIGKILL); }

AwkValue dkNativeCoprocWait(const AwkValue& tokenV) {
  requireProc();
  int64_t token = coprocTokenOf(tokenV);
  if (token < 1) return num(-1);
  auto e = entryOf(token);
  if (!e) {
    std::lock_guard<std::mutex> lk(gLock);
    auto it = gClosedExit.find(token);
    return num(it == gClosedExit.end() ? -1 : it->second);
  }
  int64_t code = waitBlocking(token, *e);
  // Without pipes the entry has nothing left to offer and goes at once. With pipes it stays, so
  // output left after the exit can still be read until the close.
  if (e->inFd < 0 && e->out.fd < 0 && e->err.fd < 0) {
    std::lock_guard<std::mutex> lk(gLock);
    gCoprocs.erase(token);
  }
  return num(code);
}

AwkValue dkNativeCoprocClose(const AwkValue& tokenV) {
  requireProc();
  int64_t token = coprocTokenOf(tokenV);
  auto e = entryOf(token);
  if (!e) return str("");
  // Closing stdin comes first: a child that reads until the end of its input can then finish by
  // itself.
  closeFd(e->inFd);
  int tries = 0;
  // Allows 250 sleeps of 20 ms, about 5 seconds, before the child is killed.
  while (!pollExit(token, *e) && tries++ < 250)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!e->reaped) {
    ::kill(e->pid, SIGKILL);
    waitBlocking(token, *e);
  }
  closeFd(e->out.fd);
  closeFd(e->err.fd);
  std::lock_guard<std::mutex> lk(gLock);
  gCoprocs.erase(token);
  return str("");
}

bool isLiveCoprocToken(const AwkValue& v) {
  Str s = toStr(v);
  std::string_view t = s.view();
  // At most 18 digits always fit 64 bits, so the conversion below cannot overflow and throw.
  if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos || t.size() > 18)
    return false;
  std::lock_guard<std::mutex> lk(gLock);
  // An ended child still counts here until its entry is dropped.
  return gCoprocs.count(std::stoll(std::string(t))) > 0;
}

// Receives one line; a negative timeoutMs waits without limit. The pair holds false when there is
// no line, and timedOut tells a passed deadline from an ended or unknown child.
std::pair<bool, std::string> coprocRecvLine(int64_t token, int64_t timeoutMs, bool& timedOut) {
  timedOut = false;
  auto e = entryOf(token);
  if (!e) return {false, ""};
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    // Looked at afresh on each turn, since another task may have read from the same child while
    // this one gave up its turn.
    size_t nl = e->out.buf.find('\n');
    if (nl != std::string::npos) {
      std::string line = e->out.buf.substr(0, nl);
      e->out.buf.erase(0, nl + 1);
      return {true, line};
    }
    if (e->out.eof || e->out.fd < 0) {
      if (e->out.buf.empty()) return {false, ""};
      std::string line = std::move(e->out.buf);
      e->out.buf.clear();
      return {true, line};
    }
    int64_t wait = -1;
    if (timeoutMs >= 0) {
      wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (wait <= 0) {
        // A half-written line stays for the next receive.
        timedOut = true;
        return {false, ""};
      }
    }
    // While other tasks can run, the pipe is only glanced at and the turn passed on; blocking here
    // would stop them all. Once they are all stuck, the thread may wait in poll outright.
    if (coopModeActive() && !coopOthersStuck()) {
      if (!awaitReadable(e->out.fd, 0)) {
        // False means the run is shutting down, so the receive ends as if closed, without a
        // time-out.
        if (!coopWaitTurnOnProcess()) return {false, ""};
        // A short pause keeps the scheduler from spinning at full speed when the other tasks are
        // only polling too.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
    } else if (!awaitReadable(e->out.fd, wait)) {
      continue;
    }
    // The result is not needed: an end of output shows in eof at the top of the loop.
    fill(e->out);
  }
}

bool coprocCanRead(int64_t token) {
  auto e = entryOf(token);
  if (!e) return false;
  if (e->out.buf.find('\n') != std::string::npos) return true;
  if (e->out.fd < 0 || e->out.eof) return !e->out.buf.empty();
  if (!awaitReadable(e->out.fd, 0)) return false;
  // Reads once, which cannot block as input was just reported. Half a line stays buffered and
  // gives false until its newline or the end of output comes.
  fill(e->out);
  return e->out.buf.find('\n') != std::string::npos || e->out.eof;
}

bool coprocSendLine(int64_t token, const std::string& line) {
  auto e = entryOf(token);
  if (!e || e->inFd < 0) return false;
  std::string s = line + "\n";
  return writeAll(e->inFd, s);
}

}  // namespace ombrix
