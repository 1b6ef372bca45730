// Record loops whose records need little or none of the program's code:
// END alone (records only counted), `{ print }` alone (records copied to
// standard output) and one rule whose pattern is a regex with a literal
// every match holds (records without it skipped). Each takes all the whole
// lines a source's buffer holds at once instead of installing every one:
// NR and FNR move by their number and the last of them becomes $0, as END
// reads it. Whatever the bulk step cannot take (another RS, a line the
// buffer holds only in part, a counter past exact doubles, the next
// operand) goes through the ordinary record step.
#include <string.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/core/abi_output.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/abi/services/abi_regex.hpp"
#include "runtime/text/fields.hpp"
#include "runtime/text/io.hpp"
#include "runtime/text/io_output.hpp"
#include "runtime/text/literal_search.hpp"
#include "runtime/text/posixregex.hpp"

namespace ombrix {

namespace {

size_t countNewlines(const char* p, size_t n) {
  size_t k = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Byte counters, each newline subtracting its all-ones compare, summed
  // before any can wrap: no population count, which the baseline target
  // only has as a library call.
  const __m128i nl = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (i + 64 <= n) {
    __m128i acc = zero;
    for (int r = 0; r < 63 && i + 64 <= n; ++r, i += 64) {
      const __m128i* q = reinterpret_cast<const __m128i*>(p + i);
      __m128i a = _mm_add_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(q), nl),
                               _mm_cmpeq_epi8(_mm_loadu_si128(q + 1), nl));
      __m128i b = _mm_add_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(q + 2), nl),
                               _mm_cmpeq_epi8(_mm_loadu_si128(q + 3), nl));
      acc = _mm_sub_epi8(acc, _mm_add_epi8(a, b));
    }
    __m128i sums = _mm_sad_epu8(acc, zero);
    k +=
        size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i < n; ++i) k += p[i] == '\n';
  return k;
}

// The state when the bulk step may run: nothing pending, no for-in
// snapshot left behind by a rule, a plain source under the default RS.
GetlineSource* bulkSource(AbiState*& s) {
  s = abiReadyState();
  if (s == nullptr || !s->ombrixIterBuf.empty()) return nullptr;
  GetlineSource* src = s->gOmbrixCurSrc.get();
  if (src == nullptr || !s->gOmbrixRS.sameWords(kAbiNewlineRs) || !linesFromBuffer(*src))
    return nullptr;
  return src;
}

// NR and FNR k records further, when both are plain 64-bit counts that
// stay exact as doubles; false, nothing changed, otherwise.
bool addRecords(AbiState& s, int64_t k) {
  constexpr int64_t kExact = int64_t(1) << 53;
  if (s.gOmbrixNRValue.dbl || s.gOmbrixFNRValue.dbl || s.gOmbrixNR < 0 || s.gOmbrixFNR < 0 ||
      s.gOmbrixNR > kExact - k || s.gOmbrixFNR > kExact - k)
    return false;
  s.gOmbrixNR += k;
  s.gOmbrixFNR += k;
  return true;
}

// The last of the whole lines [p, p + n) (n > 0, p[n - 1] the newline that
// ends it) installed as $0.
void installLastLine(AbiState& s, const char* p, size_t n) {
  const char* end = p + n - 1;
  const void* before = end > p ? memrchr(p, '\n', size_t(end - p)) : nullptr;
  const char* last = before ? static_cast<const char*>(before) + 1 : p;
  size_t len = size_t(end - last);
  if (len > 0 && last[len - 1] == '\r') --len;
  abiForgetRecordType(s);
  installLine(s.gOmbrixRF, s.gOmbrixLineBuf, last, len, s.gOmbrixFS,
              s.gOmbrixStrictParagraphNewlineSplit);
}

// The whole lines the reader holds: their bytes, up to and with the last
// newline. False when it holds none.
bool wholeLines(const InputReader& r, const char*& p, size_t& n) {
  const char* base = r.data() + r.pos;
  size_t avail = r.end - r.pos;
  const void* nl = avail ? memrchr(base, '\n', avail) : nullptr;
  if (nl == nullptr) return false;
  p = base;
  n = size_t(static_cast<const char*>(nl) - base) + 1;
  return true;
}

// One bulk step: the buffer's whole lines counted and, with `print`,
// written out with the default ORS. False when it cannot take them.
bool bulkStep(bool print) noexcept {
  AbiState* s;
  GetlineSource* src = bulkSource(s);
  if (src == nullptr) return false;
  if (print && (tWorkerSlot1 != 0 || !s->gOmbrixORS.sameWords(kAbiNewlineRs))) return false;
  const char* p;
  size_t n;
  if (!wholeLines(*src->reader, p, n)) return false;
  // A CR before a newline is not part of the record: the lines before the
  // first that holds one go in bulk, that one by itself.
  if (print)
    if (const void* cr = std::memchr(p, '\r', n)) {
      const void* nl = memrchr(p, '\n', size_t(static_cast<const char*>(cr) - p));
      if (nl == nullptr) return false;
      n = size_t(static_cast<const char*>(nl) - p) + 1;
    }
  const int64_t k = int64_t(countNewlines(p, n));
  try {
    if (!addRecords(*s, k)) return false;
    src->reader->pos += n;
    installLastLine(*s, p, n);
    if (print) writeStdoutBulk(std::string_view(p, n));
  } catch (...) {
    abiRecordFailure(std::current_exception());
  }
  return true;
}

// The literal every match of re holds, when there is one: the pattern
// itself when it is a literal, else its one required literal.
bool filterLiteral(const Regex& re, std::string_view& lit) {
  if (!re.compiled()) return false;
  if (re.isLiteral)
    lit = re.literalBytes;
  else if (re.requiredLiterals.size() == 1)
    lit = re.requiredLiterals[0];
  else
    return false;
  // A literal that spans lines cannot be searched for in many at once.
  return !lit.empty() && lit.find('\n') == std::string_view::npos;
}

// Skips the buffer's whole lines up to the first one holding lit, which is
// left first in the buffer; when none holds it, all of them are taken.
// False when nothing could be skipped in bulk.
bool skipToLiteral(std::string_view lit) noexcept {
  AbiState* s;
  GetlineSource* src = bulkSource(s);
  if (src == nullptr) return false;
  const char* p;
  size_t n;
  if (!wholeLines(*src->reader, p, n)) return false;
  size_t at = findLiteralBytes(std::string_view(p, n), 0, lit);
  try {
    if (at == std::string_view::npos) {
      if (!addRecords(*s, int64_t(countNewlines(p, n)))) return false;
      src->reader->pos += n;
      installLastLine(*s, p, n);
      return true;
    }
    const void* nl = at ? memrchr(p, '\n', at) : nullptr;
    if (nl == nullptr) return false;  // the first line holds it
    size_t skip = size_t(static_cast<const char*>(nl) - p) + 1;
    if (!addRecords(*s, int64_t(countNewlines(p, skip)))) return false;
    src->reader->pos += skip;
    // The line before the match is $0 only until the match is installed;
    // nothing reads it in between.
  } catch (...) {
    abiRecordFailure(std::current_exception());
  }
  return false;
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

void ombrix_records_skip(void) {
  for (;;) {
    if (bulkStep(false)) continue;
    if (!ombrix_next_record()) return;
  }
}

void ombrix_records_copy(void) {
  for (;;) {
    if (bulkStep(true)) continue;
    if (!ombrix_next_record()) return;
    ombrix_print_record();
  }
}

int ombrix_next_record_re(int id) {
  for (;;) {
    AbiState* s = abiReadyState();
    Regex* re = s ? abiRegexById(*s, id) : nullptr;
    std::string_view lit;
    bool bulk = re != nullptr && filterLiteral(*re, lit);
    while (bulk && skipToLiteral(lit)) {
    }
    if (!ombrix_next_record()) return 0;
    if (ombrix_re_matches_record(id)) return 1;
  }
}

}  // extern "C"
