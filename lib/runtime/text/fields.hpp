// The current record and its fields: installed without splitting, split by
// FS at the first read of NF or a field into a reused vector of byte bounds,
// and each field made into a value only when it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/text/blank_mask.hpp"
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
  size_t capacity() const noexcept { return cap_; }
  // resize for n within the capacity: never grows.
  void setSize(size_t n) noexcept { n_ = n; }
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
  // The next line is looked for by the library search rather than by
  // 16-byte blocks (line_take.hpp): the last line was long, or a one-byte
  // FS reads hinted fields, which installLine finds.
  bool lineByLibrary = false;
  Str pendFs = Str(" ");
  bool pendBlankFs = true;  // pendFs is the default " "
  // pendFs is one byte other than a blank (a tab, a comma): outside
  // paragraph mode its fields are found only as far as they are read.
  bool pendByteFs = false;
  char pendFsByte = 0;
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
// Sets the flags that say how pendFs splits, after pendFs changed.
void notePendingFs(RecordFields& rf);
// Forgets the previous record and records how the next one splits. FS is
// compared by its storage words, which an unchanged FS shares; the record
// loop's path, so it stays inline with the rest out of line.
// beginRecord when neither a rare reset nor a new FS is due.
[[gnu::always_inline]] inline void beginRecordPlain(RecordFields& rf, bool para, bool strict) {
  ++rf.gen;
  rf.bounds.clear();
  rf.lazySplit = true;
  rf.pendPara = para;
  rf.pendStrict = strict;
  rf.splitCount = 0;
  rf.nf = 0;
  rf.recordDirty = false;
}
[[gnu::always_inline]] inline void beginRecord(RecordFields& rf, const Str& fs, bool para,
                                               bool strict) {
  if (rf.rareReset || rf.gen == UINT32_MAX) resetFieldsRare(rf);
  if (!rf.pendFs.sameWords(fs)) setPendingFs(rf, fs);
  beginRecordPlain(rf, para, strict);
}
// Whether beginRecord would take beginRecordPlain's way alone.
[[gnu::always_inline]] inline bool recordBeginsPlain(const RecordFields& rf, const Str& fs) {
  return !rf.rareReset && rf.gen != UINT32_MAX && rf.pendFs.sameWords(fs);
}
// Installs buf's contents by exchange: buf gets the previous record's storage
// for the caller's next read.
inline void splitRecordSwap(RecordFields& rf, Str& buf, const Str& fs, bool para, bool strict) {
  beginRecord(rf, fs, para, strict);
  rf.record.swap(buf);
}
// With a scan hint under the default FS: the first scanHint fields of a
// text of n bytes, found as splitUpTo finds them, from blank, the blank
// mask of its first 64 bytes (with every bit from n on set when n < 64),
// or nothing when they do not all lie in the first 64 bytes of a longer
// text. Inline: the record loop's path.
// kWithinCapacity: the bounds already hold scanHint entries' room.
template <bool kWithinCapacity = false>
[[gnu::always_inline]] inline void hintedFieldsFromMask(RecordFields& rf, uint64_t blank,
                                                        size_t n) {
  const int64_t want = rf.scanHint;
  uint64_t word = ~blank;
  uint64_t st = word & ~(word << 1);
  // In a text of 64 bytes or more, a field that reaches byte 63 has no end
  // here; below 64 the bytes past the text read blank and close it.
  uint64_t en = ~word & (word << 1);
  if constexpr (!kWithinCapacity) rf.bounds.reserve(size_t(want));
  FieldBounds* b = rf.bounds.data();
  int64_t found = 0;
  // Every end has its start before it, so st is not 0 while en is not.
  for (; found < want && en != 0; ++found, st &= st - 1, en &= en - 1)
    b[found] = {int64_t(unsigned(__builtin_ctzll(st))), int64_t(unsigned(__builtin_ctzll(en)))};
  rf.kind = fskBounds;
  if (found < want && n >= 64) {
    // Not all here: the lazy split finds them when they are read.
    rf.bounds.clear();
    return;
  }
  rf.bounds.setSize(size_t(found));
  rf.splitCount = rf.nf = found;
  // Fewer fields than hinted: the record is split whole.
  if (found < want) rf.lazySplit = false;
}
// Fields split at the byte c, found from byte from of the n at p (the
// start of field found + 1) until found reaches want: their bounds go to
// b, which has room for want. True when the text ended first, its last
// field (running to the end) written too: the record is then split whole.
// Only the n bytes are read; 16 at a time, since fields are short and a
// library search per field costs more than its field.
[[gnu::always_inline]] inline bool scanByteFields(FieldBounds* b, const char* p, size_t n, char c,
                                                  size_t from, int64_t& found, int64_t want) {
  int64_t k = found;
  size_t start = from;
#if defined(__SSE2__)
  const __m128i cv = _mm_set1_epi8(c);
  auto seps = [cv](__m128i v) { return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cv))); };
  // The separators of mask m, whose bit j is byte at + j, as bounds.
  auto take = [&](uint32_t m, size_t at) {
    for (; m != 0; m &= m - 1) {
      const size_t h = at + size_t(__builtin_ctz(m));
      b[k++] = {int64_t(start), int64_t(h)};
      start = h + 1;
      if (k == want) return true;
    }
    return false;
  };
  size_t i = from;
  for (; i + 16 <= n; i += 16) {
    if (take(seps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))), i)) {
      found = k;
      return false;
    }
  }
  if (const size_t r = n - i; r && take(tailMask16(p, n, p + i, r, seps), i)) {
    found = k;
    return false;
  }
#else
  while (const void* hit = std::memchr(p + start, c, n - start)) {
    const size_t h = size_t(static_cast<const char*>(hit) - p);
    b[k++] = {int64_t(start), int64_t(h)};
    start = h + 1;
    if (k == want) {
      found = k;
      return false;
    }
  }
#endif
  b[k++] = {int64_t(start), int64_t(n)};
  found = k;
  return true;
}
// The fields of the n bytes at p under the one-byte FS, from byte from on
// (the start of field found + 1), until want are found or the text ends,
// which leaves the record split whole. The bounds have room for want.
[[gnu::always_inline]] inline void takeByteFields(RecordFields& rf, const char* p, size_t n,
                                                  size_t from, int64_t found, int64_t want) {
  const bool whole = scanByteFields(rf.bounds.data(), p, n, rf.pendFsByte, from, found, want);
  rf.kind = fskBounds;
  rf.bounds.setSize(size_t(found));
  rf.splitCount = rf.nf = found;
  if (whole) rf.lazySplit = false;
}
// Under a one-byte FS with a scan hint: the first scanHint fields of the n
// bytes at p (the line in the reader's buffer, which the record's copy
// matches), or the whole split when it has fewer. An empty text has no
// field, which the lazy split finds. kWithinCapacity: the bounds already
// hold scanHint entries' room.
template <bool kWithinCapacity = false>
[[gnu::always_inline]] inline void hintedByteFields(RecordFields& rf, const char* p, size_t n) {
  if (n == 0) return;
  const int64_t want = rf.scanHint;
  if constexpr (!kWithinCapacity) rf.bounds.reserve(size_t(want));
  takeByteFields(rf, p, n, 0, 0, want);
}
// The hinted fields of the n bytes at p, of which readable may be loaded.
[[gnu::always_inline]] inline void scanHintedFields(RecordFields& rf, const char* p, size_t n,
                                                    size_t readable) {
  hintedFieldsFromMask(rf, hintBlankMask(p, n, readable), n);
}

// The n bytes at p as the record's text, in its own storage when that
// takes them without allocating, else in spare's, exchanged with it.
// A buffer made for a line has room past it (its size a multiple of 64
// bytes, more than 64 past the line), which the line take of line_take.hpp
// copies into by whole 16-byte blocks, and which longer lines after it
// reuse.
constexpr size_t recordCapacityFor(size_t n) noexcept { return ((n + 64) & ~size_t(63)) + 63; }
[[gnu::always_inline]] inline void copyLineIn(RecordFields& rf, Str& spare, const char* p,
                                              size_t n) {
  if (!rf.record.assignFreshInPlace(p, n)) {
    spare.assignFreshWithCapacity(p, n, recordCapacityFor(n));
    rf.record.swap(spare);
  }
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
  if (rf.scanHint > 1) {
    if (rf.pendBlankFs)
      scanHintedFields(rf, p, n, readable > n ? readable : n);
    else if (rf.pendByteFs)
      hintedByteFields(rf, p, n);
  }
  copyLineIn(rf, spare, p, n);
}
// installLine for a line whose blank mask (hintBlankMask's) the reader's
// search for its end already made: taken when rf.scanHint > 1.
[[gnu::always_inline]] inline void installLineMasked(RecordFields& rf, Str& spare, const char* p,
                                                     size_t n, uint64_t blank, const Str& fs,
                                                     bool strict) {
  beginRecord(rf, fs, false, strict);
  if (rf.pendBlankFs)
    hintedFieldsFromMask(rf, blank, n);
  else if (rf.pendByteFs)
    hintedByteFields(rf, p, n);
  copyLineIn(rf, spare, p, n);
}
// Splits text (the readers pass rf.record) into the fields of rf.
void doSplit(RecordFields& rf, std::string_view text, std::string_view fs, bool para, bool strict);
// Sets NF; AwkFieldError above 10,000,000. Marks $0 for rebuilding.
void setNF(RecordFields& rf, int64_t n);

void completeSplit(RecordFields& rf);
inline void ensureSplit(RecordFields& rf) {
  if (rf.lazySplit) completeSplit(rf);
}

// Field i's bounds without the rest of the split: under the default FS or
// a one-byte FS outside paragraph mode a record not yet split is scanned
// only as far as field i (the scan goes on from there for a later field),
// so `$1` and `$2` do not pay for `$9`. The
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
