// The event reactor over net tokens: interest that persists between waits,
// on the "kqueue" back end (level-triggered epoll on this system) or "poll".
#pragma once

#include <cstdint>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

AwkValue dkNativeReactorOpen(const AwkValue& backend);
AwkValue dkNativeReactorCtl(const AwkValue& reactor, const AwkValue& op, const AwkValue& token,
                            const AwkValue& events);
AwkValue dkNativeReactorWait(const AwkValue& reactor, const AwkValue& timeoutMs);
AwkValue dkNativeReactorClose(const AwkValue& reactor);
AwkValue dkNativeReactorBackend(const AwkValue& reactor);

// Called by a net token's close while its descriptor is still open: the
// kernel registrations of the token go, its interests stay to be reported.
void reactorForgetToken(int64_t token, int fd);

}  // namespace ombrix
