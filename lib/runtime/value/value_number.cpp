// Text <-> number rules of values. Parsing and printing go through
// from_chars/to_chars so that no locale can change the decimal point.
#include "runtime/value/value_number.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/text/packed_names.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_boxes.hpp"

namespace ombrix {

namespace {

bool isDigit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds ASCII capitals and alters some other bytes too, but 'E' and 'e' are the
// sole bytes that give 'e'. Comparing the result with a lower-case letter is therefore exact.
unsigned char lower(unsigned char c) noexcept { return c | 0x20; }

// Decimal magnitude of a matched number that from_chars found out of range:
// positive means overflow, otherwise underflow.
bool outOfRangeIsOverflow(const char* p, const char* end) noexcept {
  // mag counts where the first non-zero digit stands: "123.4" gives 3, "0.5" gives 0 and "0.001"
  // gives -2. The exponent is added afterwards, so "0.001e400" ends at 398, an overflow.
  int64_t mag = 0;
  bool seenNonZero = false;
  bool inFraction = false;
  for (; p < end; ++p) {
    unsigned char c = *p;
    if (c == '.') {
      inFraction = true;
    } else if (isDigit(c)) {
      if (!seenNonZero) {
        if (c != '0') {
          seenNonZero = true;
          if (!inFraction) mag = 1;
        } else if (inFraction) {
          --mag;
        }
      } else if (!inFraction) {
        ++mag;
      }
    } else {
      break;  // the exponent marker
    }
  }
  if (p < end && lower(*p) == 'e') {
    ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    int64_t e = 0;
    // The exponent stops growing once it reaches 1000000, which keeps e far from int64 overflow
    // however many digits the text has.
    for (; p < end && isDigit(*p); ++p)
      if (e < 1000000) e = e * 10 + (*p - '0');
    mag += neg ? -e : e;
  }
  // The sign alone decides, because a double goes out of range only hundreds of decimal places
  // away from 1.
  return mag > 0;
}

// The leading number of a text, as strtod reads it (hex excluded upstream).
double parseLeadingNumber(const char* p, size_t n) noexcept {
  const char* end = p + n;
  while (p < end && isBlankByte(*p)) ++p;
  bool neg = false;
  // from_chars takes no '+', so the sign is consumed here and applied at the end; "-1e-999" thus
  // gives -0.0.
  if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
  // from_chars would take a second minus sign; strtod reads "--5" as 0.
  if (p < end && (*p == '+' || *p == '-')) return 0;
  double v = 0;
  auto r = std::from_chars(p, end, v, std::chars_format::general);
  // from_chars leaves v alone when the number is out of range but still sets r.ptr past it, so the
  // matched text can be examined: "1e999" becomes infinity and "1e-999" becomes 0.
  if (r.ec == std::errc::result_out_of_range) {
    v = outOfRangeIsOverflow(p, r.ptr) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc()) {
    return 0;  // no leading number (a sign alone gives +0, as strtod does)
  }
  return neg ? -v : v;
}

Str fromChars(const char* b, const char* e) { return Str(b, size_t(e - b)); }

}  // namespace

// One scan from left to right: blanks, a sign, digits with at most one point, an exponent, blanks.
// The text is numeric when it holds a digit and the scan reaches its end, so "", ".", "0x1F" and
// "+inf" all fail.
bool isNumericString(std::string_view s) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  while (p < end && isBlankByte(*p)) ++p;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  size_t digits = 0;
  while (p < end && isDigit(*p)) ++p, ++digits;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && isDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return false;
  // The 'e' is consumed only together with a digit after it. In "1e" or "1e+" p stays on the 'e',
  // and the end test then fails.
  if (p < end && lower(*p) == 'e') {
    const unsigned char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q < end && isDigit(*q)) {
      while (q < end && isDigit(*q)) ++q;
      p = q;
    }
  }
  while (p < end && isBlankByte(*p)) ++p;
  return p == end;
}

bool looksLikeInfOrNan(const char* p, size_t n, size_t pos) noexcept {
  // pos > n is tested first because n - pos is unsigned and would wrap. Three letters are enough
  // for a match, so "info" passes too.
  if (pos > n || n - pos < 3) return false;
  unsigned char a = lower(p[pos]), b = lower(p[pos + 1]), c = lower(p[pos + 2]);
  return (a == 'i' && b == 'n' && c == 'f') || (a == 'n' && b == 'a' && c == 'n');
}

// Blanks may surround the text, but the sign is required and nothing else may follow the three
// letters: "+nan" and " -inf " pass, "nan" and "+infinity" do not.
bool isExactSignedInfOrNan(const char* p, size_t n) noexcept {
  size_t i = 0;
  while (i < n && isBlankByte(p[i])) ++i;
  if (i >= n || (p[i] != '+' && p[i] != '-')) return false;
  ++i;
  if (!looksLikeInfOrNan(p, n, i)) return false;
  i += 3;
  while (i < n && isBlankByte(p[i])) ++i;
  return i == n;
}

// Reads short decimals without from_chars. Text after the number is ignored, so "12abc" gives 12.
// A false ok means that the full parser has to decide, not that the text has no value.
FastNum tryAsciiFastNum(const char* p, size_t n) noexcept {
  // The cap of 18 bytes keeps ip below 10^18, so it cannot wrap before the digit count is checked.
  if (n > 18) return {false, 0};
  size_t i = 0;
  while (i < n && isBlankByte(p[i])) ++i;
  bool neg = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) neg = p[i++] == '-';
  uint64_t ip = 0, fp = 0;
  size_t d1 = 0, d2 = 0;
  while (i < n && isDigit(p[i])) ip = ip * 10 + uint64_t(p[i++] - '0'), ++d1;
  if (i < n && p[i] == '.') {
    ++i;
    while (i < n && isDigit(p[i])) {
      // d2 indexes pow10U64 and pow10F64, which both end at 9.
      if (++d2 > 9) return {false, 0};
      fp = fp * 10 + uint64_t(p[i++] - '0');
    }
  }
  if (d1 + d2 < 1 || d1 + d2 > 15) return {false, 0};
  if (i < n && lower(p[i]) == 'e') return {false, 0};
  // Both operands are exact below 2^53, so one division rounds correctly.
  double v = double(ip * pow10U64[d2] + fp) / pow10F64[d2];
  // For "-12.25", ip is 12, fp is 25 and d2 is 2, so v is 1225 / 100 and the sign makes it -12.25.
  return {true, neg ? -v : v};
}

// True means that out holds the final answer; false leaves out unset, and awkParseFloatBytes goes
// on to parseLeadingNumber.
bool awkParseFloatNoStrtod(const char* p, size_t n, double& out) noexcept {
  size_t i = 0;
  while (i < n && isBlankByte(p[i])) ++i;
  if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
  // from_chars itself accepts "inf" and "nan", so every such word except the exact signed forms is
  // settled as 0 before it can get there.
  if (looksLikeInfOrNan(p, n, i)) {
    if (isExactSignedInfOrNan(p, n)) return false;
    out = 0;
    return true;
  }
  // Hex text reads as 0: "0x1F" is 0, not 31.
  if (i + 1 < n && p[i] == '0' && lower(p[i + 1]) == 'x') {
    out = 0;
    return true;
  }
  FastNum f = tryAsciiFastNum(p, n);
  if (f.ok) {
    out = f.value;
    return true;
  }
  return false;
}

// Three stages, each taking what the one before declined: "42" ends at plainDecimalValue, " 42" at
// awkParseFloatNoStrtod and "1e3" at parseLeadingNumber.
double awkParseFloatBytes(const char* p, int64_t n) noexcept {
  // A negative n would become a huge size_t in the casts below.
  if (n < 1) return 0;
  double v;
  if (plainDecimalValue(p, size_t(n), v)) return v;
  if (awkParseFloatNoStrtod(p, size_t(n), v)) return v;
  return parseLeadingNumber(p, size_t(n));
}

double awkParseFloat(std::string_view s) noexcept {
  return awkParseFloatBytes(s.data(), int64_t(s.size()));
}

Str int64ToStr(int64_t n) {
  // Twenty bytes exactly hold the longest result, the 19 digits of -2^63 and their sign. The text
  // is built backwards from the end.
  char buf[20];
  char* end = buf + sizeof buf;
  char* p = end;
  // Negating in unsigned arithmetic gives 2^63 for the smallest int64, whose magnitude an int64
  // cannot hold.
  uint64_t m = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
  // 12345 writes "45", then "23", and leaves 1 for the single-digit branch, where a pair would add
  // a leading zero.
  while (m >= 100) {
    unsigned k = unsigned(m % 100);
    m /= 100;
    p -= 2;
    std::memcpy(p, &digitPairTable[2 * k], 2);
  }
  if (m >= 10) {
    p -= 2;
    std::memcpy(p, &digitPairTable[2 * m], 2);
  } else {
    *--p = char('0' + m);
  }
  if (n < 0) *--p = '-';
  return Str(p, size_t(end - p));
}

Str uint64ToStr(uint64_t n) {
  // The largest uint64 has 20 digits, so to_chars has room for any n.
  char buf[20];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return Str(buf, size_t(r.ptr - buf));
}

int64_t truncSatI64(double x) noexcept {
  if (std::isnan(x)) return 0;
  // Casting a double outside the int64 range is undefined, so both bounds are tested before the
  // cast. 2^63 itself is already too large.
  if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return int64_t(x);
}

int64_t nativeIntOf(const AwkValue& v) {
  // The text is tried before the number because a double may have rounded it: "9007199254740993"
  // would come back ending in 2.
  if ((v.flags & flagStrValid) && !v.strVal.empty()) {
    // from_chars takes no '+': such a text reads as its number.
    std::string_view s = v.strVal.view();
    const char* end = s.data() + s.size();
    int64_t n;
    auto r = std::from_chars(s.data(), end, n);
    if (r.ec == std::errc() && r.ptr == end) return n;
    uint64_t u;
    auto ru = std::from_chars(s.data(), end, u);
    // "18446744073709551615" fails as int64, fits here and is kept as -1. A text below -2^63 fails
    // both reads, since an unsigned from_chars takes no minus sign, and saturates through toNum.
    if (ru.ec == std::errc() && ru.ptr == end) return std::bit_cast<int64_t>(u);
  }
  return truncSatI64(toNum(v));
}

std::optional<Str> formatSpecialOrIntegral(double x) {
  if (std::isnan(x)) return Str("-nan");
  if (std::isinf(x)) return Str(x > 0 ? "+inf" : "-inf");
  // 9.2e18 lies below 2^63, so the cast is defined. -0.0 passes here and prints as "0".
  if (std::fabs(x) < 9.2e18) {
    int64_t i = int64_t(x);
    if (double(i) == x) return int64ToStr(i);
    return std::nullopt;
  }
  if (x == std::trunc(x)) {
    char buf[64];
    // Precision 30 prints integral values below 10^30 in full, so 1e20 is a 1 with twenty zeros;
    // larger ones take an exponent.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 30);
    if (r.ec != std::errc() || r.ptr == buf) return std::nullopt;
    return fromChars(buf, r.ptr);
  }
  return std::nullopt;
}

Str formatShortestNum(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return fromChars(buf, r.ptr);
}

Str formatDefaultNum(double x) {
  // NaN is handled before the helper, which gives "-nan" for either sign.
  if (std::isnan(x)) return Str(std::signbit(x) ? "-nan" : "+nan");
  if (std::optional<Str> s = formatSpecialOrIntegral(x)) return std::move(*s);
  char buf[64];
  // Six significant digits: 3.14159265 gives "3.14159".
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
  if (r.ec != std::errc() || r.ptr == buf) return formatShortestNum(x);
  return fromChars(buf, r.ptr);
}

namespace {

// The text of a boxed kind, when the kind has one; false for kinds whose
// string form is the value's own string or number.
bool boxText(const AwkValue& v, Str& out) {
  RtObject* box = v.extRef;
  const ValueHooks& h = valueHooks;
  // Where a hook is unset, a fixed text stands in. A null box makes collections, structs,
  // callables and bytes return false, so the caller falls back on the string or number, while the
  // AST and vec kinds still give their placeholder.
  switch (v.extKind) {
    case vekCollection:
      if (!box) return false;
      out = h.formatCollHandler ? h.formatCollHandler(box) : Str("[]");
      return true;
    case vekStruct:
      if (!box) return false;
      out = h.formatStructHandler ? h.formatStructHandler(box) : Str("{}");
      return true;
    case vekCallable:
      if (!box) return false;
      out = h.formatCallableHandler ? h.formatCallableHandler(box) : Str("function");
      return true;
    case vekBytes:
      if (!box) return false;
      out = h.formatBytesHandler ? h.formatBytesHandler(box) : Str();
      return true;
    case vekAst:
      out = h.formatAstHandler && box ? h.formatAstHandler(box) : Str("<ast>");
      return true;
    case vekFuture:
      out = Str("<future>");
      return true;
    case vekRange:
      // asRangeBox gives null for a missing box or another tag. Bounds 1 and 5 read "1..5", or
      // "1..<5" when exclusive.
      if (RangeBox* r = asRangeBox(box)) {
        out = formatDefaultNum(r->low);
        out.append(r->exclusive ? std::string_view("..<") : std::string_view(".."));
        out.append(formatDefaultNum(r->high));
        return true;
      }
      return false;
    case vekVec:
      out = h.formatVecHandler && box ? h.formatVecHandler(box) : Str("<vec>");
      return true;
    case vekMappedFile:
      out = Str("<MappedFile>");
      return true;
    default:
      return false;
  }
}

bool isBoxedBytes(const AwkValue& v) noexcept { return v.extKind == vekBytes && v.extRef; }

}  // namespace

Str toStrSlow(AwkValue& v) {
  Str out;
  // A boxed kind is rendered anew on each call and its text is not stored in v, unlike the text of
  // a number.
  if (boxText(v, out)) return out;
  if (!(v.flags & flagStrValid)) {
    v.strVal = formatDefaultNum(v.numVal);
    // From here on toStr returns the stored text for a scalar, so code that changes numVal must
    // also clear this flag.
    v.flags |= flagStrValid;
  }
  return v.strVal;
}

Str toStrSlow(const AwkValue& v) {
  if (v.flags & flagStrValid) return v.strVal;
  Str out;
  if (boxText(v, out)) return out;
  return formatDefaultNum(v.numVal);
}

double toNumSlow(AwkValue& v) {
  // A regex reads as 0 even with a number cached on it, so this test has to come before the one
  // for flagNumValid.
  if (v.extKind == vekRegex) {
    v.numVal = 0;
    v.flags |= flagNumValid;
    return 0;
  }
  if (v.flags & flagNumValid) return v.numVal;
  if (v.flags & flagStrValid) {
    v.numVal = awkParseFloat(v.strVal);
  } else if (isBoxedBytes(v)) {
    v.numVal = awkParseFloat(toStr(static_cast<const AwkValue&>(v)));
  } else {
    // A value with neither number nor text, such as a collection, reads as 0 and flagNumValid
    // stays clear.
    return 0;
  }
  v.flags |= flagNumValid;
  return v.numVal;
}

// Decides as the mutable form does but stores nothing, so a text without a cached number is parsed
// again on each call.
double toNumSlow(const AwkValue& v) {
  if (v.extKind == vekRegex) return 0;
  if (v.flags & flagNumValid) return v.numVal;
  if (v.flags & flagStrValid) return awkParseFloat(v.strVal);
  if (isBoxedBytes(v)) return awkParseFloat(toStr(v));
  return 0;
}

bool toAwkBool(const AwkValue& v) {
  constexpr uint8_t kPlainStr = flagIsStr | flagClassified | flagStrValid;
  // A known string is false only when empty, so the string "0" is true; unclassified input "0" is
  // judged as a number below and is false.
  if (v.extKind == vekScalar && (v.flags & kPlainStr) == kPlainStr) return !v.strVal.empty();
  // The strnum decision on a notional copy: the caller's value keeps its flags.
  bool isStr;
  double num = 0;
  bool haveNum = false;
  if (v.flags & flagClassified) {
    isStr = v.flags & flagIsStr;
  } else if (v.extKind == vekRegex) {
    isStr = true;
  } else if (isNumericString(v.strVal)) {
    // Classification looks at the stored text itself, so the all-zero value
    // (no text) counts as a string whose form is "0".
    isStr = false;
    num = awkParseFloat(v.strVal);
    haveNum = true;
  } else {
    isStr = true;
  }
  if (isStr) return !toStr(v).empty();
  if (!haveNum) {
    if (v.extKind == vekRegex)
      num = 0;
    else
      num = toNum(v);
  }
  // NaN is unequal to 0 and so counts as true; -0.0 is false.
  return num != 0;
}

Str cmpStr(const AwkValue& v) {
  if (v.flags & flagStrValid) return v.strVal;
  if ((v.flags & flagNumValid) && cmpNumFormatter && cmpConvfmtSet) {
    // Integral values bypass the format: with cmpConvfmt at "%.2f", 17 still reads "17".
    if (std::optional<Str> s = formatSpecialOrIntegral(v.numVal)) return std::move(*s);
    return cmpNumFormatter(cmpConvfmt, v.numVal);
  }
  return toStr(v);
}

Str convfmtStr(const AwkValue& v) {
  if (v.flags & flagStrValid) return v.strVal;
  // A box (bytes, a collection...) may cache a number but reads as its text;
  // the default format is toStr's own.
  if ((v.flags & flagNumValid) && (v.extKind == vekScalar || v.extKind == vekEnum) &&
      cmpNumFormatter && cmpConvfmtSet && cmpConvfmt.view() != "%.6g") {
    if (std::optional<Str> s = formatSpecialOrIntegral(v.numVal)) return std::move(*s);
    return cmpNumFormatter(cmpConvfmt.view(), v.numVal);
  }
  return toStr(v);
}

namespace {

enum CoerceKind : uint8_t { coI64, coU64, coI32, coI16, coI8, coU32, coU16, coU8, coF32 };

struct CoerceRow {
  InlineName<4> name;  // inline: a view is relocated data, written at every start
  CoerceKind kind;
};

constexpr CoerceRow kCoerceRows[] = {
    {"int", coI64}, {"i64", coI64}, {"uint", coU64}, {"u64", coU64}, {"i32", coI32}, {"i16", coI16},
    {"i8", coI8},   {"u32", coU32}, {"u16", coU16},  {"u8", coU8},   {"byte", coU8}, {"f32", coF32},
};

}  // namespace

// Casting a double beyond the float range is undefined, so those values round
// by hand: up to half an ulp above FLT_MAX still rounds down to it, beyond
// that (ties to even included) to infinity.
double toNearestFloat(double x) noexcept {
  constexpr double kFltMax = double(std::numeric_limits<float>::max());
  // FLT_MAX is 2^128 - 2^104 and floats there lie 2^104 apart, so the limit is 2^128 - 2^103,
  // which a double holds exactly.
  constexpr double kHalfUlp = 10141204801825835211973625643008.0;  // 2^103
  double m = std::fabs(x);
  if (m > kFltMax && !std::isnan(m)) {
    double r = m < kFltMax + kHalfUlp ? kFltMax : std::numeric_limits<double>::infinity();
    return std::signbit(x) ? -r : r;
  }
  return double(static_cast<float>(x));
}

double ombrixCoerceNumeric(std::string_view typeName, double x) noexcept {
  const CoerceRow* row = nullptr;
  for (const CoerceRow& r : kCoerceRows)
    if (r.name.view() == typeName) row = &r;
  if (!row) return x;
  if (row->kind == coF32) return toNearestFloat(x);
  // u64 has to leave before truncSatI64, which would cap it at 2^63 - 1.
  if (row->kind == coU64) return double(fitU64Num(x).bits);
  int64_t i = truncSatI64(x);
  // The other integer kinds saturate to int64 and then keep their low bits: 300 as u8 is 44, 200
  // as i8 is -56, and 1e30 as i32 is -1, from the low bits of the largest int64.
  uint64_t u = uint64_t(i);
  switch (row->kind) {
    case coI64:
      return double(i);
    case coU64:
      break;
    case coI32:
      return double(int32_t(uint32_t(u)));
    case coI16:
      return double(int16_t(uint16_t(u)));
    case coI8:
      return double(int8_t(uint8_t(u)));
    case coU32:
      return double(uint32_t(u));
    case coU16:
      return double(uint16_t(u));
    case coU8:
      return double(uint8_t(u));
    case coF32:
      break;
  }
  return x;
}

// Works on the integer throughout: 2^53 + 1 as u8 gives 1, where a trip through double would give
// 0.
bool ombrixNarrowInt(std::string_view typeName, int64_t n, int64_t& out) noexcept {
  const CoerceRow* row = nullptr;
  for (const CoerceRow& r : kCoerceRows)
    if (r.name.view() == typeName) row = &r;
  if (!row) return false;
  uint64_t u = uint64_t(n);
  switch (row->kind) {
    case coI32:
      out = int32_t(uint32_t(u));
      return true;
    case coI16:
      out = int16_t(uint16_t(u));
      return true;
    case coI8:
      out = int8_t(uint8_t(u));
      return true;
    case coU32:
      out = uint32_t(u);
      return true;
    case coU16:
      out = uint16_t(u);
      return true;
    case coU8:
      out = uint8_t(u);
      return true;
    // The 64-bit names and f32 end here with out untouched.
    default:
      return false;
  }
}

// Keeps enough digits for a loss message to show the difference; formatDefaultNum would print
// 1.0000001 as "1".
Str ombrixFmtTypeNum(double x) {
  if (std::fabs(x) < 9e15 && x == std::trunc(x)) return int64ToStr(int64_t(x));
  return formatShortestNum(x);
}

namespace {

// Reports a lossy conversion: written as a warning, or raised.
void reportCoerceLoss(std::string_view typeName, std::string_view from, std::string_view to,
                      bool warnOnly, std::string_view context) {
  // For 300 stored as u8 the text is "value 300 loses information coercing to u8 (becomes 44)".
  // The context follows the bracket directly, so it must bring its own separator.
  std::string msg = "value ";
  msg += from;
  msg += " loses information coercing to ";
  msg += typeName;
  msg += " (becomes ";
  msg += to;
  msg += ")";
  msg += context;
  if (!warnOnly) ombrixRaiseFatal("ombrix: type error: " + msg);
  std::string line = "ombrix: warning: " + msg + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The largest int64 and uint64 are not doubles and would round up to these powers, so range tests
// use the powers themselves.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// The value's text when it is decimal digits with an optional '-': the form
// in which integer literals and input keep more digits than a double.
std::optional<std::string_view> integerText(const AwkValue& v) noexcept {
  if (!(v.flags & flagStrValid) || v.extKind != vekScalar) return std::nullopt;
  std::string_view s = v.strVal.view();
  size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  // Turns away "" and a lone "-". "+5", " 5" and "5.0" fail in the loop below and convert by their
  // number instead.
  if (i == s.size()) return std::nullopt;
  for (size_t k = i; k < s.size(); ++k)
    if (!isDigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
  // The view points into v's own string, so it must not outlive v or a change to its text.
  return s;
}

}  // namespace

double ombrixCoerceChecked(std::string_view typeName, double x, bool warnOnly,
                           std::string_view context) {
  // Any difference counts as a loss: 3.7 becomes 3 as i32, and even 0.1 changes as f32. An unknown
  // type name gives x back and reports nothing.
  double y = ombrixCoerceNumeric(typeName, x);
  // NaN stays NaN in a float type: nothing is lost.
  bool same = y == x || (std::isnan(x) && std::isnan(y));
  // 2^64 - 1 reads back as the double 2^64: compare before the rounding.
  if (isU64TypeName(typeName)) {
    U64Fit f = fitU64Num(x);
    if (f.lossless) return y;
    reportCoerceLoss(typeName, ombrixFmtTypeNum(x).view(), uint64ToStr(f.bits).view(), warnOnly,
                     context);
    return y;
  }
  if (same) return y;
  // The double 2^63 the coercion gives back is stored as int64's largest.
  const bool top = (typeName == "i64" || typeName == "int") && y >= kTwo63;
  reportCoerceLoss(typeName, ombrixFmtTypeNum(x).view(),
                   top ? "9223372036854775807" : ombrixFmtTypeNum(y).view(), warnOnly, context);
  return y;
}

void ombrixReportTextLoss(std::string_view typeName, std::string_view digits, int64_t stored,
                          bool warnOnly, std::string_view context) {
  reportCoerceLoss(typeName, digits, int64ToStr(stored).view(), warnOnly, context);
}

// These are the coU64 names of kCoerceRows. Callers branch on them before using the table, so a
// further alias has to be added in both places.
bool isU64TypeName(std::string_view typeName) noexcept {
  return typeName == "u64" || typeName == "uint";
}

U64Fit fitU64Num(double x) noexcept {
  if (std::isnan(x)) return {0, false, true};
  if (x >= kTwo64) return {UINT64_MAX, false, false};
  // Values between -1 and 0 truncate to 0, so -0.5 is in range but not lossless.
  if (x > -1) {
    uint64_t u = x < kTwo63 ? uint64_t(int64_t(x)) : uint64_t(x);
    return {u, double(u) == x, true};
  }
  // -2.5 truncates to -2 and wraps to 2^64 - 2.
  return {uint64_t(truncSatI64(x)), false, false};
}

U64Fit fitU64(const AwkValue& v) noexcept {
  if (std::optional<std::string_view> t = integerText(v)) {
    std::string_view s = *t;
    const char* end = s.data() + s.size();
    if (s[0] != '-') {
      uint64_t u;
      auto r = std::from_chars(s.data(), end, u);
      if (r.ec == std::errc() && r.ptr == end) return {u, true, true};
      // A text of digits alone can fail here only by being too large, so the result saturates.
      return {UINT64_MAX, false, false};
    }
    int64_t n;
    auto r = std::from_chars(s.data(), end, n);
    // With a minus sign just zero is in range: "-0" is lossless, while "-5" wraps and clears both
    // flags.
    if (r.ec == std::errc() && r.ptr == end) return {uint64_t(n), n == 0, n == 0};
    return {uint64_t(INT64_MIN), false, false};
  }
  return fitU64Num(toNum(v));
}

AwkValue u64Value(uint64_t u) {
  if (u <= (uint64_t(1) << 53)) return newAwkValueNum(double(u));
  AwkValue v;
  v.strVal = uint64ToStr(u);
  v.numVal = double(u);
  // With flagClassified set and flagIsStr clear, settledNumber takes the value as a number
  // although it carries text. numVal may be rounded; the digits in strVal are exact.
  v.flags = flagStrValid | flagNumValid | flagClassified;
  return v;
}

AwkValue ombrixCoerceValue(std::string_view typeName, const AwkValue& v) {
  if (isU64TypeName(typeName)) return u64Value(fitU64(v).bits);
  return newAwkValueNum(ombrixCoerceNumeric(typeName, toNum(v)));
}

AwkValue ombrixCoerceValueChecked(std::string_view typeName, const AwkValue& v, bool warnOnly,
                                  std::string_view context) {
  if (!isU64TypeName(typeName))
    return newAwkValueNum(ombrixCoerceChecked(typeName, toNum(v), warnOnly, context));
  U64Fit f = fitU64(v);
  if (!f.lossless) {
    std::optional<std::string_view> t = integerText(v);
    // Digits are quoted as written, because their double could already be rounded.
    Str from = t ? Str(*t) : ombrixFmtTypeNum(toNum(v));
    reportCoerceLoss(typeName, from.view(), uint64ToStr(f.bits).view(), warnOnly, context);
  }
  // After a warning the wrapped, truncated or saturated value is still returned.
  return u64Value(f.bits);
}

}  // namespace ombrix
