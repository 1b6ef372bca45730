// UDP tokens: a locked table of datagram sockets, numbered from 1 and never
// reused, so a closed token's number stays refused. Ports outside 0..65535
// are refused on both address families.
#include "runtime/net/net_udp.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "runtime/net/net_args.hpp"
#include "runtime/net/net_table.hpp"

namespace ombrix {

namespace {

// mu is held for the whole of each operation, a waiting receive included, so other calls on the
// same token wait until it ends. port stays 0 until a bind succeeds, and ensureV6 relies on that.
// reuseAddr and broadcast remember accepted options for a replacement socket.
struct UdpEntry {
  std::mutex mu;
  int fd = -1;
  int64_t port = 0;
  std::string lastAddr;
  int64_t lastPort = 0;
  int lastRecvStatus = 0;
  bool closed = false;
  bool isV6 = false;
  bool reuseAddr = false;
  bool broadcast = false;
};

using UdpRef = std::shared_ptr<UdpEntry>;

// Guards the map, the counter and the exit flag. It is not held during socket work, which runs
// under the entry's own lock.
std::mutex gUdpMu;
std::unordered_map<int64_t, UdpRef> gUdpEntries;
int64_t gNextUdpToken = 1;
bool gUdpExitProcInstalled = false;

void udpExitCleanup() {
  std::lock_guard<std::mutex> g(gUdpMu);
  for (auto& [token, e] : gUdpEntries)
    if (!e->closed && e->fd >= 0) ::close(e->fd);
}

// The returned reference keeps the entry alive if another thread closes the token meanwhile.
// Callers therefore lock the entry and look at closed before using it.
UdpRef udpOf(const AwkValue& v) {
  std::lock_guard<std::mutex> g(gUdpMu);
  auto it = gUdpEntries.find(netInt(v));
  if (it == gUdpEntries.end()) return nullptr;
  return it->second;
}

// The local port of a socket, or `fallback`.
int64_t localPort(int fd, int64_t fallback) {
  struct sockaddr_storage ss;
  socklen_t len = sizeof ss;
  if (::getsockname(fd, reinterpret_cast<struct sockaddr*>(&ss), &len) != 0) return fallback;
  std::string h;
  int64_t p;
  // Reading the port back matters after a bind to port 0, where the kernel picks one.
  return sockAddrText(&ss, h, p) ? p : fallback;
}

// Copies the options recorded on the entry to the new socket, so switching to IPv6 does not lose
// them. They are set before any bind because SO_REUSEADDR affects the bind itself.
int newV6Socket(const UdpEntry& e) {
  int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return -1;
  int one = 1;
  if (e.reuseAddr) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (e.broadcast) ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  return fd;
}

// Replaces a never-bound IPv4 socket by an IPv6 one; false when it cannot.
bool ensureV6(UdpEntry& e) {
  if (e.isV6) return true;
  // A bound IPv4 socket is not replaced, since its local port would be lost with it.
  if (e.port != 0) return false;
  int fd = newV6Socket(e);
  if (fd < 0) return false;
  // IPv4 peers stay reachable through mapped addresses, which dkNativeUdpSendto asks for on an
  // IPv6 socket.
  int off = 0;
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  // The old socket goes only once the new one exists, so a failure leaves the entry as it was.
  if (e.fd >= 0) ::close(e.fd);
  e.fd = fd;
  e.isV6 = true;
  return true;
}

// Takes the first IPv4 address found and writes nothing but sin_addr; family and port stay as the
// caller set them.
bool resolveV4(const std::string& host, struct sockaddr_in& sa) {
  struct addrinfo hints, *res = nullptr;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  sa.sin_addr = reinterpret_cast<struct sockaddr_in*>(res->ai_addr)->sin_addr;
  ::freeaddrinfo(res);
  return true;
}

}  // namespace

// Each token starts with an unbound IPv4 socket. A bind to an IPv6 target or a send to an IPv6
// address replaces it later under the same token.
AwkValue dkNativeUdpOpen() {
  requireNet();
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return netNum(0);
  auto e = std::make_shared<UdpEntry>();
  e->fd = fd;
  std::lock_guard<std::mutex> g(gUdpMu);
  if (!gUdpExitProcInstalled) {
    gUdpExitProcInstalled = true;
    std::atexit(udpExitCleanup);
  }
  // Checked before the increment, which would overflow. The new socket has no token yet, so it is
  // closed here.
  if (gNextUdpToken == INT64_MAX) {
    ::close(fd);
    throw std::overflow_error("ombrix: UDP token overflow");
  }
  int64_t token = gNextUdpToken++;
  gUdpEntries[token] = std::move(e);
  return netNum(double(token));
}

AwkValue dkNativeUdpBind(const AwkValue& tokenv, const AwkValue& hostv, const AwkValue& portv) {
  requireNet();
  UdpRef ep = udpOf(tokenv);
  if (!ep) return netNum(0);
  std::string host(toStr(hostv).view());
  int64_t p = netInt(portv);
  // The parsed target decides the family. Its port can differ from p: "[::1]:5353" with p 0 gives
  // b.port 5353, which is why the IPv6 path below checks and uses b.port.
  BindTarget b = parseBindTarget(host, p);
  UdpEntry& e = *ep;
  std::lock_guard<std::mutex> g(e.mu);
  if (e.closed) return netNum(0);
  if (!b.isIpv6) {
    // An IPv6 socket takes no IPv4 bind address.
    if (p < 0 || p > 65535 || e.fd < 0 || e.isV6) return netNum(0);
    struct sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(p));
    if (host.empty() || host == "0.0.0.0")
      sa.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (!resolveV4(host, sa))
      return netNum(0);
    if (::bind(e.fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0) return netNum(0);
    e.port = localPort(e.fd, p);
    return netNum(1);
  }
  if (b.port < 0 || b.port > 65535) return netNum(0);
  if (!e.isV6 && e.port == 0 && e.fd >= 0) {
    ::close(e.fd);
    e.fd = -1;
  }
  int fd = newV6Socket(e);
  if (fd < 0) return netNum(0);
  // Set explicitly both ways, so the result does not depend on the system's default. Only a
  // dual-stack target also accepts IPv4.
  int v6only = b.dualStack ? 0 : 1;
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
  struct sockaddr_in6 sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin6_family = AF_INET6;
  sa.sin6_port = htons(uint16_t(b.port));
  const char* h = (b.host.empty() || b.host == "::") ? "::" : b.host.c_str();
  if (::inet_pton(AF_INET6, h, &sa.sin6_addr) != 1 ||
      ::bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return netNum(0);
  }
  // A socket that was already bound or already IPv6 stays in use up to this point, so a refused
  // bind leaves it working.
  if (e.fd >= 0) ::close(e.fd);
  e.fd = fd;
  e.port = localPort(fd, b.port);
  e.isV6 = true;
  return netNum(1);
}

// IPv4 addresses and host names go through getaddrinfo, IPv6 literals straight to the socket.
// Returns the number of bytes sent, or 0 on failure.
AwkValue dkNativeUdpSendto(const AwkValue& tokenv, const AwkValue& datav, const AwkValue& hostv,
                           const AwkValue& portv) {
  requireNet();
  UdpRef ep = udpOf(tokenv);
  if (!ep) return netNum(0);
  Str data = toStr(datav);
  std::string host(toStr(hostv).view());
  int64_t p = netInt(portv);
  BindTarget b = parseBindTarget(host, p);
  UdpEntry& e = *ep;
  std::lock_guard<std::mutex> g(e.mu);
  if (e.closed || e.fd < 0) return netNum(0);
  if (!b.isIpv6) {
    if (p < 0 || p > 65535) return netNum(0);
    struct addrinfo hints, *res = nullptr;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = e.isV6 ? AF_INET6 : AF_INET;
    if (e.isV6) hints.ai_flags = AI_V4MAPPED;
    hints.ai_socktype = SOCK_DGRAM;
    std::string service = std::to_string(p);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) return netNum(0);
    bool ok = false;
    // Addresses are tried in the resolver's order until the kernel accepts the datagram for one of
    // them.
    for (struct addrinfo* ai = res; ai && !ok; ai = ai->ai_next)
      ok = ::sendto(e.fd, data.data(), data.size(), MSG_NOSIGNAL, ai->ai_addr, ai->ai_addrlen) >= 0;
    ::freeaddrinfo(res);
    return netNum(ok ? double(data.size()) : 0);
  }
  if (b.port < 0 || b.port > 65535) return netNum(0);
  // An IPv4 socket cannot send to an IPv6 address, so an unbound one is replaced first; a bound
  // one makes the send fail.
  if (!ensureV6(e)) return netNum(0);
  struct sockaddr_in6 sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin6_family = AF_INET6;
  sa.sin6_port = htons(uint16_t(b.port));
  const char* h = b.host.empty() ? "::1" : b.host.c_str();
  if (::inet_pton(AF_INET6, h, &sa.sin6_addr) != 1) return netNum(0);
  ssize_t n = ::sendto(e.fd, data.data(), data.size(), MSG_NOSIGNAL,
                       reinterpret_cast<struct sockaddr*>(&sa), sizeof sa);
  return netNum(n < 0 ? 0 : double(n));
}

// A negative time-out waits without limit, 0 only looks, and a positive one waits that many
// milliseconds. Nothing received and an empty datagram both return an empty text; lastRecvStatus
// tells them apart, 0 for the first and 1 for the second.
AwkValue dkNativeUdpRecvfrom(const AwkValue& tokenv, const AwkValue& maxv,
                             const AwkValue& timeoutv) {
  requireNet();
  UdpRef ep = udpOf(tokenv);
  if (!ep) return newAwkValue("");
  int64_t n = netInt(maxv);
  // Zero or a negative maximum means 65535. A datagram longer than the limit is cut, and its rest
  // is lost.
  if (n <= 0) n = 65535;
  int64_t t = netInt(timeoutv);
  UdpEntry& e = *ep;
  std::lock_guard<std::mutex> g(e.mu);
  if (e.closed || e.fd < 0) return newAwkValue("");
  if (t >= 0) {
    if (t > INT32_MAX) throw std::range_error("ombrix: time-out out of range");
    struct pollfd pfd = {e.fd, POLLIN, 0};
    // A time-out, a failed poll and an event without POLLIN all count as nothing received; the
    // last sender's address and port keep their values.
    if (::poll(&pfd, 1, int(t)) <= 0 || !(pfd.revents & POLLIN)) {
      e.lastRecvStatus = 0;
      return newAwkValue("");
    }
  }
  // On the heap, made on first use: a 64 KiB thread_local array would be
  // zeroed for every thread at its start, receiving or not.
  static thread_local std::unique_ptr<char[]> scratch;
  if (!scratch) scratch.reset(new char[65536]);
  std::string big;
  char* buf = scratch.get();
  // The thread's scratch buffer holds 65536 bytes, so a limit of exactly that still fits; only
  // larger ones pay for their own allocation.
  if (n > 65536) {
    big.resize(size_t(n));
    buf = big.data();
  }
  struct sockaddr_storage ss;
  socklen_t len = sizeof ss;
  ssize_t got;
  do {
    // recvfrom overwrites len with the address's real size, so it is set again for each retry
    // after a signal.
    len = sizeof ss;
    got = ::recvfrom(e.fd, buf, size_t(n), 0, reinterpret_cast<struct sockaddr*>(&ss), &len);
  } while (got < 0 && errno == EINTR);
  std::string addr;
  int64_t port = 0;
  // sockAddrText also accepts Unix addresses, with no host or port, so that family is ruled out
  // separately.
  if (got < 0 || !sockAddrText(&ss, addr, port) || ss.ss_family == AF_UNIX) {
    e.lastRecvStatus = 0;
    return newAwkValue("");
  }
  e.lastAddr = addr;
  e.lastPort = port;
  e.lastRecvStatus = 1;
  return newAwkValue(std::string_view(buf, size_t(got)));
}

AwkValue dkNativeUdpSetsockopt(const AwkValue& tokenv, const AwkValue& namev,
                               const AwkValue& value) {
  requireNet();
  UdpRef ep = udpOf(tokenv);
  if (!ep) return netNum(0);
  Str name = toStr(namev);
  int opt;
  if (name.view() == "broadcast")
    opt = SO_BROADCAST;
  else if (name.view() == "reuseaddr")
    opt = SO_REUSEADDR;
  else
    return netNum(0);
  // Any number other than 0 switches the option on.
  int on = toNum(value) != 0 ? 1 : 0;
  UdpEntry& e = *ep;
  std::lock_guard<std::mutex> g(e.mu);
  if (e.closed || e.fd < 0) return netNum(0);
  // The flag is recorded only after the kernel accepts the option, so newV6Socket repeats just
  // what was in force.
  if (::setsockopt(e.fd, SOL_SOCKET, opt, &on, sizeof on) != 0) return netNum(0);
  (opt == SO_BROADCAST ? e.broadcast : e.reuseAddr) = on != 0;
  return netNum(1);
}

// The token leaves the map first, so later calls and a second close get 0. The map's lock is
// released before the entry's is taken; a receive still waiting on this token delays only its own
// close, not other tokens.
AwkValue dkNativeUdpClose(const AwkValue& tokenv) {
  requireNet();
  UdpRef ep;
  {
    std::lock_guard<std::mutex> g(gUdpMu);
    auto it = gUdpEntries.find(netInt(tokenv));
    if (it == gUdpEntries.end()) return netNum(0);
    ep = std::move(it->second);
    gUdpEntries.erase(it);
  }
  std::lock_guard<std::mutex> g(ep->mu);
  if (!ep->closed && ep->fd >= 0) ::close(ep->fd);
  ep->fd = -1;
  // Tells a thread that found the entry before the erase, and was waiting for its lock, that the
  // socket is gone.
  ep->closed = true;
  return netNum(1);
}

// Gives 0 until a bind succeeds, even if a send has made the kernel choose a local port.
AwkValue dkNativeUdpPort(const AwkValue& tokenv) {
  requireNet();
  UdpRef e = udpOf(tokenv);
  if (!e) return netNum(0);
  std::lock_guard<std::mutex> g(e->mu);
  return netNum(e->closed ? 0 : double(e->port));
}

// The sender of the last datagram received, empty before the first. A later failed receive does
// not clear it, so check the receive status before relying on it.
AwkValue dkNativeUdpLastAddr(const AwkValue& tokenv) {
  requireNet();
  UdpRef e = udpOf(tokenv);
  if (!e) return newAwkValue("");
  std::lock_guard<std::mutex> g(e->mu);
  return newAwkValue(e->closed ? std::string_view() : std::string_view(e->lastAddr));
}

AwkValue dkNativeUdpLastPort(const AwkValue& tokenv) {
  requireNet();
  UdpRef e = udpOf(tokenv);
  if (!e) return netNum(0);
  std::lock_guard<std::mutex> g(e->mu);
  return netNum(e->closed ? 0 : double(e->lastPort));
}

// Describes the latest receive only: 1 when it took a datagram, even an empty one, otherwise 0. An
// unknown or closed token also gives 0.
AwkValue dkNativeUdpLastRecvStatus(const AwkValue& tokenv) {
  requireNet();
  UdpRef e = udpOf(tokenv);
  if (!e) return netNum(0);
  std::lock_guard<std::mutex> g(e->mu);
  return netNum(e->closed ? 0 : e->lastRecvStatus);
}

}  // namespace ombrix
