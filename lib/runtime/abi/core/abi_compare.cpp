// Comparison and truth of values held by handle or slot. The ordering and
// equality are the interpreter's, rule for rule: a compiled program takes
// the same branch as the interpreted one on every pair of values.
#include "runtime/abi/core/abi_core.hpp"
#include "runtime/abi/core/abi_fail.hpp"
#include "runtime/abi/core/abi_input.hpp"
#include "runtime/abi/ombrix_rt.h"
#include "runtime/text/fields.hpp"
#include "runtime/value/value_compare.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// The operator codes of the C ABI: 0 <, 1 <=, 2 >, 3 >=, 4 ==, any other !=.
// A failure on the way (a formatting hook) is pending, the comparison false.
int ombrixCmpOp(const AwkValue& a, const AwkValue& b, int op) noexcept {
  try {
    switch (op) {
      case 0:
        return awkLess(a, b);
      case 1:
        return !awkLess(b, a);
      case 2:
        return awkLess(b, a);
      case 3:
        return !awkLess(a, b);
      case 4:
        return interpEqualValues(a, b);
      default:
        return !interpEqualValues(a, b);
    }
  } catch (...) {
    abiRecordFailure(std::current_exception());
    return 0;
  }
}

// The same operators on two numbers, as ombrixCmpOp compares them.
inline int ombrixCmpNums(double a, double b, int op) noexcept {
  switch (op) {
    case 0:
      return a < b;
    case 1:
      return !(b < a);
    case 2:
      return b < a;
    case 3:
      return !(a < b);
    case 4:
      return a == b;
    default:
      return a != b;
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

// $i against a number, as ombrix_v_cmp compares the two values: the
// field's cached value, without a handle for either side.
int ombrix_field_cmp_num(int i, double num, int op) {
  return abiGuard(0, [&](AbiState& s) {
    // A field still in the record's bytes that holds plain digits is a
    // numeric string of that value: compared as numbers, as below, without
    // splitting the record whole or classifying a copy.
    std::string_view span;
    double fx;
    if (fieldSourceSpan(s.gOmbrixRF, i, span) &&
        plainDecimalWithin(span.data(), span.size(), s.gOmbrixRF.record.storageEnd(), fx))
      return ombrixCmpNums(fx, num, op);
    const AwkValue y = newAwkValueNum(num);
    if (i >= 1 && i <= kMaxFieldNumber)
      if (const AwkValue* f = getField(s.gOmbrixRF, i)) return ombrixCmpOp(*f, y, op);
    const AwkValue x = ombrixFieldValue(s, i);
    return ombrixCmpOp(x, y, op);
  });
}

int ombrix_v_truthy(int h) {
  // An invalid handle is false: a loop on a failed condition must end.
  return abiGuard(0, [&](AbiState& s) { return int(toAwkBool(abiValueAt(s, h))); });
}

}  // extern "C"
