// Canned-response routes and the HTTP fast path: exact GET requests of a
// strict HTTP/1.x subset are answered from prepared responses straight out of
// the token's read buffer, pipelined requests in one send; everything else is
// left buffered for the program's own reads.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/net/net.hpp"
#include "runtime/net/net_args.hpp"
#include "runtime/net/net_table.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

namespace {

// Two complete responses for one key, chosen by whether the connection stays open. expiresAt is on
// the monoMs clock, and the route is dead from that very millisecond.
struct FastRoute {
  Str keepAliveResponse;
  Str closeResponse;
  int64_t expiresAt = 0;
};

constexpr size_t kMaxRoutes = 512;
constexpr int kMaxServed = 256;
constexpr size_t kBatchFlush = 262144;

// Guards the map, and each write of gRouteCount happens under it too. The fast path takes it while
// holding an entry's locks, so code that holds it must not go on to lock an entry.
std::mutex gRoutesMu;
std::unordered_map<std::string, FastRoute> gFastRoutes;
// Read without the lock by the fast path's first test only.
std::atomic<size_t> gRouteCount{0};

// Positions are absolute offsets into the read buffer, so they hold only until that buffer
// changes. They mean something only after parseFastGetReq has returned true.
struct FastReq {
  size_t hostFrom = 0, hostTo = 0;
  bool hasHost = false;
  size_t pathFrom = 0, pathTo = 0;
  size_t end = 0;
  bool keepAlive = false;
};

bool isTokenChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also matches the string's own terminating NUL, hence the extra test for c != 0.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Only the buffer side is lowered, so lit must be given in lower case.
bool eqAsciiCi(const char* b, size_t from, size_t to, std::string_view lit) {
  if (to - from != lit.size()) return false;
  for (size_t i = 0; i < lit.size(); ++i)
    if (lower(b[from + i]) != (unsigned char)lit[i]) return false;
  return true;
}

// Looks for "close" anywhere in the value instead of splitting at commas, so "keep-alive, Close"
// matches.
bool hasCloseTokenCi(const char* b, size_t from, size_t to) {
  if (to - from < 5) return false;
  for (size_t i = from; i + 5 <= to; ++i)
    if (eqAsciiCi(b, i, i + 5, "close")) return true;
  return false;
}

// Refuses two dots in a row wherever they stand, so a harmless "/a..b" is also left to the
// program.
bool isTraversalFreeSlice(const char* b, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (b[i] == '\0' || b[i] == '\\') return false;
    if (b[i] == '.' && i + 1 < to && b[i + 1] == '.') return false;
  }
  return true;
}

// False means either an incomplete head or a request outside the subset; the caller treats both
// alike and leaves the bytes buffered. maxHead counts the head without its final CR LF CR LF.
bool parseFastGetReq(const std::string& buf, size_t start, size_t maxHead, FastReq& rq) {
  const char* b = buf.data();
  size_t n = buf.size();
  // The caller keeps start below the buffer size, so this cannot wrap. It also keeps the
  // fixed-length comparison of the method inside the buffer.
  if (n - start < 16) return false;
  // The head ends at the first CR LF CR LF within maxHead + 4 bytes.
  size_t limit = std::min(n, start + maxHead + 4);
  size_t headEnd = std::string::npos;
  for (size_t i = start; i + 4 <= limit; ++i) {
    // Jumps from one carriage return to the next instead of testing each byte.
    const char* c = static_cast<const char*>(std::memchr(b + i, '\r', limit - i));
    if (!c) break;
    i = size_t(c - b);
    if (i + 4 <= limit && b[i + 1] == '\n' && b[i + 2] == '\r' && b[i + 3] == '\n') {
      headEnd = i;
      break;
    }
  }
  if (headEnd == std::string::npos || headEnd - start > maxHead) return false;
  if (std::memcmp(b + start, "GET /", 5) != 0) return false;
  // Request line.
  size_t cr = start;
  while (cr < headEnd && b[cr] != '\r') {
    if (b[cr] == '\0' || b[cr] == '\n') return false;
    ++cr;
  }
  // cr stops at headEnd at the latest, where CR LF is known to stand, so reading one byte further
  // is in range. A lone carriage return inside the line is refused.
  if (b[cr + 1] != '\n') return false;
  size_t pathFrom = start + 4;
  size_t sp = pathFrom;
  while (sp < cr && b[sp] != ' ') {
    char c = b[sp];
    // Routes match whole paths, so a target with a query or fragment goes to the program.
    if (c == '\t' || c == '#' || c == '?') return false;
    ++sp;
  }
  if (sp >= cr) return false;
  size_t plen = sp - pathFrom;
  if (plen < 1 || plen > 4096 || !isTraversalFreeSlice(b, pathFrom, sp)) return false;
  bool http10;
  // Exactly eight bytes must remain after the space, so a second space or trailing text fails
  // here.
  if (cr - (sp + 1) != 8) return false;
  if (std::memcmp(b + sp + 1, "HTTP/1.1", 8) == 0)
    http10 = false;
  else if (std::memcmp(b + sp + 1, "HTTP/1.0", 8) == 0)
    http10 = true;
  else
    return false;
  rq.pathFrom = pathFrom;
  rq.pathTo = sp;
  rq.hasHost = false;
  // HTTP/1.0 closes unless asked to keep the connection, while HTTP/1.1 keeps it unless asked to
  // close.
  bool closeConn = http10, keepMarked = false;
  size_t line = cr + 2;
  // Without header lines cr equals headEnd, so line starts at headEnd + 2 and the loop does not
  // run. The last header line moves it to the same place.
  while (line < headEnd + 2) {
    // Each header line ends at CR LF; the last one ends at headEnd.
    size_t e = line;
    while (e < headEnd && b[e] != '\r') {
      if (b[e] == '\0' || b[e] == '\n') return false;
      ++e;
    }
    if (e >= headEnd + 2 || b[e + 1] != '\n') return false;
    size_t colon = line;
    while (colon < e && isTokenChar((unsigned char)b[colon])) ++colon;
    // The colon must touch the name: "Host : x" is refused, and so is a folded line, which starts
    // with a blank and has an empty name.
    if (colon == line || colon >= e || b[colon] != ':') return false;
    size_t vf = colon + 1, vt = e;
    while (vf < vt && (b[vf] == ' ' || b[vf] == '\t')) ++vf;
    while (vt > vf && (b[vt - 1] == ' ' || b[vt - 1] == '\t')) --vt;
    size_t nameLen = colon - line;
    if (nameLen == 4 && eqAsciiCi(b, line, colon, "host")) {
      rq.hasHost = true;
      // The value is kept as sent, port and letter case included, so a route key must match it
      // byte for byte.
      rq.hostFrom = vf;
      rq.hostTo = vt;
    } else if (nameLen == 10 && eqAsciiCi(b, line, colon, "connection")) {
      if (hasCloseTokenCi(b, vf, vt)) {
        closeConn = true;
        keepMarked = false;
      } else if (http10 && eqAsciiCi(b, vf, vt, "keep-alive")) {
        keepMarked = true;
        closeConn = false;
      }
    } else if (nameLen == 14 && eqAsciiCi(b, line, colon, "content-length")) {
      // A request with a body is left to the program; otherwise its body bytes would be parsed as
      // the next pipelined request. Transfer-Encoding is refused for the same reason.
      if (!(vt - vf == 1 && b[vf] == '0')) return false;
    } else if (nameLen == 17 && eqAsciiCi(b, line, colon, "transfer-encoding")) {
      return false;
    }
    line = e + 2;
  }
  (void)keepMarked;
  rq.keepAlive = !closeConn;
  rq.end = headEnd + 4;
  return true;
}

// t limits the whole send, not each wait, and a negative t sets no limit. The clock is consulted
// only when the socket is full, so a send that never has to wait succeeds even with t = 0. False
// may follow a partial send.
bool sendAllBounded(int fd, const char* p, size_t n, int64_t t) {
  if (n == 0) return true;
  int64_t start = monoMs();
  size_t sent = 0;
  while (sent < n) {
    // MSG_DONTWAIT keeps the waiting in poll whatever the descriptor's mode, and MSG_NOSIGNAL
    // turns a broken pipe into an error instead of SIGPIPE.
    ssize_t r = ::send(fd, p + sent, n - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r > 0) {
      sent += size_t(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 || errno != EAGAIN) return false;
    int wait = -1;
    if (t >= 0) {
      int64_t remaining = t - (monoMs() - start);
      if (remaining < 1) return false;
      wait = pollTimeout(remaining);
    }
    struct pollfd pfd = {fd, POLLOUT, 0};
    int pr;
    do {
      pr = ::poll(&pfd, 1, wait);
    } while (pr < 0 && errno == EINTR);
    if (pr <= 0) return false;
  }
  return true;
}

}  // namespace

AwkValue dkNativeNetRouteSet(const AwkValue& keyv, const AwkValue& keepv, const AwkValue& closev,
                             const AwkValue& ttlv) {
  requireNet();
  Str key = toStr(keyv), keep = toStr(keepv), close = toStr(closev);
  int64_t ttl = netInt(ttlv);
  if (key.empty() || keep.empty() || close.empty() || ttl < 1) return netNum(0);
  std::lock_guard<std::mutex> g(gRoutesMu);
  // At 512 routes the next call empties the table, which bounds it without tracking age. Dropped
  // routes must be set again.
  if (gFastRoutes.size() >= kMaxRoutes) gFastRoutes.clear();
  int64_t now = monoMs();
  // Tests before adding, so a huge ttl gives INT64_MAX instead of overflowing.
  int64_t expires = ttl > INT64_MAX - now ? INT64_MAX : now + ttl;
  // The key must have the form the fast path builds: "GET", host and path joined by line feeds, as
  // in "GET\nlocalhost\n/index".
  gFastRoutes[std::string(key.view())] = FastRoute{keep, close, expires};
  gRouteCount.store(gFastRoutes.size(), std::memory_order_relaxed);
  return netNum(1);
}

AwkValue dkNativeNetRouteClear() {
  requireNet();
  std::lock_guard<std::mutex> g(gRoutesMu);
  gFastRoutes.clear();
  gRouteCount.store(0, std::memory_order_relaxed);
  return netNum(1);
}

// Positive results count answered requests. 0 means nothing was answered here, -1 that no data has
// arrived, and -2 that the stream ended or failed before any answer. -(served + 1000) means the
// connection is finished after served requests, so three answers and a close give -1003.
AwkValue dkNativeNetHttpFast(const AwkValue& tokenv, const AwkValue& maxHeadv,
                             const AwkValue& timeoutv) {
  requireNet();
  if (gRouteCount.load(std::memory_order_relaxed) == 0) return netNum(0);
  NetEntryRef ep = netLookup(netInt(tokenv));
  if (!ep) return netNum(0);
  int64_t maxHead = netInt(maxHeadv);
  if (maxHead < 0) maxHead = 0;
  int64_t t = netInt(timeoutv);
  NetEntry& e = *ep;
  // Takes both locks because it consumes the read buffer and also sends. A read holds only mu and
  // a write only wmu, so neither can interleave with the responses.
  std::scoped_lock g(e.mu, e.wmu);
  if (!e.connected || !e.open()) return netNum(0);
  thread_local std::string key;
  thread_local std::string batch;
  thread_local std::vector<Str> picked;
  int served = 0;
  for (;;) {
    // Receives only when nothing is pending. A partial request already buffered is not extended
    // here; the call answers 0 and the program's own read carries on from it.
    if (!e.pendingIn()) {
      char buf[65536];
      ssize_t n;
      do {
        n = ::recv(e.fd, buf, sizeof buf, MSG_DONTWAIT);
      } while (n < 0 && errno == EINTR);
      if (n < 0 && errno == EAGAIN) return netNum(served ? served : -1);
      if (n <= 0) {
        e.peerClosed = true;
        e.readStatus = n == 0 ? "EOF" : readErrStatus(errno);
        return netNum(served ? -(served + 1000) : -2);
      }
      e.rbuf.assign(buf, size_t(n));
      e.rpos = 0;
    }
    int64_t now = monoMs();
    // A local position: rpos moves only over requests that found a response, so the first one that
    // did not stays whole for the program.
    size_t pos = e.rpos;
    int count = 0;
    bool closeAfter = false;
    size_t batchBytes = 0;
    picked.clear();
    {
      // Held for parsing and picking but released before sending, so a slow client does not hold
      // up other threads' routes.
      std::lock_guard<std::mutex> rg(gRoutesMu);
      while (pos < e.rbuf.size() && served + count < kMaxServed) {
        FastReq rq;
        if (!parseFastGetReq(e.rbuf, pos, size_t(maxHead), rq)) break;
        key.assign("GET\n");
        if (rq.hasHost)
          key.append(e.rbuf, rq.hostFrom, rq.hostTo - rq.hostFrom);
        else
          key.append("localhost");
        key.push_back('\n');
        key.append(e.rbuf, rq.pathFrom, rq.pathTo - rq.pathFrom);
        auto it = gFastRoutes.find(key);
        if (it == gFastRoutes.end()) break;
        // Expired routes are dropped only when asked for. The request then falls to the program,
        // which can answer it and set the route again.
        if (now >= it->second.expiresAt) {
          gFastRoutes.erase(it);
          gRouteCount.store(gFastRoutes.size(), std::memory_order_relaxed);
          break;
        }
        const Str& resp = rq.keepAlive ? it->second.keepAliveResponse : it->second.closeResponse;
        // picked keeps its own Str because the route may be replaced or erased once the lock is
        // released.
        picked.push_back(resp);
        batchBytes += resp.size();
        pos = rq.end;
        ++count;
        // Requests pipelined behind one that closes the connection are not answered.
        if (!rq.keepAlive) {
          closeAfter = true;
          break;
        }
        // Checked after the response is added, so a batch can exceed the limit by its last
        // response.
        if (count >= 2 && batchBytes >= kBatchFlush) break;
      }
    }
    if (count == 0) return netNum(served ? served : 0);
    // The requests count as consumed before the send, so a failed send does not put them back; the
    // negative result reports it instead.
    e.rpos = pos;
    if (e.rpos == e.rbuf.size()) {
      e.rbuf.clear();
      e.rpos = 0;
    }
    e.readStatus = "OK";
    bool ok;
    // A single response goes out directly, without the copy into batch.
    if (count == 1) {
      ok = sendAllBounded(e.fd, picked[0].data(), picked[0].size(), t);
    } else {
      batch.clear();
      for (const Str& s : picked) batch.append(s.data(), s.size());
      ok = sendAllBounded(e.fd, batch.data(), batch.size(), t);
    }
    served += count;
    if (!ok || closeAfter) return netNum(-(served + 1000));
    if (served >= kMaxServed) return netNum(served);
  }
}

}  // namespace ombrix
