// The record loop's step for a line already whole in a reader's buffer, in
// inline passes of 16-byte blocks that call nothing: the search for the
// line's end, the blank mask of its first 64 bytes (for the hinted fields)
// from the same loads, and the copy into the record's own storage. What it
// cannot take goes through takeBufferedLine and installLine.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/text/fields.hpp"
#include "runtime/text/io.hpp"

namespace ombrix {

// A line found in a reader's buffer: its text is n bytes from the reader's
// position (len with the newline's CR), blank the mask of its first 64
// bytes when it was asked for.
struct FoundLine {
  size_t len;
  size_t n;
  uint64_t blank;
};

// Finds the end of the next line of r within the whole 16-byte blocks the
// reader holds, and within the first kLineBlockBytes, with the blank mask
// hintBlankMask gives (masked); false when it is not there. Longer lines
// are the library search's, which takes wider steps.
constexpr size_t kLineBlockBytes = 64;
[[gnu::always_inline]] inline bool findLineInBlocks(const InputReader& r, bool masked,
                                                    FoundLine& out) noexcept {
#if defined(__SSE2__)
  const char* base = r.data() + r.pos;
  const size_t held = r.end - r.pos;
  const size_t avail = held < kLineBlockBytes ? held : kLineBlockBytes;
  const __m128i nl = _mm_set1_epi8('\n');
  uint64_t blank = 0;
  size_t k = 0;
  uint32_t hit = 0;
  if (masked) {
    // The first 64 bytes give their blank masks too.
    for (; k < 64; k += 16) {
      if (k + 16 > avail) return false;
      blank |= blankMask16Nl(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k)), hit) << k;
      if (hit != 0) break;
    }
  }
  for (; hit == 0; k += 16) {
    if (k + 16 > avail) return false;
    hit = uint32_t(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k)), nl)));
    if (hit != 0) break;
  }
  out.len = k + size_t(__builtin_ctz(hit));
  out.n = lineTextLength(base, out.len);
  out.blank = out.n < 64 ? blank | ~uint64_t(0) << out.n : blank;
  return true;
#else
  (void)r;
  (void)masked;
  (void)out;
  return false;
#endif
}

// The search of a one-byte FS with hinted fields, whose lines are a wide
// table's: the end of the next line within the whole 32-byte pairs of
// blocks the reader holds, and within the first kByteFsLineBytes; false
// when it is not there. A library call and the line's separate copy cost
// such a line more than these steps; no blank mask is made.
constexpr size_t kByteFsLineBytes = 256;
[[gnu::always_inline]] inline bool findLineInPairs(const InputReader& r, FoundLine& out) noexcept {
#if defined(__SSE2__)
  const char* base = r.data() + r.pos;
  const size_t held = r.end - r.pos;
  const size_t avail = held < kByteFsLineBytes ? held : kByteFsLineBytes;
  const __m128i nl = _mm_set1_epi8('\n');
  for (size_t k = 0; k + 32 <= avail; k += 32) {
    const uint32_t lo = uint32_t(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k)), nl)));
    const uint32_t hi = uint32_t(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k + 16)), nl)));
    if (const uint32_t hit = lo | hi << 16) {
      out.len = k + size_t(__builtin_ctz(hit));
      out.n = lineTextLength(base, out.len);
      out.blank = 0;
      return true;
    }
  }
#else
  (void)r;
  (void)out;
#endif
  return false;
}

// Installs a line findLineInBlocks found (with the mask when rf has a scan
// hint under the default FS), or with kByteFs one findLineInPairs found
// (whose one-byte FS scans its hinted fields in the reader's bytes), as
// rf's record split by fs outside paragraph mode, consuming it, as
// installLine does, when that needs no call:
// nothing rare to reset and FS unchanged, room for the hinted fields'
// bounds, and the record's storage able to take the line in place (inline
// text for a short line, else a buffer of its own). False, with nothing
// changed, otherwise.
template <bool kByteFs = false>
[[gnu::always_inline]] inline bool installLineInPlace(InputReader& r, RecordFields& rf,
                                                      const FoundLine& line, const Str& fs,
                                                      bool strict) noexcept {
#if defined(__SSE2__)
  const size_t want = size_t(rf.scanHint);
  if (!recordBeginsPlain(rf, fs) || rf.bounds.capacity() < want) return false;
  const char* base = r.data() + r.pos;
  const size_t n = line.n;
  // Whole blocks (the line's last included, the bytes past it free room)
  // when the buffer has room for them, else blocks up to the one that ends
  // the text; inline text takes a short line in two words.
  Str& rec = rf.record;
  const size_t room = rec.freshRoom();
  const size_t blocks = line.len & ~size_t(15);
  if (blocks + 16 <= room) {
    char* d = rec.freshBytes();
    for (size_t c = 0; c <= blocks; c += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + c),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + c)));
    rec.setFreshLength(n);
  } else if (n >= 16 && n < room) {
    char* d = rec.freshBytes();
    for (size_t c = 0; c + 16 < n; c += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + c),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + c)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + n - 16)));
    rec.setFreshLength(n);
  } else if (n <= Str::kInlineCap && !rec.isHeap()) {
    rec.assignInlineFrom16(base, n);
  } else {
    return false;
  }
  r.pos += line.len + 1;
  beginRecordPlain(rf, false, strict);
  if constexpr (kByteFs) {
    if (want > 1 && rf.pendByteFs) hintedByteFields<true>(rf, base, n);
  } else {
    if (want > 1 && rf.pendBlankFs) hintedFieldsFromMask<true>(rf, line.blank, n);
  }
  return true;
#else
  (void)r;
  (void)rf;
  (void)line;
  (void)fs;
  (void)strict;
  return false;
#endif
}

// Both steps: the next line of r installed as the record when neither
// needs a call; false, with nothing changed, otherwise.
[[gnu::always_inline]] inline bool takeLineDirect(InputReader& r, RecordFields& rf, const Str& fs,
                                                  bool strict) noexcept {
  FoundLine line;
  if (rf.scanHint > 1 && rf.pendByteFs && rf.pendFs.sameWords(fs))
    return findLineInPairs(r, line) && installLineInPlace<true>(r, rf, line, fs, strict);
  return findLineInBlocks(r, rf.scanHint > 1 && fs.sameWords(Str::ofByte(' ')), line) &&
         installLineInPlace(r, rf, line, fs, strict);
}

}  // namespace ombrix
