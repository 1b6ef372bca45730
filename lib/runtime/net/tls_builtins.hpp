// The TLS built-ins: connections and server contexts behind handles, with the
// last error, last non-blocking status and count, and the timed-out flag.
#pragma once

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// Declares the script-facing TLS calls, which pass handles, data and results as AwkValue. A handle
// from connect or accept goes to the read, write, info and close calls, and one from the server
// context call goes to accept. Failures come back as 0, -1 or an empty string, with details in the
// last-call queries, which must be asked on the same thread.
AwkValue dkNativeTlsConnect(const AwkValue& host, const AwkValue& port, const AwkValue& verify,
                            const AwkValue& serverName, const AwkValue& caFile,
                            const AwkValue& caDir, const AwkValue& overallMs,
                            const AwkValue& connectMs, const AwkValue& handshakeMs);
AwkValue dkNativeTlsServerCtx(const AwkValue& certChainFile, const AwkValue& keyFile);
AwkValue dkNativeTlsAccept(const AwkValue& server, const AwkValue& fd);
// The deadline is an absolute time in milliseconds on the tlsNowMs clock, not a duration; 0 or
// less means none.
AwkValue dkNativeTlsAcceptNb(const AwkValue& server, const AwkValue& fd, const AwkValue& deadline);
AwkValue dkNativeTlsHandshakeNb(const AwkValue& handle, const AwkValue& deadline);
AwkValue dkNativeTlsRead(const AwkValue& handle, const AwkValue& maxBytes);
AwkValue dkNativeTlsReadTimeout(const AwkValue& handle, const AwkValue& maxBytes,
                                const AwkValue& timeoutMs);
AwkValue dkNativeTlsReadNb(const AwkValue& handle, const AwkValue& maxBytes,
                           const AwkValue& deadline);
AwkValue dkNativeTlsWrite(const AwkValue& handle, const AwkValue& data);
AwkValue dkNativeTlsWriteNb(const AwkValue& handle, const AwkValue& data, const AwkValue& deadline);
AwkValue dkNativeTlsClose(const AwkValue& handle);
AwkValue dkNativeTlsLastStatus();
AwkValue dkNativeTlsLastCount();
AwkValue dkNativeTlsTimedOut();
AwkValue dkNativeTlsBackend();
AwkValue dkNativeTlsError();
AwkValue dkNativeTlsInfo(const AwkValue& handle, const AwkValue& key);

}  // namespace ombrix
