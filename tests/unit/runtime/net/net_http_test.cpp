// The accepted HTTP GET subset of the fast path, one request per row, over a
// real loopback connection; and the token table used from several threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/net.hpp"
#include "runtime/net/net_reactor.hpp"
#include "runtime/net/net_table.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

AwkValue N(double x) { return newAwkValueNum(x); }
AwkValue S(std::string_view s) { return newAwkValue(Str(s)); }
int64_t num(const AwkValue& v) { return int64_t(toNum(v)); }
std::string text(const AwkValue& v) { return std::string(toStr(v).view()); }

// A connected loopback pair: l listens, c is the client end and s the accepted end. All three are
// tokens of the network layer, not file descriptors.
struct Pair {
  int64_t l = 0, c = 0, s = 0;
  Pair() {
    // Port 0 lets the system pick a free port, which the connect below reads back from the
    // listener's token.
    l = num(dkNativeNetListen(S("127.0.0.1"), N(0)));
    // Connecting before accepting works on one thread, because the kernel completes the connection
    // against the listen queue without waiting for accept.
    c = num(dkNativeNetConnect(S("127.0.0.1"), dkNativeNetPort(N(double(l))), N(1000), N(0)));
    s = num(dkNativeNetAccept(N(double(l)), N(1000)));
  }
  ~Pair() {
    dkNativeNetClose(N(double(s)));
    dkNativeNetClose(N(double(c)));
    dkNativeNetClose(N(double(l)));
  }
  // Sends the bytes and waits until the server side sees them.
  void send(const std::string& bytes) {
    dkNativeNetWrite(N(double(c)), S(bytes), N(1000));
    // The poll takes its token as decimal text. Without this wait, a fast-path call right after
    // the write could run before the bytes arrive.
    dkNativeNetPoll(S(std::to_string(s)), N(1000));
  }
};

TEST(HttpFast, AcceptedSubset) {
  // Two replies are stored per route, one for a connection that stays open and one that announces
  // the close.
  const char* ka = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  const char* cl = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  dkNativeNetRouteClear();
  // A route key is method, host and path, separated by newlines. The third route has an empty host
  // and answers requests whose Host header is absent or empty.
  ASSERT_EQ(num(dkNativeNetRouteSet(S("GET\nlocalhost\n/"), S(ka), S(cl), N(60000))), 1);
  ASSERT_EQ(num(dkNativeNetRouteSet(S("GET\nexample:8080\n/a/b.html"), S(ka), S(cl), N(60000))), 1);
  ASSERT_EQ(num(dkNativeNetRouteSet(S("GET\n\n/"), S(ka), S(cl), N(60000))), 1);
  struct Case {
    const char* request;
    int64_t want;
  };
  // The result counts served requests, so three in one send give 3, and an unknown second path
  // stops the count at 1. A served request that ends the connection gives -1001 instead of 1, as
  // HTTP/1.0 does without Keep-Alive. Zero means nothing was served. Blanks around the Host value
  // are dropped, but its case counts: EXAMPLE:8080 misses the example:8080 route. The last row
  // names a routed host and fails only for want of the blank line.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 1},
      {"GET / HTTP/1.0\r\n\r\n", -1001},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 1},
      {"GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", -1001},
      {"GET / HTTP/1.1\r\nconnection: upgrade, closed\r\n\r\n", -1001},
      {"GET /a/b.html HTTP/1.1\r\nHost:  example:8080 \r\n\r\n", 1},
      {"GET /a/b.html HTTP/1.1\r\nHost: EXAMPLE:8080\r\n\r\n", 0},
      {"GET / HTTP/1.1\r\nHost:\r\n\r\n", 1},
      {"GET / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 1},
      {"GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\n", 0},
      {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 0},
      {"GET /?q HTTP/1.1\r\n\r\n", 0},
      {"GET /#f HTTP/1.1\r\n\r\n", 0},
      {"GET /a/../b HTTP/1.1\r\n\r\n", 0},
      {"GET /a\\b HTTP/1.1\r\n\r\n", 0},
      {"HEAD / HTTP/1.1\r\n\r\n", 0},
      {"get / HTTP/1.1\r\n\r\n", 0},
      {"GET / HTTP/2.0\r\n\r\n", 0},
      {"GET / HTTP/1.1\r\nBad Header: x\r\n\r\n", 0},
      {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", 0},
      {"GET / HTTP/1.1\r\nX: a\nb\r\n\r\n", 0},
      {"GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n", 3},
      {"GET / HTTP/1.1\r\n\r\nGET /none HTTP/1.1\r\n\r\n", 1},
      {"GET / HTTP/1.1\r\nHost: localhost\r\n", 0},
  };
  for (const Case& k : cases) {
    // Each row gets its own connection, so bytes left unread by a refused request cannot reach the
    // next row.
    Pair p;
    p.send(k.request);
    EXPECT_EQ(num(dkNativeNetHttpFast(N(double(p.s)), N(65536), N(5000))), k.want) << k.request;
  }
  dkNativeNetRouteClear();
}

// A refusal must not consume input: after the 0, an ordinary line read still returns the request
// line, without its line ending.
TEST(HttpFast, UnservedRequestStaysForLineReads) {
  dkNativeNetRouteClear();
  dkNativeNetRouteSet(S("GET\nlocalhost\n/"), S("A"), S("B"), N(60000));
  Pair p;
  p.send("GET /?x HTTP/1.1\r\n\r\n");
  EXPECT_EQ(num(dkNativeNetHttpFast(N(double(p.s)), N(65536), N(5000))), 0);
  EXPECT_EQ(text(dkNativeNetRead(N(double(p.s)), N(0), N(1000))), "GET /?x HTTP/1.1");
  dkNativeNetRouteClear();
}

TEST(HttpFast, RouteTableLimit) {
  dkNativeNetRouteClear();
  // An empty key and a lifetime of 0 are both refused with 0, and neither takes up one of the 512
  // places filled below.
  EXPECT_EQ(num(dkNativeNetRouteSet(S(""), S("a"), S("b"), N(10))), 0);
  EXPECT_EQ(num(dkNativeNetRouteSet(S("k"), S("a"), S("b"), N(0))), 0);
  for (int i = 0; i < 512; ++i)
    dkNativeNetRouteSet(S("GET\nh\n/" + std::to_string(i)), S("a"), S("b"), N(60000));
  // The 513th empties the table first: only it remains.
  dkNativeNetRouteSet(S("GET\nlocalhost\n/"), S("A"), S("B"), N(60000));
  Pair p;
  // /0 was the first of the 512 routes; the miss shows that it went when the table was emptied.
  p.send("GET /0 HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(num(dkNativeNetHttpFast(N(double(p.s)), N(65536), N(5000))), 0);
  dkNativeNetRouteClear();
}

// Eight threads make 50 pairs each, so 400 lines must arrive. Every pair takes and frees three
// tokens, which keeps slots changing hands between threads.
TEST(NetThreads, TokenTableFromSeveralThreads) {
  std::vector<std::thread> ts;
  // Atomic because all eight threads increment it.
  std::atomic<int> ok{0};
  for (int t = 0; t < 8; ++t) {
    ts.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        Pair p;
        dkNativeNetWrite(N(double(p.c)), S("line\n"), N(1000));
        if (text(dkNativeNetRead(N(double(p.s)), N(0), N(1000))) == "line") ++ok;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok.load(), 400);
}

// Reading and writing one token must not exclude each other, or a connection waiting for input
// could not send.
TEST(NetThreads, WriteDoesNotWaitBehindABlockedRead) {
  Pair p;
  std::thread reader(
      [&] { EXPECT_EQ(text(dkNativeNetRead(N(double(p.s)), N(0), N(3000))), "late"); });
  // Gives the reader time to enter its blocking read before the other calls start.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int64_t t0 = monoMs();
  // The reader holds the read side of s; writing s and querying it go on.
  EXPECT_EQ(num(dkNativeNetWrite(N(double(p.s)), S("ping\n"), N(1000))), 5);
  EXPECT_EQ(text(dkNativeNetReadStatus(N(double(p.s)))), "OK");
  EXPECT_GT(num(dkNativeNetPort(N(double(p.s)))), 0);
  // The bound lies well under the reader's 3000 ms time-out, and "late" is sent only afterwards,
  // so a call that waited for the reader would overrun it.
  EXPECT_LT(monoMs() - t0, 1000);
  EXPECT_EQ(text(dkNativeNetRead(N(double(p.c)), N(0), N(1000))), "ping");
  dkNativeNetWrite(N(double(p.c)), S("late\n"), N(1000));
  reader.join();
}

TEST(NetRead, LongLineWithoutTerminator) {
  Pair p;
  std::string big(1500000, 'x');
  // Written from a second thread, since 1.5 MB may not fit in the socket buffers and the write
  // could then block until someone reads.
  std::thread w([&] { dkNativeNetWrite(N(double(p.c)), S(big + "\nnext\n"), N(5000)); });
  // An overlong line comes back in pieces: 1,000,001 + 499,999 = 1,500,000 bytes, so none is lost
  // at the cut. The newline is in neither count, and "next" shows that the stream is still in
  // step.
  EXPECT_EQ(toStr(dkNativeNetRead(N(double(p.s)), N(0), N(5000))).size(), 1000001u);
  EXPECT_EQ(toStr(dkNativeNetRead(N(double(p.s)), N(0), N(5000))).size(), 499999u);
  EXPECT_EQ(text(dkNativeNetRead(N(double(p.s)), N(0), N(5000))), "next");
  w.join();
}

TEST(NetReactor, ClosedTokenWithALiveDuplicateIsReportedOnce) {
  int64_t r = num(dkNativeReactorOpen(S("kqueue")));
  Pair p;
  // The duplicate keeps the underlying socket open after the token closes, so closing the token's
  // own descriptor does not by itself end the epoll registration.
  int dup = int(num(dkNativeNetDupFd(N(double(p.s)))));
  ASSERT_GE(dup, 0);
  ASSERT_EQ(num(dkNativeReactorCtl(N(double(r)), N(1), N(double(p.s)), N(1))), 0);
  // Leaves a byte unread, so the socket is still readable through the duplicate when the token
  // closes.
  dkNativeNetWrite(N(double(p.c)), S("x"), N(1000));
  dkNativeNetClose(N(double(p.s)));
  EXPECT_EQ(text(dkNativeReactorWait(N(double(r)), N(100))), std::to_string(p.s) + ":8");
  // The duplicate keeps the socket readable, but epoll no longer wakes for it.
  int64_t t0 = monoMs();
  EXPECT_EQ(text(dkNativeReactorWait(N(double(r)), N(60))), "");
  // Shows that the wait really slept instead of returning at once; 50 of the 60 ms allows for
  // timer slack.
  EXPECT_GE(monoMs() - t0, 50);
  ::close(dup);
  dkNativeReactorClose(N(double(r)));
}

}  // namespace
}  // namespace ombrix
