// The TCP and Unix-domain network built-ins over net tokens: listen, accept,
// connect, resolve, close, the per-token queries, buffered reads, writes,
// read statuses, readiness polling and the HTTP fast path. None raises for a
// network failure: each answers with its failure result.
#pragma once

#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

AwkValue dkNativeNetListen(const AwkValue& host, const AwkValue& port);
AwkValue dkNativeNetAccept(const AwkValue& listener, const AwkValue& timeoutMs);
AwkValue dkNativeNetClose(const AwkValue& token);
AwkValue dkNativeNetFd(const AwkValue& token);
AwkValue dkNativeNetDupFd(const AwkValue& token);
AwkValue dkNativeNetPort(const AwkValue& token);
AwkValue dkNativeNetHost(const AwkValue& token);
AwkValue dkNativeNetPeerHost(const AwkValue& token);
AwkValue dkNativeNetIsOpen(const AwkValue& token);

AwkValue dkNativeNetConnect(const AwkValue& host, const AwkValue& port, const AwkValue& timeoutMs,
                            const AwkValue& options);
AwkValue dkNativeNetResolve(const AwkValue& host);
AwkValue dkNativeNetLastError();
AwkValue dkNativeNetUnixListen(const AwkValue& path);
AwkValue dkNativeNetUnixConnect(const AwkValue& path);
AwkValue dkNativeNetUnixUnlink(const AwkValue& path);
AwkValue dkNativeNetUnixPath(const AwkValue& token);

AwkValue dkNativeNetRead(const AwkValue& token, const AwkValue& maxBytes,
                         const AwkValue& timeoutMs);
AwkValue dkNativeNetReadStatus(const AwkValue& token);
AwkValue dkNativeNetWrite(const AwkValue& token, const AwkValue& data, const AwkValue& timeoutMs);
AwkValue dkNativeNetPoll(const AwkValue& tokens, const AwkValue& timeoutMs);

AwkValue dkNativeNetRouteSet(const AwkValue& key, const AwkValue& keepAlive, const AwkValue& close,
                             const AwkValue& ttlMs);
AwkValue dkNativeNetRouteClear();
AwkValue dkNativeNetHttpFast(const AwkValue& token, const AwkValue& maxHead,
                             const AwkValue& sendTimeoutMs);

// For the TLS accept: a socket descriptor that a net token hands over. The
// descriptor of an open connection with nothing buffered gives a duplicate;
// one that dkNativeNetDupFd gave (and nobody took yet) is taken as it is.
// -1 for anything else.
int netTakeSocketForTls(int fd);

}  // namespace ombrix
