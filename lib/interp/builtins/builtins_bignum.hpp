// The big-number built-ins (`bn_new`, `bn_add`, `bn_to_str`, ...): a typed
// bridge to the handle table of the cryptography module, arguments evaluated
// straight to 64-bit integers (text for `bn_from_str`).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

struct Interp;
struct Node;

// The operation of a `bn_` name, or -1.
int32_t bigNumBuiltinOp(std::string_view name);
void runBigNumBuiltin(Interp& in, Node* call, int32_t op, AwkValue& result);
// The family protocol.
bool callBuiltinBigNum(Interp& in, Node* call, AwkValue& result);
// The decimal text of a handle; "0" for one that is not live.
Str bigNumText(int64_t h);

}  // namespace ombrix
