// The network families of built-ins: TCP, Unix-domain, reactor, fast-HTTP
// and UDP (`dk_native_net_*`, `dk_native_reactor_*`, `dk_native_udp_*`) and
// the TLS built-ins (`dk_native_tls_*`), as one table of rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The row of a name, or -1 when these families do not claim it.
int32_t netBuiltinOp(std::string_view name);
void runNetBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);

}  // namespace ombrix
