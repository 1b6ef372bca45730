// The TLS connection layer: OpenSSL 3 with TLS 1.2 as the least version,
// verification of the peer's chain and host name or address on by default,
// SNI for names only. A peer that ends the stream without close_notify is
// reported as a truncation, never as a clean end.
#include "runtime/net/tls_conn.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace ombrix {

namespace {

// Opens, accepts, drives and closes TLS connections over sockets, reporting through return codes
// and a caller's message buffer. A client connect runs TCP, context set-up and handshake under
// deadlines; a server socket is handshaken in one call or step by step. Between calls an
// established connection is left in blocking mode: timed and non-blocking calls switch the socket
// over and put its flags back. The non-blocking reads and writes return 0 or more for success, -1
// to wait for input, -2 for output, -3 for an error and -4 for a passed deadline.
const char kTruncated[] = "TLS connection truncated: peer closed without close_notify";

// Several threads may open their first connection together; call_once makes the later ones wait
// until the set-up is done.
void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    OPENSSL_init_ssl(0, nullptr);
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  });
}

// Accepts a null or zero-sized buffer and cuts a long text to fit, always ending it with a null
// byte.
void msg(char* err, size_t n, const char* text) {
  if (err && n) std::snprintf(err, n, "%s", text);
}

// The message with the first OpenSSL reason appended, when there is one.
void msgReason(char* err, size_t n, const char* text) {
  // Taken from the queue before the buffer is tested, so the entry is consumed even when the
  // caller wants no message.
  unsigned long code = ERR_get_error();
  if (!err || !n) return;
  if (code) {
    char reason[192];
    ERR_error_string_n(code, reason, sizeof reason);
    std::snprintf(err, n, "%s: %s", text, reason);
  } else {
    std::snprintf(err, n, "%s", text);
  }
}

void msgCode(char* err, size_t n, const char* what, int code) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (SSL_get_error=%d)", what, code);
  msgReason(err, n, text);
}

// Hands the former flags back through oldFlags, so that a timed call can restore them with
// setFlags. On false the socket mode is not to be relied on as changed.
bool setNonBlocking(int fd, int& oldFlags) {
  oldFlags = ::fcntl(fd, F_GETFL);
  return oldFlags >= 0 && ::fcntl(fd, F_SETFL, oldFlags | O_NONBLOCK) == 0;
}

bool setFlags(int fd, int flags) { return ::fcntl(fd, F_SETFL, flags) == 0; }

// Clears the one flag instead of restoring saved ones, since the handshake paths don't keep the
// flags from before.
bool setBlocking(int fd) {
  int fl = ::fcntl(fd, F_GETFL);
  return fl >= 0 && ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
}

// Falls back to 30000 for anything but a whole number from 1 to INT_MAX: "500" gives 500, while
// "500ms", "0" and an unset variable give 30000.
int envMs(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return 30000;
  errno = 0;
  char* end = nullptr;
  long x = std::strtol(v, &end, 10);
  if (errno || *end || x < 1 || x > INT_MAX) return 30000;
  return int(x);
}

// Picks the earlier of the phase limit and the overall deadline; overall is already an absolute
// time. At now = 1000 with overall 5000, a phase of 200 gives 1200, and a phase of 9000 or 0 gives
// 5000. With neither set, the environment default counts from now.
long long tlsDeadline(int phaseMs, long long overall) {
  long long now = tlsNowMs();
  long long cand = phaseMs > 0 ? now + phaseMs : 0;
  if (overall > 0) return cand > 0 && cand < overall ? cand : overall;
  if (cand > 0) return cand;
  return now + envMs("OMBRIX_TLS_CONNECT_TIMEOUT_MS");
}

// 0 means expired. A negative value must not get out, because poll would take it as a wait without
// end.
int msLeft(long long deadline) {
  long long left = deadline - tlsNowMs();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : int(left);
}

// 1 ready, 0 timed out, -1 failed.
int waitFd(int fd, short events, int ms) {
  for (;;) {
    struct pollfd p = {fd, events, 0};
    int r = ::poll(&p, 1, ms);
    // poll also returns above 0 for an error or hang-up. That counts as ready, and the SSL call or
    // SO_ERROR test that follows finds the cause.
    if (r > 0) return 1;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// OpenSSL 3 reports a missing close_notify as a protocol error with its own reason code; the
// system-call form covers an end with no error behind it. The error is peeked at, not taken, so
// msgCode can still report it.
bool unexpectedEof(int code, int r) {
  if (code == SSL_ERROR_SYSCALL) return r == 0 || errno == 0;
  if (code == SSL_ERROR_SSL)
    return ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
  return false;
}

// Tested first by each operation that uses the SSL object, so a null connection gives an error
// result and not a crash.
bool invalid(const TlsConn* c) { return !c || !c->ssl || c->closed; }

// The blocking handshake on a non-blocking socket; timedOut marks a time-out.
bool handshakeLoop(SSL* ssl, int fd, bool client, long long deadline, const char* timeoutText,
                   bool& timedOut, char* err, size_t n) {
  timedOut = false;
  for (;;) {
    // SSL_get_error also consults the thread's error queue, so an entry left by an earlier call
    // could make a plain wait look like a failure.
    ERR_clear_error();
    int r = client ? SSL_connect(ssl) : SSL_accept(ssl);
    if (r == 1) return true;
    int code = SSL_get_error(ssl, r);
    short ev;
    // A handshake step can need either direction whichever side is running it, so the event to
    // poll for comes from OpenSSL and not from the role.
    if (code == SSL_ERROR_WANT_READ)
      ev = POLLIN;
    else if (code == SSL_ERROR_WANT_WRITE)
      ev = POLLOUT;
    else {
      msgCode(err, n, "TLS handshake", code);
      return false;
    }
    int left = msLeft(deadline);
    if (left == 0) {
      timedOut = true;
      msg(err, n, timeoutText);
      return false;
    }
    int w = waitFd(fd, ev, left);
    if (w < 0) {
      msg(err, n, "poll() failed during TLS handshake");
      return false;
    }
    if (w == 0) {
      timedOut = true;
      msg(err, n, timeoutText);
      return false;
    }
  }
}

// The connected non-blocking socket, or -1 with the message written.
int tcpConnect(const char* host, int port, long long deadline, char* err, size_t n) {
  struct addrinfo hints, *res = nullptr;
  std::memset(&hints, 0, sizeof hints);
  // Allows both IPv4 and IPv6 results, which the loop below tries in the order the resolver gives
  // them.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  std::string service = std::to_string(port);
  int g = ::getaddrinfo(host, service.c_str(), &hints, &res);
  if (g != 0 || !res) {
    if (err && n)
      std::snprintf(err, n, "DNS/resolve failed for %s:%d: %s", host, port, ::gai_strerror(g));
    return -1;
  }
  int fd = -1;
  bool timedOut = false;
  for (struct addrinfo* ai = res; ai; ai = ai->ai_next) {
    // All addresses share one deadline, so a slow first address leaves less time for the next, and
    // none is tried once the time is up.
    if (msLeft(deadline) == 0) {
      timedOut = true;
      break;
    }
    int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (s < 0) continue;
    int fl;
    if (!setNonBlocking(s, fl)) {
      ::close(s);
      continue;
    }
    if (::connect(s, ai->ai_addr, ai->ai_addrlen) == 0) {
      fd = s;
      break;
    }
    // Both codes mean the connection is still being set up: after EINTR the kernel carries on, so
    // the socket is waited for and not connected again.
    if (errno != EINPROGRESS && errno != EINTR) {
      ::close(s);
      continue;
    }
    int left = msLeft(deadline);
    int w = left == 0 ? 0 : waitFd(s, POLLOUT, left);
    if (w == 0) {
      ::close(s);
      // Leaves the loop instead of moving on, since running out of time here means the shared
      // deadline is spent.
      timedOut = true;
      break;
    }
    int soErr = 0;
    socklen_t len = sizeof soErr;
    // A writable socket only shows that the attempt has ended. SO_ERROR tells success from
    // refusal, and a refused address moves on to the next one.
    if (w < 0 || ::getsockopt(s, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0 || soErr != 0) {
      ::close(s);
      continue;
    }
    fd = s;
    break;
  }
  ::freeaddrinfo(res);
  if (fd < 0 && err && n) {
    if (timedOut)
      std::snprintf(err, n, "ERR_TLS_TIMEOUT: TCP connect timeout for %s:%d", host, port);
    else
      std::snprintf(err, n, "TCP connect failed for %s:%d", host, port);
  }
  return fd;
}

// Takes over fd and ssl only when it succeeds; on null the caller still has to free them. ownsCtx
// is true for a client, whose context serves one connection, and false for a server context shared
// by many.
TlsConn* newConn(int fd, SSL_CTX* ctx, SSL* ssl, bool ownsCtx) {
  TlsConn* c = new (std::nothrow) TlsConn();
  if (!c) return nullptr;
  c->fd = fd;
  c->ctx = ctx;
  c->ssl = ssl;
  c->ownsCtx = ownsCtx ? 1 : 0;
  return c;
}

}  // namespace

int tlsAvailable() { return 1; }
const char* tlsBackendName() { return "openssl"; }
const char* tlsLibraryVersion() { return OPENSSL_VERSION_TEXT; }

// Uses the monotonic clock first, so that setting the system time doesn't move deadlines. 12 s and
// 345678901 ns give 12345.
long long tlsNowMs() {
  struct timespec ts;
  if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0 && ::clock_gettime(CLOCK_REALTIME, &ts) != 0)
    return 0;
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

TlsConn* tlsConnect(const char* host, int port, int verify, const char* serverName,
                    const char* caFile, const char* caDir, int overallMs, int connectMs,
                    int handshakeMs, char* err, size_t n) {
  if (!host || !*host) {
    msg(err, n, "empty host");
    return nullptr;
  }
  initOnce();
  // The name used for SNI and verification may differ from the host that is dialled; without one,
  // the host serves for both.
  const char* name = (serverName && *serverName) ? serverName : host;
  // Fixed before name lookup and TCP connect, so the time they take is deducted from what the
  // handshake gets. 0 stands for no overall limit.
  long long overall = overallMs > 0 ? tlsNowMs() + overallMs : 0;
  int fd = tcpConnect(host, port, tlsDeadline(connectMs, overall), err, n);
  if (fd < 0) return nullptr;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    msgReason(err, n, "SSL_CTX_new failed");
    ::close(fd);
    return nullptr;
  }
  SSL* ssl = nullptr;
  // Captures by reference, so it sees ssl once that is set. The socket needs its own close because
  // SSL_set_fd leaves ownership of the descriptor with the caller.
  auto fail = [&]() -> TlsConn* {
    if (ssl) SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
    return nullptr;
  };
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  if (verify) {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    int ok;
    // A given file or directory replaces the system's default trust store; the defaults are loaded
    // only when both are empty.
    if (caFile && *caFile)
      ok = SSL_CTX_load_verify_locations(ctx, caFile, (caDir && *caDir) ? caDir : nullptr);
    else if (caDir && *caDir)
      ok = SSL_CTX_load_verify_locations(ctx, nullptr, caDir);
    else
      ok = SSL_CTX_set_default_verify_paths(ctx);
    if (ok != 1) {
      msgReason(err, n, "ERR_TLS_CA_LOAD: failed to load custom CA locations");
      return fail();
    }
  } else {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  }
  ssl = SSL_new(ctx);
  if (!ssl) {
    msgReason(err, n, "SSL_new failed");
    return fail();
  }
  std::string stripped = name;
  // Removes the brackets of an IPv6 literal, so "[::1]" becomes "::1", which inet_pton can parse.
  if (stripped.size() >= 2 && stripped.front() == '[' && stripped.back() == ']')
    stripped = stripped.substr(1, stripped.size() - 2);
  bool isIp = false;
  if (!stripped.empty() && stripped.size() <= 45) {
    unsigned char buf[16];
    isIp = ::inet_pton(AF_INET, stripped.c_str(), buf) == 1 ||
           ::inet_pton(AF_INET6, stripped.c_str(), buf) == 1;
  }
  if (!isIp) SSL_set_tlsext_host_name(ssl, name);
  if (verify) {
    // SSL_VERIFY_PEER checks the chain alone. Without a host or address set here, a valid
    // certificate issued for another name would be accepted, so this must come before the
    // handshake.
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // Refuses a wildcard that is only part of a label, such as "www*.example.com"; a whole "*"
    // label still matches.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (!isIp && X509_VERIFY_PARAM_set1_host(param, name, 0) != 1) {
      msg(err, n, "failed to set verification hostname");
      return fail();
    }
    if (isIp && X509_VERIFY_PARAM_set1_ip_asc(param, stripped.c_str()) != 1) {
      msg(err, n, "failed to set verification IP address");
      return fail();
    }
  }
  if (SSL_set_fd(ssl, fd) != 1) {
    msgReason(err, n, "SSL_set_fd failed");
    return fail();
  }
  bool timedOut;
  if (!handshakeLoop(ssl, fd, true, tlsDeadline(handshakeMs, overall),
                     "ERR_TLS_TIMEOUT: TLS handshake timeout", timedOut, err, n)) {
    // When the certificate was the cause, its reason replaces the general handshake message. After
    // a time-out the time-out text is kept.
    long vr = verify && !timedOut ? SSL_get_verify_result(ssl) : X509_V_OK;
    if (vr != X509_V_OK && err && n)
      std::snprintf(err, n, "TLS handshake failed: certificate verify error %ld (%s)", vr,
                    X509_verify_cert_error_string(vr));
    return fail();
  }
  // tlsRead depends on a blocking socket: it treats a wish to wait as an error, so a socket left
  // non-blocking would make it fail whenever no data was ready.
  if (!setBlocking(fd)) {
    SSL_shutdown(ssl);
    msg(err, n, "failed to restore blocking mode after TLS handshake");
    return fail();
  }
  TlsConn* c = newConn(fd, ctx, ssl, true);
  if (!c) {
    msg(err, n, "out of memory");
    return fail();
  }
  return c;
}

SSL_CTX* tlsServerCtx(const char* cert, const char* key, char* err, size_t n) {
  if (!cert || !*cert || !key || !*key) {
    msg(err, n, "certificate and private key paths are required");
    return nullptr;
  }
  initOnce();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    msgReason(err, n, "SSL_CTX_new failed");
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Clients are not asked for a certificate.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  const char* failure = nullptr;
  // The first step to fail names the error and the rest are skipped. The match test comes last
  // because it needs both certificate and key loaded.
  if (SSL_CTX_use_certificate_chain_file(ctx, cert) != 1)
    failure = "failed to load server certificate chain";
  else if (SSL_CTX_use_PrivateKey_file(ctx, key, SSL_FILETYPE_PEM) != 1)
    failure = "failed to load server private key";
  else if (SSL_CTX_check_private_key(ctx) != 1)
    failure = "server private key does not match certificate";
  if (failure) {
    msgReason(err, n, failure);
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

// Drops one reference. SSL_new takes its own, so connections made from the context keep it alive
// until they are freed.
void tlsServerCtxFree(SSL_CTX* ctx) {
  if (ctx) SSL_CTX_free(ctx);
}

namespace {

// The SSL object of a server connection on fd, made non-blocking; null with
// the message written and fd closed on failure.
SSL* serverSsl(SSL_CTX* ctx, int fd, char* err, size_t n) {
  if (!ctx) {
    msg(err, n, "invalid TLS server context");
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  if (fd < 0) {
    msg(err, n, "invalid accepted socket fd");
    return nullptr;
  }
  initOnce();
  int fl;
  if (!setNonBlocking(fd, fl)) {
    msg(err, n, "failed to set non-blocking mode for TLS accept");
    ::close(fd);
    return nullptr;
  }
  SSL* ssl = SSL_new(ctx);
  if (!ssl) {
    msgReason(err, n, "SSL_new failed");
    ::close(fd);
    return nullptr;
  }
  if (SSL_set_fd(ssl, fd) != 1) {
    msgReason(err, n, "SSL_set_fd failed");
    SSL_free(ssl);
    ::close(fd);
    return nullptr;
  }
  return ssl;
}

}  // namespace

// Takes over fd in all cases: a failure closes it, and success leaves that to tlsClose. It has no
// time argument, so the limit comes from the environment.
TlsConn* tlsAccept(SSL_CTX* ctx, int fd, char* err, size_t n) {
  SSL* ssl = serverSsl(ctx, fd, err, n);
  if (!ssl) return nullptr;
  bool timedOut;
  bool ok = handshakeLoop(ssl, fd, false, tlsNowMs() + envMs("OMBRIX_TLS_CONNECT_TIMEOUT_MS"),
                          "TLS handshake timeout", timedOut, err, n);
  if (ok && !setBlocking(fd)) {
    msg(err, n, "failed to restore blocking mode after TLS handshake");
    ok = false;
  }
  TlsConn* c = ok ? newConn(fd, ctx, ssl, false) : nullptr;
  if (ok && !c) msg(err, n, "out of memory");
  // One exit for a failed handshake, failed mode change and failed allocation; in all three the
  // SSL object and socket are still held here.
  if (!c) {
    SSL_free(ssl);
    ::close(fd);
  }
  return c;
}

int tlsAcceptNb(SSL_CTX* ctx, int fd, long long deadline, TlsConn** out, char* err, size_t n) {
  if (out) *out = nullptr;
  SSL* ssl = serverSsl(ctx, fd, err, n);
  if (!ssl) return 3;
  TlsConn* c = newConn(fd, ctx, ssl, false);
  if (!c) {
    msg(err, n, "out of memory");
    SSL_free(ssl);
    ::close(fd);
    return 3;
  }
  // Set before the first handshake step, so the caller owns the connection whatever code follows.
  // On 1 or 2 it continues with tlsHandshakeNb; on 3 or 4 it still has to call tlsClose. If *out
  // stays null, fd has been closed.
  if (out) *out = c;
  return tlsHandshakeNb(c, deadline, err, n);
}

// Makes one server-side attempt without waiting: 0 is done, 1 and 2 ask for input or output before
// the next call, 3 is an error and 4 a passed deadline.
int tlsHandshakeNb(TlsConn* c, long long deadline, char* err, size_t n) {
  if (invalid(c)) {
    msg(err, n, "handshake on closed/invalid TLS connection");
    return 3;
  }
  if (deadline > 0 && tlsNowMs() >= deadline) {
    msg(err, n, "TLS handshake deadline expired");
    return 4;
  }
  ERR_clear_error();
  int r = SSL_accept(c->ssl);
  if (r == 1) {
    // The later calls expect a blocking socket and change its mode themselves, so non-blocking
    // mode ends together with the handshake.
    if (!setBlocking(c->fd)) {
      msg(err, n, "failed to restore blocking mode after TLS handshake");
      return 3;
    }
    return 0;
  }
  int code = SSL_get_error(c->ssl, r);
  int st;
  if (code == SSL_ERROR_WANT_WRITE)
    st = 2;
  else if (code == SSL_ERROR_WANT_READ ||
           (code == SSL_ERROR_SYSCALL && (errno == EINTR || errno == EAGAIN)))
    st = 1;
  else {
    msgCode(err, n, "TLS handshake", code);
    return 3;
  }
  // Looks at the clock again only when more waiting is needed: a handshake that completes just
  // past its deadline still counts as done.
  if (deadline > 0 && tlsNowMs() >= deadline) {
    msg(err, n, "TLS handshake deadline expired");
    return 4;
  }
  return st;
}

int tlsWrite(TlsConn* c, const char* data, int len, char* err, size_t n) {
  if (invalid(c)) {
    msg(err, n, "write on closed/invalid TLS connection");
    return -1;
  }
  if (len < 1) return 0;
  int fl;
  // Non-blocking for the length of this call, so that poll enforces the deadline instead of
  // SSL_write blocking without limit.
  if (!setNonBlocking(c->fd, fl)) {
    msg(err, n, "failed to set non-blocking mode for TLS write");
    return -1;
  }
  long long deadline = tlsNowMs() + envMs("OMBRIX_TLS_WRITE_TIMEOUT_MS");
  int result;
  for (;;) {
    ERR_clear_error();
    // Each retry passes the same buffer and length, as OpenSSL demands after an unfinished write.
    // Partial writes are not enabled, so a positive result means the whole of data was accepted.
    int r = SSL_write(c->ssl, data, len);
    if (r > 0) {
      result = r;
      break;
    }
    int code = SSL_get_error(c->ssl, r);
    short ev;
    if (code == SSL_ERROR_WANT_READ)
      ev = POLLIN;
    else if (code == SSL_ERROR_WANT_WRITE)
      ev = POLLOUT;
    else if (code == SSL_ERROR_SYSCALL && errno == EINTR)
      continue;
    else if (code == SSL_ERROR_SYSCALL && errno == EAGAIN)
      ev = POLLOUT;
    else {
      msgCode(err, n, "SSL_write", code);
      result = -1;
      break;
    }
    int left = msLeft(deadline);
    int w = left == 0 ? 0 : waitFd(c->fd, ev, left);
    if (w == 0) {
      msg(err, n, "TLS write timeout");
      result = -2;
      break;
    }
    if (w < 0) {
      msg(err, n, "poll() failed while waiting for TLS write");
      result = -1;
      break;
    }
  }
  // Failing to restore the flags turns a success into -1, but an earlier error or time-out keeps
  // its own code and message.
  if (!setFlags(c->fd, fl) && result >= 0) {
    msg(err, n, "failed to restore TLS socket mode after write");
    result = -1;
  }
  return result;
}

int tlsWriteNb(TlsConn* c, const char* data, int len, long long deadline, char* err, size_t n) {
  if (invalid(c)) {
    msg(err, n, "write on closed/invalid TLS connection");
    return -3;
  }
  if (len < 1) return 0;
  // Tested before SSL_write, so a call made too late sends nothing.
  if (deadline > 0 && tlsNowMs() >= deadline) {
    msg(err, n, "TLS write deadline expired");
    return -4;
  }
  int fl;
  if (!setNonBlocking(c->fd, fl)) {
    msg(err, n, "failed to set non-blocking mode for TLS write");
    return -3;
  }
  ERR_clear_error();
  int r = SSL_write(c->ssl, data, len);
  int result = r;
  if (r <= 0) {
    int code = SSL_get_error(c->ssl, r);
    if (code == SSL_ERROR_WANT_WRITE ||
        (code == SSL_ERROR_SYSCALL && (errno == EINTR || errno == EAGAIN)))
      result = -2;
    else if (code == SSL_ERROR_WANT_READ)
      result = -1;
    else {
      msgCode(err, n, "SSL_write", code);
      result = -3;
    }
    // A wait becomes -4 once the deadline has passed, while a real error keeps its -3 and its
    // message.
    if (result != -3 && deadline > 0 && tlsNowMs() >= deadline) {
      msg(err, n, "TLS write deadline expired");
      result = -4;
    }
  }
  if (!setFlags(c->fd, fl)) {
    msg(err, n, "failed to restore TLS socket mode after write");
    return -3;
  }
  return result;
}

int tlsRead(TlsConn* c, char* buf, int cap, char* err, size_t n) {
  if (invalid(c)) {
    msg(err, n, "read on closed/invalid TLS connection");
    return -1;
  }
  if (cap <= 0) return 0;
  ERR_clear_error();
  int r = SSL_read(c->ssl, buf, cap);
  if (r > 0) return r;
  int code = SSL_get_error(c->ssl, r);
  // The peer sent close_notify, the one end of stream that is reported as 0.
  if (code == SSL_ERROR_ZERO_RETURN) return 0;
  if (unexpectedEof(code, r)) {
    msg(err, n, kTruncated);
    return -1;
  }
  msgCode(err, n, "SSL_read", code);
  return -1;
}

int tlsReadTimeout(TlsConn* c, char* buf, int cap, int timeoutMs, char* err, size_t n) {
  if (invalid(c)) {
    msg(err, n, "read on closed/invalid TLS connection");
    return -1;
  }
  if (cap < 1) return 0;
  int fl;
  if (!setNonBlocking(c->fd, fl)) {
    msg(err, n, "failed to set non-blocking mode on TLS socket");
    return -1;
  }
  // A time-out of 0 or less makes this a single try: data at hand is returned, otherwise the
  // result is -2 without polling.
  long long deadline = tlsNowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  int result;
  for (;;) {
    ERR_clear_error();
    // Reads before it polls, because decrypted bytes may already be waiting inside the SSL object
    // where poll can't see them.
    int r = SSL_read(c->ssl, buf, cap);
    if (r > 0) {
      result = r;
      break;
    }
    int code = SSL_get_error(c->ssl, r);
    short ev;
    if (code == SSL_ERROR_ZERO_RETURN) {
      result = 0;
      break;
    }
    // errno is trusted only when r is below 0. With r == 0 it may be left over from an earlier
    // call, and the case goes on to the truncation test.
    if (code == SSL_ERROR_WANT_READ ||
        (code == SSL_ERROR_SYSCALL && r < 0 && (errno == EAGAIN || errno == EINTR)))
      ev = POLLIN;
    else if (code == SSL_ERROR_WANT_WRITE)
      ev = POLLOUT;
    else if (unexpectedEof(code, r)) {
      msg(err, n, kTruncated);
      result = -1;
      break;
    } else {
      msgCode(err, n, "SSL_read", code);
      result = -1;
      break;
    }
    if (timeoutMs <= 0) {
      result = -2;
      break;
    }
    int left = msLeft(deadline);
    int w = left == 0 ? 0 : waitFd(c->fd, ev, left);
    if (w == 0) {
      result = -2;
      break;
    }
    if (w < 0) {
      msg(err, n, "poll() failed while waiting for TLS data");
      result = -1;
      break;
    }
  }
  setFlags(c->fd, fl);
  return result;
}

int tlsReadNb(TlsConn* c, char* buf, int cap, long long deadline, char* err, size_t n) {
  if (invalid(c)) {
    msg(err, n, "read on closed/invalid TLS connection");
    return -3;
  }
  if (cap < 1) return 0;
  if (deadline > 0 && tlsNowMs() >= deadline) {
    msg(err, n, "TLS read deadline expired");
    return -4;
  }
  int fl;
  if (!setNonBlocking(c->fd, fl)) {
    msg(err, n, "failed to set non-blocking mode for TLS read");
    return -3;
  }
  ERR_clear_error();
  int r = SSL_read(c->ssl, buf, cap);
  int result = r;
  if (r <= 0) {
    int code = SSL_get_error(c->ssl, r);
    if (code == SSL_ERROR_ZERO_RETURN)
      result = 0;
    else if (code == SSL_ERROR_WANT_WRITE)
      result = -2;
    else if (code == SSL_ERROR_WANT_READ ||
             (code == SSL_ERROR_SYSCALL && r < 0 && (errno == EINTR || errno == EAGAIN)))
      result = -1;
    else if (unexpectedEof(code, r)) {
      msg(err, n, kTruncated);
      result = -3;
    } else {
      msgCode(err, n, "SSL_read", code);
      result = -3;
    }
    // Only the two waiting codes become -4; data, a clean end and an error are returned as they
    // are, even when late.
    if ((result == -1 || result == -2) && deadline > 0 && tlsNowMs() >= deadline) {
      msg(err, n, "TLS read deadline expired");
      result = -4;
    }
  }
  if (!setFlags(c->fd, fl)) {
    msg(err, n, "failed to restore TLS socket mode after read");
    return -3;
  }
  return result;
}

// Needs no SSL object, unlike the version and cipher queries; -1 stands for a null or closed
// connection.
int tlsFd(const TlsConn* c) { return (!c || c->closed) ? -1 : c->fd; }

const char* tlsVersion(const TlsConn* c) {
  if (invalid(c)) return "";
  const char* v = SSL_get_version(c->ssl);
  return v ? v : "";
}

const char* tlsCipher(const TlsConn* c) {
  if (invalid(c)) return "";
  // Null until a cipher has been agreed, which gives an empty string during an unfinished
  // handshake.
  const SSL_CIPHER* ci = SSL_get_current_cipher(c->ssl);
  const char* name = ci ? SSL_CIPHER_get_name(ci) : nullptr;
  return name ? name : "";
}

// Frees the object itself, so the caller must drop its pointer, as dkNativeTlsClose does by
// setting conn to null. The socket is closed last because SSL_shutdown still sends close_notify
// through it.
void tlsClose(TlsConn* c) {
  if (!c) return;
  if (!c->closed) {
    if (c->ssl) {
      SSL_shutdown(c->ssl);
      SSL_free(c->ssl);
    }
    if (c->ownsCtx && c->ctx) SSL_CTX_free(c->ctx);
    if (c->fd >= 0) ::close(c->fd);
  }
  delete c;
}

}  // namespace ombrix
