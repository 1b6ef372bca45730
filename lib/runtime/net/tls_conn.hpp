// The TLS connection layer over OpenSSL: verified client connections, server
// contexts, blocking and step-by-step accepts on sockets already accepted,
// and reads and writes with time-outs and deadlines. Plain types only; it
// never raises, reporting by result and a message in the caller's buffer.
#pragma once

#include <cstddef>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace ombrix {

struct TlsConn {
  int fd = -1;
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  int ownsCtx = 0;
  int closed = 0;
};

int tlsAvailable();
const char* tlsBackendName();
const char* tlsLibraryVersion();
// Milliseconds of the monotonic clock; deadlines are absolute on it.
long long tlsNowMs();

TlsConn* tlsConnect(const char* host, int port, int verify, const char* serverName,
                    const char* caFile, const char* caDir, int overallMs, int connectMs,
                    int handshakeMs, char* err, size_t errSize);
SSL_CTX* tlsServerCtx(const char* certChainFile, const char* keyFile, char* err, size_t errSize);
void tlsServerCtxFree(SSL_CTX* ctx);
TlsConn* tlsAccept(SSL_CTX* ctx, int fd, char* err, size_t errSize);
int tlsAcceptNb(SSL_CTX* ctx, int fd, long long deadline, TlsConn** out, char* err, size_t errSize);
int tlsHandshakeNb(TlsConn* c, long long deadline, char* err, size_t errSize);
int tlsWrite(TlsConn* c, const char* data, int len, char* err, size_t errSize);
int tlsWriteNb(TlsConn* c, const char* data, int len, long long deadline, char* err,
               size_t errSize);
int tlsRead(TlsConn* c, char* buf, int cap, char* err, size_t errSize);
int tlsReadTimeout(TlsConn* c, char* buf, int cap, int timeoutMs, char* err, size_t errSize);
int tlsReadNb(TlsConn* c, char* buf, int cap, long long deadline, char* err, size_t errSize);
int tlsFd(const TlsConn* c);
const char* tlsVersion(const TlsConn* c);
const char* tlsCipher(const TlsConn* c);
void tlsClose(TlsConn* c);

}  // namespace ombrix
