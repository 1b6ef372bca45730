// The integer type-name tests the interpreter and the back ends share. They
// run on every typed binding, conversion and integer operation: inline,
// picking by length and bytes instead of a chain of string comparisons.
#pragma once

#include <string_view>

namespace ombrix {

inline bool isByteWideName(std::string_view t) noexcept {
  return t.size() == 2 && (t[0] == 'i' || t[0] == 'u') && t[1] == '8';
}
inline bool isHalfWideName(std::string_view t) noexcept {
  return t.size() == 3 && (t[0] == 'i' || t[0] == 'u') &&
         ((t[1] == '1' && t[2] == '6') || (t[1] == '3' && t[2] == '2'));
}
// "i64" or "int": the full-width signed names.
inline bool isFullWideName(std::string_view t) noexcept {
  return t.size() == 3 && t[0] == 'i' &&
         ((t[1] == '6' && t[2] == '4') || (t[1] == 'n' && t[2] == 't'));
}
// The types narrower than 64 bits: i8, u8, i16, u16, i32, u32 and byte.
inline bool isNarrowIntType(std::string_view t) noexcept {
  return isByteWideName(t) || isHalfWideName(t) || t == "byte";
}
// The signed and unsigned integer types up to i64, and byte (u8's other
// name); not u64 and uint, which no int64 holds whole.
inline bool intTypeName(std::string_view t) noexcept {
  return isFullWideName(t) || isByteWideName(t) || isHalfWideName(t) || t == "byte";
}
// Those and bool.
inline bool intOrBoolTypeName(std::string_view t) noexcept { return intTypeName(t) || t == "bool"; }

}  // namespace ombrix
