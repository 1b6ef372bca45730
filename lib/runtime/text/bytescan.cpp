// Word-at-a-time byte scans and ASCII case conversion. Each stop mask sets
// bit 7 of a byte lane for bytes outside the class; the arithmetic never
// carries from one lane into the next.
#include "runtime/text/bytescan.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ombrix {

namespace {

constexpr uint64_t kH = 0x8080808080808080ULL;
constexpr uint64_t kL = 0x7F7F7F7F7F7F7F7FULL;

constexpr uint64_t rep(uint8_t k) { return 0x0101010101010101ULL * k; }

inline uint64_t loadWord(const char* p) noexcept {
  uint64_t w;
  std::memcpy(&w, p, 8);  // unaligned, little-endian on every target we build
  return w;
}

// Bit 7 clear exactly in the lanes whose low seven bits equal k.
inline uint64_t ne(uint64_t w, uint8_t k) noexcept { return ((w & kL) ^ rep(k)) + kL; }
// Bit 7 set exactly in the lanes equal to k (k below 0x80).
inline uint64_t eq(uint64_t w, uint8_t k) noexcept { return ~(ne(w, k) | w); }
// Bit 7 set in the lanes below 0x20.
inline uint64_t ctl(uint64_t w) noexcept { return ~(((w & rep(0x60)) + kL) | w); }

inline uint64_t stopMask(uint64_t w, int cls) noexcept {
  switch (cls) {
    case bcJsonPlain:
      return kH & (ctl(w) | eq(w, 0x5C) | eq(w, 0x22));
    case bcJsonSpace:
      return kH & (w | (ne(w, 0x20) & ne(w, 0x09) & ne(w, 0x0A) & ne(w, 0x0D)));
    case bcBlank:
      return kH & (w | (ne(w, 0x20) & ne(w, 0x09) & ne(w, 0x0D)));
    case bcDigit:
      // Low nibble of 10 or more, or bits 4-6 other than 011.
      return kH & (w | ((w & rep(0x0E)) * 8 + rep(0x30)) | (((w & rep(0x70)) ^ rep(0x30)) + kL));
    default:
      return kH & (ctl(w) | w | eq(w, 0x22) | eq(w, 0x5C) | eq(w, 0x7F));
  }
}

inline bool inClass(unsigned char c, int cls) noexcept {
  switch (cls) {
    case bcJsonPlain:
      return c >= 0x20 && c != '"' && c != '\\';
    case bcJsonSpace:
      return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    case bcBlank:
      return c == ' ' || c == '\t' || c == '\r';
    case bcDigit:
      return c >= '0' && c <= '9';
    default:
      return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
  }
}

// Bit 5 set in the lanes holding a byte of first..last (both below 0x80).
inline uint64_t rangeBits(uint64_t w, uint8_t first, uint8_t last) noexcept {
  uint64_t low7 = w & kL;
  uint64_t geFirst = low7 + rep(uint8_t(0x80 - first));
  uint64_t gtLast = low7 + rep(uint8_t(0x7F - last));
  return ((geFirst ^ gtLast) & ~w & kH) >> 2;
}

template <bool Upper>
void caseInto(const char* src, size_t n, char* dst) noexcept {
  constexpr uint8_t first = Upper ? 'a' : 'A';
  constexpr uint8_t last = Upper ? 'z' : 'Z';
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w = loadWord(src + i);
    w ^= rangeBits(w, first, last);
    std::memcpy(dst + i, &w, 8);
  }
  for (; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(src[i]);
    dst[i] = (c >= first && c <= last) ? char(c ^ 0x20) : char(c);
  }
}

template <bool Upper>
Str caseString(std::string_view s) {
  Str out;
  if (s.size() <= Str::kInlineCap) {
    char buf[Str::kInlineCap];
    caseInto<Upper>(s.data(), s.size(), buf);
    return Str(buf, s.size());
  }
  // Str keeps its bytes private: convert through a stack block into storage
  // reserved once at the final length.
  out.reserve(s.size());
  char block[4096];
  for (size_t i = 0; i < s.size(); i += sizeof block) {
    size_t k = std::min(sizeof block, s.size() - i);
    caseInto<Upper>(s.data() + i, k, block);
    out.append(block, k);
  }
  return out;
}

}  // namespace

int64_t scanByteClass(std::string_view s, int64_t start, int cls) noexcept {
  const size_t n = s.size();
  size_t i = start < 0 ? 0 : size_t(start);
  if (i >= n) return int64_t(n);
  const char* p = s.data();
  for (; i + 8 <= n; i += 8) {
    uint64_t m = stopMask(loadWord(p + i), cls);
    if (m) return int64_t(i + size_t(std::countr_zero(m)) / 8);
  }
  for (; i < n; ++i)
    if (!inClass(static_cast<unsigned char>(p[i]), cls)) return int64_t(i);
  return int64_t(n);
}

void addSpan(Str& dst, std::string_view src, size_t a, size_t b) {
  if (a < b) dst.append(src.data() + a, b - a);
}

void swarToUpperAsciiInto(const char* src, size_t n, char* dst) noexcept {
  caseInto<true>(src, n, dst);
}
void swarToLowerAsciiInto(const char* src, size_t n, char* dst) noexcept {
  caseInto<false>(src, n, dst);
}

Str swarToUpperAscii(std::string_view s) { return caseString<true>(s); }
Str swarToLowerAscii(std::string_view s) { return caseString<false>(s); }

}  // namespace ombrix
