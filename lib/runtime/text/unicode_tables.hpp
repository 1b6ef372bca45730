// The constant Unicode tables of case mapping, generated from the Unicode
// Character Database by tools/gen-unicode-tables (unicode_tables.cpp).
// A mapping value of 0 or more is one code point; a negative one is a
// CasePool sequence: its length in bits 24-30, its start in bits 0-23.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ombrix::unicode {

enum CaseLang : uint8_t { clNone = 0, clTurkic = 1, clLithuanian = 2, clAny = 3 };
enum CaseCond : uint8_t {
  ccNone = 0,
  ccFinalSigma = 1,
  ccAfterSoftDotted = 2,
  ccMoreAbove = 3,
  ccBeforeDot = 4,
  ccAfterI = 5,
};

struct CondRow {
  int32_t codePoint;
  CaseLang lang;
  CaseCond cond;
  bool negated;
  int32_t lower;
  int32_t upper;
};

extern const char kUcdVersion[];
extern const int32_t UpperKeys[], UpperVals[], LowerKeys[], LowerVals[];
extern const int32_t FoldKeys[], FoldVals[], FoldTurkicKeys[], FoldTurkicVals[];
extern const size_t UpperCount, LowerCount, FoldCount, FoldTurkicCount;
// Inclusive (low, high) pairs; CccRanges holds (low, high, class) triples.
extern const int32_t CasedRanges[], CaseIgnorableRanges[], SoftDottedRanges[], CccRanges[];
extern const size_t CasedRangesCount, CaseIgnorableRangesCount, SoftDottedRangesCount,
    CccRangesCount;
extern const CondRow CondRows[];
extern const size_t CondRowsCount;
extern const int32_t CasePool[];
extern const size_t CasePoolCount;

}  // namespace ombrix::unicode
