// The TLS built-ins over the connection layer. Connections and server
// contexts share one handle counter and are never reused; both tables are
// locked, and each connection has its own lock, so hatch threads may use
// different connections at once. The last-call records are per thread.
#include "runtime/net/tls_builtins.hpp"

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "runtime/net/net.hpp"
#include "runtime/net/net_args.hpp"
#include "runtime/net/tls_conn.hpp"

namespace ombrix {

namespace {

// Turns script values into calls on the TLS connection layer, and its result codes into handles,
// strings, counts and a last error. Connect and both accept forms store a connection under a new
// handle. Reads, writes and close find the entry under gTlsMu, let that lock go, then hold the
// entry's own lock and test closed and conn before use. The non-blocking forms also record a
// status and count for later calls on the same thread to read. A closed entry stays in its table
// with a null conn, and an exit handler closes what is still open.
struct TlsEntry {
  std::mutex mu;
  TlsConn* conn = nullptr;
  std::string host;
  int64_t port = 0;
  bool closed = false;
};

// Held by value with no lock of its own, so both fields are read and written under gTlsMu.
struct TlsServerEntry {
  SSL_CTX* ctx = nullptr;
  bool closed = false;
};

using TlsEntryRef = std::shared_ptr<TlsEntry>;

// The values do double duty: they index the name table in dkNativeTlsLastStatus, and the layer's
// non-blocking reads and writes return them negated, so -2 is tlsWantWrite. Renumbering one means
// changing all three places.
enum TlsStatus { tlsOk = 0, tlsWantRead = 1, tlsWantWrite = 2, tlsError = 3, tlsTimeout = 4 };

// Guards both tables, the handle counter and the exit flag. It is not held during network calls on
// a connection; those run under the entry's mu.
std::mutex gTlsMu;
std::unordered_map<int64_t, TlsEntryRef> gTlsConns;
std::unordered_map<int64_t, TlsServerEntry> gTlsServerCtxs;
int64_t gTlsNextHandle = 1;
bool gTlsExitInstalled = false;

thread_local std::string gTlsLastError;
thread_local int gTlsLastStatus = tlsOk;
thread_local int64_t gTlsLastCount = 0;
// Set and cleared by dkNativeTlsReadTimeout alone, so it keeps its value across other calls on the
// thread.
thread_local bool gTlsTimedOut = false;

constexpr size_t kErrSize = 256;
// Being below INT_MAX, this limit also lets a checked size be passed to the layer as an int
// without loss.
constexpr int64_t kMaxPayload = 1073741824;

// Runs from atexit. The null conn and the closed flag it leaves make any later lookup see a closed
// entry instead of a freed pointer.
void tlsExitCleanup() {
  std::lock_guard<std::mutex> g(gTlsMu);
  for (auto& [h, e] : gTlsConns) {
    if (!e->closed && e->conn) tlsClose(e->conn);
    e->conn = nullptr;
    e->closed = true;
  }
  for (auto& [h, s] : gTlsServerCtxs) {
    if (!s.closed && s.ctx) tlsServerCtxFree(s.ctx);
    s.ctx = nullptr;
    s.closed = true;
  }
}

// Under gTlsMu.
void installExit() {
  if (gTlsExitInstalled) return;
  gTlsExitInstalled = true;
  std::atexit(tlsExitCleanup);
}

// The caller holds gTlsMu. Counting starts at 1, which leaves 0 free as the failure result of
// connect and accept. The test comes before the increment because signed overflow is undefined.
int64_t nextHandle() {
  if (gTlsNextHandle == INT64_MAX) throw std::overflow_error("ombrix: TLS handle overflow");
  return gTlsNextHandle++;
}

// Throws rather than narrowing: without the test, port 4294967739 would wrap to 443 on the cast.
int int32Arg(const AwkValue& v, const char* what) {
  int64_t x = netInt(v);
  if (x < INT_MIN || x > INT_MAX)
    throw std::range_error(std::string("ombrix: TLS ") + what + " out of range");
  return int(x);
}

// A time-out or deadline: 0 when not above 0.
int64_t timeArg(const AwkValue& v) {
  int64_t x = netInt(v);
  return x > 0 ? x : 0;
}

// Caps the upper end only, so a caller must rule out values below INT_MIN first, as timeArg and
// dkNativeTlsReadTimeout do. 3000000000 becomes 2147483647.
int cap32(int64_t x) { return x > INT_MAX ? INT_MAX : int(x); }

std::string text(const AwkValue& v) { return std::string(toStr(v).view()); }

// Null for an unknown handle, but a closed connection is still returned, so callers lock mu and
// test closed and conn themselves. The shared reference keeps the entry alive after gTlsMu is
// released.
TlsEntryRef connOf(const AwkValue& h) {
  std::lock_guard<std::mutex> g(gTlsMu);
  auto it = gTlsConns.find(netInt(h));
  return it == gTlsConns.end() ? nullptr : it->second;
}

SSL_CTX* serverOf(const AwkValue& h) {
  std::lock_guard<std::mutex> g(gTlsMu);
  auto it = gTlsServerCtxs.find(netInt(h));
  if (it == gTlsServerCtxs.end() || it->second.closed) return nullptr;
  return it->second.ctx;
}

// Takes over the connection. The entry is filled in before gTlsMu is taken, so no other thread can
// find it half built.
int64_t storeConn(TlsConn* c, std::string host, int64_t port) {
  auto e = std::make_shared<TlsEntry>();
  e->conn = c;
  e->host = std::move(host);
  e->port = port;
  std::lock_guard<std::mutex> g(gTlsMu);
  int64_t h = nextHandle();
  gTlsConns[h] = std::move(e);
  return h;
}

// Folds a code outside 0 to 4 into tlsError, which keeps the array index in dkNativeTlsLastStatus
// within bounds.
void setStatus(int st, int64_t count) {
  gTlsLastStatus = (st >= 0 && st <= 4) ? st : tlsError;
  gTlsLastCount = count;
}

// Reads through one of the layer's read forms into a scratch buffer of 16
// KiB, or a buffer of the requested size.
template <typename F>
AwkValue readWith(int64_t max, F&& f, int& r) {
  // On the heap, made on first use (a thread_local array is zeroed at every
  // thread's start); one per read form, as before.
  static thread_local std::unique_ptr<char[]> scratch;
  // Callers have already replaced a size of 0 or less with 16384, so max is positive here. The raw
  // result goes back through r, since an empty string alone can't tell a clean end from an error
  // or a wait.
  if (max <= 16384) {
    if (!scratch) scratch.reset(new char[16384]);
    r = f(scratch.get(), int(max));
    return r > 0 ? newAwkValue(std::string_view(scratch.get(), size_t(r))) : newAwkValue("");
  }
  std::string big(size_t(max), '\0');
  r = f(big.data(), int(max));
  return r > 0 ? newAwkValue(std::string_view(big.data(), size_t(r))) : newAwkValue("");
}

}  // namespace

AwkValue dkNativeTlsConnect(const AwkValue& hostv, const AwkValue& portv, const AwkValue& verifyv,
                            const AwkValue& namev, const AwkValue& caFilev, const AwkValue& caDirv,
                            const AwkValue& overallv, const AwkValue& connectv,
                            const AwkValue& handshakev) {
  requireNet();
  {
    std::lock_guard<std::mutex> g(gTlsMu);
    installExit();
  }
  std::string host = text(hostv), name = text(namev), caFile = text(caFilev), caDir = text(caDirv);
  int port = int32Arg(portv, "port");
  int verify = int32Arg(verifyv, "verify flag");
  char err[kErrSize] = "";
  // A phase limit of 0 means none was given. With the overall limit also 0, the layer falls back
  // to its default from the environment.
  TlsConn* c = tlsConnect(host.c_str(), port, verify, name.c_str(), caFile.c_str(), caDir.c_str(),
                          cap32(timeArg(overallv)), cap32(timeArg(connectv)),
                          cap32(timeArg(handshakev)), err, sizeof err);
  if (!c) {
    gTlsLastError = err;
    return netNum(0);
  }
  return netNum(double(storeConn(c, host, port)));
}

AwkValue dkNativeTlsServerCtx(const AwkValue& certv, const AwkValue& keyv) {
  std::string cert = text(certv), key = text(keyv);
  // Reading the key and the chain is reaching the file system.
  if (!cert.empty()) capabilityRequirePath(capFs, "fs", cert);
  // An empty path skips its check because tlsServerCtx refuses it before it opens a file.
  if (!key.empty()) capabilityRequirePath(capFs, "fs", key);
  {
    std::lock_guard<std::mutex> g(gTlsMu);
    installExit();
  }
  char err[kErrSize] = "";
  SSL_CTX* ctx = tlsServerCtx(cert.c_str(), key.c_str(), err, sizeof err);
  if (!ctx) {
    gTlsLastError = err;
    return netNum(0);
  }
  std::lock_guard<std::mutex> g(gTlsMu);
  int64_t h = nextHandle();
  gTlsServerCtxs[h] = {ctx, false};
  return netNum(double(h));
}

// Runs the whole server handshake before returning, and gives 0 with the last error set when it
// fails. A descriptor outside the int range throws instead.
AwkValue dkNativeTlsAccept(const AwkValue& serverv, const AwkValue& fdv) {
  {
    std::lock_guard<std::mutex> g(gTlsMu);
    installExit();
  }
  SSL_CTX* ctx = serverOf(serverv);
  int fd = int32Arg(fdv, "socket descriptor");
  if (!ctx) {
    gTlsLastError = "server TLS context is closed or invalid";
    return netNum(0);
  }
  if (fd < 0) {
    gTlsLastError = "accepted socket fd is invalid";
    return netNum(0);
  }
  // From here the descriptor belongs to the TLS side: tlsAccept closes it on failure, and
  // otherwise tlsClose does so later.
  int own = netTakeSocketForTls(fd);
  if (own < 0) {
    gTlsLastError = "accepted socket fd is not a connection of a net token";
    return netNum(0);
  }
  char err[kErrSize] = "";
  TlsConn* c = tlsAccept(ctx, own, err, sizeof err);
  if (!c) {
    gTlsLastError = err;
    return netNum(0);
  }
  return netNum(double(storeConn(c, "", 0)));
}

AwkValue dkNativeTlsAcceptNb(const AwkValue& serverv, const AwkValue& fdv, const AwkValue& dlv) {
  gTlsLastError.clear();
  {
    std::lock_guard<std::mutex> g(gTlsMu);
    installExit();
  }
  SSL_CTX* ctx = serverOf(serverv);
  int fd = int32Arg(fdv, "socket descriptor");
  // The socket is taken over only once the context is known to be good, so a bad server handle
  // leaves it with its net token.
  int own = (ctx && fd >= 0) ? netTakeSocketForTls(fd) : -1;
  if (!ctx || own < 0) {
    gTlsLastError = "server TLS context or accepted socket is invalid";
    setStatus(tlsError, 0);
    return netNum(0);
  }
  char err[kErrSize] = "";
  TlsConn* c = nullptr;
  int st = tlsAcceptNb(ctx, own, timeArg(dlv), &c, err, sizeof err);
  setStatus(st, 0);
  if (st >= 3) gTlsLastError = err;
  // A null c means no connection was built and the socket is already closed. When c is set, it is
  // stored whatever the status: a first step that ends in tlsError or tlsTimeout still yields a
  // handle, which the script has to close.
  if (!c) {
    gTlsLastError = err;
    return netNum(0);
  }
  return netNum(double(storeConn(c, "", 0)));
}

AwkValue dkNativeTlsHandshakeNb(const AwkValue& hv, const AwkValue& dlv) {
  gTlsLastError.clear();
  TlsEntryRef e = connOf(hv);
  if (!e) {
    gTlsLastError = "handshake on closed/invalid TLS connection";
    setStatus(tlsError, 0);
    return netNum(0);
  }
  std::lock_guard<std::mutex> g(e->mu);
  if (e->closed || !e->conn) {
    gTlsLastError = "handshake on closed/invalid TLS connection";
    setStatus(tlsError, 0);
    return netNum(0);
  }
  char err[kErrSize] = "";
  int st = tlsHandshakeNb(e->conn, timeArg(dlv), err, sizeof err);
  setStatus(st, 0);
  if (st >= 3) gTlsLastError = err;
  // The handle comes back even after a failed or unfinished step, so progress must be read from
  // the last status. 0 means just that the handle names no open connection.
  return netNum(double(netInt(hv)));
}

namespace {

// The open connection a read uses, locked through `g`; null, with the last
// error set, when the handle names none.
TlsEntryRef readableConn(const AwkValue& hv, std::unique_lock<std::mutex>& g) {
  TlsEntryRef e = connOf(hv);
  if (e) {
    g = std::unique_lock<std::mutex>(e->mu);
    if (!e->closed && e->conn) return e;
    // Unlocks before returning null, so the caller's g holds no lock on the failure path.
    g.unlock();
  }
  gTlsLastError = "read on closed/invalid TLS connection";
  return nullptr;
}

}  // namespace

AwkValue dkNativeTlsRead(const AwkValue& hv, const AwkValue& maxv) {
  gTlsLastError.clear();
  int max = int32Arg(maxv, "read size");
  TlsEntryRef e;  // declared first: the lock ends before the reference
  std::unique_lock<std::mutex> g;
  e = readableConn(hv, g);
  if (!e) return newAwkValue("");
  if (max <= 0) max = 16384;
  char err[kErrSize] = "";
  int r;
  AwkValue out = readWith(
      max, [&](char* b, int n) { return tlsRead(e->conn, b, n, err, sizeof err); }, r);
  // 0 is a clean end of stream and leaves the error text empty, which is how a script tells it
  // from a failure that also returns an empty string.
  if (r < 0) gTlsLastError = err;
  return out;
}

AwkValue dkNativeTlsReadTimeout(const AwkValue& hv, const AwkValue& maxv, const AwkValue& tv) {
  gTlsLastError.clear();
  gTlsTimedOut = false;
  int max = int32Arg(maxv, "read size");
  int64_t t = netInt(tv);
  // cap32 handles the upper end only, so the lower end is refused here. Zero and negative
  // time-outs pass through and mean a single try without waiting.
  if (t < INT_MIN) throw std::range_error("ombrix: TLS time-out out of range");
  int timeout = cap32(t);
  TlsEntryRef e;  // declared first: the lock ends before the reference
  std::unique_lock<std::mutex> g;
  e = readableConn(hv, g);
  if (!e) return newAwkValue("");
  if (max <= 0) max = 16384;
  char err[kErrSize] = "";
  int r;
  AwkValue out = readWith(
      max, [&](char* b, int n) { return tlsReadTimeout(e->conn, b, n, timeout, err, sizeof err); },
      r);
  // The layer writes no message for -2, so the text is supplied here.
  if (r == -2) {
    gTlsTimedOut = true;
    gTlsLastError = "read timed out waiting for TLS data";
  } else if (r < 0) {
    gTlsLastError = err;
  }
  return out;
}

AwkValue dkNativeTlsReadNb(const AwkValue& hv, const AwkValue& maxv, const AwkValue& dlv) {
  gTlsLastError.clear();
  int64_t max = netInt(maxv);
  if (max <= 0) max = 16384;
  // Tested before readWith, which would otherwise allocate a buffer of the requested size and cast
  // that size to int.
  if (max > kMaxPayload) {
    gTlsLastError = "TLS read payload exceeds the 1 GiB safety limit";
    setStatus(tlsError, 0);
    return newAwkValue("");
  }
  TlsEntryRef e = connOf(hv);
  std::unique_lock<std::mutex> g;
  if (e) g = std::unique_lock<std::mutex>(e->mu);
  if (!e || e->closed || !e->conn) {
    gTlsLastError = "read on closed/invalid TLS connection";
    setStatus(tlsError, 0);
    return newAwkValue("");
  }
  char err[kErrSize] = "";
  int r;
  long long dl = timeArg(dlv);
  AwkValue out = readWith(
      max, [&](char* b, int n) { return tlsReadNb(e->conn, b, n, dl, err, sizeof err); }, r);
  if (r > 0)
    setStatus(tlsOk, r);
  else if (r == 0)
    setStatus(tlsOk, 0);
  else {
    // Negating the code gives the status: -1 becomes tlsWantRead and -4 becomes tlsTimeout. Only
    // -3 and -4 come with a message.
    setStatus(-r, 0);
    if (r <= -3) gTlsLastError = err;
  }
  return out;
}

AwkValue dkNativeTlsWrite(const AwkValue& hv, const AwkValue& datav) {
  gTlsLastError.clear();
  TlsEntryRef e = connOf(hv);
  std::unique_lock<std::mutex> g;
  if (e) g = std::unique_lock<std::mutex>(e->mu);
  if (!e || e->closed || !e->conn) {
    gTlsLastError = "write on closed/invalid TLS connection";
    return netNum(-1);
  }
  Str data = toStr(datav);
  if (data.empty()) return netNum(0);
  if (int64_t(data.size()) > kMaxPayload) {
    gTlsLastError = "TLS write payload exceeds the 1 GiB safety limit";
    return netNum(-1);
  }
  char err[kErrSize] = "";
  int r = tlsWrite(e->conn, data.data(), int(data.size()), err, sizeof err);
  // A time-out (-2) and a failure (-1) both reach the script as -1; the error text tells them
  // apart.
  if (r < 0) {
    gTlsLastError = err;
    return netNum(-1);
  }
  return netNum(r);
}

AwkValue dkNativeTlsWriteNb(const AwkValue& hv, const AwkValue& datav, const AwkValue& dlv) {
  gTlsLastError.clear();
  Str data = toStr(datav);
  // Empty data succeeds before the handle is looked up, so it gives tlsOk even for a closed
  // connection. dkNativeTlsWrite tests the handle first and gives -1 there.
  if (data.empty()) {
    setStatus(tlsOk, 0);
    return netNum(0);
  }
  if (int64_t(data.size()) > kMaxPayload) {
    gTlsLastError = "TLS write payload exceeds the 1 GiB safety limit";
    setStatus(tlsError, 0);
    return netNum(-1);
  }
  TlsEntryRef e = connOf(hv);
  std::unique_lock<std::mutex> g;
  if (e) g = std::unique_lock<std::mutex>(e->mu);
  if (!e || e->closed || !e->conn) {
    gTlsLastError = "write on closed/invalid TLS connection";
    setStatus(tlsError, 0);
    return netNum(-1);
  }
  char err[kErrSize] = "";
  int r = tlsWriteNb(e->conn, data.data(), int(data.size()), timeArg(dlv), err, sizeof err);
  if (r > 0) {
    setStatus(tlsOk, r);
    return netNum(r);
  }
  setStatus(r == 0 ? tlsOk : -r, 0);
  if (r <= -3) gTlsLastError = err;
  // Wanting to read or write also returns -1, so the caller must look at the last status to know
  // whether to try again.
  return netNum(r == 0 ? 0 : -1);
}

// Returns 1 for unknown and already closed handles too, so closing twice does no harm. It waits
// for a call in progress on the connection, because reads and writes hold the same lock.
AwkValue dkNativeTlsClose(const AwkValue& hv) {
  TlsEntryRef e = connOf(hv);
  if (!e) return netNum(1);
  std::lock_guard<std::mutex> g(e->mu);
  if (!e->closed && e->conn) {
    tlsClose(e->conn);
    // tlsClose deletes the object, so the pointer is cleared under the lock before another thread
    // or the exit handler can look at it.
    e->conn = nullptr;
    e->closed = true;
  }
  return netNum(1);
}

AwkValue dkNativeTlsLastStatus() {
  static const char* const kNames[] = {"tlsOk", "tlsWantRead", "tlsWantWrite", "tlsError",
                                       "tlsTimeout"};
  return newAwkValue(kNames[gTlsLastStatus]);
}

AwkValue dkNativeTlsLastCount() { return netNum(double(gTlsLastCount)); }
AwkValue dkNativeTlsTimedOut() { return netNum(gTlsTimedOut ? 1 : 0); }
AwkValue dkNativeTlsBackend() { return newAwkValue(tlsBackendName()); }
AwkValue dkNativeTlsError() { return newAwkValue(std::string_view(gTlsLastError)); }

AwkValue dkNativeTlsInfo(const AwkValue& hv, const AwkValue& keyv) {
  Str key = toStr(keyv);
  // Answered before the handle is looked up, so this key works with any handle.
  if (key.view() == "lib") return newAwkValue(tlsLibraryVersion());
  TlsEntryRef e = connOf(hv);
  if (!e) return newAwkValue("");
  std::lock_guard<std::mutex> g(e->mu);
  if (e->closed || !e->conn) return newAwkValue("");
  if (key.view() == "fd") return netNum(tlsFd(e->conn));
  if (key.view() == "cipher") return newAwkValue(tlsCipher(e->conn));
  if (key.view() == "version") return newAwkValue(tlsVersion(e->conn));
  return newAwkValue("");
}

}  // namespace ombrix
