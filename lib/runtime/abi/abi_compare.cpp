// Comparison and truth of values held by handle or slot. The ordering and
// equality are the interpreter's, rule for rule: a compiled program takes
// the same branch as the interpreted one on every pair of values.
#include "runtime/abi/abi_core.hpp"
#include "runtime/abi/abi_fail.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

bool isPlainStr(const AwkValue& v) noexcept {
  constexpr uint8_t k = flagClassified | flagIsStr | flagStrValid;
  return v.extKind == vekScalar && (v.flags & k) == k;
}

// A number that decides by itself: not text whose cached number came from a
// numeric read or awaits the strnum test ("10" < "9" stays a string test).
bool settledNumber(const AwkValue& v) noexcept {
  if (!(v.flags & flagNumValid) || v.extKind != vekScalar) return false;
  if (!(v.flags & flagStrValid) || v.strVal.empty()) return true;
  return (v.flags & (flagClassified | flagIsStr)) == flagClassified;
}

// The strnum decision on a comparison copy; the uninitialised forms (empty
// text with number 0) keep comparing as 0.
void classifyForCompare(AwkValue& v) {
  if (v.flags & flagClassified) return;
  v.flags |= flagClassified;
  if (v.extKind == vekRegex) {
    v.flags |= flagIsStr;
    return;
  }
  if (v.extKind != vekScalar) return;
  std::string_view t = v.strVal.view();
  if ((v.flags & flagStrValid) && isNumericString(t)) {
    v.numVal = awkParseFloat(t);
    v.flags |= flagNumValid;
    v.flags &= uint8_t(~flagIsStr);
  } else {
    v.flags |= flagIsStr;
    if ((v.flags & flagStrValid) && !t.empty()) v.flags &= uint8_t(~flagNumValid);
  }
}

bool valueLess(const AwkValue& a, const AwkValue& b) {
  if (settledNumber(a) && settledNumber(b)) return a.numVal < b.numVal;
  bool as = isPlainStr(a), bs = isPlainStr(b);
  if (as && bs) return compareStr(a.strVal, b.strVal) < 0;
  if (bs && a.extKind == vekScalar) return compareStr(cmpStr(a), b.strVal) < 0;
  if (as && b.extKind == vekScalar) return compareStr(a.strVal, cmpStr(b)) < 0;
  AwkValue x = a, y = b;
  classifyForCompare(x);
  classifyForCompare(y);
  if ((x.flags & flagNumValid) && (y.flags & flagNumValid)) return x.numVal < y.numVal;
  return compareStr(cmpStr(x), cmpStr(y)) < 0;
}

bool valueEqual(const AwkValue& a, const AwkValue& b) {
  if (settledNumber(a) && settledNumber(b)) return a.numVal == b.numVal;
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

// The operator codes of the C ABI: 0 <, 1 <=, 2 >, 3 >=, 4 ==, any other !=.
// A failure on the way (a formatting hook) makes the comparison false.
int ombrixCmpOp(const AwkValue& a, const AwkValue& b, int op) noexcept {
  try {
    switch (op) {
      case 0:
        return valueLess(a, b);
      case 1:
        return !valueLess(b, a);
      case 2:
        return valueLess(b, a);
      case 3:
        return !valueLess(a, b);
      case 4:
        return valueEqual(a, b);
      default:
        return !valueEqual(a, b);
    }
  } catch (...) {
    return 0;
  }
}

}  // namespace

}  // namespace ombrix

using namespace ombrix;

extern "C" {

int ombrix_v_cmp(int a, int b, int op) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& x = abiValueAt(s, a);
    const AwkValue& y = abiValueAt(s, b);
    return ombrixCmpOp(x, y, op);
  });
}

int ombrix_cmp_num_l(double num, int slot, int op) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& v = abiLocal(s, slot);
    return ombrixCmpOp(newAwkValueNum(num), v, op);
  });
}

int ombrix_cmp_num_g(double num, int slot, int op) {
  return abiGuard(0, [&](AbiState& s) {
    const AwkValue& v = abiGlobal(s, slot);
    return ombrixCmpOp(newAwkValueNum(num), v, op);
  });
}

int ombrix_v_truthy(int h) {
  // An invalid handle is false: a loop on a failed condition must end.
  return abiGuard(0, [&](AbiState& s) { return int(toAwkBool(abiValueAt(s, h))); });
}

}  // extern "C"
