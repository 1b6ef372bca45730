// The TLS entries of compiled programs: connections and server contexts
// behind the runtime's TLS handles, with its last error, status, count and
// timed-out flag, each a guarded call on the calling thread's value handles.
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_service.hpp"
#include "runtime/net/tls_builtins.hpp"

using namespace ombrix;

extern "C" {

// Each of the nine handles is looked up in its own statement, so they are checked from host to
// handshakeMs. C++ leaves the order of evaluation of call arguments open, and nine look-ups inside
// the call could meet a different bad handle first.
double ombrix_tls_connect(int host, int port, int verify, int serverName, int caFile, int caDir,
                          int overallMs, int connectMs, int handshakeMs) {
  // The 0.0 given to abiGuard is what the entry answers when a failure is pending, so a caller
  // can't tell that from a result of zero by the number alone.
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, host);
    const AwkValue& p = abiValueAt(s, port);
    const AwkValue& v = abiValueAt(s, verify);
    const AwkValue& sn = abiValueAt(s, serverName);
    const AwkValue& cf = abiValueAt(s, caFile);
    const AwkValue& cd = abiValueAt(s, caDir);
    const AwkValue& om = abiValueAt(s, overallMs);
    const AwkValue& cm = abiValueAt(s, connectMs);
    const AwkValue& hm = abiValueAt(s, handshakeMs);
    return abiNumResult(dkNativeTlsConnect(h, p, v, sn, cf, cd, om, cm, hm));
  });
}

double ombrix_tls_server_ctx(int certChainFile, int keyFile) {
  return abiGuard(0.0, [&](AbiState& s) {
    // Naming the first value is enough to fix the order: the key's look-up sits inside the call
    // and can only run after this statement.
    const AwkValue& c = abiValueAt(s, certChainFile);
    return abiNumResult(dkNativeTlsServerCtx(c, abiValueAt(s, keyFile)));
  });
}

double ombrix_tls_accept(int server, int fd) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& sv = abiValueAt(s, server);
    return abiNumResult(dkNativeTlsAccept(sv, abiValueAt(s, fd)));
  });
}

// Unlike ombrix_tls_accept, this form passes a deadline on to the TLS module. The entry itself
// does no waiting or retrying.
double ombrix_tls_accept_nb(int server, int fd, int deadlineMs) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& sv = abiValueAt(s, server);
    const AwkValue& f = abiValueAt(s, fd);
    return abiNumResult(dkNativeTlsAcceptNb(sv, f, abiValueAt(s, deadlineMs)));
  });
}

double ombrix_tls_handshake_nb(int handle, int deadlineMs) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, handle);
    return abiNumResult(dkNativeTlsHandshakeNb(h, abiValueAt(s, deadlineMs)));
  });
}

double ombrix_tls_write(int handle, int data) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, handle);
    return abiNumResult(dkNativeTlsWrite(h, abiValueAt(s, data)));
  });
}

double ombrix_tls_write_nb(int handle, int data, int deadlineMs) {
  return abiGuard(0.0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, handle);
    const AwkValue& d = abiValueAt(s, data);
    return abiNumResult(dkNativeTlsWriteNb(h, d, abiValueAt(s, deadlineMs)));
  });
}

double ombrix_tls_close(int handle) {
  return abiGuard(
      0.0, [&](AbiState& s) { return abiNumResult(dkNativeTlsClose(abiValueAt(s, handle))); });
}

// The result is a value, not a number, so the entry returns a new handle for it and its fallback
// is the integer 0.
int ombrix_tls_read(int handle, int maxBytes) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, handle);
    // The read finishes before abiNewHandle runs, so the references to the arguments are no longer
    // needed when the new handle is added.
    return abiNewHandle(s, dkNativeTlsRead(h, abiValueAt(s, maxBytes)));
  });
}

int ombrix_tls_read_timeout(int handle, int maxBytes, int timeoutMs) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, handle);
    const AwkValue& m = abiValueAt(s, maxBytes);
    return abiNewHandle(s, dkNativeTlsReadTimeout(h, m, abiValueAt(s, timeoutMs)));
  });
}

int ombrix_tls_read_nb(int handle, int maxBytes, int deadlineMs) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, handle);
    const AwkValue& m = abiValueAt(s, maxBytes);
    return abiNewHandle(s, dkNativeTlsReadNb(h, m, abiValueAt(s, deadlineMs)));
  });
}

// No connection handle is taken here, so the answer can't be tied to one connection: ask right
// after the call it concerns, before another TLS call.
int ombrix_tls_last_status(void) {
  return abiGuard(0, [&](AbiState& s) { return abiNewHandle(s, dkNativeTlsLastStatus()); });
}

double ombrix_tls_last_count(void) {
  // The number goes straight back and no handle is pushed, so the state parameter stays unnamed.
  return abiGuard(0.0, [&](AbiState&) { return abiNumResult(dkNativeTlsLastCount()); });
}

double ombrix_tls_timed_out(void) {
  return abiGuard(0.0, [&](AbiState&) { return abiNumResult(dkNativeTlsTimedOut()); });
}

int ombrix_tls_backend(void) {
  return abiGuard(0, [&](AbiState& s) { return abiNewHandle(s, dkNativeTlsBackend()); });
}

int ombrix_tls_error(void) {
  return abiGuard(0, [&](AbiState& s) { return abiNewHandle(s, dkNativeTlsError()); });
}

// The key is a value handle as well, so it is checked like the connection and after it.
int ombrix_tls_info(int handle, int key) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& h = abiValueAt(s, handle);
    return abiNewHandle(s, dkNativeTlsInfo(h, abiValueAt(s, key)));
  });
}

}  // extern "C"
