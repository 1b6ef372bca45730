// Substring search for the short literals of regex fast paths and the
// string built-ins: memchr to each candidate first byte, then one compare.
// Short needles in short records are the common case, where a general
// search's set-up costs more than the scan; long needles keep memmem.
#pragma once

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ombrix {

// Index of the first occurrence of lit in s at or after from, or npos.
inline size_t findLiteralBytes(std::string_view s, size_t from, std::string_view lit) noexcept {
  const size_t n = s.size(), m = lit.size();
  if (from > n || n - from < m) return std::string_view::npos;
  if (m == 0) return from;
  const char* base = s.data();
  if (m == 1) {
    const void* hit = std::memchr(base + from, lit[0], n - from);
    return hit ? size_t(static_cast<const char*>(hit) - base) : std::string_view::npos;
  }
  if (m > 16) {
    // Linear in the worst case, where the candidate loop could be m times n.
    const void* hit = memmem(base + from, n - from, lit.data(), m);
    return hit ? size_t(static_cast<const char*>(hit) - base) : std::string_view::npos;
  }
  const char first = lit[0];
  const char* p = base + from;
  const char* last = base + (n - m);  // the last possible start
  while (p <= last) {
    p = static_cast<const char*>(std::memchr(p, first, size_t(last - p) + 1));
    if (p == nullptr) return std::string_view::npos;
    if (std::memcmp(p + 1, lit.data() + 1, m - 1) == 0) return size_t(p - base);
    ++p;
  }
  return std::string_view::npos;
}

// Whether the m bytes at a and b are equal, for 2 <= m <= 16: two
// overlapping loads from each instead of a library call.
inline bool sameShortBytes(const char* a, const char* b, size_t m) noexcept {
  if (m >= 8) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + m - 8, 8);
    std::memcpy(&b1, b + m - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (m >= 4) {
    uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 4);
    std::memcpy(&b0, b, 4);
    std::memcpy(&a1, a + m - 4, 4);
    std::memcpy(&b1, b + m - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  uint16_t a0, a1, b0, b1;
  std::memcpy(&a0, a, 2);
  std::memcpy(&b0, b, 2);
  std::memcpy(&a1, a + m - 2, 2);
  std::memcpy(&b1, b + m - 2, 2);
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether lit occurs in s: findLiteralBytes(s, 0, lit) != npos, with the
// candidates of a short literal compared by word loads.
[[gnu::always_inline]] inline bool containsLiteral(std::string_view s,
                                                   std::string_view lit) noexcept {
  const size_t n = s.size(), m = lit.size();
  if (m < 2 || m > 16) return findLiteralBytes(s, 0, lit) != std::string_view::npos;
  if (n < m) return false;
  const char first = lit[0];
  const char* p = s.data();
  const char* last = p + (n - m);  // the last possible start
  for (;;) {
    p = static_cast<const char*>(std::memchr(p, first, size_t(last - p) + 1));
    if (p == nullptr) return false;
    if (sameShortBytes(p, lit.data(), m)) return true;
    if (p == last) return false;
    ++p;
  }
}

}  // namespace ombrix
