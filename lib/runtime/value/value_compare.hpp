// The AWK ordering and equality of two values: numbers numerically, strings
// byte-wise, other pairs after the strnum classification of copies. The
// interpreter, its operator fallbacks and compiled code all compare by
// these, so every tier takes the same branch; inline, since comparisons sit
// on the hottest paths.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

inline bool isPlainStr(const AwkValue& v) noexcept {
  constexpr uint8_t k = flagClassified | flagIsStr | flagStrValid;
  return v.extKind == vekScalar && (v.flags & k) == k;
}

// The strnum decision on a comparison copy. Non-empty text that does not
// look numeric stops counting as a number even when a number was cached on
// it by an earlier numeric use; the uninitialised forms (empty text with
// number 0) keep comparing as 0.
inline void classifyForCompare(AwkValue& v) {
  // A bytes or regex value compares by its text, as its equality does,
  // whether or not a numeric read cached a number on it.
  if (v.extKind == vekBytes || v.extKind == vekRegex) v.flags &= uint8_t(~flagNumValid);
  if (v.flags & flagClassified) return;
  v.flags |= flagClassified;
  if (v.extKind == vekRegex) {
    v.flags |= flagIsStr;
    return;
  }
  if (v.extKind != vekScalar) return;
  std::string_view s = v.strVal.view();
  if ((v.flags & flagStrValid) && isNumericString(s)) {
    v.numVal = awkParseFloat(s);
    v.flags |= flagNumValid;
    v.flags &= uint8_t(~flagIsStr);
  } else {
    v.flags |= flagIsStr;
    if ((v.flags & flagStrValid) && !s.empty()) v.flags &= uint8_t(~flagNumValid);
  }
}

// A number for comparison without classifying: number-valid, unless it is
// text whose cached number does not decide: input not yet classified, or a
// string that a numeric read gave a number ("10" < "9" stays a string test).
inline bool settledNumber(const AwkValue& v) noexcept {
  if (!(v.flags & flagNumValid) || v.extKind != vekScalar) return false;
  if (!(v.flags & flagStrValid) || v.strVal.empty()) return true;
  return (v.flags & (flagClassified | flagIsStr)) == flagClassified;
}

inline bool bothNumbers(const AwkValue& a, const AwkValue& b) noexcept {
  return settledNumber(a) && settledNumber(b);
}

// a < b. Neither value changes.
inline bool awkLess(const AwkValue& a, const AwkValue& b) {
  if (bothNumbers(a, b)) return a.numVal < b.numVal;
  bool as = isPlainStr(a), bs = isPlainStr(b);
  if (as && bs) return compareStr(a.strVal, b.strVal) < 0;
  // A plain string on either side makes it a string comparison whatever the
  // other scalar's classification would say.
  if (bs && a.extKind == vekScalar) return compareStr(cmpStr(a), b.strVal) < 0;
  if (as && b.extKind == vekScalar) return compareStr(a.strVal, cmpStr(b)) < 0;
  AwkValue x = a, y = b;
  classifyForCompare(x);
  classifyForCompare(y);
  if ((x.flags & flagNumValid) && (y.flags & flagNumValid)) return x.numVal < y.numVal;
  Str xs = cmpStr(x), ys = cmpStr(y);
  return compareStr(xs, ys) < 0;
}

// a == b under the same classification; boxes through the value module's
// equality hooks, else by identity.
inline bool interpEqualValues(const AwkValue& a, const AwkValue& b) {
  if (bothNumbers(a, b)) return a.numVal == b.numVal;
  bool as = isPlainStr(a), bs = isPlainStr(b);
  if (as && bs) return a.strVal == b.strVal;
  if (bs && a.extKind == vekScalar) return cmpStr(a) == b.strVal;
  if (as && b.extKind == vekScalar) return a.strVal == cmpStr(b);
  AwkValue x = a, y = b;
  classifyForCompare(x);
  classifyForCompare(y);
  auto boxPair = [&](uint8_t kind, bool (*hook)(RtObject*, RtObject*), bool& decided) {
    bool xk = x.extKind == kind, yk = y.extKind == kind;
    if (!xk && !yk) return false;
    decided = true;
    if (xk && yk) return hook ? hook(x.extRef, y.extRef) : x.extRef == y.extRef;
    return toStr(x) == toStr(y);
  };
  bool decided = false;
  bool r = boxPair(vekCollection, valueHooks.collEqualHandler, decided);
  if (decided) return r;
  r = boxPair(vekStruct, valueHooks.structEqualHandler, decided);
  if (decided) return r;
  r = boxPair(vekBytes, valueHooks.bytesEqualHandler, decided);
  if (decided) return r;
  if (x.extKind == vekCallable || y.extKind == vekCallable)
    return x.extKind == y.extKind && x.extRef == y.extRef;
  if ((x.flags & flagNumValid) && (y.flags & flagNumValid)) return x.numVal == y.numVal;
  return cmpStr(x) == cmpStr(y);
}

}  // namespace ombrix
