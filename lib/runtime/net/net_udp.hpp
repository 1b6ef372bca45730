// UDP sockets behind UDP tokens: open, bind, send and receive datagrams with
// a time-out, two socket options, the local port and the last sender.
#pragma once

#include "runtime/value/awk_value.hpp"

namespace ombrix {

AwkValue dkNativeUdpOpen();
AwkValue dkNativeUdpBind(const AwkValue& token, const AwkValue& host, const AwkValue& port);
AwkValue dkNativeUdpSendto(const AwkValue& token, const AwkValue& data, const AwkValue& host,
                           const AwkValue& port);
AwkValue dkNativeUdpRecvfrom(const AwkValue& token, const AwkValue& maxBytes,
                             const AwkValue& timeoutMs);
AwkValue dkNativeUdpSetsockopt(const AwkValue& token, const AwkValue& name, const AwkValue& value);
AwkValue dkNativeUdpClose(const AwkValue& token);
AwkValue dkNativeUdpPort(const AwkValue& token);
AwkValue dkNativeUdpLastAddr(const AwkValue& token);
AwkValue dkNativeUdpLastPort(const AwkValue& token);
AwkValue dkNativeUdpLastRecvStatus(const AwkValue& token);

}  // namespace ombrix
