// Field splitting and the record store. The default FS is a byte scan into
// reused bounds; a regex FS goes through the regex module's splitter. Field
// assignment keeps values in the cache and rebuilds $0 lazily.
#include "runtime/text/fields.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/text/posixregex.hpp"
#include "runtime/text/printf.hpp"

namespace ombrix {

// The rare parts of a reset (resetFields, fields.hpp), out of line: a huge
// cache given back, boxes dropped (no object outlives its record), the stamp
// wrapping. Cached values otherwise stay allocated and are overwritten in
// place by the next reads.
void resetFieldsRare(RecordFields& rf) {
  if (rf.cacheGen.size() > kKeptFieldCacheSlots) {
    rf.cache.clear();
    rf.cacheGen.clear();
  } else if (rf.cacheBoxed) {
    for (size_t k = 0; k < rf.cacheGen.size(); ++k)
      if (rf.cacheGen[k] == rf.gen && rf.cache[k].extRef) rf.cache[k] = AwkValue();
  }
  rf.cacheBoxed = false;
  rf.rareReset = false;
  if (rf.gen == UINT32_MAX) {  // wrapping: no stale stamp may match again
    std::fill(rf.cacheGen.begin(), rf.cacheGen.end(), 0);
    rf.gen = 0;
  }
}

// Shared, not compared: the next record's test then finds the same words.
void setPendingFs(RecordFields& rf, const Str& fs) {
  rf.pendFs = fs;
  notePendingFs(rf);
}

void notePendingFs(RecordFields& rf) {
  std::string_view fs = rf.pendFs.view();
  rf.pendBlankFs = fs == " ";
  rf.pendByteFs = fs.size() == 1 && fs[0] != ' ';
  rf.pendFsByte = rf.pendByteFs ? fs[0] : 0;
}

namespace {

bool cached(const RecordFields& rf, size_t k) {
  return k < rf.cacheGen.size() && rf.cacheGen[k] == rf.gen;
}

// Room for slot k; the callers test `k < cacheGen.size()` inline first.
[[gnu::noinline]] void growCacheTo(RecordFields& rf, size_t k) {
  rf.cache.resize(k + 1);
  rf.cacheGen.resize(k + 1, 0);
  if (rf.cacheGen.size() > kKeptFieldCacheSlots) rf.rareReset = true;
}
inline void growCache(RecordFields& rf, size_t k) {
  if (k >= rf.cacheGen.size()) growCacheTo(rf, k);
}

void installPending(RecordFields& rf, std::string_view fs, bool para, bool strict) {
  resetFields(rf);
  rf.lazySplit = true;
  if (!(rf.pendFs == fs)) {
    rf.pendFs.assign(fs);
    notePendingFs(rf);
  }
  rf.pendPara = para;
  rf.pendStrict = strict;
  rf.splitCount = 0;
  rf.nf = 0;
  rf.recordDirty = false;
}

// Default FS: fields are the runs of bytes other than space, tab, newline.
// Each 64-byte block becomes a bit mask; its rising edges are the starts and
// its falling edges the ends of fields. Starts and ends alternate, so they
// are written by two plain loops; past the text the mask reads blank, which
// also closes a field that reaches the end.
void splitDefault(FieldBoundsVec& out, const char* base, size_t n) {
#if defined(__SSE2__)
  out.resize(n / 2 + 1);
  FieldBounds* b = out.data();
  // Plain locals, not captured ones: the bound stores could otherwise alias
  // the counters and force them through memory on every field.
  size_t ns = 0;
  size_t ne = 0;
  uint64_t carry = 0;  // 1 when a field runs into the next block
  for (size_t i = 0;; i += 64) {
    const char* p = base + i;
    bool last = i + 64 > n;
    uint64_t blank = last ? lastBlockMask(base, n, p, n - i)
                          : blankMaskAt(p) | blankMaskAt(p + 16) << 16 | blankMaskAt(p + 32) << 32 |
                                blankMaskAt(p + 48) << 48;
    uint64_t word = ~blank;
    uint64_t prev = (word << 1) | carry;
    int64_t off = int64_t(i);
    for (uint64_t st = word & ~prev; st != 0; st &= st - 1)
      b[ns++].start = off + std::countr_zero(st);
    for (uint64_t en = ~word & prev; en != 0; en &= en - 1)
      b[ne++].end = off + std::countr_zero(en);
    carry = word >> 63;
    if (last) break;
  }
  out.resize(ne);
#else
  // Space, tab and newline: the separators of the default FS.
  static constexpr std::array<bool, 256> kBlankSep = [] {
    std::array<bool, 256> t{};
    t[' '] = t['\t'] = t['\n'] = true;
    return t;
  }();
  const unsigned char* b = reinterpret_cast<const unsigned char*>(base);
  bool inField = false;
  int64_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    bool sep = kBlankSep[b[i]];
    if (!sep && !inField) {
      start = int64_t(i);
      inField = true;
    } else if (sep && inField) {
      out.push_back({start, int64_t(i)});
      inField = false;
    }
  }
  if (inField) out.push_back({start, int64_t(n)});
#endif
}

void splitOneByte(FieldBoundsVec& out, const char* base, size_t n, char c) {
  int64_t start = 0;
  const char* p = base;
  const char* e = base + n;
  while (p < e) {
    const void* hit = std::memchr(p, c, size_t(e - p));
    if (hit == nullptr) break;
    const char* h = static_cast<const char*>(hit);
    out.push_back({start, int64_t(h - base)});
    start = int64_t(h - base) + 1;
    p = h + 1;
  }
  out.push_back({start, int64_t(n)});
}

// Paragraph mode with a one-byte FS: newlines end fields as well.
void splitOneByteOrNewline(FieldBoundsVec& out, const char* base, size_t n, char c) {
  int64_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (base[i] == c || base[i] == '\n') {
      out.push_back({start, int64_t(i)});
      start = int64_t(i) + 1;
    }
  }
  out.push_back({start, int64_t(n)});
}

void splitRegex(RecordFields& rf, std::string_view text, std::string_view fs, bool strictPara) {
  Ref<Regex> re = compileAwkEre(fs);
  splitByRegexInto(text, *re, rf.pieces);
  for (std::string_view piece : rf.pieces) {
    int64_t start = int64_t(piece.data() - text.data());
    if (!strictPara) {
      rf.bounds.push_back({start, start + int64_t(piece.size())});
      continue;
    }
    int64_t from = start;
    for (size_t i = 0; i < piece.size(); ++i) {
      if (piece[i] == '\n') {
        rf.bounds.push_back({from, start + int64_t(i)});
        from = start + int64_t(i) + 1;
      }
    }
    rf.bounds.push_back({from, start + int64_t(piece.size())});
  }
  rf.pieces.clear();
}

std::string outOfRangeMessage(int64_t n) {
  return "trying to access out of range field " + std::to_string(n);
}

}  // namespace

void FieldBoundsVec::grow(size_t need) {
  size_t cap = cap_ < 16 ? 16 : cap_ * 2;
  if (cap < need) cap = need;
  if (cap > SIZE_MAX / sizeof(FieldBounds)) throw std::bad_alloc();
  void* q = std::realloc(p_, cap * sizeof(FieldBounds));
  if (q == nullptr) throw std::bad_alloc();
  p_ = static_cast<FieldBounds*>(q);
  cap_ = cap;
}

void splitRecord(RecordFields& rf, Str text, std::string_view fs, bool para, bool strict) {
  installPending(rf, fs, para, strict);
  rf.record = std::move(text);
}

namespace {
// doSplit once the previous fields are forgotten.
void splitText(RecordFields& rf, std::string_view text, std::string_view fs, bool para,
               bool strict) {
  rf.kind = fskBounds;
  rf.splitCount = 0;
  rf.nf = 0;
  // A partial split may have found the first fields: found again here.
  rf.bounds.clear();
  if (text.empty()) return;
  if (fs.empty()) {
    rf.kind = fskParts;
    rf.bounds.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) rf.bounds.push_back({int64_t(i), int64_t(i) + 1});
  } else if (fs.size() == 1) {
    if (fs[0] == ' ')
      splitDefault(rf.bounds, text.data(), text.size());
    else if (para)
      splitOneByteOrNewline(rf.bounds, text.data(), text.size(), fs[0]);
    else
      splitOneByte(rf.bounds, text.data(), text.size(), fs[0]);
  } else {
    rf.kind = fskParts;
    // An invalid FS propagates from here, leaving the record with no fields.
    splitRegex(rf, text, fs, para && strict);
  }
  rf.splitCount = int64_t(rf.bounds.size());
  rf.nf = rf.splitCount;
}

}  // namespace

void doSplit(RecordFields& rf, std::string_view text, std::string_view fs, bool para, bool strict) {
  resetFields(rf);
  splitText(rf, text, fs, para, strict);
}

void completeSplit(RecordFields& rf) {
  // Installing the record forgot the previous fields, and every access that
  // caches one completes the split first: nothing to forget here.
  rf.lazySplit = false;
  splitText(rf, rf.record.view(), rf.pendFs.view(), rf.pendPara, rf.pendStrict);
}

namespace {

// Fields past this many, or a scan past this many bytes, take the whole
// split, which finds every field of a block at once; a byte scan is
// cheaper for the first few fields of a short record.
constexpr int64_t kScanFields = 8;
constexpr size_t kScanBytes = 256;

// Space, tab and newline: the separators of the default FS.
constexpr uint64_t kBlankBits = uint64_t(1) << ' ' | uint64_t(1) << '\t' | uint64_t(1) << '\n';
inline bool isDefaultBlank(char c) {
  unsigned u = uint8_t(c);
  return u <= ' ' && ((kBlankBits >> u) & 1) != 0;
}

}  // namespace

namespace {

// splitUpTo under a one-byte FS outside paragraph mode. The fields found
// so far end at a separator (else the split would be whole), so the scan
// goes on past it.
void splitByteUpTo(RecordFields& rf, int64_t want) {
  const size_t n = rf.record.size();
  if (n == 0) {
    completeSplit(rf);
    return;
  }
  if (want < rf.scanHint) want = rf.scanHint;
  const int64_t found = rf.splitCount;
  const size_t from = found == 0 ? 0 : size_t(rf.bounds[size_t(found) - 1].end) + 1;
  // No more fields than separators left, plus one: a far field number
  // reserves no more than the record can hold.
  const size_t most = size_t(found) + (n - from) + 1;
  if (uint64_t(want) > most) want = int64_t(most);
  rf.bounds.reserve(size_t(want));
  takeByteFields(rf, rf.record.data(), n, from, found, want);
}

}  // namespace

void splitUpTo(RecordFields& rf, int64_t want) {
  if (rf.pendByteFs && !rf.pendPara) {
    splitByteUpTo(rf, want);
    return;
  }
  std::string_view fs = rf.pendFs.view();
  if (want > kScanFields || fs.size() != 1 || fs[0] != ' ') {
    completeSplit(rf);
    return;
  }
  if (want < rf.scanHint) want = rf.scanHint;
  const char* base = rf.record.data();
  const size_t n = rf.record.size();
  size_t at = 0;
  if (rf.splitCount == 0)
    rf.kind = fskBounds;
  else
    at = size_t(rf.bounds[size_t(rf.splitCount) - 1].end);
  int64_t found = rf.splitCount;
  while (found < want) {
    while (at < n && isDefaultBlank(base[at])) ++at;
    if (at == n) {
      // The record is split whole.
      rf.splitCount = rf.nf = found;
      rf.lazySplit = false;
      return;
    }
    if (at > kScanBytes) {
      completeSplit(rf);
      return;
    }
    size_t start = at;
    while (at < n && !isDefaultBlank(base[at])) ++at;
    rf.bounds.push_back({int64_t(start), int64_t(at)});
    ++found;
  }
  rf.splitCount = rf.nf = found;
}

void setFieldScanHint(RecordFields& rf, int64_t n) {
  rf.scanHint = n < 0 ? 0 : n > kScanFields ? kScanFields : n;
}

void setNF(RecordFields& rf, int64_t n) {
  if (n > kMaxFieldNumber) throw AwkFieldError(outOfRangeMessage(n));
  ensureSplit(rf);
  int64_t target = n < 0 ? 0 : n;
  if (target < rf.splitCount) {
    rf.bounds.resize(size_t(target));
    rf.splitCount = target;
  }
  rf.nf = target;
  // The cache grows when a field is read, not here: NF=10000000 must not
  // cost ten million values up front.
  for (size_t k = size_t(target) + 1; k < rf.cacheGen.size(); ++k) {
    if (rf.cacheGen[k] == rf.gen) {
      rf.cacheGen[k] = 0;
      rf.cache[k] = AwkValue();
    }
  }
  rf.recordDirty = true;
}

AwkValue* getField(RecordFields& rf, int64_t i) {
  if (i < 1 || i > kMaxFieldNumber) return nullptr;
  ensureSplit(rf);
  if (i > rf.nf) return nullptr;
  size_t k = size_t(i);
  growCache(rf, k);
  uint32_t& stamp = rf.cacheGen.data()[k];
  AwkValue& v = rf.cache.data()[k];
  if (stamp == rf.gen) return &v;
  if (i <= rf.splitCount) {
    const FieldBounds& b = rf.bounds.data()[k - 1];
    setFromFieldBytes(v, rf.record.data() + b.start, b.end - b.start);
  } else {
    setFromFieldBytes(v, "", 0);
  }
  stamp = rf.gen;
  return &v;
}

bool fieldSpanSlow(RecordFields& rf, int64_t i, std::string_view& out) {
  if (i < 1 || i > kMaxFieldNumber) return false;
  ensureSplit(rf);
  if (i > rf.nf) return false;
  size_t k = size_t(i);
  if (cached(rf, k)) {
    const AwkValue& v = rf.cache[k];
    if (!(v.flags & flagStrValid) || v.extKind != vekScalar) return false;
    out = v.strVal.view();
    return true;
  }
  if (i > rf.splitCount) {
    out = std::string_view();
    return true;
  }
  const FieldBounds& b = rf.bounds[k - 1];
  out = std::string_view(rf.record.data() + b.start, size_t(b.end - b.start));
  return true;
}

void setField(RecordFields& rf, int64_t i, AwkValue value) {
  if (i < 1 || i > kMaxFieldNumber) throw AwkFieldError(outOfRangeMessage(i));
  ensureSplit(rf);
  if (i > rf.nf) setNF(rf, i);
  size_t k = size_t(i);
  growCache(rf, k);
  if (value.extRef) rf.cacheBoxed = rf.rareReset = true;
  rf.cache[k] = std::move(value);
  rf.cacheGen[k] = rf.gen;
  rf.recordDirty = true;
}

void rebuildRecord(RecordFields& rf, std::string_view ofs, std::string_view convfmt) {
  ensureSplit(rf);
  // Built aside in storage kept from the last rebuild, then swapped in, so
  // `$1 = $1` on every record allocates nothing once warmed up.
  Str& text = rf.rebuildText;
  text.assign("", 0);
  FieldBoundsVec& nb = rf.rebuildBounds;
  nb.clear();
  nb.reserve(size_t(rf.nf));
  for (int64_t i = 1; i <= rf.nf; ++i) {
    if (i > 1) text.append(ofs);
    int64_t start = int64_t(text.size());
    size_t k = size_t(i);
    if (cached(rf, k)) {
      const AwkValue& v = rf.cache[k];
      if ((v.flags & flagStrValid) && v.extKind == vekScalar)
        text.append(v.strVal);
      else
        text.append(toStrConvfmt(v, convfmt));
    } else if (i <= rf.splitCount) {
      const FieldBounds& b = rf.bounds[k - 1];
      text.append(rf.record.data() + b.start, size_t(b.end - b.start));
    }
    nb.push_back({start, int64_t(text.size())});
  }
  std::swap(rf.record, text);
  std::swap(rf.bounds, nb);
  rf.kind = fskBounds;
  rf.splitCount = rf.nf;
  rf.recordDirty = false;
}

}  // namespace ombrix
