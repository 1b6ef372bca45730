// The OS, time and library-availability built-ins of the TLS and OS family
// (`dk_native_os_*`, `dk_native_time_*`, `have`). The TLS names come with the
// TLS layer.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The row of an OS name, or -1.
int32_t osBuiltinOp(std::string_view name);
void runOsBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);

}  // namespace ombrix
