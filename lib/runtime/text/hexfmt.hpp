// Hexadecimal text: unsigned integers for the formatter's `%x` fast path and
// byte ranges as digit pairs for digests, HMACs and byte values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/value/str.hpp"

namespace ombrix {

// Digits of value without prefix or leading zeros ("0" for zero), left-padded
// with '0' to minDigits; a smaller minDigits never truncates.
Str hexUInt(uint64_t value, bool upper, int64_t minDigits);
// Writes the minimal digits right-aligned ending at end (room for 16) and
// returns the first digit; for callers that pad on their own.
char* hexUIntDigits(uint64_t value, bool upper, char* end) noexcept;
// 2 * length lower-case digits, the high nibble of each byte first.
Str hexEncode(const unsigned char* bytes, size_t length);

}  // namespace ombrix
