// The network and TLS families: each row names the runtime operation, how
// many arguments are required and the defaults of the optional ones. The
// optional arguments are settled first (evaluated, or given their default),
// then the required ones, each group left to right; arguments beyond the
// row's are never evaluated.
#include "interp/builtins/builtins_net.hpp"

#include "frontend/tree/node.hpp"
#include "interp/builtins/builtin_dispatch.hpp"
#include "interp/exec/interp.hpp"
#include "runtime/net/net.hpp"
#include "runtime/net/net_reactor.hpp"
#include "runtime/net/net_udp.hpp"
#include "runtime/net/tls_builtins.hpp"

namespace ombrix {

namespace {

using ValueOp0 = AwkValue (*)();
using ValueOp4 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&);
using ValueOp9 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&,
                              const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&,
                              const AwkValue&);

struct NetRow {
  constexpr NetRow(std::string_view n, ValueOp0 f) : name(n), arity(0), op0(f) {}
  constexpr NetRow(std::string_view n, ValueOp1 f) : name(n), arity(1), nreq(1), op1(f) {}
  constexpr NetRow(std::string_view n, ValueOp2 f, uint8_t req = 2, double d1 = 0)
      : name(n), arity(2), nreq(req), defs{d1, 0}, op2(f) {}
  constexpr NetRow(std::string_view n, ValueOp3 f, uint8_t req = 3, double d1 = 0, double d2 = 0)
      : name(n), arity(3), nreq(req), defs{d1, d2}, op3(f) {}
  constexpr NetRow(std::string_view n, ValueOp4 f, uint8_t req = 4, double d1 = 0, double d2 = 0)
      : name(n), arity(4), nreq(req), defs{d1, d2}, op4(f) {}
  constexpr NetRow(std::string_view n, ValueOp9 f) : name(n), arity(9), nreq(9), op9(f) {}

  std::string_view name;
  uint8_t arity;
  uint8_t nreq = 0;
  double defs[2] = {0, 0};  // of the optional arguments, in order
  ValueOp0 op0 = nullptr;
  ValueOp1 op1 = nullptr;
  ValueOp2 op2 = nullptr;
  ValueOp3 op3 = nullptr;
  ValueOp4 op4 = nullptr;
  ValueOp9 op9 = nullptr;
};

// Built at the first look-up, not by a constructor at every start: a
// program that calls none of these never builds them.
const auto& netRows() {
  static const NetRow rows[] = {
      {"dk_native_net_listen", dkNativeNetListen},
      {"dk_native_net_accept", dkNativeNetAccept, 1, -1},
      {"dk_native_net_connect", dkNativeNetConnect, 2, -1, 0},
      {"dk_native_net_read", dkNativeNetRead, 1, 0, -1},
      {"dk_native_net_write", dkNativeNetWrite, 2, -1},
      {"dk_native_net_close", dkNativeNetClose},
      {"dk_native_net_dup_fd", dkNativeNetDupFd},
      {"dk_native_net_fd", dkNativeNetFd},
      {"dk_native_net_port", dkNativeNetPort},
      {"dk_native_net_host", dkNativeNetHost},
      {"dk_native_net_peer_host", dkNativeNetPeerHost},
      {"dk_native_net_read_status", dkNativeNetReadStatus},
      {"dk_native_net_is_open", dkNativeNetIsOpen},
      {"dk_native_net_poll", dkNativeNetPoll, 1, -1},
      {"dk_native_net_resolve", dkNativeNetResolve},
      {"dk_native_net_last_error", dkNativeNetLastError},
      {"dk_native_net_unix_listen", dkNativeNetUnixListen},
      {"dk_native_net_unix_accept", dkNativeNetAccept, 1, -1},
      {"dk_native_net_unix_connect", dkNativeNetUnixConnect},
      {"dk_native_net_unix_close", dkNativeNetClose},
      {"dk_native_net_unix_unlink", dkNativeNetUnixUnlink},
      {"dk_native_net_unix_path", dkNativeNetUnixPath},
      {"dk_native_net_route_set", dkNativeNetRouteSet},
      {"dk_native_net_route_clear", dkNativeNetRouteClear},
      {"dk_native_net_http_fast", dkNativeNetHttpFast, 1, 65536, 5000},
      {"dk_native_reactor_open", dkNativeReactorOpen},
      {"dk_native_reactor_ctl", dkNativeReactorCtl},
      {"dk_native_reactor_wait", dkNativeReactorWait},
      {"dk_native_reactor_close", dkNativeReactorClose},
      {"dk_native_reactor_backend", dkNativeReactorBackend},
      {"dk_native_udp_open", dkNativeUdpOpen},
      {"dk_native_udp_bind", dkNativeUdpBind},
      {"dk_native_udp_sendto", dkNativeUdpSendto},
      {"dk_native_udp_recvfrom", dkNativeUdpRecvfrom, 1, 0, -1},
      {"dk_native_udp_setsockopt", dkNativeUdpSetsockopt},
      {"dk_native_udp_close", dkNativeUdpClose},
      {"dk_native_udp_port", dkNativeUdpPort},
      {"dk_native_udp_last_addr", dkNativeUdpLastAddr},
      {"dk_native_udp_last_port", dkNativeUdpLastPort},
      {"dk_native_udp_last_recv_status", dkNativeUdpLastRecvStatus},
      {"dk_native_tls_connect", dkNativeTlsConnect},
      {"dk_native_tls_server_ctx", dkNativeTlsServerCtx},
      {"dk_native_tls_accept", dkNativeTlsAccept},
      {"dk_native_tls_accept_nb", dkNativeTlsAcceptNb},
      {"dk_native_tls_handshake_nb", dkNativeTlsHandshakeNb},
      {"dk_native_tls_read", dkNativeTlsRead},
      {"dk_native_tls_read_timeout", dkNativeTlsReadTimeout},
      {"dk_native_tls_read_nb", dkNativeTlsReadNb},
      {"dk_native_tls_write", dkNativeTlsWrite},
      {"dk_native_tls_write_nb", dkNativeTlsWriteNb},
      {"dk_native_tls_close", dkNativeTlsClose},
      {"dk_native_tls_info", dkNativeTlsInfo},
      {"dk_native_tls_last_status", dkNativeTlsLastStatus},
      {"dk_native_tls_last_count", dkNativeTlsLastCount},
      {"dk_native_tls_timed_out", dkNativeTlsTimedOut},
      {"dk_native_tls_error", dkNativeTlsError},
      {"dk_native_tls_backend", dkNativeTlsBackend},
  };
  return rows;
}

}  // namespace

int32_t netBuiltinOp(std::string_view name) {
  if (name.substr(0, 10) != "dk_native_") return -1;
  for (size_t i = 0; i < std::size(netRows()); ++i)
    if (netRows()[i].name == name) return int32_t(i);
  return -1;
}

void runNetBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result) {
  const NetRow& r = netRows()[op];
  AwkValue a[9];
  size_t argc = call->callArgs().size();
  for (size_t i = r.nreq; i < r.arity; ++i) {
    if (i < argc)
      a[i] = builtinArgValue(in, call, i);
    else
      a[i] = newAwkValueNum(r.defs[i - r.nreq]);
  }
  for (size_t i = 0; i < r.nreq; ++i) a[i] = builtinArgValue(in, call, i);
  switch (r.arity) {
    case 0:
      result = r.op0();
      return;
    case 1:
      result = r.op1(a[0]);
      return;
    case 2:
      result = r.op2(a[0], a[1]);
      return;
    case 3:
      result = r.op3(a[0], a[1], a[2]);
      return;
    case 4:
      result = r.op4(a[0], a[1], a[2], a[3]);
      return;
    default:
      result = r.op9(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
      return;
  }
}

}  // namespace ombrix
