// TCP listeners, accepting, closing and the per-token queries of net tokens.
// Ports outside 0..65535 are refused on every road, never wrapped.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "runtime/net/net.hpp"
#include "runtime/net/net_args.hpp"
#include "runtime/net/net_reactor.hpp"
#include "runtime/net/net_table.hpp"

namespace ombrix {

namespace {

// Descriptors dkNativeNetDupFd handed out, which the TLS accept may take,
// with the socket's inode: a number the program closed and the system gave
// to another socket since is not taken.
std::mutex gDupMu;
std::map<int, ino_t> gDupFds;

// 0 stands for "not a socket" and makes netTakeSocketForTls refuse the descriptor.
ino_t inodeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) ? st.st_ino : 0;
}

// Must run before bind to have an effect. SO_REUSEADDR lets a restarted program bind while old
// connections linger, and SO_REUSEPORT lets several sockets listen on one port.
void setReuse(int fd) {
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
}

int listenV6(const BindTarget& b) {
  // Without this check the cast to 16 bits would wrap: port 65616 would become 80.
  if (b.port < 0 || b.port > 65535) return -1;
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return -1;
  setReuse(fd);
  // Set explicitly both ways, because the system's default for taking IPv4 clients on an IPv6
  // socket can be configured.
  int v6only = b.dualStack ? 0 : 1;
  ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
  struct sockaddr_in6 sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin6_family = AF_INET6;
  sa.sin6_port = htons(uint16_t(b.port));
  const char* h = (b.host.empty() || b.host == "::") ? "::" : b.host.c_str();
  // The steps run in order and stop at the first failure, which shares one clean-up. inet_pton
  // accepts only literal addresses, so no name is resolved on this road.
  if (::inet_pton(AF_INET6, h, &sa.sin6_addr) != 1 ||
      ::bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, 128) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listenV4(const std::string& host, int64_t port) {
  if (port < 0 || port > 65535) return -1;
  struct sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  if (host.empty() || host == "0.0.0.0") {
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
  } else {
    struct addrinfo hints, *res = nullptr;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // Unlike the IPv6 road this one accepts a name and uses its first IPv4 address. Resolving
    // before the socket exists leaves nothing to close on failure.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return -1;
    sa.sin_addr = reinterpret_cast<struct sockaddr_in*>(res->ai_addr)->sin_addr;
    ::freeaddrinfo(res);
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return -1;
  setReuse(fd);
  if (::bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, 128) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

AwkValue dkNativeNetListen(const AwkValue& hostv, const AwkValue& portv) {
  requireNet();
  netInstallExitCleanup();
  std::string hostText(toStr(hostv).view());
  int64_t p = netInt(portv);
  BindTarget b = parseBindTarget(hostText, p);
  int fd = b.isIpv6 ? listenV6(b) : listenV4(hostText, p);
  if (fd < 0) return netNum(0);
  auto e = std::make_shared<NetEntry>();
  e->fd = fd;
  e->host = b.isIpv6 ? b.host : hostText;
  e->port = b.isIpv6 ? b.port : p;
  struct sockaddr_storage ss;
  socklen_t len = sizeof ss;
  // Replaces the requested address with the bound one. For port 0 the system picks a free port,
  // and only this lets dkNativeNetPort report it.
  if (::getsockname(fd, reinterpret_cast<struct sockaddr*>(&ss), &len) == 0) {
    // Temporaries keep the requested host and port in place if the address cannot be turned into
    // text.
    std::string h;
    int64_t port;
    if (sockAddrText(&ss, h, port)) {
      e->host = h;
      e->port = port;
    }
  }
  int64_t token = netStore(e);
  if (token == 0) ::close(fd);
  return netNum(double(token));
}

AwkValue dkNativeNetAccept(const AwkValue& listener, const AwkValue& timeoutMs) {
  requireNet();
  netInstallExitCleanup();
  NetEntryRef l = netLookup(netInt(listener));
  if (!l) return netNum(0);
  int64_t t = netInt(timeoutMs);
  // Only an open listener can accept; a connection token gives 0.
  if (l->connected || !l->open()) return netNum(0);
  int lfd = l->fd;
  bool isUnix = !l->unixPath.empty();
  // The wait runs without the entry's lock, so a blocking accept does not
  // hold up the listener's queries on other threads.
  if (t >= 0) {
    struct pollfd pfd = {lfd, POLLIN, 0};
    int r = ::poll(&pfd, 1, pollTimeout(t));
    if (r <= 0 || !(pfd.revents & POLLIN)) return netNum(0);
  }
  struct sockaddr_storage ss;
  socklen_t len;
  int fd;
  for (;;) {
    // accept4 overwrites the length, so it is reset for each try.
    len = sizeof ss;
    fd = ::accept4(lfd, reinterpret_cast<struct sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    if (fd >= 0) break;
    // These errors concern the one connection or an interrupted call, not the listener, so the
    // next connection is tried.
    if (errno == EPIPE || errno == ENETRESET || errno == ECONNRESET || errno == EINTR) continue;
    return netNum(0);
  }
  if (!isUnix) {
    // Sends small writes at once instead of holding them back to be merged. The option belongs to
    // TCP, so Unix-domain sockets skip it.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  auto e = std::make_shared<NetEntry>();
  e->connected = true;
  e->fd = fd;
  if (!isUnix) {
    len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<struct sockaddr*>(&ss), &len) != 0 ||
        !sockAddrText(&ss, e->host, e->port)) {
      e->host.clear();
      e->port = 0;
    }
  }
  int64_t token = netStore(e);
  if (token == 0) ::close(fd);
  return netNum(double(token));
}

AwkValue dkNativeNetClose(const AwkValue& tokenv) {
  requireNet();
  int64_t token = netInt(tokenv);
  // Taking the token out comes first and decides who closes: a call that gets no entry answers 0
  // and touches nothing.
  NetEntryRef e = netRelease(token);
  if (!e) return netNum(0);
  // While the descriptor is still open, so that epoll forgets it even when a
  // duplicate keeps the socket alive.
  reactorForgetToken(token, e->fd);
  // Waits for a read or write in progress, so the descriptor is not closed, and its number not
  // reused, beneath one.
  std::scoped_lock g(e->mu, e->wmu);
  if (!e->closed && e->fd >= 0) ::close(e->fd);
  e->closed = true;
  e->fd = -1;
  // Only a listener owns its socket file. An outgoing Unix connection stores the path too, so the
  // connected test keeps it from removing the server's file.
  if (!e->unixPath.empty() && !e->connected) ::unlink(e->unixPath.c_str());
  // Swapping with an empty string releases the memory, which clear() need not do.
  std::string().swap(e->rbuf);
  e->rpos = 0;
  return netNum(1);
}

AwkValue dkNativeNetFd(const AwkValue& tokenv) {
  requireNet();
  NetEntryRef e = netLookup(netInt(tokenv));
  if (!e) return netNum(-1);
  // The descriptor still belongs to the token, so closing the token ends its use. dkNativeNetDupFd
  // gives one that outlives it.
  return netNum(e->open() ? e->fd.load() : -1);
}

AwkValue dkNativeNetDupFd(const AwkValue& tokenv) {
  requireNet();
  NetEntryRef e = netLookup(netInt(tokenv));
  if (!e) return netNum(-1);
  std::lock_guard<std::mutex> g(e->mu);
  // Refused while bytes are buffered, because a user of the duplicate would never see them.
  if (!e->connected || !e->open() || e->pendingIn()) return netNum(-1);
  int fd = ::fcntl(e->fd, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) {
    std::lock_guard<std::mutex> d(gDupMu);
    // Assignment replaces a stale record when the system hands out the same number again.
    gDupFds[fd] = inodeOf(fd);
  }
  return netNum(fd);
}

AwkValue dkNativeNetPort(const AwkValue& tokenv) {
  requireNet();
  NetEntryRef e = netLookup(netInt(tokenv));
  if (!e) return netNum(0);
  return netNum(e->closed ? 0 : double(e->port));
}

AwkValue dkNativeNetHost(const AwkValue& tokenv) {
  requireNet();
  NetEntryRef e = netLookup(netInt(tokenv));
  if (!e) return newAwkValue("");
  return newAwkValue(e->closed ? std::string_view() : std::string_view(e->host));
}

AwkValue dkNativeNetPeerHost(const AwkValue& tokenv) {
  requireNet();
  NetEntryRef e = netLookup(netInt(tokenv));
  if (!e) return newAwkValue("");
  // Listeners give an empty text here, whereas dkNativeNetHost returns their bound address.
  if (!e->connected || !e->open()) return newAwkValue("");
  return newAwkValue(std::string_view(e->host));
}

AwkValue dkNativeNetIsOpen(const AwkValue& tokenv) {
  requireNet();
  NetEntryRef e = netLookup(netInt(tokenv));
  if (!e) return netNum(0);
  std::lock_guard<std::mutex> g(e->mu);
  if (!e->open()) return netNum(0);
  // A listener, or a connection with unread bytes, counts as open without asking the socket.
  if (!e->connected || e->pendingIn()) return netNum(1);
  struct pollfd pfd = {e->fd, POLLIN | POLLERR | POLLHUP, 0};
  int r = ::poll(&pfd, 1, 0);
  // A quiet socket says nothing new, so the end seen by an earlier read decides.
  if (r <= 0) return netNum(e->peerClosed ? 0 : 1);
  if (pfd.revents & POLLNVAL) return netNum(0);
  char c;
  // A socket is readable both with data and at its end, and receiving tells them apart. MSG_PEEK
  // leaves the byte for the next read.
  ssize_t n = ::recv(e->fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n == 1) return netNum(1);
  if (n < 0 && errno == EAGAIN && !(pfd.revents & (POLLERR | POLLHUP))) return netNum(1);
  e->peerClosed = true;
  return netNum(0);
}

int netTakeSocketForTls(int fd) {
  if (fd < 0) return -1;
  ino_t ino = inodeOf(fd);
  if (ino == 0) return -1;
  // The descriptor of a live connection: the TLS layer gets its own
  // duplicate, so closing either side never closes the other's number.
  if (NetEntryRef e = netFindByFd(fd)) {
    std::lock_guard<std::mutex> g(e->mu);
    // Checked again under the lock, since the token may have been closed after netFindByFd
    // returned it. Buffered bytes would be missing from the TLS stream, so they refuse the
    // hand-over.
    if (!e->connected || !e->open() || e->fd != fd || e->pendingIn()) return -1;
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  }
  std::lock_guard<std::mutex> d(gDupMu);
  auto it = gDupFds.find(fd);
  if (it == gDupFds.end() || it->second != ino) return -1;
  // Erasing the record makes the hand-over happen once; from here the caller owns the descriptor.
  gDupFds.erase(it);
  return fd;
}

}  // namespace ombrix
