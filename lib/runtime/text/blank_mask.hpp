// The blank masks of the default field split (space, tab and newline),
// shared by the split itself and the reader's search for a line's end.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/value/str.hpp"

namespace ombrix {

// Bit j of a mask is set for a space, tab or newline at byte j.
#if defined(__SSE2__)
// Bit j set when byte j of the 16 in v is a space, tab or newline.
[[gnu::always_inline]] inline uint64_t blankMask16(__m128i v) {
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
      _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  return uint32_t(_mm_movemask_epi8(hit));
}
// blankMask16 of v, and in nlBits the newlines among the 16 bytes: the
// line search and the mask share the newline compare.
[[gnu::always_inline]] inline uint64_t blankMask16Nl(__m128i v, uint32_t& nlBits) {
  const __m128i isNl = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
  nlBits = uint32_t(_mm_movemask_epi8(isNl));
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
      isNl);
  return uint32_t(_mm_movemask_epi8(hit));
}
[[gnu::always_inline]] inline uint64_t blankMaskAt(const char* p) {
  return blankMask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
// mask (a mask of 16 loaded bytes, bit j for byte j) of the last r bytes,
// 0 < r < 16, of the text, at p, which end the n bytes at base. Nothing
// outside the text is read: the 16 bytes that end it are loaded, or, in a
// text shorter than 16, the r bytes by loads within them.
template <class Mask>
[[gnu::always_inline]] inline uint32_t tailMask16(const char* base, size_t n, const char* p,
                                                  size_t r, Mask mask) {
  if (n >= 16)
    return uint32_t(mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + n - 16)))) >>
           (16 - r);
  uint64_t lo, hi;
  Str::loadShort(p, r, lo, hi);
  return uint32_t(mask(_mm_set_epi64x(int64_t(hi), int64_t(lo)))) & ((uint32_t(1) << r) - 1);
}

// The blank mask of the rem < 64 bytes at p, which end the n bytes at base,
// with every bit from rem on set: the end of the text reads as blanks, which
// closes a field that reaches it. Nothing outside the text is read: a
// partial 16 bytes come from the 16 that end the text, or, in text shorter
// than 16, from loads within it.
[[gnu::always_inline]] inline uint64_t lastBlockMask(const char* base, size_t n, const char* p,
                                                     size_t rem) {
  uint64_t m = 0;
  size_t q = 0;
  for (; q + 16 <= rem; q += 16) m |= blankMaskAt(p + q) << q;
  if (size_t r = rem - q)
    m |= uint64_t(tailMask16(base, n, p + q, r, [](__m128i v) { return blankMask16(v); })) << q;
  return m | (~uint64_t(0) << rem);
}
#endif

// The blank mask of the first 64 bytes of the n at p, every bit from n on
// set when n < 64 (the end of the text reads blank); readable (at least n)
// is how many bytes from p may be loaded.
[[gnu::always_inline]] inline uint64_t hintBlankMask(const char* p, size_t n, size_t readable) {
#if defined(__SSE2__)
  if (readable >= 64) {
    // 64 bytes may be read: the bytes past the text read blank.
    uint64_t blank = blankMaskAt(p) | blankMaskAt(p + 16) << 16 | blankMaskAt(p + 32) << 32 |
                     blankMaskAt(p + 48) << 48;
    if (n < 64) blank |= ~uint64_t(0) << n;
    return blank;
  }
  return lastBlockMask(p, n, p, n);
#else
  (void)readable;
  uint64_t blank = n < 64 ? ~uint64_t(0) << n : 0;
  for (size_t i = 0; i < n && i < 64; ++i)
    if (p[i] == ' ' || p[i] == '\t' || p[i] == '\n') blank |= uint64_t(1) << i;
  return blank;
#endif
}

}  // namespace ombrix
