// Record input: the buffered reader, the RS modes (newline, one byte,
// paragraph, regular expression) over line and buffered form, getline by
// name, and close. Records are copied once, from the reader into the
// caller's reused string; nothing is allocated per record.
#include "runtime/text/io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "runtime/text/io_process.hpp"
#include "runtime/text/posixregex.hpp"
#include "runtime/value/runtime_error.hpp"

namespace ombrix {

// ---- InputReader -------------------------------------------------------------

InputReader::InputReader(int fdIn, std::string nameIn, bool ownsFd)
    : fd(fdIn), name(std::move(nameIn)), ownsFd_(ownsFd) {}

InputReader::~InputReader() {
  std::free(buf_);
  if (ownsFd_ && fd >= 0) ::close(fd);
}

void InputReader::closeFd() {
  if (ownsFd_ && fd >= 0) ::close(fd);
  fd = -1;
  eof = true;
}

namespace {

// Reads land on page boundaries in page multiples, as a file copy's do: the
// kernel copies aligned pages much faster than it fills a buffer at an odd
// address. The bytes kept from before a read end at the first boundary.
constexpr size_t kReadAlign = 4096;

char* allocReadBuf(size_t cap) {
  void* p = std::aligned_alloc(kReadAlign, cap);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<char*>(p);
}

// Where `live` kept bytes start so that they end on the first boundary.
size_t keptAt(size_t live) { return live < kReadAlign ? kReadAlign - live : 0; }

}  // namespace

// Ensures `want` free bytes after end. Unread bytes move to the front (one
// byte before them is kept, so a regex RS can tell "not at the start").
void InputReader::makeRoom(size_t want) {
  if (buf_ != nullptr && cap_ - end >= want) return;
  size_t keepFrom = pos > 0 ? pos - 1 : 0;
  size_t live = end - keepFrom;
  // A fresh reader starts at 0: no byte before the first record.
  size_t at = pos == 0 && end == 0 ? 0 : keptAt(live);
  if (buf_ != nullptr && keepFrom > at && cap_ - at - live >= want) {
    std::memmove(buf_ + at, buf_ + keepFrom, live);
  } else {
    size_t cap = cap_ < kMinBuf ? kMinBuf : cap_;
    while (cap - at - live < want) cap *= 2;
    char* nb = allocReadBuf(cap);
    if (live > 0) std::memcpy(nb + at, buf_ + keepFrom, live);
    std::free(buf_);
    buf_ = nb;
    cap_ = cap;
  }
  pos = pos - keepFrom + at;
  end = at + live;
}

namespace {
void (*gBeforeStdinWait)() = nullptr;

// Nothing can be read from fd without waiting.
bool wouldWait(int fd) noexcept {
  pollfd pfd{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&pfd, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r == 0;
}
}  // namespace

void setBeforeStdinWait(void (*fn)()) noexcept { gBeforeStdinWait = fn; }

bool InputReader::fill() {
  if (eof || fd < 0) return false;
  // Checked once per read, not per record: only a hatchling sets it.
  if (fd == 0 && gBeforeStdinWait && wouldWait(fd)) gBeforeStdinWait();
  if (pos == end && pos > 1 && cap_ > kReadAlign) {
    // Everything was consumed: start over at the front, keeping one byte.
    buf_[kReadAlign - 1] = buf_[pos - 1];
    pos = end = kReadAlign;
  }
  // Little room left: compact, or double when one record fills the buffer.
  if (buf_ == nullptr || cap_ - end < kMinBuf / 4) makeRoom(kMinBuf / 4);
  size_t room = cap_ - end;
  if (room > kReadAlign) room -= room % kReadAlign;
  for (;;) {
    ssize_t r = ::read(fd, buf_ + end, room);
    if (r > 0) {
      end += size_t(r);
      return true;
    }
    if (r == 0) {
      eof = true;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, -1) >= 0 || errno == EINTR) continue;
    }
    int err = errno;
    eof = true;
    std::string msg = "ombrix: ";
    msg += name;
    msg += ": ";
    msg += std::strerror(err);
    ombrixRaiseFatal(msg);
  }
}

void InputReader::fillAll() {
  while (fill()) {
  }
}

void InputReader::unread(const char* p, size_t n) {
  if (n == 0) return;
  if (buf_ != nullptr && pos >= n) {
    std::memcpy(buf_ + pos - n, p, n);
    pos -= n;
    return;
  }
  size_t live = end - pos;
  size_t cap = cap_ < kMinBuf ? kMinBuf : cap_;
  while (cap < live + n + 1) cap *= 2;
  char* nb = allocReadBuf(cap);
  nb[0] = '\n';
  std::memcpy(nb + 1, p, n);
  if (live > 0) std::memcpy(nb + 1 + n, buf_ + pos, live);
  std::free(buf_);
  buf_ = nb;
  cap_ = cap;
  pos = 1;
  end = 1 + n + live;
}

// ---- sources -------------------------------------------------------------------

// Defined here, not inline in the header: an inline variable is a unique
// symbol the loader looks up at every start.
std::atomic<bool> gStdinShared{false};

namespace {

thread_local bool gStrictSingleCharRs = false;

// The process's one standard-input reader, shared by every source over fd 0.
std::mutex gStdinLock;
InputReader& stdinReader() {
  static InputReader* r = new InputReader(0, "standard input", false);
  return *r;
}

void destroyGetlineSource(RtObject* o) { delete static_cast<GetlineSource*>(o); }

Ref<GetlineSource> newSource(GetlineSourceKind kind, InputReader* reader, bool isStdin) {
  Ref<GetlineSource> s = makeRef<GetlineSource>();
  s->kind = kind;
  s->reader = reader;
  s->isStdin = isStdin;
  return s;
}

void setEmpty(Str& dest) { dest.assign("", 0); }

// The record up to the next byte c (consumed, not part of it) or the end.
// dropCr: a record ending in CR before a found c loses it. A CR at the very
// end of the input, with no c after it, is kept: a lone CR ends no line, and
// every input path (lines, buffered records) reads the last record alike.
bool readUntilByte(InputReader& r, char c, bool dropCr, Str& dest) {
  size_t scanned = 0;
  for (;;) {
    const char* base = r.data() + r.pos;
    size_t avail = r.end - r.pos;
    if (avail > scanned) {
      const void* hit = std::memchr(base + scanned, c, avail - scanned);
      if (hit != nullptr) {
        size_t len = size_t(static_cast<const char*>(hit) - base);
        size_t keep = len;
        if (dropCr && keep > 0 && base[keep - 1] == '\r') --keep;
        dest.assign(base, keep);
        r.pos += len + 1;
        return true;
      }
    }
    scanned = avail;
    if (!r.fill()) {
      base = r.data() + r.pos;
      avail = r.end - r.pos;
      if (avail == 0) {
        dest.clear();
        return false;
      }
      dest.assign(base, avail);
      r.pos = r.end;
      return true;
    }
  }
}

// Buffered paragraph form: skip newlines, then up to a blank line or the end.
bool serveParagraphFromBuffer(InputReader& r, Str& dest) {
  for (;;) {
    while (r.pos < r.end && r.data()[r.pos] == '\n') ++r.pos;
    if (r.pos < r.end) break;
    if (!r.fill()) {
      dest.clear();
      return false;
    }
  }
  size_t scanned = 0;
  for (;;) {
    const char* base = r.data() + r.pos;
    size_t avail = r.end - r.pos;
    size_t k = scanned;
    bool found = false;
    while (k < avail) {
      const void* hit = std::memchr(base + k, '\n', avail - k);
      if (hit == nullptr) {
        k = avail;
        break;
      }
      k = size_t(static_cast<const char*>(hit) - base);
      if (k + 1 >= avail) break;  // the next byte is not read yet
      if (base[k + 1] == '\n') {
        found = true;
        break;
      }
      k += 1;
    }
    if (found) {
      dest.assign(base, k);
      r.pos += k;
      for (;;) {
        while (r.pos < r.end && r.data()[r.pos] == '\n') ++r.pos;
        if (r.pos < r.end || !r.fill()) break;
      }
      return true;
    }
    scanned = k;
    if (!r.fill()) {
      base = r.data() + r.pos;
      avail = r.end - r.pos;
      size_t len = avail;
      while (len > 0 && base[len - 1] == '\n') --len;
      dest.assign(base, len);
      r.pos = r.end;
      return true;
    }
  }
}

}  // namespace

GetlineSource::GetlineSource() : RtObject(RtTag::rtOther, destroyGetlineSource) {}

GetlineSource::~GetlineSource() {
  if (!isStdin) delete reader;
}

std::pair<int64_t, int64_t> readerFilePosition(GetlineSource& src) noexcept {
  const std::pair<int64_t, int64_t> unknown{-1, -1};
  std::unique_lock<std::mutex> guard(gStdinLock, std::defer_lock);
  if (src.isStdin) guard.lock();
  if (!src.isOpen || src.kind != gskFile || !src.reader) return unknown;
  InputReader& r = *src.reader;
  if (r.fd < 0) return unknown;
  struct stat st;
  if (fstat(r.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return unknown;
  off_t at = lseek(r.fd, 0, SEEK_CUR);
  if (at < 0) return unknown;
  // Bytes already read into the buffer but not yet served are still ahead.
  int64_t pos = int64_t(at) - int64_t(r.end - r.pos);
  if (pos < 0) return unknown;
  return {pos, int64_t(st.st_size)};
}

void setStrictSingleCharRs(bool on) noexcept { gStrictSingleCharRs = on; }
bool strictSingleCharRs() noexcept { return gStrictSingleCharRs; }

Ref<GetlineSource> wrapOpenFile(int fd, std::string_view name) {
  if (fd == 0) {
    std::lock_guard<std::mutex> g(gStdinLock);
    InputReader& r = stdinReader();
    // A terminal may give more after an end of input; a re-wrap reads on.
    r.eof = false;
    return newSource(gskFile, &r, true);
  }
  return newSource(gskFile, new InputReader(fd, std::string(name), true), false);
}

Ref<GetlineSource> openGetlineFile(std::string_view path) {
  flushAllOutFiles();
  if (path == "-" || path == "/dev/stdin") return wrapOpenFile(0, "standard input");
  int fd = -1;
  int n = path == "/dev/stdout" ? 1 : path == "/dev/stderr" ? 2 : devFdNumber(path);
  if (n >= 0) {
    if (n == 0) return wrapOpenFile(0, "standard input");
    fd = ::fcntl(n, F_DUPFD_CLOEXEC, 3);
  } else {
    // The system would cut the name at a NUL byte and open another file.
    if (path.find('\0') != std::string_view::npos) {
      errno = EINVAL;
      return nullptr;
    }
    std::string p(path);
    do {
      fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return nullptr;
  }
  return newSource(gskFile, new InputReader(fd, std::string(path), true), false);
}

void reportUnopenedOperand(std::string_view name, int err) {
  std::string msg = "ombrix: can't open file ";
  msg.append(name.data(), name.size());
  if (err != 0) {
    msg += ": ";
    msg += std::strerror(err);
  }
  msg += '\n';
  writeStderr(msg);
}

Ref<GetlineSource> openGetlineCommand(std::string_view cmd) {
  flushAllOutFiles();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  pid_t pid = spawnShellCommand(cmd, kInheritFd, fds[1], kInheritFd);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return nullptr;
  }
  Ref<GetlineSource> s =
      newSource(gskCommand, new InputReader(fds[0], std::string(cmd), true), false);
  s->process = pid;
  return s;
}

bool readSourceLine(GetlineSource& src, Str& dest) {
  return readUntilByte(*src.reader, '\n', true, dest);
}

namespace {

// Steps the reader back over the line it has just served as `line`: its
// bytes, with a dropped CR and its newline, end at pos. The paragraph
// reader looks one line past a blank line; the look-ahead stays in the
// reader, which another source may share (standard input read as the main
// input and by getline < "-"), so whoever reads next gets it, unchanged.
void unreadLastLine(InputReader& r, const Str& line) {
  size_t n = line.size();
  if (r.pos > n && r.data()[r.pos - 1] == '\n') {
    n += 1;
    if (r.pos > n && r.data()[r.pos - 2] == '\r') n += 1;
  }
  r.pos -= n;
}

}  // namespace

bool readParagraphRecord(GetlineSource& src, Str& dest) {
  Str& line = src.scratch;
  bool any = false;
  setEmpty(dest);
  for (;;) {
    if (!readSourceLine(src, line)) {
      if (!any) dest.clear();
      return any;
    }
    if (line.empty()) {
      if (!any) continue;
      for (;;) {
        if (!readSourceLine(src, line)) return true;
        if (!line.empty()) {
          unreadLastLine(*src.reader, line);
          return true;
        }
      }
    }
    if (any) dest.push_back('\n');
    dest.append(line);
    any = true;
  }
}

void readAllRemaining(GetlineSource& src) { src.reader->fillAll(); }

bool serveFromBuffer(GetlineSource& src, std::string_view rs, Str& dest) {
  InputReader& r = *src.reader;
  bool atStart = std::exchange(src.atBufferStart, false);
  if (rs.empty()) return serveParagraphFromBuffer(r, dest);
  if (rs.size() == 1) return readUntilByte(r, rs[0], rs[0] == '\n', dest);
  readAllRemaining(src);
  if (r.pos >= r.end) {
    dest.clear();
    return false;
  }
  Ref<Regex> re = compileAwkEre(rs);
  // `^` matches only where the buffered input began: a view that starts one
  // byte early keeps it from matching at later record starts.
  size_t lead = (!atStart && r.pos > 0) ? 1 : 0;
  std::string_view all(r.data() + r.pos - lead, r.end - r.pos + lead);
  MatchBounds m = findBounds(all, *re, int64_t(lead));
  if (!m.found() || m.length() <= 0) {
    dest.assign(all.data() + lead, all.size() - lead);
    r.pos = r.end;
  } else {
    dest.assign(all.data() + lead, size_t(m.first) - lead);
    r.pos += size_t(m.last + 1) - lead;
  }
  return true;
}

void rejectMultiCharRs(std::string_view rs) {
  std::string msg = "ombrix: multi-character RS (\"";
  msg.append(rs);
  msg.append(
      "\") is a gawk/mawk regex-RS extension, not POSIX (PROJECT.md Section 3); use a "
      "single-character RS, or RS=\"\" for paragraph mode");
  ombrixRaiseFatal(msg);
}

bool readRecordInto(GetlineSource* src, std::string_view rs, Str& dest) {
  // The common case first: lines of a file or command, nothing held back.
  if (src != nullptr && linesFromBuffer(*src) && rs.size() == 1 && rs[0] == '\n') {
    // A whole line in the buffer: readUntilByte's first step, inline.
    const char* p;
    size_t n;
    if (takeBufferedLine(*src->reader, p, n)) {
      dest.assignFresh(p, n);
      return true;
    }
    return readUntilByte(*src->reader, '\n', true, dest);
  }
  if (src == nullptr || !src->isOpen) {
    dest.clear();
    return false;
  }
  std::unique_lock<std::mutex> guard(gStdinLock, std::defer_lock);
  if (src->isStdin && stdinShared()) guard.lock();
  if (rs.size() >= 2 && gStrictSingleCharRs) rejectMultiCharRs(rs);
  if (!src->regexBuffered) {
    if (rs.size() == 1 && rs[0] == '\n') return readSourceLine(*src, dest);
    if (rs.empty()) return readParagraphRecord(*src, dest);
    if (rs.size() == 1 && (src->isStdin || src->kind == gskCommand)) {
      // Interactive input and endless commands: each record once complete.
      return readUntilByte(*src->reader, rs[0], false, dest);
    }
    src->regexBuffered = true;
    src->atBufferStart = true;
  }
  return serveFromBuffer(*src, rs, dest);
}

int closeGetlineSource(GetlineSource* src) {
  if (src == nullptr || !src->isOpen) return -1;
  src->isOpen = false;
  if (src->kind == gskFile) {
    if (!src->isStdin) src->reader->closeFd();
    return 0;
  }
  src->reader->closeFd();
  int status = waitShellStatus(src->process);
  src->process = -1;
  return status;
}

// ---- getline by name -------------------------------------------------------------------

namespace {

int64_t findInput(const InputTable& table, std::string_view name) noexcept {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name) return int64_t(i);
  return -1;
}

GetlineResult readNamed(InputTable& table, std::string_view name, std::string_view rs,
                        Ref<GetlineSource> (*open)(std::string_view)) {
  GetlineResult res;
  int64_t at = findInput(table, name);
  GetlineSource* src;
  if (at >= 0) {
    src = table[size_t(at)].source.get();
  } else {
    Ref<GetlineSource> opened = open(name);
    if (!opened) return res;
    src = opened.get();
    table.push_back(InputEntry{std::string(name), std::move(opened)});
  }
  res.status = readRecordInto(src, rs, res.record) ? 1 : 0;
  return res;
}

}  // namespace

GetlineResult awkGetlineFile(InputTable& table, std::string_view name, std::string_view rs) {
  return readNamed(table, name, rs, openGetlineFile);
}

GetlineResult awkGetlineCommand(InputTable& table, std::string_view cmd, std::string_view rs) {
  requireProcessCapability();
  return readNamed(table, cmd, rs, openGetlineCommand);
}

int awkClose(std::string_view name, InputTable& inFiles, InputTable& inCmds, OutputTable& outFiles,
             OutputTable& outPipes) {
  for (InputTable* t : {&inFiles, &inCmds}) {
    int64_t at = findInput(*t, name);
    if (at < 0) continue;
    Ref<GetlineSource> src = std::move((*t)[size_t(at)].source);
    t->erase(t->begin() + at);
    return closeGetlineSource(src.get());
  }
  for (OutputTable* t : {&outFiles, &outPipes}) {
    int64_t at = findOutput(*t, name);
    if (at < 0) continue;
    Ref<OutputHandle> h = std::move((*t)[size_t(at)].handle);
    t->erase(t->begin() + at);
    return closeOutputHandle(h.get());
  }
  return -1;
}

void closeInputTable(InputTable& table) {
  for (InputEntry& e : table) closeGetlineSource(e.source.get());
  table.clear();
}

}  // namespace ombrix
