// The event reactor over net tokens: interest that persists between waits,
// on the "kqueue" back end (level-triggered epoll on this system) or "poll".
#pragma once

#include "runtime/value/awk_value.hpp"

namespace ombrix {

AwkValue dkNativeReactorOpen(const AwkValue& backend);
AwkValue dkNativeReactorCtl(const AwkValue& reactor, const AwkValue& op, const AwkValue& token,
                            const AwkValue& events);
AwkValue dkNativeReactorWait(const AwkValue& reactor, const AwkValue& timeoutMs);
AwkValue dkNativeReactorClose(const AwkValue& reactor);
AwkValue dkNativeReactorBackend(const AwkValue& reactor);

}  // namespace ombrix
