// Table-driven hex conversion: two digits per lookup, results allocated once
// at their final length.
#include "runtime/text/hexfmt.hpp"

#include <array>
#include <cstring>

namespace ombrix {

namespace {

// Turns integers and byte ranges into hex text through two tables, built at compile time, that
// hold both digits of every byte value. hexUInt has hexUIntDigits fill a stack buffer from the
// right, then adds any zero padding; hexEncode looks up each byte in the lower-case table.
constexpr std::array<char, 512> makePairTable(const char* digits) {
  std::array<char, 512> t{};
  for (int b = 0; b < 256; ++b) {
    t[2 * b] = digits[b >> 4];
    t[2 * b + 1] = digits[b & 15];
  }
  return t;
}

constexpr const char kUpperDigits[] = "0123456789ABCDEF";
constexpr const char kLowerDigits[] = "0123456789abcdef";
constexpr std::array<char, 512> kUpperPairs = makePairTable(kUpperDigits);
constexpr std::array<char, 512> kLowerPairs = makePairTable(kLowerDigits);

}  // namespace

char* hexUIntDigits(uint64_t value, bool upper, char* end) noexcept {
  const char* pairs = upper ? kUpperPairs.data() : kLowerPairs.data();
  char* p = end;
  // 0xABC writes "BC" here and leaves 0xA, which takes the single-digit branch so no leading zero
  // appears. Zero skips the loop and yields "0".
  while (value >= 256) {
    p -= 2;
    std::memcpy(p, pairs + 2 * (value & 0xFF), 2);
    value >>= 8;
  }
  if (value < 16) {
    *--p = (upper ? kUpperDigits : kLowerDigits)[value];
  } else {
    p -= 2;
    std::memcpy(p, pairs + 2 * value, 2);
  }
  return p;
}

Str hexUInt(uint64_t value, bool upper, int64_t minDigits) {
  char buf[16];
  char* first = hexUIntDigits(value, upper, buf + 16);
  size_t digits = size_t(buf + 16 - first);
  // The signed comparison also sends a zero or negative minDigits out here, before it could become
  // a huge size_t.
  if (minDigits <= int64_t(digits)) return Str(first, digits);
  Str out;
  out.reserve(size_t(minDigits));
  static constexpr char kZeros[] =
      "0000000000000000000000000000000000000000000000000000000000000000";
  // For 0xABC and minDigits 8, pad starts at 5; longer runs are appended in chunks of kZeros.
  for (size_t pad = size_t(minDigits) - digits; pad > 0;) {
    size_t k = pad < sizeof kZeros - 1 ? pad : sizeof kZeros - 1;
    out.append(kZeros, k);
    pad -= k;
  }
  out.append(first, digits);
  return out;
}

Str hexEncode(const unsigned char* bytes, size_t length) {
  Str out;
  if (length == 0) return out;
  out.reserve(2 * length);
  char block[512];
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    std::memcpy(block + used, kLowerPairs.data() + 2 * bytes[i], 2);
    used += 2;
    // used grows by 2, so it lands exactly on 512 after 256 input bytes and never overruns block.
    if (used == sizeof block) {
      out.append(block, used);
      used = 0;
    }
  }
  if (used) out.append(block, used);
  return out;
}

}  // namespace ombrix
