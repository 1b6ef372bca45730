// Numbers and strings of values: the strnum test, the leading-number parse,
// the default number text, the string/number/truth forms of `AwkValue`, and
// the conversions to the typed numeric bindings. All of it is locale-free.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// "00".."99" end to end: pair k at offset 2k.
inline constexpr std::array<char, 200> digitPairTable = [] {
  std::array<char, 200> t{};
  for (int k = 0; k < 100; ++k) {
    t[2 * k] = char('0' + k / 10);
    t[2 * k + 1] = char('0' + k % 10);
  }
  return t;
}();
inline constexpr uint64_t pow10U64[10] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};
inline constexpr double pow10F64[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Tab, line feed, vertical tab, form feed, carriage return and space.
// An integer within 2^53: its double is exact, and prints as the integer
// does (integral numbers print as integers), so the number alone stands for
// it; beyond, the double would round and the exact text must be kept.
constexpr bool intFitsDouble(int64_t n) noexcept {
  return n >= -(int64_t(1) << 53) && n <= (int64_t(1) << 53);
}

constexpr bool isBlankByte(unsigned char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

bool isNumericString(std::string_view s) noexcept;
// Digits with at most one point and nothing else, the usual numeric field:
// the value awkParseFloatBytes gives, without its checks for blanks, signs,
// exponents, hex and inf/nan, none of which such a text can hold. Such a
// text is also a numeric string, so a field holding it compares as this
// number. False (out untouched) for any other text.
inline bool plainDecimalValue(const char* p, size_t n, double& out) noexcept {
  // One pass over all n bytes: the digits on both sides of the point make
  // one integer, which the point's place then scales.
  if (n - 1 > 15) return false;  // n == 0 wraps
  uint64_t v = 0;
  size_t dot = n;
  for (size_t i = 0; i < n; ++i) {
    unsigned d = unsigned(uint8_t(p[i])) - unsigned('0');
    if (d <= 9u) {
      v = v * 10 + d;
      continue;
    }
    if (p[i] != '.' || dot != n) return false;
    dot = i;
  }
  const size_t d2 = dot == n ? 0 : n - 1 - dot;
  const size_t digits = dot == n ? n : n - 1;
  if (digits < 1 || digits > 15 || d2 > 9) return false;
  out = d2 == 0 ? double(v) : double(v) / pow10F64[d2];
  return true;
}
// plainDecimalValue of a text of 1 to 8 bytes of which the 8 bytes from p
// may be read (the rest of the storage it lies in): the bytes are checked
// and combined in one word, with no branch on how many digits there are,
// which a table's varying widths mispredict. The same answer as
// plainDecimalValue, the same value when true.
[[gnu::always_inline]] inline bool plainDecimalWord(const char* p, size_t n, double& out) noexcept {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kZeros = 0x30 * kOnes;
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native != std::endian::little) w = __builtin_bswap64(w);
  // Leading '0's in place of the bytes past the text: byte 0 is the first
  // digit of eight, byte 7 the text's last byte.
  const unsigned pad = unsigned(8 - n) * 8;
  w = (w << pad) | (kZeros & ((uint64_t(1) << pad) - 1));
  // A byte's flag is set when it is no digit; the lowest flag is always a
  // true one (borrows and carries start only at a flagged byte).
  auto nonDigits = [](uint64_t t) { return (t | (t + 0x76 * kOnes)) & (0x80 * kOnes); };
  uint64_t t = w - kZeros;
  unsigned d2 = 0;
  if (const uint64_t bad = nonDigits(t)) {
    // Only a point may stand among the digits, and only once: it is taken
    // out, the bytes before it moving up one and a '0' coming in at byte 0.
    const unsigned j = unsigned(__builtin_ctzll(bad)) & ~7u;
    if (n == 1 || ((w >> j) & 0xFF) != '.') return false;
    const uint64_t below = (uint64_t(1) << j) - 1;
    w = (w & ((~uint64_t(0) << j) << 8)) | ((w & below) << 8) | 0x30;
    t = w - kZeros;
    if (nonDigits(t)) return false;
    d2 = 7 - j / 8;
  }
  // Eight digits into one number: pairs, then fours, then the eight.
  t = t * 10 + (t >> 8);
  t = (((t & 0x000000FF000000FFu) * 0x000F424000000064u) +
       (((t >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
      32;
  const double v = double(uint32_t(t));
  out = d2 == 0 ? v : v / pow10F64[d2];
  return true;
}
// plainDecimalValue of a text lying in storage that ends at end: the word
// form when the eight bytes from p are there to read.
[[gnu::always_inline]] inline bool plainDecimalWithin(const char* p, size_t n, const char* end,
                                                      double& out) noexcept {
  if (n - 1 < 8 && end - p >= 8) return plainDecimalWord(p, n, out);
  return plainDecimalValue(p, n, out);
}
double awkParseFloat(std::string_view s) noexcept;
double awkParseFloatBytes(const char* p, int64_t n) noexcept;
bool awkParseFloatNoStrtod(const char* p, size_t n, double& out) noexcept;
struct FastNum {
  bool ok;
  double value;
};
FastNum tryAsciiFastNum(const char* p, size_t n) noexcept;
bool looksLikeInfOrNan(const char* p, size_t n, size_t pos) noexcept;
bool isExactSignedInfOrNan(const char* p, size_t n) noexcept;

Str int64ToStr(int64_t n);
Str uint64ToStr(uint64_t n);
std::optional<Str> formatSpecialOrIntegral(double x);
Str formatDefaultNum(double x);
// Shortest text that reads back as the same double.
Str formatShortestNum(double x);

// Truncation toward zero, saturated to the int64 range; NaN gives 0.
int64_t truncSatI64(double x) noexcept;
// What an integer variable holds after an untyped store of v: a text of
// decimal digits, with or without a leading '-', exactly (past int64 up to
// 2^64 as its unsigned bits, as integer literals are held); any other text,
// one with a leading '+' too, and any number, its number truncated with
// saturation (so "+9223372036854775808" is the largest int64). No width
// check: that waits for an integer store.
int64_t nativeIntOf(const AwkValue& v);

// String and number forms. The mutable forms cache what the kind allows;
// the inline parts answer cached scalars without a call.
Str toStrSlow(AwkValue& v);
Str toStrSlow(const AwkValue& v);
double toNumSlow(AwkValue& v);
double toNumSlow(const AwkValue& v);
inline Str toStr(AwkValue& v) {
  if (v.extKind == vekScalar && (v.flags & flagStrValid)) return v.strVal;
  return toStrSlow(v);
}
inline Str toStr(const AwkValue& v) {
  if (v.flags & flagStrValid) return v.strVal;
  return toStrSlow(v);
}
inline double toNum(AwkValue& v) {
  if (v.extKind != vekRegex && (v.flags & flagNumValid)) return v.numVal;
  return toNumSlow(v);
}
inline double toNum(const AwkValue& v) {
  if (v.extKind != vekRegex && (v.flags & flagNumValid)) return v.numVal;
  return toNumSlow(v);
}
bool toAwkBool(const AwkValue& v);
// The text used when the value is compared as a string.
Str cmpStr(const AwkValue& v);
// The text an expression gives the value, as a typed text store keeps it: a
// number through the thread's CONVFMT (integral values as integers), any
// other value its string form.
Str convfmtStr(const AwkValue& v);

// Nearest single-precision value, widened back; beyond the float range an
// infinity (or FLT_MAX within half an ulp of it).
double toNearestFloat(double x) noexcept;
double ombrixCoerceNumeric(std::string_view typeName, double x) noexcept;
double ombrixCoerceChecked(std::string_view typeName, double x, bool warnOnly,
                           std::string_view context);
Str ombrixFmtTypeNum(double x);
// The integer a narrow integer type (i8 to i32, u8 to u32, byte) keeps of n:
// its low bits, as ombrixCoerceNumeric keeps them. False for any other name.
bool ombrixNarrowInt(std::string_view typeName, int64_t n, int64_t& out) noexcept;
// The loss of a text of digits that no int64 holds, named by the digits
// written (its double would round them), or of a value that has no number,
// named by `digits` as given; `stored` is what the store keeps.
void ombrixReportTextLoss(std::string_view typeName, std::string_view digits, int64_t stored,
                          bool warnOnly, std::string_view context);

// A u64 binding holds 0 to 2^64 - 1 exactly, which a double cannot: a value
// whose text is decimal digits converts by its digits, any other by its
// number. `lossless` is false outside the range or with a fraction,
// `inRange` only outside the range (a fraction truncates, NaN gives 0);
// `bits` is what a wrapping store keeps (negative integers from -2^63 wrap,
// lower ones give 2^63, larger ones 2^64 - 1, NaN 0).
struct U64Fit {
  uint64_t bits;
  bool lossless;
  bool inRange;
};
U64Fit fitU64(const AwkValue& v) noexcept;
U64Fit fitU64Num(double x) noexcept;
bool isU64TypeName(std::string_view typeName) noexcept;
// The number a u64 holds: past 2^53 its text keeps the exact digits.
AwkValue u64Value(uint64_t u);
// The typed conversions of a value rather than of its number: u64 and uint
// keep their digits; every other name converts the number.
AwkValue ombrixCoerceValue(std::string_view typeName, const AwkValue& v);
AwkValue ombrixCoerceValueChecked(std::string_view typeName, const AwkValue& v, bool warnOnly,
                                  std::string_view context);

}  // namespace ombrix
