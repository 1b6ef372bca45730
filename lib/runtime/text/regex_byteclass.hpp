// Finding the next byte in (or out of) a byte set, for the regex fast paths:
// a set of a few byte ranges is tested sixteen bytes at a time, any other
// set by one table load a byte. Built once per compiled pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/text/regex_analysis.hpp"

namespace ombrix {

class ByteClassScan {
 public:
  ByteClassScan() = default;
  explicit ByteClassScan(const ByteSet& set) noexcept {
    for (int c = 0; c < 256; ++c) member_[c] = set.has(static_cast<unsigned char>(c));
    for (int c = 0; c < 256;) {
      if (!member_[c]) {
        ++c;
        continue;
      }
      int e = c;
      while (e + 1 < 256 && member_[e + 1]) ++e;
      if (ranges_ < kMaxRanges) {
        // x is in [c, e] when x - c - 128, as a signed byte, is at most
        // e - c - 128.
        std::memset(bias_[ranges_], int(uint8_t(0x80 - c)), 16);
        std::memset(limit_[ranges_], int(uint8_t(e - c + 0x80)), 16);
      }
      ++ranges_;
      c = e + 1;
    }
  }

  bool has(unsigned char c) const noexcept { return member_[c]; }

  // The first index at or after i whose byte is in the set (`in`) or out of
  // it, or n when there is none.
  template <bool in>
  size_t find(const unsigned char* b, size_t i, size_t n) const noexcept {
#if defined(__SSE2__)
    if (ranges_ >= 1 && ranges_ <= kMaxRanges) {
      while (i + 16 <= n) {
        unsigned mask = rangeMask(b + i);
        if (!in) mask ^= 0xFFFF;
        if (mask) return i + size_t(__builtin_ctz(mask));
        i += 16;
      }
    }
#endif
    while (i < n && member_[b[i]] != in) ++i;
    return i;
  }

 private:
  static constexpr int kMaxRanges = 4;

#if defined(__SSE2__)
  // Bit k set when byte k of the sixteen at p is in one of the ranges.
  unsigned rangeMask(const unsigned char* p) const noexcept {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i out = outOf(x, 0);
    for (int r = 1; r < ranges_; ++r) out = _mm_and_si128(out, outOf(x, r));
    return ~unsigned(_mm_movemask_epi8(out)) & 0xFFFF;
  }
  __m128i outOf(__m128i x, int r) const noexcept {
    const __m128i bias = _mm_load_si128(reinterpret_cast<const __m128i*>(bias_[r]));
    const __m128i limit = _mm_load_si128(reinterpret_cast<const __m128i*>(limit_[r]));
    return _mm_cmpgt_epi8(_mm_add_epi8(x, bias), limit);
  }
#endif

  alignas(16) uint8_t bias_[kMaxRanges][16] = {};
  alignas(16) uint8_t limit_[kMaxRanges][16] = {};
  bool member_[256] = {};
  int ranges_ = 0;
};

}  // namespace ombrix
