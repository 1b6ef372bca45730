// Conversions into the declared integer types, the one rule both tiers
// store by.
#include "runtime/value/int_fit.hpp"

#include <charconv>

#include "runtime/value/value_number.hpp"

namespace ombrix {

// The whole text must be consumed, so "5x" and " 5" fail. `from_chars` takes no leading '+', hence
// the skip. `out` may be written even on failure ("5x" leaves 5), so it counts only when the
// answer is true.
bool parseSignedI64(std::string_view s, int64_t& out) noexcept {
  if (s.empty()) return false;
  const char* p = s.data();
  const char* e = p + s.size();
  // One sign: "+-5" is no integer (its number is 0).
  if (*p == '+') ++p;
  if (p == e || (p != s.data() && *p == '-')) return false;
  auto [q, ec] = std::from_chars(p, e, out);
  return ec == std::errc() && q == e;
}

// The text is tried before the number because a double loses digits: 9007199254740993 would become
// 9007199254740992.
int64_t intOfValueExact(const AwkValue& v) {
  if ((v.flags & flagStrValid) && !v.strVal.empty() && v.extKind != vekRegex) {
    int64_t n;
    if (parseSignedI64(v.strVal.view(), n) || parseUnsignedAsI64(v.strVal.view(), n)) return n;
  }
  return truncSatI64(toNum(v));
}

// Takes values up to 2^64 - 1 and keeps their 64 bits, so "18446744073709551615" becomes -1.
bool parseUnsignedAsI64(std::string_view s, int64_t& out) noexcept {
  if (s.empty()) return false;
  const char* p = s.data();
  const char* e = p + s.size();
  if (*p == '+') ++p;
  if (p == e || *p == '-') return false;
  uint64_t u;
  auto [q, ec] = std::from_chars(p, e, u);
  if (ec != std::errc() || q != e) return false;
  out = int64_t(u);
  return true;
}

// The answer tells whether the store is allowed. NaN counts as a fit with value 0.
bool floatToIntWidth(double x, IntType t, bool wrap, int64_t& out) noexcept {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (x != x) {
    out = 0;
    return true;
  }
  // The bounds are uneven because -2^63 is itself an int64 and 2^63 is not. Beyond them `out` is
  // INT64_MIN, accepted only when wrapping.
  if (t.fullWide && (x >= kTwo63 || x < -kTwo63)) {
    out = INT64_MIN;
    return wrap;
  }
  return fitIntWidth(truncSatI64(x), t, wrap, out);
}

bool valueToIntWidth(const AwkValue& v, IntType t, bool wrap, int64_t& out) {
  if ((v.flags & flagStrValid) && !v.strVal.empty() && v.extKind != vekRegex) {
    int64_t p;
    if (parseSignedI64(v.strVal.view(), p) || parseUnsignedAsI64(v.strVal.view(), p))
      return fitIntWidth(p, t, wrap, out);
  }
  return floatToIntWidth(toNum(v), t, wrap, out);
}

// True only for integer text that a double cannot carry; `out` may be set even when the answer is
// false.
bool wideIntegerText(const AwkValue& v, int64_t& out) noexcept {
  return (v.flags & flagStrValid) && v.extKind == vekScalar &&
         parseSignedI64(v.strVal.view(), out) && !intFitsDouble(out);
}

// An integer stays a plain number if it fits a double and is kept as an int64 value otherwise.
// Text "9223372036854775808" fails the signed parse and ends as INT64_MAX.
AwkValue convertToI64Value(const AwkValue& v) {
  int64_t n;
  if ((v.flags & flagStrValid) && v.extKind == vekScalar && parseSignedI64(v.strVal.view(), n))
    return intFitsDouble(n) ? newAwkValueNum(double(n)) : newAwkValue(n);
  const double x = toNum(v);
  // At or past 2^63 the largest int64 itself, which the double 2^63 is not.
  if (x >= 9223372036854775808.0) return newAwkValue(INT64_MAX);
  return newAwkValueNum(ombrixCoerceNumeric("i64", x));
}

}  // namespace ombrix
