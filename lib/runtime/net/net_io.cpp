// Buffered line and counted reads with one deadline per call, read statuses,
// non-blocking writes with negative error codes, and readiness polling over a
// list of net tokens.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/net/net.hpp"
#include "runtime/net/net_args.hpp"
#include "runtime/net/net_table.hpp"

namespace ombrix {

namespace {

constexpr size_t kLineChunk = 8192;
constexpr size_t kMaxLine = 1000000;

// "" when the socket is readable (or the wait is unbounded), else a status.
const char* awaitReadable(int fd, int64_t t, int64_t start) {
  // No poll is needed without a time-out, as the receive that follows does the waiting.
  if (t < 0) return "";
  // Measured from the start of the call, so all receives for one line share the limit: with t =
  // 1000 and 700 ms gone, 300 remain. Once it is used up the poll still runs with 0, so data
  // already there is delivered.
  int64_t remaining = t - (monoMs() - start);
  struct pollfd pfd = {fd, POLLIN, 0};
  int r = ::poll(&pfd, 1, pollTimeout(remaining > 0 ? remaining : 0));
  if (r == 0) return "TIMEOUT";
  if (r < 0) return errno == EINTR ? "TIMEOUT" : readErrStatus(errno);
  // Tested before the hang-up, so bytes the peer sent before closing are still read.
  if (pfd.revents & POLLIN) return "";
  if (pfd.revents & POLLHUP) return "EOF";
  if (pfd.revents & POLLNVAL) return "CLOSED";
  return "RESET";
}

// One receive after the wait: the count, or 0 with a status.
ssize_t recvInto(int fd, char* buf, size_t size, int64_t t, int64_t start, const char*& status) {
  // A return of 0 comes with a non-empty status, so callers can branch on the count alone.
  status = awaitReadable(fd, t, start);
  if (*status) return 0;
  ssize_t n;
  do {
    n = ::recv(fd, buf, size, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    status = readErrStatus(errno);
    return 0;
  }
  if (n == 0) status = "EOF";
  return n;
}

void setStatus(NetEntry& e, const char* status) {
  e.readStatus = status;
  // Only these two end the stream for good. dkNativeNetIsOpen falls back on the flag when poll has
  // nothing to report.
  if (std::strcmp(status, "EOF") == 0 || std::strcmp(status, "RESET") == 0) e.peerClosed = true;
}

// The first line feed or carriage return in [p, p+n), or null.
const char* findTerminator(const char* p, size_t n) {
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
  size_t upto = lf ? size_t(lf - p) : n;
  // A carriage return matters only ahead of the line feed, so the search ends there: in "ab\r\ncd"
  // it finds offset 2.
  const char* cr = static_cast<const char*>(std::memchr(p, '\r', upto));
  return cr ? cr : lf;
}

// Moves rpos over the bytes instead of erasing them. n must not exceed what is pending.
AwkValue takeBytes(NetEntry& e, size_t n) {
  AwkValue v = newAwkValue(std::string_view(e.rbuf.data() + e.rpos, n));
  e.rpos += n;
  return v;
}

// Returns one line without its terminator, which may be a line feed, a carriage return or both. An
// empty result is either an empty line or no line, and only the read status tells them apart.
AwkValue readLine(NetEntry& e, int64_t t, int64_t start) {
  char chunk[kLineChunk];
  // Pending bytes already searched (from rpos), so a long line waiting for
  // its terminator is scanned once, not once per receive.
  size_t scanned = 0;
  for (;;) {
    // Fetched anew on each pass, because erasing and appending can move the buffer.
    const char* base = e.rbuf.data() + e.rpos;
    size_t pending = e.rbuf.size() - e.rpos;
    const char* term = findTerminator(base + scanned, pending - scanned);
    // A carriage return as the last byte may still be followed by a line feed.
    if (term && !(*term == '\r' && term == base + pending - 1)) {
      size_t len = size_t(term - base);
      // Reading term[1] is in range because a carriage return in last place was ruled out above.
      // For "ab\r\ncd" len is 2 and skip is 2, so rpos advances by 4 to "cd".
      size_t skip = (*term == '\r' && term[1] == '\n') ? 2 : 1;
      AwkValue line = newAwkValue(std::string_view(base, len));
      e.rpos += len + skip;
      e.readStatus = "OK";
      return line;
    }
    // With a trailing carriage return the count stops just before it, so the next pass sees it
    // again together with the byte that follows.
    scanned = term ? size_t(term - base) : pending;
    // Bounds the buffer for a line without end: past 1000000 pending bytes the first 1000001 are
    // returned as a line with status "OK", and the rest begins the next read.
    if (pending > kMaxLine) {
      e.readStatus = "OK";
      return takeBytes(e, kMaxLine + 1);
    }
    const char* status;
    ssize_t n = recvInto(e.fd, chunk, sizeof chunk, t, start, status);
    if (n > 0) {
      if (e.rpos > 0) {
        // Dropping the consumed front keeps the buffer from growing with each line. scanned stays
        // right because it counts from rpos.
        e.rbuf.erase(0, e.rpos);
        e.rpos = 0;
      }
      e.rbuf.append(chunk, size_t(n));
      continue;
    }
    // The partial line stays buffered, so a later read can complete it.
    if (std::strcmp(status, "TIMEOUT") == 0) {
      e.readStatus = "TIMEOUT";
      return newAwkValue("");
    }
    if (std::strcmp(status, "EOF") == 0 && e.pendingIn()) {
      // The last line of a stream needs no terminator: deliver it (without a
      // final carriage return) and report the end on the next read.
      size_t len = e.rbuf.size() - e.rpos;
      if (e.rbuf.back() == '\r') --len;
      AwkValue line = newAwkValue(std::string_view(e.rbuf.data() + e.rpos, len));
      e.rbuf.clear();
      e.rpos = 0;
      e.readStatus = "OK";
      e.peerClosed = true;
      return line;
    }
    // Reached on an end with nothing pending or on a failure. After a failure the unfinished line
    // is discarded.
    e.rbuf.clear();
    e.rpos = 0;
    setStatus(e, status);
    return newAwkValue("");
  }
}

// Returns what is available, up to max, and does not wait to fill it: with 10 bytes buffered and
// max = 100 it returns those 10 without touching the socket. The caller guarantees max >= 1.
AwkValue readCount(NetEntry& e, int64_t max, int64_t t, int64_t start) {
  if (e.pendingIn()) {
    size_t n = std::min(e.rbuf.size() - e.rpos, size_t(max));
    AwkValue v = takeBytes(e, n);
    if (e.rpos == e.rbuf.size()) {
      e.rbuf.clear();
      e.rpos = 0;
    }
    e.readStatus = "OK";
    return v;
  }
  const char* status;
  // Sizes up to 64 KiB use the stack; a larger max is allocated in full before the receive. Either
  // way the bytes bypass the read buffer, which is empty here.
  if (max <= 65536) {
    char buf[65536];
    ssize_t n = recvInto(e.fd, buf, size_t(max), t, start, status);
    if (n <= 0) {
      setStatus(e, status);
      return newAwkValue("");
    }
    e.readStatus = "OK";
    return newAwkValue(std::string_view(buf, size_t(n)));
  }
  std::string big(size_t(max), '\0');
  ssize_t n = recvInto(e.fd, big.data(), big.size(), t, start, status);
  if (n <= 0) {
    setStatus(e, status);
    return newAwkValue("");
  }
  e.readStatus = "OK";
  return newAwkValue(std::string_view(big.data(), size_t(n)));
}

// The codes are negative so that they cannot be taken for a byte count.
int writeErrSentinel(int err) {
  switch (err) {
    case ECONNABORTED:
    case ECONNRESET:
      return -1;
    case EPIPE:
      return -2;
    case EBADF:
    case EINVAL:
    case ENOTCONN:
      return -3;
    case EAGAIN:
      return -4;
    default:
      return -5;
  }
}

bool isCsvSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The next token of a comma-separated list; false when it is not a number.
bool parseNextCsvToken(std::string_view s, size_t& pos, int64_t& value) {
  while (pos < s.size() && isCsvSpace(s[pos])) ++pos;
  size_t end = s.find(',', pos);
  if (end == std::string_view::npos) end = s.size();
  std::string_view tok = s.substr(pos, end - pos);
  // Steps over the comma before the token is judged, so the caller's loop moves on past a bad one.
  pos = end < s.size() ? end + 1 : end;
  while (!tok.empty() && isCsvSpace(tok.back())) tok.remove_suffix(1);
  if (tok.empty()) return false;
  bool neg = false;
  if (tok[0] == '+' || tok[0] == '-') {
    neg = tok[0] == '-';
    tok.remove_prefix(1);
  }
  if (tok.empty()) return false;
  uint64_t v = 0;
  for (char c : tok) {
    if (c < '0' || c > '9') return false;
    // Rearranged from v * 10 + digit > INT64_MAX so that the test itself cannot overflow.
    if (v > (uint64_t(INT64_MAX) - uint64_t(c - '0')) / 10) return false;  // beyond 64 bits
    v = v * 10 + uint64_t(c - '0');
  }
  value = neg ? -int64_t(v) : int64_t(v);
  return true;
}

}  // namespace

AwkValue dkNativeNetRead(const AwkValue& tokenv, const AwkValue& maxv, const AwkValue& timeoutMs) {
  requireNet();
  NetEntryRef e = netLookup(netInt(tokenv));
  if (!e) return newAwkValue("");
  int64_t max = netInt(maxv);
  int64_t t = netInt(timeoutMs);
  // Held through the wait as well, so a second read of the token queues behind this one. Writes
  // use wmu and carry on meanwhile.
  std::lock_guard<std::mutex> g(e->mu);
  if (!e->connected || !e->open()) {
    e->readStatus = "CLOSED";
    return newAwkValue("");
  }
  int64_t start = monoMs();
  // Any max below 1 selects line mode.
  return max < 1 ? readLine(*e, t, start) : readCount(*e, max, t, start);
}

AwkValue dkNativeNetReadStatus(const AwkValue& tokenv) {
  requireNet();
  NetEntryRef e = netLookup(netInt(tokenv));
  if (!e || e->closed) return newAwkValue("CLOSED");
  const char* st = e->readStatus;
  // An empty stored status is reported as "OK".
  return newAwkValue(*st ? st : "OK");
}

// Returns the bytes sent, which on a time-out can be fewer than asked: 65536 of 100000 tells the
// program to resume at that offset. After an error only the negative code comes back, without the
// bytes already sent.
AwkValue dkNativeNetWrite(const AwkValue& tokenv, const AwkValue& datav,
                          const AwkValue& timeoutMs) {
  requireNet();
  NetEntryRef e = netLookup(netInt(tokenv));
  if (!e) return netNum(-3);
  Str data = toStr(datav);
  int64_t t = netInt(timeoutMs);
  std::lock_guard<std::mutex> g(e->wmu);
  if (!e->connected || !e->open()) return netNum(-3);
  if (data.empty()) return netNum(0);
  int64_t start = monoMs();
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(e->fd, data.data() + sent, data.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n == 0) return netNum(-4);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return netNum(writeErrSentinel(errno));
    int wait = -1;
    if (t >= 0) {
      int64_t remaining = t - (monoMs() - start);
      if (remaining < 1) return netNum(double(sent));
      wait = pollTimeout(remaining);
    }
    struct pollfd pfd = {e->fd, POLLOUT, 0};
    int r = ::poll(&pfd, 1, wait);
    if (r == 0) return netNum(double(sent));
    // An interrupted wait goes back to send, and the remaining time is worked out again from
    // start.
    if (r < 0 && errno != EINTR) return netNum(writeErrSentinel(errno));
  }
  return netNum(double(sent));
}

AwkValue dkNativeNetPoll(const AwkValue& tokensv, const AwkValue& timeoutMs) {
  requireNet();
  Str list = toStr(tokensv);
  int64_t t = netInt(timeoutMs);
  // These three lists share one index. Malformed, unknown and closed tokens enter none of them,
  // and a token given twice is listed twice.
  std::vector<int64_t> tokens;
  std::vector<struct pollfd> fds;
  std::vector<char> buffered;
  bool anyBuffered = false;
  size_t pos = 0;
  std::string_view s = list.view();
  while (pos < s.size()) {
    int64_t tok;
    if (!parseNextCsvToken(s, pos, tok) || tok < 1) continue;
    NetEntryRef e = netLookup(tok);
    if (!e || !e->open()) continue;
    // Bytes already taken into the read buffer are invisible to poll, so such a token must count
    // as ready by itself.
    bool pending = e->pendingInNow();
    tokens.push_back(tok);
    fds.push_back({e->fd, POLLIN | POLLERR | POLLHUP, 0});
    buffered.push_back(pending);
    anyBuffered = anyBuffered || pending;
  }
  if (tokens.empty()) return newAwkValue("");
  // With something buffered the answer is already known, so the poll only collects what else is
  // ready and does not wait.
  int wait = anyBuffered ? 0 : (t < 0 ? -1 : pollTimeout(t));
  int r = ::poll(fds.data(), fds.size(), wait);
  if (!anyBuffered && r <= 0) return newAwkValue("");
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    // Errors and hang-ups count as ready too, so that the program's next read finds out. The r > 0
    // test keeps revents out of the decision when poll failed.
    if (buffered[i] || (r > 0 && fds[i].revents != 0)) {
      if (!out.empty()) out += ',';
      out += std::to_string(tokens[i]);
    }
  }
  return newAwkValue(std::string_view(out));
}

}  // namespace ombrix
