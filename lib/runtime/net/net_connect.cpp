// Outgoing TCP connections with a per-address time-out, name resolution, the
// last connect error, and Unix-domain stream listeners and connections.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/net/net.hpp"
#include "runtime/net/net_args.hpp"
#include "runtime/net/net_table.hpp"

namespace ombrix {

namespace {

// Per thread, so one thread's failure is never read as another's.
thread_local std::string gNetConnectError;

// The size test keeps front() and back() off an empty string. "[::1]" becomes "::1", the form
// getaddrinfo takes for an IPv6 literal, and "[]" becomes empty, which both callers treat as no
// host.
std::string stripBrackets(std::string s) {
  if (s.size() > 1 && s.front() == '[' && s.back() == ']') return s.substr(1, s.size() - 2);
  return s;
}

// Reads the flags first so that only O_NONBLOCK changes. If they cannot be read, the descriptor
// keeps its mode.
void setBlocking(int fd, bool blocking) {
  int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0) return;
  ::fcntl(fd, F_SETFL, blocking ? (fl & ~O_NONBLOCK) : (fl | O_NONBLOCK));
}

// 0 connected, 1 timed out, 2 failed.
int rawConnect(int fd, const struct addrinfo* ai, int64_t t) {
  // A negative time-out leaves the socket blocking, so the system alone decides when to give up
  // and this branch never answers 1.
  if (t < 0) {
    int r;
    do {
      r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : 2;
  }
  setBlocking(fd, false);
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
    setBlocking(fd, true);
    return 0;
  }
  // Anything but EINPROGRESS is a final answer for this address, so there is nothing to wait for.
  if (errno != EINPROGRESS) {
    setBlocking(fd, true);
    return 2;
  }
  struct pollfd pfd = {fd, POLLOUT, 0};
  if (::poll(&pfd, 1, pollTimeout(t)) <= 0) return 1;
  int err = 0;
  socklen_t len = sizeof err;
  // Writability only says that the attempt has ended; SO_ERROR says how. Without this check a
  // refused connection would pass for an open one.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return 2;
  // Reads without a time-out rely on a blocking recv, so the mode goes back before success is
  // reported. The failure returns above skip this because the caller closes the descriptor.
  setBlocking(fd, true);
  return 0;
}

// The path must be shorter than sun_path so that the zeroed structure still ends it with a NUL. An
// embedded NUL is refused because the text would be cut there and name another file.
bool unixAddress(const std::string& path, struct sockaddr_un& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  if (path.size() >= sizeof sa.sun_path || path.find('\0') != std::string::npos) return false;
  std::memcpy(sa.sun_path, path.data(), path.size());
  return true;
}

AwkValue unixOpen(const AwkValue& pathv, bool listen) {
  requireNet();
  netInstallExitCleanup();
  std::string path(toStr(pathv).view());
  struct sockaddr_un sa;
  if (path.empty() || !unixAddress(path, sa)) return netNum(0);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return netNum(0);
  auto* addr = reinterpret_cast<struct sockaddr*>(&sa);
  bool ok = listen ? (::bind(fd, addr, sizeof sa) == 0 && ::listen(fd, 128) == 0)
                   : (::connect(fd, addr, sizeof sa) == 0);
  if (!ok) {
    ::close(fd);
    return netNum(0);
  }
  auto e = std::make_shared<NetEntry>();
  // This flag separates the two kinds of entry everywhere: accepting needs it false, reading and
  // writing need it true, and closing removes the socket file only when it is false.
  e->connected = !listen;
  e->fd = fd;
  e->unixPath = path;
  int64_t token = netStore(e);
  // Token 0 means the entry was not stored, so the descriptor is closed here. A listener's bind
  // has also created the socket file, which would block a later bind to the same path.
  if (token == 0) {
    ::close(fd);
    if (listen) ::unlink(path.c_str());
  }
  return netNum(double(token));
}

}  // namespace

AwkValue dkNativeNetConnect(const AwkValue& hostv, const AwkValue& portv, const AwkValue& timeoutMs,
                            const AwkValue& options) {
  requireNet();
  netInstallExitCleanup();
  std::string host = stripBrackets(std::string(toStr(hostv).view()));
  int64_t p = netInt(portv);
  int64_t t = netInt(timeoutMs);
  bool nonBlocking = toNum(options) != 0;
  // Cleared before any check, so after a success dkNativeNetLastError gives an empty text rather
  // than an older failure.
  gNetConnectError.clear();
  if (host.empty()) {
    gNetConnectError = "RESOLVE";
    return netNum(0);
  }
  if (p < 0 || p > 65535) {
    gNetConnectError = "CONNECT";
    return netNum(0);
  }
  if (t >= 0) pollTimeout(t);  // a time-out beyond 32 bits is a range error before any work
  struct addrinfo hints, *res = nullptr;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  std::string service = std::to_string(p);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) {
    gNetConnectError = "RESOLVE";
    return netNum(0);
  }
  bool timedOut = false;
  int64_t token = 0;
  // Addresses are tried in resolver order and the first that connects wins. The time-out starts
  // afresh for each: with 1000 ms and three silent addresses the call can take about three
  // seconds.
  for (struct addrinfo* ai = res; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) continue;
    int r = rawConnect(fd, ai, t);
    if (r != 0) {
      // One time-out is remembered across later failures, so a silent address followed by a
      // refusing one is reported as "TIMEOUT".
      timedOut = timedOut || r == 1;
      ::close(fd);
      continue;
    }
    // Must follow rawConnect, which puts the socket back into blocking mode on success.
    if (nonBlocking) setBlocking(fd, false);
    auto e = std::make_shared<NetEntry>();
    e->connected = true;
    e->fd = fd;
    struct sockaddr_storage ss;
    socklen_t len = sizeof ss;
    // The entry records the numeric peer address, not the name asked for. If it cannot be had, the
    // connection is still delivered, with an empty host and port 0.
    if (::getpeername(fd, reinterpret_cast<struct sockaddr*>(&ss), &len) != 0 ||
        !sockAddrText(&ss, e->host, e->port)) {
      e->host.clear();
      e->port = 0;
    }
    token = netStore(e);
    if (token == 0) {
      ::close(fd);
      continue;
    }
    break;
  }
  ::freeaddrinfo(res);
  if (token == 0) gNetConnectError = timedOut ? "TIMEOUT" : "CONNECT";
  return netNum(double(token));
}

AwkValue dkNativeNetResolve(const AwkValue& hostv) {
  requireNet();
  std::string host = stripBrackets(std::string(toStr(hostv).view()));
  if (host.empty()) return newAwkValue("");
  struct addrinfo hints, *res = nullptr;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  if (::getaddrinfo(host.c_str(), "0", &hints, &res) != 0 || !res) return newAwkValue("");
  std::string text;
  // Stops at the first IPv4 or IPv6 address that gives text. The port is only an output that
  // sockAddrText needs and is dropped.
  for (struct addrinfo* ai = res; ai && text.empty(); ai = ai->ai_next) {
    int64_t port;
    if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6)
      sockAddrText(ai->ai_addr, text, port);
  }
  ::freeaddrinfo(res);
  return newAwkValue(std::string_view(text));
}

// Covers only dkNativeNetConnect on the calling thread; resolving and the Unix-domain calls leave
// the text as it was.
AwkValue dkNativeNetLastError() { return newAwkValue(std::string_view(gNetConnectError)); }

AwkValue dkNativeNetUnixListen(const AwkValue& path) { return unixOpen(path, true); }
AwkValue dkNativeNetUnixConnect(const AwkValue& path) { return unixOpen(path, false); }

AwkValue dkNativeNetUnixUnlink(const AwkValue& pathv) {
  requireNet();
  std::string path(toStr(pathv).view());
  if (path.empty()) return netNum(0);
  // Removing a file needs the file-system capability for this path on top of the network one.
  capabilityRequirePath(capFs, "fs", path);
  // Only a socket file: this call must never remove a program's data.
  struct stat st;
  // lstat does not follow links, so a symbolic link that points at a socket is refused as well.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return netNum(0);
  return netNum(::unlink(path.c_str()) == 0 ? 1 : 0);
}

AwkValue dkNativeNetUnixPath(const AwkValue& tokenv) {
  requireNet();
  NetEntryRef e = netLookup(netInt(tokenv));
  if (!e) return newAwkValue("");
  // Empty for a closed token, for TCP, and for a connection accepted from a Unix listener, since
  // accepting stores no path.
  return newAwkValue(e->closed ? std::string_view() : std::string_view(e->unixPath));
}

}  // namespace ombrix
