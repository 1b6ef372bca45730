// Copying the short pieces that records are built of (fields, separators):
// two overlapping loads and stores inside [p, p + n) instead of a library
// call, which costs more than the copy for a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ombrix {

[[gnu::always_inline]] inline void copyBytesShort(char* d, const char* p, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n > 0 && n < 4) {
    d[0] = p[0];
    d[n >> 1] = p[n >> 1];
    d[n - 1] = p[n - 1];
  } else if (n > 16) {
    std::memcpy(d, p, n);
  }
}

}  // namespace ombrix
