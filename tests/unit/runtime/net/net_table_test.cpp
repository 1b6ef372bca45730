// Bind-target parsing, read statuses, and the token rules: generations make
// a closed token's number stay refused, slots are reused last-in first-out,
// and IPv6 listeners get the dual-stack setting the target asks for.
#include "runtime/net/net_table.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>

#include "runtime/net/net.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

AwkValue N(double x) { return newAwkValueNum(x); }
AwkValue S(std::string_view s) { return newAwkValue(Str(s)); }
int64_t num(const AwkValue& v) { return int64_t(toNum(v)); }

TEST(BindTarget, Forms) {
  struct Case {
    const char* target;
    int64_t port;
    bool v6;
    const char* host;
    int64_t wantPort;
    bool dual;
  };
  // A port in the target counts only when the argument is 0: "[::1]:9000" gives 9000 with 0 but
  // 7000 with 7000, and the out-of-range 99999 leaves 0. Only the wildcard "::" becomes
  // dual-stack, and ";v6only" turns that off, though not after "dual-stack". Keywords are
  // case-sensitive, so "DualStack" is an ordinary host name. Blanks are trimmed around an IPv6
  // address but kept in " localhost".
  const Case cases[] = {
      {"::", 8080, true, "::", 8080, true},
      {":: ;v6only", 8080, true, "::", 8080, false},
      {"::;ipv6only", 0, true, "::", 0, false},
      {"[::1]:9000", 0, true, "::1", 9000, false},
      {"[::1]:9000", 7000, true, "::1", 7000, false},
      {"[::1]:99999", 0, true, "::1", 0, false},
      {"[::]", 5, true, "::", 5, true},
      {"dualstack", 81, true, "::", 81, true},
      {"dual-stack;v6only", 81, true, "::", 81, true},
      {"DualStack", 81, false, "DualStack", 81, false},
      {"  ::1  ", 3, true, "::1", 3, false},
      {"127.0.0.1", 80, false, "127.0.0.1", 80, false},
      {" localhost", 80, false, " localhost", 80, false},
      {"", 0, false, "", 0, false},
  };
  for (const Case& c : cases) {
    BindTarget b = parseBindTarget(c.target, c.port);
    EXPECT_EQ(b.isIpv6, c.v6) << c.target;
    EXPECT_EQ(b.host, c.host) << c.target;
    EXPECT_EQ(b.port, c.wantPort) << c.target;
    EXPECT_EQ(b.dualStack, c.dual) << c.target;
  }
}

TEST(NetStatus, ReadErrStatus) {
  EXPECT_STREQ(readErrStatus(EAGAIN), "TIMEOUT");
  EXPECT_STREQ(readErrStatus(ECONNRESET), "RESET");
  EXPECT_STREQ(readErrStatus(EHOSTUNREACH), "RESET");
  EXPECT_STREQ(readErrStatus(ENOTCONN), "CLOSED");
  EXPECT_STREQ(readErrStatus(ENOMEM), "ERROR");
  // 2^31 is one more than a 32-bit int holds, so it is refused rather than wrapped. The -1 passes
  // unchanged, since poll takes a negative time-out as no limit.
  EXPECT_THROW(pollTimeout(int64_t(1) << 31), std::range_error);
  EXPECT_EQ(pollTimeout(-1), -1);
}

TEST(NetTokens, ClosedTokenStaysRefusedAndSlotsAreReusedLifo) {
  int64_t a = num(dkNativeNetListen(S("127.0.0.1"), N(0)));
  int64_t b = num(dkNativeNetListen(S("127.0.0.1"), N(0)));
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // The closing order sets up the reuse below: a goes first and b last, so the next listener gets
  // b's slot and the one after it a's.
  EXPECT_EQ(num(dkNativeNetClose(N(double(a)))), 1);
  EXPECT_EQ(num(dkNativeNetClose(N(double(b)))), 1);
  EXPECT_EQ(num(dkNativeNetClose(N(double(b)))), 0);
  int64_t c = num(dkNativeNetListen(S("127.0.0.1"), N(0)));
  int64_t d = num(dkNativeNetListen(S("127.0.0.1"), N(0)));
  // The mask keeps only the slot part of a token. Equal slots with unequal tokens mean that the
  // remaining bits changed on reuse.
  EXPECT_EQ(c & kNetSlotMask, b & kNetSlotMask);
  EXPECT_EQ(d & kNetSlotMask, a & kNetSlotMask);
  EXPECT_NE(c, b);
  EXPECT_NE(d, a);
  // The old numbers name nothing, although their slots are live again.
  EXPECT_EQ(num(dkNativeNetPort(N(double(a)))), 0);
  // Refusal values differ by call: the descriptor query gives -1, because 0 is a valid descriptor,
  // while port and close give 0.
  EXPECT_EQ(num(dkNativeNetFd(N(double(b)))), -1);
  EXPECT_EQ(num(dkNativeNetClose(N(double(a)))), 0);
  EXPECT_GT(num(dkNativeNetPort(N(double(d)))), 0);
  dkNativeNetClose(N(double(c)));
  dkNativeNetClose(N(double(d)));
}

TEST(NetTokens, PortsOutsideTheRangeAreRefused) {
  // Cut to 16 bits, these would pass as usable ports: 65536 becomes 0 (any free port), 65537
  // becomes 1, -1 becomes 65535 and 70000 becomes 4464.
  for (double p : {65536.0, 65537.0, -1.0, 70000.0}) {
    EXPECT_EQ(num(dkNativeNetListen(S("127.0.0.1"), N(p))), 0) << p;
    EXPECT_EQ(num(dkNativeNetListen(S("::1"), N(p))), 0) << p;
  }
}

// Asks the kernel for the option on the live socket, so the tests see what was really set and not
// just what was parsed. Returns 0 or 1, or -1 when the query fails.
int v6only(int64_t token) {
  int fd = int(num(dkNativeNetFd(N(double(token)))));
  int v = -1;
  socklen_t len = sizeof v;
  if (::getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v, &len) != 0) return -1;
  return v;
}

TEST(NetTokens, DualStackAndV6Only) {
  int64_t dual = num(dkNativeNetListen(S("::"), N(0)));
  int64_t only = num(dkNativeNetListen(S(":: ;v6only"), N(0)));
  ASSERT_GT(dual, 0);
  ASSERT_GT(only, 0);
  // 0 means that the socket also takes IPv4 clients, 1 that it is limited to IPv6.
  EXPECT_EQ(v6only(dual), 0);
  EXPECT_EQ(v6only(only), 1);
  EXPECT_EQ(std::string(toStr(dkNativeNetHost(N(double(dual)))).view()), "::");
  EXPECT_EQ(num(dkNativeNetIsOpen(N(double(dual)))), 1);
  dkNativeNetClose(N(double(dual)));
  dkNativeNetClose(N(double(only)));
}

TEST(NetTokens, AcceptRefusals) {
  int64_t l = num(dkNativeNetListen(S("127.0.0.1"), N(0)));
  EXPECT_EQ(num(dkNativeNetAccept(N(double(l)), N(0))), 0);  // nothing pending
  EXPECT_EQ(num(dkNativeNetAccept(N(0), N(0))), 0);
  // A number near a live token must not reach it or any other socket.
  EXPECT_EQ(num(dkNativeNetAccept(N(double(l + 5)), N(0))), 0);
  // 4294967296 is 2^32, which would become 0 if cut to 32 bits and turn a long wait into none. It
  // throws, whereas a bad token merely returns 0.
  EXPECT_THROW(dkNativeNetAccept(N(double(l)), N(4294967296.0)), std::range_error);
  dkNativeNetClose(N(double(l)));
  EXPECT_EQ(num(dkNativeNetAccept(N(double(l)), N(0))), 0);
}

}  // namespace
}  // namespace ombrix
