// Byte search and decimal parsing over bytes views. Both read the view where
// it lies (sequence or mapping) and allocate only for an answer's text or a
// message.
#include "runtime/value/bytes_search.hpp"

#include <cstring>
#include <string>

#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The answer is an offset from the view's start, not from `start`: 'b' in "abcb" from 2 gives 3.
// The early return covers `start == h.len` and an empty view, so memchr gets at least one byte to
// read.
int64_t findByte(const DorrikinBytes& h, int64_t start, unsigned char c) noexcept {
  if (start >= h.len) return -1;
  const unsigned char* p = h.begin();
  const void* hit = std::memchr(p + start, c, size_t(h.len - start));
  return hit ? static_cast<const unsigned char*>(hit) - p : -1;
}

// Expects 0 <= start <= h.len, which `bytesFind` checks. An empty needle matches at `start`
// itself, even when that is the end of the view.
int64_t findSeq(const DorrikinBytes& h, int64_t start, std::string_view needle) noexcept {
  int64_t m = int64_t(needle.size());
  if (m == 0) return start;
  if (h.len - start < m) return -1;
  if (m == 1) return findByte(h, start, static_cast<unsigned char>(needle[0]));
  const unsigned char* p = h.begin();
  // memchr to each candidate first byte, then the whole needle.
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  // The last offset where the whole needle still fits: for "nan" in "banana" it is 6 - 3 = 3.
  // Bounding memchr by it keeps the memcmp below inside the view.
  int64_t last = h.len - m;
  for (int64_t i = start; i <= last;) {
    const void* hit = std::memchr(p + i, first, size_t(last - i + 1));
    if (!hit) return -1;
    i = static_cast<const unsigned char*>(hit) - p;
    // The first byte is already known to match, so the other m - 1 are compared. On a mismatch the
    // scan resumes one byte further, so overlapping candidates are not missed.
    if (std::memcmp(p + i + 1, needle.data() + 1, size_t(m - 1)) == 0) return i;
    ++i;
  }
  return -1;
}

// The sign; answers the magnitude limit and sets `neg` and `off`. Both signs
// share the limit 2^63 - 1, so "-9223372036854775808" is an overflow too.
uint64_t readSign(const DorrikinBytes& v, int64_t& off, bool& neg) noexcept {
  neg = false;
  off = 0;
  // An empty view leaves `off` at 0. The digit reader then finds no digits, and the parsers report
  // a malformed number.
  if (v.len > 0) {
    unsigned char c = bytesAt(v, 0);
    if (c == '-' || c == '+') {
      neg = c == '-';
      off = 1;
    }
  }
  return uint64_t(INT64_MAX);
}

[[noreturn]] void raiseOverflow(std::string_view context, const DorrikinBytes& v) {
  std::string msg = "ombrix: ";
  msg.append(context);
  msg += ": integer overflow in bytes \"";
  msg.append(v.view());
  msg += "\"";
  ombrixRaiseFatal(msg);
}

// `mag` is at most 2^63 - 1 by the limit from `readSign`, so neither the cast nor the negation can
// overflow.
AwkValue signedResult(uint64_t mag, bool neg) {
  return newAwkValue(neg ? -int64_t(mag) : int64_t(mag));
}

}  // namespace

void bytesFindOobError(int64_t start, int64_t len) {
  ombrixRaiseFatal("ombrix: bytes find start " + std::to_string(start) + " out of range (length " +
                   std::to_string(len) + ")");
}

void bytesParseFail(std::string_view context, const DorrikinBytes& v) {
  std::string msg = "ombrix: ";
  msg.append(context);
  msg += ": malformed number in bytes \"";
  msg.append(v.view());
  msg += "\"";
  ombrixRaiseFatal(msg);
}

// The needle's kind picks the search: a boxed bytes value or a string is sought as a sequence,
// anything else as one byte given by its number, so 65 finds 'A'. A start equal to the length is
// accepted, since an empty needle still matches there.
AwkValue bytesFind(const AwkValue& haystack, const AwkValue& needle, double start) {
  const DorrikinBytes& h = requireBytesView(haystack);
  int64_t s = truncSatI64(start);
  if (s < 0 || s > h.len) bytesFindOobError(s, h.len);
  if (needle.extKind == vekBytes && needle.extRef) {
    const DorrikinBytes& n = requireBytesView(needle);
    return newAwkValue(findSeq(h, s, n.view()));
  }
  // Classification may change a value's flags, so it is settled on a copy and the caller's needle
  // stays as it was.
  AwkValue probe = needle;
  classifyValue(probe);
  if (probe.flags & flagIsStr) {
    // Held in a local so that the text outlives the view used by the search.
    Str text = toStr(static_cast<const AwkValue&>(probe));
    return newAwkValue(findSeq(h, s, text.view()));
  }
  int64_t b = truncSatI64(toNum(probe));
  if (b < 0 || b > 255)
    ombrixRaiseFatal("ombrix: bytes find byte " + std::to_string(b) + " out of range (0..255)");
  return newAwkValue(findByte(h, s, static_cast<unsigned char>(b)));
}

// `end` must not exceed the view's length. `acc` is continued rather than reset, so callers start
// it at 0. `off` stops at the first byte that is not a digit, and callers use it to judge what
// follows.
int64_t bytesDigits(const DorrikinBytes& v, int64_t& off, int64_t end, uint64_t& acc,
                    std::string_view context, uint64_t limit) {
  int64_t count = 0;
  const unsigned char* p = v.begin();
  while (off < end && p[off] >= '0' && p[off] <= '9') {
    unsigned d = unsigned(p[off] - '0');
    // Tests acc * 10 + d > limit without computing it, as the product could wrap. With limit
    // 9223372036854775807 and acc 922337203685477580, digit 7 passes, but digit 8 lowers the
    // quotient to 922337203685477579 and raises.
    if (acc > (limit - d) / 10) raiseOverflow(context, v);
    acc = acc * 10 + d;
    ++off;
    ++count;
  }
  return count;
}

// The number must fill the whole view: "+12" gives 12, while "", "-" and "12 " are malformed. Too
// many digits raise the overflow error before any trailing bytes are looked at.
AwkValue bytesParseInt(const AwkValue& v) {
  constexpr std::string_view ctx = "bytes_parse_int";
  const DorrikinBytes& b = requireBytesView(v);
  int64_t off;
  bool neg;
  uint64_t limit = readSign(b, off, neg);
  uint64_t acc = 0;
  int64_t digits = bytesDigits(b, off, b.len, acc, ctx, limit);
  if (digits == 0 || off != b.len) bytesParseFail(ctx, b);
  return signedResult(acc, neg);
}

// Answers the number in tenths: "-12.3" reads 12, then the digit 3, and gives -123. Keeping the
// sign apart from the magnitude makes "-0.5" come out as -5. Both "12" and ".5" are malformed.
AwkValue bytesParseDec1(const AwkValue& v) {
  constexpr std::string_view ctx = "bytes_parse_dec1";
  const DorrikinBytes& b = requireBytesView(v);
  int64_t off;
  bool neg;
  uint64_t limit = readSign(b, off, neg);
  uint64_t acc = 0;
  int64_t digits = bytesDigits(b, off, b.len, acc, ctx, limit);
  // The length test must come before `bytesAt`, which does no bounds check of its own.
  if (digits == 0 || off >= b.len || bytesAt(b, off) != '.') bytesParseFail(ctx, b);
  // Exactly one digit after the point, and nothing after it.
  if (off + 2 != b.len) bytesParseFail(ctx, b);
  unsigned char c = bytesAt(b, off + 1);
  if (c < '0' || c > '9') bytesParseFail(ctx, b);
  unsigned d = unsigned(c - '0');
  // The whole part passed the limit by itself, but appending the tenths digit can still exceed it,
  // so the same test is repeated.
  if (acc > (limit - d) / 10) raiseOverflow(ctx, b);
  return signedResult(acc * 10 + d, neg);
}

}  // namespace ombrix
