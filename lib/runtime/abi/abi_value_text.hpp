// A value's text under CONVFMT or OFMT and its print as one line: the slot,
// local and handle readers share them, so every route converts alike.
#pragma once

#include <string_view>

#include "runtime/abi/abi_state.hpp"

namespace ombrix {

// Its string when it has one, a number through the format (integral values
// as integers), any other kind by its full conversion.
Str abiValueText(const AwkValue& v, std::string_view format);
// The OFMT text of the value and ORS, written as one piece.
void abiPrintValue(AbiState& s, const AwkValue& v);
// The value as a signed 64-bit integer: its whole text read exactly when it
// is a decimal integer, else its number truncated; out of range ends the
// process with the integer overflow message.
int64_t abiValueInt64(AwkValue& v);

}  // namespace ombrix
