// The current record and its fields: installed without splitting, split by
// FS at the first read of NF or a field into a reused vector of byte bounds,
// and each field made into a value only when it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/value/awk_value.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

// A field number beyond what the runtime holds (NF or $n above 10,000,000).
class AwkFieldError : public std::runtime_error {
 public:
  explicit AwkFieldError(const std::string& msg) : std::runtime_error(msg) {}
  static constexpr const char* kName = "AwkFieldError";
};

constexpr int64_t kMaxFieldNumber = 10000000;

// fskBounds: split at a one-byte FS; fskParts: split by the empty FS or a
// regular expression. Either way every field is a slice of the record, so
// both are held as bounds.
enum FieldSplitKind : uint8_t { fskBounds = 0, fskParts = 1 };

struct FieldBounds {
  int64_t start;
  int64_t end;  // exclusive
};

// The bounds of one record's fields: storage that grows geometrically, never
// shrinks, and leaves new elements uninitialised, so the splitter sizes it
// for the worst case and writes bounds directly, at no cost per record.
class FieldBoundsVec {
 public:
  FieldBoundsVec() noexcept = default;
  FieldBoundsVec(const FieldBoundsVec&) = delete;
  FieldBoundsVec& operator=(const FieldBoundsVec&) = delete;
  FieldBoundsVec(FieldBoundsVec&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) {
    o.p_ = nullptr;
    o.n_ = o.cap_ = 0;
  }
  FieldBoundsVec& operator=(FieldBoundsVec&& o) noexcept {
    if (this != &o) {
      std::free(p_);
      p_ = o.p_;
      n_ = o.n_;
      cap_ = o.cap_;
      o.p_ = nullptr;
      o.n_ = o.cap_ = 0;
    }
    return *this;
  }
  ~FieldBoundsVec() { std::free(p_); }

  size_t size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  FieldBounds* data() noexcept { return p_; }
  const FieldBounds* data() const noexcept { return p_; }
  FieldBounds& operator[](size_t i) noexcept { return p_[i]; }
  const FieldBounds& operator[](size_t i) const noexcept { return p_[i]; }
  const FieldBounds* begin() const noexcept { return p_; }
  const FieldBounds* end() const noexcept { return p_ + n_; }

  void clear() noexcept { n_ = 0; }
  // Elements beyond the old size are left uninitialised.
  void resize(size_t n) {
    if (n > cap_) grow(n);
    n_ = n;
  }
  void reserve(size_t n) {
    if (n > cap_) grow(n);
  }
  void push_back(FieldBounds b) {
    if (n_ == cap_) grow(n_ + 1);
    p_[n_++] = b;
  }

 private:
  void grow(size_t need);  // keeps the elements, at least doubles
  FieldBounds* p_ = nullptr;
  size_t n_ = 0;
  size_t cap_ = 0;
};

// Cached field values kept for reuse across records; a record with more
// fields read than this gives its values back.
constexpr size_t kKeptFieldCacheSlots = 1024;

struct RecordFields {
  Str record;
  FieldSplitKind kind = fskBounds;
  FieldBoundsVec bounds;
  int64_t splitCount = 0;
  int64_t nf = 0;
  // Fields every record is read up to (the compiled rules know it): a
  // partial split scans that far at once instead of resuming for each.
  int64_t scanHint = 0;
  std::vector<AwkValue> cache;  // index 0 unused
  // Slot k of the cache holds field k of this record while cacheGen[k] is
  // gen: a new record only bumps gen instead of clearing every flag.
  std::vector<uint32_t> cacheGen;  // same length as cache
  uint32_t gen = 1;
  bool cacheBoxed = false;  // an assigned field of this record holds a box
  // The next reset has rare work (boxes, a cache past the kept size): one
  // flag for the record loop to test.
  bool rareReset = false;
  bool lazySplit = false;
  Str pendFs = Str(" ");
  bool pendBlankFs = true;  // pendFs is the default " "
  bool pendPara = false;
  bool pendStrict = false;
  // A field or NF was assigned: $0 must be rebuilt with OFS before it is read.
  bool recordDirty = false;
  std::vector<std::string_view> pieces;  // reused by the regex split
  Str rebuildText;                       // reused by rebuildRecord
  FieldBoundsVec rebuildBounds;
};

// Installs text as the record (moved in); the split waits for a reader.
void splitRecord(RecordFields& rf, Str text, std::string_view fs, bool para, bool strict);
// Forgets the previous record's fields: the stamp moves on (cached values
// stay allocated for reuse); the rare cases (boxes, a huge cache, the stamp
// wrapping) go out of line.
void resetFieldsRare(RecordFields& rf);
inline void resetFields(RecordFields& rf) {
  if (rf.rareReset || rf.gen == UINT32_MAX) resetFieldsRare(rf);
  ++rf.gen;
  rf.bounds.clear();
}
// The FS a record is split by, when it differs from the last one's.
void setPendingFs(RecordFields& rf, const Str& fs);
// Forgets the previous record and records how the next one splits. FS is
// compared by its storage words, which an unchanged FS shares; the record
// loop's path, so it stays inline with the rest out of line.
[[gnu::always_inline]] inline void beginRecord(RecordFields& rf, const Str& fs, bool para,
                                               bool strict) {
  resetFields(rf);
  rf.lazySplit = true;
  if (!rf.pendFs.sameWords(fs)) setPendingFs(rf, fs);
  rf.pendPara = para;
  rf.pendStrict = strict;
  rf.splitCount = 0;
  rf.nf = 0;
  rf.recordDirty = false;
}
// Installs buf's contents by exchange: buf gets the previous record's storage
// for the caller's next read.
inline void splitRecordSwap(RecordFields& rf, Str& buf, const Str& fs, bool para, bool strict) {
  beginRecord(rf, fs, para, strict);
  rf.record.swap(buf);
}
// The blank masks of the default split: bit j for a space, tab or newline
// at byte j.
#if defined(__SSE2__)
// Bit j set when byte j of the 16 in v is a space, tab or newline.
[[gnu::always_inline]] inline uint64_t blankMask16(__m128i v) {
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
      _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  return uint32_t(_mm_movemask_epi8(hit));
}
[[gnu::always_inline]] inline uint64_t blankMaskAt(const char* p) {
  return blankMask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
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
  if (size_t r = rem - q) {
    uint64_t t;
    if (n >= 16) {
      t = blankMaskAt(base + n - 16) >> (16 - r);
    } else {
      uint64_t lo, hi;
      Str::loadShort(p + q, r, lo, hi);
      t = blankMask16(_mm_set_epi64x(int64_t(hi), int64_t(lo))) & ((uint64_t(1) << r) - 1);
    }
    m |= t << q;
  }
  return m | (~uint64_t(0) << rem);
}
#endif
// With a scan hint under the default FS: the first scanHint fields of the
// n bytes at p, found as splitUpTo finds them, or nothing when they do not
// all lie in the first 64 bytes of a longer text. readable (at least n) is
// how many bytes from p may be loaded. Inline: the record loop's path.
[[gnu::always_inline]] inline void scanHintedFields(RecordFields& rf, const char* p, size_t n,
                                                    size_t readable) {
#if defined(__SSE2__)
  const int64_t want = rf.scanHint;
  uint64_t blank;
  if (readable >= 64) {
    // 64 bytes may be read: the bytes past the text read blank.
    blank = blankMaskAt(p) | blankMaskAt(p + 16) << 16 | blankMaskAt(p + 32) << 32 |
            blankMaskAt(p + 48) << 48;
    if (n < 64) blank |= ~uint64_t(0) << n;
  } else {
    blank = lastBlockMask(p, n, p, n);
  }
  uint64_t word = ~blank;
  uint64_t st = word & ~(word << 1);
  // In a text of 64 bytes or more, a field that reaches byte 63 has no end
  // here; below 64 the bytes past the text read blank and close it.
  uint64_t en = ~word & (word << 1);
  rf.bounds.resize(size_t(want));
  FieldBounds* b = rf.bounds.data();
  int64_t found = 0;
  // Every end has its start before it, so st is not 0 while en is not.
  for (; found < want && en != 0; ++found, st &= st - 1, en &= en - 1)
    b[found] = {int64_t(__builtin_ctzll(st)), int64_t(__builtin_ctzll(en))};
  rf.kind = fskBounds;
  if (found < want && n >= 64) {
    // Not all here: the lazy split finds them when they are read.
    rf.bounds.clear();
    return;
  }
  rf.bounds.resize(size_t(found));
  rf.splitCount = rf.nf = found;
  // Fewer fields than hinted: the record is split whole.
  if (found < want) rf.lazySplit = false;
#else
  (void)rf;
  (void)p;
  (void)n;
  (void)readable;
#endif
}

// Installs the n bytes at p (a reader's buffer, not the record's) as a
// record split by fs outside paragraph mode: copied into the record's own
// storage when it can take them without allocating, else into spare, which
// is then exchanged with it. A record the program keeps (`x = $0`) so
// leaves spare with the storage of the one before, which is free again by
// the next record: the two alternate instead of allocating per record.
// The hinted fields are found in the reader's bytes, before the copy: wide
// loads of the copy would wait for its stores to land. readable, when above
// n, is how many bytes from p the reader holds.
[[gnu::always_inline]] inline void installLine(RecordFields& rf, Str& spare, const char* p,
                                               size_t n, const Str& fs, bool strict,
                                               size_t readable = 0) {
  beginRecord(rf, fs, false, strict);
  if (rf.scanHint > 1 && rf.pendBlankFs) scanHintedFields(rf, p, n, readable > n ? readable : n);
  if (!rf.record.assignFreshInPlace(p, n)) {
    spare.assignFresh(p, n);
    rf.record.swap(spare);
  }
}
// Splits text (the readers pass rf.record) into the fields of rf.
void doSplit(RecordFields& rf, std::string_view text, std::string_view fs, bool para, bool strict);
// Sets NF; AwkFieldError above 10,000,000. Marks $0 for rebuilding.
void setNF(RecordFields& rf, int64_t n);

void completeSplit(RecordFields& rf);
inline void ensureSplit(RecordFields& rf) {
  if (rf.lazySplit) completeSplit(rf);
}

// Field i's bounds without the rest of the split: under the default FS a
// record not yet split is scanned only as far as field i (the scan goes on
// from there for a later field), so `$1` and `$2` do not pay for `$9`. The
// record still counts as unsplit: NF, an assignment or a cached read splits
// it whole. After it, bounds[0 .. splitCount) are the fields found.
void splitUpTo(RecordFields& rf, int64_t i);
// Sets scanHint, kept within what a partial split scans.
void setFieldScanHint(RecordFields& rf, int64_t n);
inline void ensureFieldSplit(RecordFields& rf, int64_t i) {
  if (rf.lazySplit && i > rf.splitCount) splitUpTo(rf, i);
}

inline int64_t getNF(RecordFields& rf) {
  ensureSplit(rf);
  return rf.nf;
}

// Field i (1-based) as a value made on first read and cached; nil when i is
// outside 1..NF (callers then use the uninitialised value).
AwkValue* getField(RecordFields& rf, int64_t i);
// The text of field i as a borrowed window, without making a value. False
// when i is outside 1..NF or the field holds an assigned value with no text
// of its own (a number): read that one with getField.
// Inline for the common case (a split, unassigned field of the record read
// as input text); the rest out of line.
bool fieldSpanSlow(RecordFields& rf, int64_t i, std::string_view& out);
// The common case alone: field i split from the record and neither read as
// a value nor assigned in it. False for every other field.
inline bool fieldSourceSpan(RecordFields& rf, int64_t i, std::string_view& out) {
  if (i < 1 || i > kMaxFieldNumber) return false;
  ensureFieldSplit(rf, i);
  // splitCount never exceeds nf, so i within it is within NF.
  if (i <= rf.splitCount && !(size_t(i) < rf.cacheGen.size() && rf.cacheGen[size_t(i)] == rf.gen)) {
    const FieldBounds& b = rf.bounds[size_t(i) - 1];
    out = std::string_view(rf.record.data() + b.start, size_t(b.end - b.start));
    return true;
  }
  return false;
}
inline bool fieldSpan(RecordFields& rf, int64_t i, std::string_view& out) {
  if (fieldSourceSpan(rf, i, out)) return true;
  return fieldSpanSlow(rf, i, out);
}

// Assigns field i >= 1, raising NF when i is beyond it. AwkFieldError for i
// below 1 or above 10,000,000. $0 is rebuilt on its next read.
void setField(RecordFields& rf, int64_t i, AwkValue value);
// Joins fields 1..NF with OFS, numbers through CONVFMT, into the record;
// fields keep their values and bounds follow the new text.
void rebuildRecord(RecordFields& rf, std::string_view ofs, std::string_view convfmt);
// $0 as it currently reads, rebuilt first when a field or NF was assigned.
inline const Str& getRecordText(RecordFields& rf, std::string_view ofs, std::string_view convfmt) {
  if (rf.recordDirty) rebuildRecord(rf, ofs, convfmt);
  return rf.record;
}

}  // namespace ombrix
