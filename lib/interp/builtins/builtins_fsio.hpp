// The file-system rows of the file-system, I/O and sandbox family
// (`dk_native_fs_*`, and `dk_native_io_read` for its optional count). The
// other descriptor names are served with the text family (builtins_text);
// the sandbox names come with the sandbox client.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The row of a file-system name (or dk_native_io_read), or -1.
int32_t fsIoBuiltinOp(std::string_view name);
void runFsIoBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);

}  // namespace ombrix
