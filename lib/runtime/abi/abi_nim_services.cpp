// The value services of Nim programs by name: each is the runtime operation
// the interpreter runs for that built-in, so results and errors are its own.
#include "runtime/abi/abi_nim_services.hpp"

#include <string>
#include <unordered_map>

#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/service_rows.hpp"
#include "runtime/net/net.hpp"
#include "runtime/net/net_reactor.hpp"
#include "runtime/net/net_udp.hpp"
#include "runtime/net/tls_builtins.hpp"
#include "runtime/system/fs_builtins.hpp"
#include "runtime/tasks/coprocess.hpp"
#include "runtime/text/io_native.hpp"

namespace ombrix {

namespace {

using Op0 = AwkValue (*)();
using Op1 = AwkValue (*)(const AwkValue&);
using Op2 = AwkValue (*)(const AwkValue&, const AwkValue&);
using Op3 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&);
using Op4 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&);
using Op5 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&,
                         const AwkValue&);
using Op9 = AwkValue (*)(const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&,
                         const AwkValue&, const AwkValue&, const AwkValue&, const AwkValue&,
                         const AwkValue&);

// A tagged union of function pointers: the signature of the function picks the constructor, which
// sets arity and the matching union member together. A table entry therefore cannot state an arity
// that disagrees with its function.
struct NimRow {
  NimRow(std::string_view n, Op0 f) : name(n), arity(0), nreq(0), f0(f) {}
  NimRow(std::string_view n, Op1 f) : name(n), arity(1), nreq(1), f1(f) {}
  // The trailing numbers of a table entry are the required count and then the defaults. The entry
  // ending in 1, 4096 requires its first argument and gives the second 4096 when it is left out.
  NimRow(std::string_view n, Op2 f, int req = 2, double d1 = 0)
      : name(n), arity(2), nreq(req), defs{d1, 0}, f2(f) {}
  NimRow(std::string_view n, Op3 f, int req = 3, double d1 = 0, double d2 = 0)
      : name(n), arity(3), nreq(req), defs{d1, d2}, f3(f) {}
  // Only two defaults can be stored, so a required count below 2 would leave the last argument
  // without one of its own.
  NimRow(std::string_view n, Op4 f, int req = 4, double d1 = 0, double d2 = 0)
      : name(n), arity(4), nreq(req), defs{d1, d2}, f4(f) {}
  NimRow(std::string_view n, Op5 f) : name(n), arity(5), nreq(5), f5(f) {}
  NimRow(std::string_view n, Op9 f) : name(n), arity(9), nreq(9), f9(f) {}
  // Not owned: the table fills it from string literals, which live as long as the program. The
  // lookup map keys on the same characters.
  std::string_view name;
  // Also tells which union member may be read.
  int arity;
  // The arguments past the first nreq may be left out: they take these
  // numbers, in order, as the interpreter's table gives them.
  int nreq;
  // Slot 0 belongs to the first optional argument, not to argument 0.
  double defs[2] = {0, 0};
  // Only the member set by the constructor holds a pointer, so calling through another one is
  // undefined behaviour.
  union {
    Op0 f0;
    Op1 f1;
    Op2 f2;
    Op3 f3;
    Op4 f4;
    Op5 f5;
    Op9 f9;
  };
};

// The rows served to Nim programs only: sockets, TLS and coprocesses, and
// the two with optional arguments; the others are the shared service rows.
const NimRow kNimRows[] = {
    {"dk_native_io_read", dkNativeIoRead, 1, 4096},
    {"dk_native_fs_remove_dir", dkNativeFsRemoveDir, 1, 0},
    // Coprocesses and sockets: the rows whose every argument is required
    // (those with defaults stay with the interpreter's table).
    {"dk_native_coproc_spawn", dkNativeCoprocSpawn},
    {"coproc_spawn", dkNativeCoprocSpawn},
    {"coproc_open", dkNativeCoprocSpawn},
    {"dk_native_coproc_spawn_argv", dkNativeCoprocSpawnArgv},
    {"dk_native_coproc_exec_argv", dkNativeCoprocExecArgv},
    {"dk_native_coproc_write", dkNativeCoprocWrite},
    {"coproc_write", dkNativeCoprocWrite},
    {"dk_native_coproc_read", dkNativeCoprocRead},
    {"coproc_read", dkNativeCoprocRead},
    {"dk_native_coproc_read_err", dkNativeCoprocReadErr},
    {"coproc_read_err", dkNativeCoprocReadErr},
    {"dk_native_coproc_timed_out", dkNativeCoprocTimedOut},
    {"coproc_timed_out", dkNativeCoprocTimedOut},
    {"dk_native_coproc_wait", dkNativeCoprocWait},
    {"dk_native_coproc_kill", dkNativeCoprocKill},
    {"coproc_kill", dkNativeCoprocKill},
    {"dk_native_coproc_close", dkNativeCoprocClose},
    {"coproc_close", dkNativeCoprocClose},
    {"dk_native_net_listen", dkNativeNetListen},
    {"dk_native_net_accept", dkNativeNetAccept, 1, -1},
    {"dk_native_net_connect", dkNativeNetConnect, 2, -1, 0},
    {"dk_native_net_read", dkNativeNetRead, 1, 0, -1},
    {"dk_native_net_write", dkNativeNetWrite, 2, -1},
    {"dk_native_net_poll", dkNativeNetPoll, 1, -1},
    {"dk_native_net_unix_accept", dkNativeNetAccept, 1, -1},
    {"dk_native_net_http_fast", dkNativeNetHttpFast, 1, 65536, 5000},
    {"dk_native_net_close", dkNativeNetClose},
    {"dk_native_net_dup_fd", dkNativeNetDupFd},
    {"dk_native_net_fd", dkNativeNetFd},
    {"dk_native_net_port", dkNativeNetPort},
    {"dk_native_net_host", dkNativeNetHost},
    {"dk_native_net_peer_host", dkNativeNetPeerHost},
    {"dk_native_net_read_status", dkNativeNetReadStatus},
    {"dk_native_net_is_open", dkNativeNetIsOpen},
    {"dk_native_net_resolve", dkNativeNetResolve},
    {"dk_native_net_last_error", dkNativeNetLastError},
    {"dk_native_net_unix_listen", dkNativeNetUnixListen},
    {"dk_native_net_unix_connect", dkNativeNetUnixConnect},
    {"dk_native_net_unix_close", dkNativeNetClose},
    {"dk_native_net_unix_unlink", dkNativeNetUnixUnlink},
    {"dk_native_net_unix_path", dkNativeNetUnixPath},
    {"dk_native_net_route_set", dkNativeNetRouteSet},
    {"dk_native_net_route_clear", dkNativeNetRouteClear},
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

// The index is built once, on the first call, and C++ makes that initialisation of a local static
// safe between threads; later calls only read it. The map is never freed, so lookups still work
// while static objects are destroyed at exit.
const NimRow* rowOf(std::string_view name) {
  static const std::unordered_map<std::string_view, const NimRow*>* index = [] {
    auto* m = new std::unordered_map<std::string_view, const NimRow*>();
    // emplace keeps the first entry for a key, so a repeated name would leave the later row
    // unreachable. Aliases are separate rows that share a function.
    for (const NimRow& r : kNimRows) m->emplace(r.name, &r);
    return m;
  }();
  auto it = index->find(name);
  return it == index->end() ? nullptr : it->second;
}

}  // namespace

// Shared rows are searched first here, in the two queries below and in ombrix_nb_service. That
// common order matters: a name found in both tables would otherwise report the arity of one
// function and call another. An unknown name gives -1, because 0 is a real arity.
int nimServiceArity(std::string_view name) {
  if (const ServiceRow* s = findServiceRow(name)) return s->arity;
  const NimRow* r = rowOf(name);
  return r ? r->arity : -1;
}

// Shared rows carry no optional arguments, so their required count is their arity.
int nimServiceRequired(std::string_view name) {
  if (const ServiceRow* s = findServiceRow(name)) return s->arity;
  const NimRow* r = rowOf(name);
  return r ? r->nreq : -1;
}

// The index i counts from 0 over the whole argument list. For dk_native_net_http_fast, which
// requires one argument, i = 1 reads slot 0 and gives 65536, and i = 2 reads slot 1 and gives
// 5000. Required positions, positions past the stored defaults and unknown names all give 0, so
// the result cannot tell whether a service exists.
double nimServiceDefault(std::string_view name, int i) {
  if (findServiceRow(name)) return 0;
  const NimRow* r = rowOf(name);
  return r && i >= r->nreq && i - r->nreq < 2 ? r->defs[i - r->nreq] : 0;
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

// The service named by its built-in's name on the row's number of values.
void ombrix_nb_service(const char* name, long nameLen, const void* args, void* dst) {
  abiGuardVoid([&](AbiState&) {
    // A negative length is taken as an empty name; converted directly to size_t it would become a
    // huge one.
    std::string_view n(name, size_t(nameLen > 0 ? nameLen : 0));
    // No count is passed, so args must hold as many consecutive values as the row's arity.
    // Defaults are not filled in here: the caller has to supply optional arguments too, with the
    // numbers nimServiceDefault reports.
    const AwkValue* a = static_cast<const AwkValue*>(args);
    // The result is assigned, not constructed in place, so dst must already hold a live AwkValue.
    AwkValue& out = *static_cast<AwkValue*>(dst);
    if (const ServiceRow* s = findServiceRow(n)) {
      // The returns below leave only the lambda, so the abiReportPending after the guard still
      // runs for shared rows.
      switch (s->arity) {
        case 0:
          out = s->f0();
          return;
        case 1:
          out = s->f1(a[0]);
          return;
        case 2:
          out = s->f2(a[0], a[1]);
          return;
        case 3:
          out = s->f3(a[0], a[1], a[2]);
          return;
        case 4:
          out = s->f4(a[0], a[1], a[2], a[3]);
          return;
        // Every arity not listed above is called through f5, so a shared row with more arguments
        // would need its own case.
        default:
          out = s->f5(a[0], a[1], a[2], a[3], a[4]);
          return;
      }
    }
    const NimRow* r = rowOf(n);
    // Thrown before anything is assigned, so an unknown name leaves dst as it was.
    if (!r) throw std::runtime_error("no such service: " + std::string(n));
    // The arity picks the union member that the row's constructor set. Each function returns its
    // value before out is assigned, so dst may be one of the argument slots.
    switch (r->arity) {
      case 0:
        out = r->f0();
        break;
      case 1:
        out = r->f1(a[0]);
        break;
      case 2:
        out = r->f2(a[0], a[1]);
        break;
      case 3:
        out = r->f3(a[0], a[1], a[2]);
        break;
      case 4:
        out = r->f4(a[0], a[1], a[2], a[3]);
        break;
      case 5:
        out = r->f5(a[0], a[1], a[2], a[3], a[4]);
        break;
      // Only arity 9 gets here, since the constructors set 0 to 5 or 9. A signature with another
      // count needs a case of its own, or its pointer would be called as an f9.
      default:
        out = r->f9(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        break;
    }
  });
  // Placed after the guard, so that a failure still pending from the service is dealt with before
  // the caller goes on to use dst.
  abiReportPending();
}

}  // extern "C"
