// The network entries of compiled programs: TCP and Unix-domain sockets,
// name resolution, readiness polling, the canned-response routes and the
// fast responder, the event reactor and UDP sockets, each a guarded call of
// the runtime's net operation on the calling thread's value handles.
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_service.hpp"
#include "runtime/net/net.hpp"
#include "runtime/net/net_reactor.hpp"
#include "runtime/net/net_udp.hpp"

using namespace ombrix;

namespace {

// A handle's string form, or its number, as a value of its own.
AwkValue textOf(AbiState& s, int h) { return newAwkValue(toStr(abiValueAt(s, h))); }
AwkValue numberOf(AbiState& s, int h) { return newAwkValueNum(toNum(abiValueAt(s, h))); }

}  // namespace

extern "C" {

double ombrix_net_listen(int host, int port) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkValue h = textOf(s, host);
    AwkValue p = numberOf(s, port);
    return abiNumResult(dkNativeNetListen(h, p));
  });
}

double ombrix_net_accept(int listener, int timeoutMs) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkValue t = abiOptArg(s, timeoutMs, -1);
    return abiNumResult(dkNativeNetAccept(abiValueAt(s, listener), t));
  });
}

int ombrix_net_read(int token, int max, int timeoutMs) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue m = abiOptArg(s, max, 0);
    AwkValue t = abiOptArg(s, timeoutMs, -1);
    return abiNewHandle(s, dkNativeNetRead(abiValueAt(s, token), m, t));
  });
}

double ombrix_net_write(int token, int data, int timeoutMs) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkValue t = abiOptArg(s, timeoutMs, -1);
    const AwkValue& tok = abiValueAt(s, token);
    return abiNumResult(dkNativeNetWrite(tok, abiValueAt(s, data), t));
  });
}

double ombrix_net_close(int token) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeNetClose(abiValueAt(s, token))); });
}

double ombrix_net_dup_fd(int token) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeNetDupFd(abiValueAt(s, token))); });
}

double ombrix_net_fd(int token) {
  return abiGuard(0.0,
                  [&](AbiState& s) { return abiNumResult(dkNativeNetFd(abiValueAt(s, token))); });
}

double ombrix_net_port(int token) {
  return abiGuard(0.0,
                  [&](AbiState& s) { return abiNumResult(dkNativeNetPort(abiValueAt(s, token))); });
}

int ombrix_net_host(int token) {
  return abiGuard(
      0, [&](AbiState& s) { return abiNewHandle(s, dkNativeNetHost(abiValueAt(s, token))); });
}

int ombrix_net_peer_host(int token) {
  return abiGuard(
      0, [&](AbiState& s) { return abiNewHandle(s, dkNativeNetPeerHost(abiValueAt(s, token))); });
}

// "OK" for an open token with nothing to report, as the interpreter gives.
int ombrix_net_read_status(int token) {
  return abiGuard(
      0, [&](AbiState& s) { return abiNewHandle(s, dkNativeNetReadStatus(abiValueAt(s, token))); });
}

double ombrix_net_is_open(int token) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeNetIsOpen(abiValueAt(s, token))); });
}

int ombrix_net_poll(int tokens, int timeoutMs) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue t = abiOptArg(s, timeoutMs, -1);
    return abiNewHandle(s, dkNativeNetPoll(abiValueAt(s, tokens), t));
  });
}

double ombrix_reactor_open(int backend) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeReactorOpen(abiValueAt(s, backend))); });
}

// The C order puts the token before the operation; the operation takes it after.
double ombrix_reactor_ctl(int reactor, int token, int op, int events) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& r = abiValueAt(s, reactor);
    const AwkValue& t = abiValueAt(s, token);
    const AwkValue& o = abiValueAt(s, op);
    const AwkValue& e = abiValueAt(s, events);
    return abiNumResult(dkNativeReactorCtl(r, o, t, e));
  });
}

int ombrix_reactor_wait(int reactor, int timeoutMs) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& r = abiValueAt(s, reactor);
    return abiNewHandle(s, dkNativeReactorWait(r, abiValueAt(s, timeoutMs)));
  });
}

double ombrix_reactor_close(int reactor) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeReactorClose(abiValueAt(s, reactor))); });
}

int ombrix_reactor_backend(int reactor) {
  return abiGuard(0, [&](AbiState& s) {
    return abiNewHandle(s, dkNativeReactorBackend(abiValueAt(s, reactor)));
  });
}

double ombrix_net_connect(int host, int port, int timeoutMs, int opts) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkValue t = abiOptArg(s, timeoutMs, -1);
    AwkValue o = abiOptArg(s, opts, 0);
    const AwkValue& h = abiValueAt(s, host);
    return abiNumResult(dkNativeNetConnect(h, abiValueAt(s, port), t, o));
  });
}

int ombrix_net_resolve(int host) {
  return abiGuard(
      0, [&](AbiState& s) { return abiNewHandle(s, dkNativeNetResolve(abiValueAt(s, host))); });
}

int ombrix_net_last_error(void) {
  return abiGuard(0, [&](AbiState& s) { return abiNewHandle(s, dkNativeNetLastError()); });
}

double ombrix_net_unix_listen(int path) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeNetUnixListen(textOf(s, path))); });
}

double ombrix_net_unix_connect(int path) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeNetUnixConnect(textOf(s, path))); });
}

double ombrix_net_unix_unlink(int path) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeNetUnixUnlink(textOf(s, path))); });
}

int ombrix_net_unix_path(int token) {
  return abiGuard(
      0, [&](AbiState& s) { return abiNewHandle(s, dkNativeNetUnixPath(abiValueAt(s, token))); });
}

double ombrix_net_route_set(int key, int head, int body, int ttlMs) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& k = abiValueAt(s, key);
    const AwkValue& h = abiValueAt(s, head);
    const AwkValue& b = abiValueAt(s, body);
    return abiNumResult(dkNativeNetRouteSet(k, h, b, abiValueAt(s, ttlMs)));
  });
}

double ombrix_net_route_clear(void) {
  return abiGuard(0.0, [&](AbiState&) { return abiNumResult(dkNativeNetRouteClear()); });
}

double ombrix_net_http_fast(int token, int a, int b) {
  return abiGuard(0.0, [&](AbiState& s) {
    AwkValue maxHead = abiOptArg(s, a, 65536);
    AwkValue sendMs = abiOptArg(s, b, 5000);
    return abiNumResult(dkNativeNetHttpFast(abiValueAt(s, token), maxHead, sendMs));
  });
}

double ombrix_udp_open(void) {
  return abiGuard(0.0, [&](AbiState&) { return abiNumResult(dkNativeUdpOpen()); });
}

double ombrix_udp_bind(int token, int host, int port) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& t = abiValueAt(s, token);
    const AwkValue& h = abiValueAt(s, host);
    return abiNumResult(dkNativeUdpBind(t, h, abiValueAt(s, port)));
  });
}

// The C order gives the address before the data; the operation takes the data first.
double ombrix_udp_sendto(int token, int host, int port, int data) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& t = abiValueAt(s, token);
    const AwkValue& h = abiValueAt(s, host);
    const AwkValue& p = abiValueAt(s, port);
    const AwkValue& d = abiValueAt(s, data);
    return abiNumResult(dkNativeUdpSendto(t, d, h, p));
  });
}

int ombrix_udp_recvfrom(int token, int max, int timeoutMs) {
  return abiGuard(0, [&](AbiState& s) {
    AwkValue m = abiOptArg(s, max, 0);
    AwkValue t = abiOptArg(s, timeoutMs, -1);
    return abiNewHandle(s, dkNativeUdpRecvfrom(abiValueAt(s, token), m, t));
  });
}

double ombrix_udp_setsockopt(int token, int name, int value) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& t = abiValueAt(s, token);
    const AwkValue& n = abiValueAt(s, name);
    return abiNumResult(dkNativeUdpSetsockopt(t, n, abiValueAt(s, value)));
  });
}

double ombrix_udp_close(int token) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeUdpClose(abiValueAt(s, token))); });
}

double ombrix_udp_port(int token) {
  return abiGuard(0.0,
                  [&](AbiState& s) { return abiNumResult(dkNativeUdpPort(abiValueAt(s, token))); });
}

int ombrix_udp_last_addr(int token) {
  return abiGuard(
      0, [&](AbiState& s) { return abiNewHandle(s, dkNativeUdpLastAddr(abiValueAt(s, token))); });
}

double ombrix_udp_last_port(int token) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeUdpLastPort(abiValueAt(s, token))); });
}

double ombrix_udp_last_recv_status(int token) {
  return abiGuard(0.0, [&](AbiState& s) {
    return abiNumResult(dkNativeUdpLastRecvStatus(abiValueAt(s, token)));
  });
}

}  // extern "C"
