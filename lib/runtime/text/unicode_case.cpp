// Unicode case mapping. Plain text costs one table search per code point;
// the code-point context that the conditional rules need is built only when
// one of the ten special code points meets a rule that must be evaluated.
#include "runtime/text/unicode_case.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/text/bytescan.hpp"
#include "runtime/text/unicode_tables.hpp"
#include "runtime/text/utf8text.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

using namespace unicode;

namespace {

// The code points that have conditional rows, as a 65,536-bit set.
struct CondSet {
  // A code point picks its word with cp >> 6 and its bit with the low six bits: 0x3A3 is word 14,
  // bit 35. The 1024 words cover exactly 0 to 0xFFFF.
  uint64_t bits[1024] = {};
  constexpr CondSet() {
    // A code point that gains a conditional row must be added here as well, since mapRune consults
    // CondRows only for members of this set.
    for (int cp : {0x49, 0x4A, 0x69, 0xCC, 0xCD, 0x128, 0x12E, 0x130, 0x307, 0x3A3})
      bits[cp >> 6] |= uint64_t(1) << (cp & 63);
  }
  bool has(int32_t cp) const noexcept { return cp < 0x10000 && (bits[cp >> 6] >> (cp & 63) & 1); }
};
constexpr CondSet kCondSet;

// Decoded form of the whole subject, shared by the conditional lookups of one unicodeCase call.
// cps and offsets run in parallel: unit k has code point cps[k] and begins at byte offsets[k].
struct CaseContext {
  bool built = false;
  std::vector<int32_t> cps;
  std::vector<size_t> offsets;

  void build(std::string_view s) {
    built = true;
    for (size_t i = 0; i < s.size();) {
      Utf8Decoded d = decodeAt(s, i);
      // An ill-formed unit still takes one slot, as U+FFFD, so the unit boundaries agree with the
      // walk in unicodeCase, whose byte offsets are looked up here.
      cps.push_back(d.valid ? d.codePoint : 0xFFFD);
      offsets.push_back(i);
      i += size_t(d.length);
    }
  }
  size_t runeIndexAt(size_t off) const {
    return size_t(std::lower_bound(offsets.begin(), offsets.end(), off) - offsets.begin());
  }
};

// Binary search over inclusive pairs laid flat, pair k at r[2k] and r[2k+1], sorted and disjoint.
// count is the number of pairs, not of array elements.
bool inRanges(const int32_t* r, size_t count, int32_t cp) noexcept {
  size_t lo = 0, hi = count;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (cp < r[2 * mid])
      hi = mid;
    else if (cp > r[2 * mid + 1])
      lo = mid + 1;
    else
      return true;
  }
  return false;
}

bool isCased(int32_t cp) noexcept { return inRanges(CasedRanges, CasedRangesCount, cp); }
bool isCaseIgnorable(int32_t cp) noexcept {
  return inRanges(CaseIgnorableRanges, CaseIgnorableRangesCount, cp);
}
bool isSoftDotted(int32_t cp) noexcept {
  return inRanges(SoftDottedRanges, SoftDottedRangesCount, cp);
}

int combiningClass(int32_t cp) noexcept {
  size_t lo = 0, hi = CccRangesCount;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (cp < CccRanges[3 * mid])
      hi = mid;
    else if (cp > CccRanges[3 * mid + 1])
      lo = mid + 1;
    else
      return CccRanges[3 * mid + 2];
  }
  return 0;
}

// The mapping of cp in a sorted table, or false.
bool lookupMap(const int32_t* keys, const int32_t* vals, size_t count, int32_t cp,
               int32_t& out) noexcept {
  const int32_t* end = keys + count;
  const int32_t* at = std::lower_bound(keys, end, cp);
  if (at == end || *at != cp) return false;
  out = vals[at - keys];
  return true;
}

void addMapped(std::string& out, int32_t m) {
  if (m >= 0) {
    addUtf8(out, uint32_t(m));
    return;
  }
  uint32_t u = uint32_t(m);
  // The cast exposes the packed fields of a negative value: 0x83000010 has length 3 and start 16,
  // so CasePool[16] to CasePool[18] are appended. Bit 31 is only the sign and is masked off.
  uint32_t len = (u >> 24) & 0x7F, start = u & 0xFFFFFF;
  for (uint32_t k = 0; k < len; ++k) addUtf8(out, uint32_t(CasePool[start + k]));
}

// Going backwards from rune i (excluded): the first code point that is not
// case-ignorable is cased.
template <class Stop, class Hit>
bool scanBackFor(const CaseContext& c, size_t i, Hit hit, Stop stop) {
  // hit is tested before stop, which matters when a code point satisfies both: 0x49 has combining
  // class 0, so ccAfterI could never hold the other way round. Reaching the start of the text
  // counts as no match.
  while (i-- > 0) {
    if (hit(c.cps[i])) return true;
    if (stop(c.cps[i])) return false;
  }
  return false;
}

template <class Stop, class Hit>
bool scanForwardFor(const CaseContext& c, size_t i, Hit hit, Stop stop) {
  for (size_t k = i + 1; k < c.cps.size(); ++k) {
    if (hit(c.cps[k])) return true;
    if (stop(c.cps[k])) return false;
  }
  return false;
}

// A sigma is final when the nearest code point before it that is not case-ignorable is cased, and
// the nearest such one after it is not. Nothing before gives false, nothing after gives true.
bool finalSigma(const CaseContext& c, size_t i) {
  bool before = false;
  for (size_t k = i; k-- > 0;) {
    if (isCaseIgnorable(c.cps[k])) continue;
    before = isCased(c.cps[k]);
    break;
  }
  if (!before) return false;
  for (size_t k = i + 1; k < c.cps.size(); ++k) {
    if (isCaseIgnorable(c.cps[k])) continue;
    return !isCased(c.cps[k]);
  }
  return true;
}

bool condHolds(CaseContext& ctx, std::string_view s, size_t byteOffset, CaseCond cond) {
  if (cond == ccNone) return true;
  if (!ctx.built) ctx.build(s);
  size_t i = ctx.runeIndexAt(byteOffset);
  auto cls0or230 = [](int32_t cp) {
    int k = combiningClass(cp);
    return k == 0 || k == 230;
  };
  switch (cond) {
    case ccFinalSigma:
      return finalSigma(ctx, i);
    case ccAfterSoftDotted:
      return scanBackFor(ctx, i, isSoftDotted, cls0or230);
    case ccMoreAbove:
      return scanForwardFor(
          ctx, i, [](int32_t cp) { return combiningClass(cp) == 230; },
          [](int32_t cp) { return combiningClass(cp) == 0; });
    case ccBeforeDot:
      return scanForwardFor(
          ctx, i, [](int32_t cp) { return cp == 0x307; }, cls0or230);
    case ccAfterI:
      return scanBackFor(
          ctx, i, [](int32_t cp) { return cp == 0x49; }, cls0or230);
    default:
      return true;
  }
}

void mapRune(std::string& out, CaseContext& ctx, std::string_view s, size_t byteOffset, int32_t c,
             CaseOp op, int lang) {
  if (op != coFold && kCondSet.has(c)) {
    // Row order decides: the first row whose code point, language and condition all fit wins. A
    // row with negated set applies when its condition fails. When no row fits, control falls
    // through to the plain tables.
    for (size_t r = 0; r < CondRowsCount; ++r) {
      const CondRow& row = CondRows[r];
      if (row.codePoint != c) continue;
      if (row.lang != clAny && row.lang != lang) continue;
      if (condHolds(ctx, s, byteOffset, row.cond) == row.negated) continue;
      addMapped(out, op == coLower ? row.lower : row.upper);
      return;
    }
  }
  int32_t m;
  // Turkic folding overrides only the code points in its own table; others go on to the common
  // fold table.
  if (op == coFold && lang == clTurkic &&
      lookupMap(FoldTurkicKeys, FoldTurkicVals, FoldTurkicCount, c, m)) {
    addMapped(out, m);
    return;
  }
  bool hit = op == coUpper   ? lookupMap(UpperKeys, UpperVals, UpperCount, c, m)
             : op == coLower ? lookupMap(LowerKeys, LowerVals, LowerCount, c, m)
                             : lookupMap(FoldKeys, FoldVals, FoldCount, c, m);
  addMapped(out, hit ? m : c);
}

}  // namespace

CaseOp caseOpOf(double x) noexcept {
  if (x == 1) return coLower;
  if (x == 2) return coFold;
  return coUpper;
}

int caseLangOf(std::string_view lang) noexcept {
  if (lang == "tr" || lang == "az" || lang == "TR" || lang == "AZ") return clTurkic;
  if (lang == "lt" || lang == "LT") return clLithuanian;
  return clNone;
}

Str unicodeCase(std::string_view s, CaseOp op, int lang) {
  // The ASCII shortcut needs clNone because language rules can take ASCII letters out of ASCII:
  // Turkic upper-casing turns i into U+0130. Folding shares the lower-case routine, as the two
  // agree on ASCII.
  if (lang == clNone && isAscii(s))
    return op == coUpper ? swarToUpperAscii(s) : swarToLowerAscii(s);
  std::string out;
  out.reserve(s.size() + 4);
  CaseContext ctx;
  for (size_t i = 0; i < s.size();) {
    // Ill-formed units pass through byte for byte, so case mapping neither repairs nor drops
    // input.
    Utf8Decoded d = decodeAt(s, i);
    if (d.valid)
      mapRune(out, ctx, s, i, d.codePoint, op, lang);
    else
      out.append(s.data() + i, size_t(d.length));
    i += size_t(d.length);
  }
  return Str(out);
}

AwkValue rtUtf8Case(const AwkValue& s, const AwkValue& op, const AwkValue& lang) {
  Str text = toStr(s);
  Str l = toStr(lang);
  return newAwkValue(unicodeCase(text.view(), caseOpOf(toNum(op)), caseLangOf(l.view())));
}

}  // namespace ombrix
