// The declared integer types (i8 ... u32, byte, i64 and int, and the
// saturating rest): fitting a number or a stored value into one. The
// interpreter's typed stores and compiled code's share these, so a text
// reads the same way in both and fails at the same values; the callers
// raise or report the overflow in their own way.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"

namespace ombrix {

// A declared integer type: its range (bits 0 for none) and whether a number
// past the 64-bit range is an overflow (i64, int) rather than saturated.
struct IntType {
  uint8_t bits = 0;
  bool isSigned = false;
  bool fullWide = false;
};

// The row of a type name, picked by the name's length and bytes (every
// typed store asks). Names without a range (u64, uint, bool, ...) give the
// saturating 64-bit row.
inline IntType intTypeOf(std::string_view t) noexcept {
  switch (t.size()) {
    case 2:
      if (t[1] == '8' && (t[0] == 'i' || t[0] == 'u')) return {8, t[0] == 'i', false};
      break;
    case 3:
      if ((t[0] == 'i' || t[0] == 'u') &&
          ((t[1] == '1' && t[2] == '6') || (t[1] == '3' && t[2] == '2')))
        return {uint8_t(t[1] == '1' ? 16 : 32), t[0] == 'i', false};
      if (t[0] == 'i' && ((t[1] == '6' && t[2] == '4') || (t[1] == 'n' && t[2] == 't')))
        return {0, true, true};
      break;
    case 4:
      if (t == "byte") return {8, false, false};
      break;
    default:
      break;
  }
  return {};
}

// v in t's range: true, `out` v. Outside it: with wrap the low bits
// (sign-extended for a signed type), else false. A negative v never fits
// an unsigned type.
inline bool fitIntWidth(int64_t v, IntType t, bool wrap, int64_t& out) noexcept {
  out = v;
  if (t.bits == 0) return true;
  const uint64_t mask = (uint64_t(1) << t.bits) - 1;
  if (t.isSigned) {
    const int64_t hi = (int64_t(1) << (t.bits - 1)) - 1;
    if (v >= -hi - 1 && v <= hi) return true;
    if (!wrap) return false;
    uint64_t low = uint64_t(v) & mask;
    if (low & (uint64_t(1) << (t.bits - 1))) low |= ~mask;
    out = int64_t(low);
    return true;
  }
  if (uint64_t(v) <= mask) return true;
  if (!wrap) return false;
  out = int64_t(uint64_t(v) & mask);
  return true;
}

// The whole text as a decimal int64, after one optional '+'.
bool parseSignedI64(std::string_view s, int64_t& out) noexcept;
// The whole text as decimal digits up to 2^64 - 1 (one optional '+'),
// held as their unsigned bits.
bool parseUnsignedAsI64(std::string_view s, int64_t& out) noexcept;
// A value read in integer context: its text where that is an integer (the
// unsigned bits past int64), else its number truncated and saturated.
int64_t intOfValueExact(const AwkValue& v);

// A number as type t: NaN is 0; past the 64-bit range a full-wide type
// fails (with wrap: the smallest int64), the others saturate; then fitted.
bool floatToIntWidth(double x, IntType t, bool wrap, int64_t& out) noexcept;

// A value stored into type t: its text read exactly where the whole text
// is an integer (so past 2^53 nothing is rounded), else its number.
bool valueToIntWidth(const AwkValue& v, IntType t, bool wrap, int64_t& out);

// The i64 conversion of a value: a text that is a whole int64 keeps its
// digits (past 2^53 a double would round them), as a store into an i64
// reads it; any other value converts by its number, saturating at the
// int64 bounds themselves (digits past the range give 9223372036854775807,
// not the double 2^63).
AwkValue convertToI64Value(const AwkValue& v);

// Whether v is a text that is a whole int64 past 2^53 (where its double is
// not the integer it spells), and that integer.
bool wideIntegerText(const AwkValue& v, int64_t& out) noexcept;

}  // namespace ombrix
