// Native integers of compiled code: conversions into a declared width and
// checked arithmetic. Trap mode ends the program naming the source
// position; wrap mode keeps the low bits in two's complement.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/abi_input.hpp"
#include "runtime/abi/abi_output.hpp"
#include "runtime/abi/abi_text.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The numbers index kRanges directly, so the order here and the rows there have to change
// together. 0, or a number past itU32, selects the full 64-bit width, which has no row to check
// against.
enum IntType : int { itI8 = 1, itU8, itI16, itU16, itI32, itU32 };

// Both ends are inclusive and held as int64_t, wide enough for the unsigned 32-bit maximum.
struct IntRange {
  int64_t lo, hi;
};

// Row 0 only keeps the later rows lined up with IntType; normalize returns before the lookup for a
// type that is not narrow.
constexpr IntRange kRanges[] = {
    {0, 0},          {INT8_MIN, INT8_MAX},   {0, UINT8_MAX},  {INT16_MIN, INT16_MAX},
    {0, UINT16_MAX}, {INT32_MIN, INT32_MAX}, {0, UINT32_MAX},
};

constexpr bool isNarrow(int type) noexcept { return type >= itI8 && type <= itU32; }

// The message is built under a try because this function is noexcept: an allocation failure while
// joining the strings would otherwise terminate the process without the overflow message. The
// fallback needs no joining and so drops the position.
[[noreturn]] void overflowTrap(const char* file, int line) noexcept {
  std::string msg;
  try {
    msg = "dorrik: " + std::string(cText(file)) + ":" + std::to_string(line) + ": integer overflow";
  } catch (...) {
    abiExitMessageFirst(2, "dorrik: integer overflow");
  }
  abiExitMessageFirst(2, msg);
}

// Each cast keeps the low bits and the return widens them again, so 300 becomes 44 as itU8 and 200
// becomes -56 as itI8.
int64_t wrapTo(int64_t v, int type) noexcept {
  switch (type) {
    case itI8:
      return int8_t(v);
    case itU8:
      return uint8_t(v);
    case itI16:
      return int16_t(v);
    case itU16:
      return uint16_t(v);
    case itI32:
      return int32_t(v);
    case itU32:
      return uint32_t(v);
  }
  return v;
}

// Mode 0 traps and any other mode wraps. A 64-bit target needs no test, since v already fits it.
int64_t normalize(int64_t v, int type, int mode, const char* file, int line) {
  if (!isNarrow(type)) return v;
  if (mode != 0) return wrapTo(v, type);
  if (v < kRanges[type].lo || v > kRanges[type].hi) overflowTrap(file, line);
  return v;
}

constexpr double kTwo63 = 9223372036854775808.0;

// NaN becomes 0 in both modes, before the comparisons, which would all be false for it. Narrow
// types skip the 64-bit test and are judged by normalize after truncation.
int64_t fromDouble(double x, int type, int mode, const char* file, int line) {
  if (std::isnan(x)) return 0;
  // The upper test uses 2^63 because a double holds it exactly, while INT64_MAX would round up to
  // it. -2^63 is itself a valid result, hence the strict comparison on that side.
  if (!isNarrow(type) && (x >= kTwo63 || x < -kTwo63)) {
    // Wrap mode takes no low bits here: 1e30 and -1e30 both give INT64_MIN.
    if (mode != 0) return INT64_MIN;
    overflowTrap(file, line);
  }
  return normalize(truncSatI64(x), type, mode, file, line);
}

// Decimal digits where a run of underscores right after a digit is
// skipped ("1_000"); false for anything else or a value past `limit`.
bool readDigits(std::string_view t, size_t i, uint64_t limit, uint64_t& out) noexcept {
  // Demanding a digit first rejects empty text and a leading underscore, and keeps t[i - 1] below
  // in bounds. Underscores may repeat or end the text, so "1__0" reads as 10 and "1_" as 1.
  if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
  uint64_t n = 0;
  while (i < t.size()) {
    char c = t[i];
    if (c == '_') {
      if (t[i - 1] != '_' && (t[i - 1] < '0' || t[i - 1] > '9')) return false;
      ++i;
      continue;
    }
    if (c < '0' || c > '9') return false;
    unsigned d = unsigned(c - '0');
    // Tested before multiplying, so n never overflows. With the limit 9223372036854775807 and n at
    // 922337203685477580, a next digit of 7 passes, while 8 lowers the quotient to
    // 922337203685477579 and is refused.
    if (n > (limit - d) / 10) return false;
    n = n * 10 + d;
    ++i;
  }
  out = n;
  return true;
}

bool readSigned(std::string_view t, int64_t& out) noexcept {
  size_t i = 0;
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) neg = t[i++] == '-';
  uint64_t n;
  // The negative side reaches one further, so "-9223372036854775808" is accepted while the same
  // digits without the minus are not.
  if (!readDigits(t, i, neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX), n)) return false;
  // Negating in unsigned arithmetic avoids signed overflow when n is 2^63.
  out = neg ? int64_t(0 - n) : int64_t(n);
  return true;
}

// Tried after readSigned has refused the text, so it matters for values from 2^63 to 2^64 - 1. A
// minus sign fails as a non-digit.
bool readUnsigned(std::string_view t, uint64_t& out) noexcept {
  size_t i = !t.empty() && t[0] == '+' ? 1 : 0;
  return readDigits(t, i, UINT64_MAX, out);
}

// Text is parsed before any use of a double, which is exact only up to 2^53: "9007199254740993"
// keeps its final 3 here. Text that is not a plain integer, such as "3.7", falls through to toNum.
int64_t fromAwkValue(const AwkValue& v, int type, int mode, const char* file, int line) {
  if ((v.flags & flagStrValid) && !v.strVal.empty()) {
    std::string_view t = v.strVal.view();
    int64_t sv;
    if (readSigned(t, sv)) return normalize(sv, type, mode, file, line);
    uint64_t uv;
    // The cast keeps the bit pattern, so "18446744073709551615" reaches normalize as -1.
    if (readUnsigned(t, uv)) return normalize(int64_t(uv), type, mode, file, line);
  }
  return fromDouble(toNum(v), type, mode, file, line);
}

int64_t fromValue(AbiState& s, int h, int type, int mode, const char* file, int line) {
  // A handle outside the value table converts as 0 instead of indexing past its end.
  if (h < 0 || size_t(h) >= s.ombrixVals.size()) return normalize(0, type, mode, file, line);
  return fromAwkValue(s.ombrixVals[size_t(h)], type, mode, file, line);
}

}  // namespace

// Trap mode is fixed here. Unlike readDigits, from_chars takes no underscores, so "1_000" goes on
// to toNum.
int64_t abiNarrowIntOfText(const AwkValue& v, int type, const char* file, int line) {
  if ((v.flags & flagStrValid) && !v.strVal.empty()) {
    std::string_view t = v.strVal.view();
    // from_chars does not accept a leading plus. For a lone "+" this leaves empty text, which the
    // check below sends to the double path.
    if (t[0] == '+') t.remove_prefix(1);
    const char* end = t.data() + t.size();
    int64_t n;
    if (!t.empty()) {
      auto r = std::from_chars(t.data(), end, n);
      // from_chars stops quietly at the first character it cannot use, so comparing with end is
      // what refuses "12ab".
      if (r.ec == std::errc() && r.ptr == end) return normalize(n, type, 0, file, line);
      uint64_t u;
      auto ru = std::from_chars(t.data(), end, u);
      if (t[0] != '-' && ru.ec == std::errc() && ru.ptr == end)
        return normalize(int64_t(u), type, 0, file, line);
    }
  }
  return fromDouble(toNum(v), type, 0, file, line);
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_overflow_trap(const char* file, int line) { overflowTrap(file, line); }

long long ombrix_clamp_int(double x) { return truncSatI64(x); }

long long ombrix_int_normalize(long long v, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState&) { return normalize(v, type, mode, file, line); });
}

long long ombrix_int_from_double(double x, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState&) { return fromDouble(x, type, mode, file, line); });
}

long long ombrix_int_from_value(int h, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState& s) { return fromValue(s, h, type, mode, file, line); });
}

// The same conversion of a value held by the caller (a Nim program's).
long long ombrix_nv_int_from_value(const void* v, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState&) {
    return fromAwkValue(*static_cast<const AwkValue*>(v), type, mode, file, line);
  });
}

// A value a bool let or a declared integer takes as text (getline's, a
// for-in key), as the interpreter's integer variable takes it.
long long ombrix_nv_int_of_text(const void* v) {
  return abiGuard(
      0LL, [&](AbiState&) -> long long { return nativeIntOf(*static_cast<const AwkValue*>(v)); });
}

// A -v or name=value text given to a declared integer global of a Nim
// program, as the interpreter's variable takes it: int64 as the text above,
// a narrower width checked at once (no node: "source", line 0).
long long ombrix_nv_int_of_operand(const void* v, int type) {
  return abiGuard(0LL, [&](AbiState&) -> long long {
    const AwkValue& x = *static_cast<const AwkValue*>(v);
    return type == 0 ? nativeIntOf(x) : abiNarrowIntOfText(x, type, "source", 0);
  });
}

long long ombrix_int_from_field(int i, int type, int mode, const char* file, int line) {
  return abiGuard(0LL, [&](AbiState& s) -> long long {
    std::string_view f;
    if (fieldSpan(s.gOmbrixRF, i, f) && !f.empty() && f.size() <= 19) {
      // Short all-digit fields straight from the record's bytes.
      size_t k = f[0] == '+' || f[0] == '-' ? 1 : 0;
      size_t digits = f.size() - k;
      // Eighteen digits stay below 2^63, so the loop needs no overflow test. Longer runs, even
      // ones that would fit, take the general path.
      if (digits >= 1 && digits <= 18) {
        int64_t n = 0;
        size_t j = k;
        for (; j < f.size() && f[j] >= '0' && f[j] <= '9'; j++) n = n * 10 + (f[j] - '0');
        // Reached only if every character after the sign was a digit: "-300" gives -300, which
        // wraps to -44 as itI8 or traps in mode 0.
        if (j == f.size()) return normalize(f[0] == '-' ? -n : n, type, mode, file, line);
      }
    }
    // fromValue works on a handle, so the field goes into the value table first; a frame pop or
    // value reset cuts it off again.
    int h = abiPushValue(s, ombrixFieldValue(s, i));
    return fromValue(s, h, type, mode, file, line);
  });
}

// The check is at 64 bits only: no width is passed, so a narrower range has to be enforced
// separately, as ombrix_int_normalize does.
long long ombrix_iadd_trap(long long a, long long b, const char* file, int line) {
  long long r;
  if (__builtin_add_overflow(a, b, &r)) overflowTrap(file, line);
  return r;
}

long long ombrix_isub_trap(long long a, long long b, const char* file, int line) {
  long long r;
  if (__builtin_sub_overflow(a, b, &r)) overflowTrap(file, line);
  return r;
}

long long ombrix_imul_trap(long long a, long long b, const char* file, int line) {
  if (a == 0 || b == 0) return 0;
  long long r;
  if (__builtin_mul_overflow(a, b, &r)) overflowTrap(file, line);
  return r;
}

// Signed overflow is undefined in C++, while unsigned arithmetic wraps: INT64_MAX plus 1 comes
// back as INT64_MIN.
long long ombrix_iadd_wrap(long long a, long long b) {
  return (long long)((unsigned long long)a + (unsigned long long)b);
}

long long ombrix_isub_wrap(long long a, long long b) {
  return (long long)((unsigned long long)a - (unsigned long long)b);
}

// The low 64 bits of a product are the same for signed and unsigned operands, so negative factors
// need no special case.
long long ombrix_imul_wrap(long long a, long long b) {
  return (long long)((unsigned long long)a * (unsigned long long)b);
}

}  // extern "C"
