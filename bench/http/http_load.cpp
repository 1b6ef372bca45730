// A small HTTP/1.1 load generator for the fast-path benchmark: C keep-alive
// connections, each with D requests in flight, for S seconds, one thread on
// epoll; prints the completed requests per second. Responses are counted by
// their status lines and Content-Length, which the server under test sets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps a fixed number of requests outstanding on each loopback connection and counts the answers
// until a deadline on the monotonic clock. main connects, sends every connection a batch of
// requests and waits on epoll; what it reads gathers in the connection's own buffer, from which
// takeResponses strips the complete responses. The next batch goes out only once the whole
// previous one is answered. A failed connect, a short write or a closed connection ends the run
// with status 1.
double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

struct Conn {
  int fd = -1;
  // Bytes read but not yet forming a complete response; they stay here until later reads finish
  // it.
  std::string in;
  int inFlight = 0;
};

// Complete responses at the front of buf: removed, and their number returned.
int takeResponses(std::string& buf) {
  int n = 0;
  size_t pos = 0;
  for (;;) {
    size_t head = buf.find("\r\n\r\n", pos);
    if (head == std::string::npos) break;
    size_t cl = buf.find("Content-Length: ", pos);
    size_t len = 0;
    // The search may run on into a later response's header, so a match past this head's end is
    // ignored and the body taken as empty.
    if (cl != std::string::npos && cl < head)
      len = std::strtoul(buf.c_str() + cl + 16, nullptr, 10);
    // With the blank line found at 40 and a length of 5, the response ends at 49; with 48 bytes
    // held it waits for the next read.
    if (buf.size() < head + 4 + len) break;
    pos = head + 4 + len;
    ++n;
  }
  buf.erase(0, pos);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: http_load PORT SECONDS [CONNECTIONS] [DEPTH] [PATH]\n");
    return 2;
  }
  int port = std::atoi(argv[1]);
  double seconds = std::atof(argv[2]);
  int conns = argc > 3 ? std::atoi(argv[3]) : 16;
  int depth = argc > 4 ? std::atoi(argv[4]) : 1;
  std::string path = argc > 5 ? argv[5] : "/";
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nUser-Agent: http_load\r\n\r\n";
  std::string batch;
  for (int i = 0; i < depth; ++i) batch += req;
  int ep = epoll_create1(0);
  std::vector<Conn> cs(static_cast<size_t>(conns));
  struct sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < conns; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0) {
      std::perror("connect");
      return 1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    cs[size_t(i)].fd = fd;
    struct epoll_event ev = {};
    ev.events = EPOLLIN;
    // The index into cs, not the descriptor, so that an event leads straight to its Conn.
    ev.data.u32 = uint32_t(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    if (write(fd, batch.data(), batch.size()) != ssize_t(batch.size())) return 1;
    cs[size_t(i)].inFlight = depth;
  }
  long long done = 0;
  double start = now(), end = start + seconds;
  std::vector<struct epoll_event> evs(static_cast<size_t>(conns));
  char buf[65536];
  while (now() < end) {
    // The 100 ms limit lets the loop check the deadline even when nothing arrives.
    int n = epoll_wait(ep, evs.data(), conns, 100);
    for (int k = 0; k < n; ++k) {
      Conn& c = cs[evs[size_t(k)].data.u32];
      ssize_t r = read(c.fd, buf, sizeof buf);
      if (r <= 0) {
        std::fprintf(stderr, "http_load: connection closed by the server\n");
        return 1;
      }
      c.in.append(buf, size_t(r));
      int got = takeResponses(c.in);
      done += got;
      c.inFlight -= got;
      if (c.inFlight == 0) {
        if (write(c.fd, batch.data(), batch.size()) != ssize_t(batch.size())) return 1;
        c.inFlight = depth;
      }
    }
  }
  // Measured again because the last round may run past the deadline.
  double elapsed = now() - start;
  std::printf("%.0f requests/s (%lld in %.2f s, %d connections, depth %d)\n",
              double(done) / elapsed, done, elapsed, conns, depth);
  return 0;
}
