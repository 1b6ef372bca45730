// The text families of built-ins: JSON (JsonParse, JsonStringify and the
// native pair), the `_str_*` scans, the `_utf8_*` rune and case built-ins and
// the `dk_native_io_*` descriptor built-ins, as one table of rows.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The row of a name, or -1 when these families do not claim it.
int32_t textBuiltinOp(std::string_view name);
void runTextBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);

}  // namespace ombrix
