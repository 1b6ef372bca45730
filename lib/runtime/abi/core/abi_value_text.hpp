// A value's print as one line and its 64-bit integer: the slot, local and
// handle readers share them, so every route converts alike.
#pragma once

#include <string_view>

#include "runtime/abi/core/abi_state.hpp"

namespace ombrix {

// The OFMT text of the value and ORS, written as one piece.
void abiPrintValue(AbiState& s, const AwkValue& v);
// The value as a signed 64-bit integer: its whole text read exactly when it
// is a decimal integer, else its number truncated; out of range ends the
// process with the integer overflow message.
int64_t abiValueInt64(AwkValue& v);

}  // namespace ombrix
