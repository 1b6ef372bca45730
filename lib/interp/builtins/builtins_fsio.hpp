// The file-system and descriptor I/O rows of the file-system, I/O and
// sandbox family (`dk_native_fs_*`, `dk_native_io_*`). The sandbox names come
// with the sandbox client.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The row of a file-system or I/O name, or -1.
int32_t fsIoBuiltinOp(std::string_view name);
void runFsIoBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);

}  // namespace ombrix
