// Byte-level loops shared by the string built-ins, JSON and Unicode case
// mapping: the end of a run of one byte class, span appends, and ASCII
// upper/lower casing, all eight bytes per step inside one 64-bit word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/value/str.hpp"

namespace ombrix {

// Byte classes of scanByteClass.
enum ByteClass : int {
  bcJsonPlain = 0,  // all but 0x00-0x1F, '"' and '\'
  bcJsonSpace = 1,  // space, tab, line feed, carriage return
  bcBlank = 2,      // space, tab, carriage return
  bcDigit = 3,      // '0'..'9'
  bcJsonPrint = 4,  // 0x20-0x7E except '"' and '\'
};
constexpr int kByteClassCount = 5;

// Index of the first byte at or after `start` that is not in class `cls`
// (0..4; callers check the range), or s.size() when the run reaches the end.
// A negative start counts as 0.
int64_t scanByteClass(std::string_view s, int64_t start, int cls) noexcept;

// Appends src[a, b) to dst; nothing when a is not below b.
void addSpan(Str& dst, std::string_view src, size_t a, size_t b);

// ASCII letters changed in case, every other byte (0x80.. included) copied.
Str swarToUpperAscii(std::string_view s);
Str swarToLowerAscii(std::string_view s);
// The same into a caller's buffer of n bytes (dst may equal src).
void swarToUpperAsciiInto(const char* src, size_t n, char* dst) noexcept;
void swarToLowerAsciiInto(const char* src, size_t n, char* dst) noexcept;

}  // namespace ombrix
