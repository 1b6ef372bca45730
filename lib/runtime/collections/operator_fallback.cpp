// Comparisons that no operator implementation took.
#include "runtime/collections/operator_fallback.hpp"

#include "runtime/collections/value_equality.hpp"
#include "runtime/value/value_compare.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

// A value flagged as both number and string counts as text here.
bool settledNumberOf(const AwkValue& v) {
  return (v.flags & flagNumValid) && !(v.flags & flagIsStr);
}

}  // namespace

// Classifies copies, as the operands are const. Numeric order needs both sides settled as numbers;
// one textual side makes the whole comparison textual, so the string "10" sorts before the number
// 9.
bool operatorLess(const AwkValue& a, const AwkValue& b) {
  AwkValue x = a, y = b;
  classifyValue(x);
  classifyValue(y);
  if (settledNumberOf(x) && settledNumberOf(y)) return x.numVal < y.numVal;
  return compareStr(cmpStr(x), cmpStr(y)) < 0;
}

bool operatorEqual(const AwkValue& a, const AwkValue& b) {
  AwkValue x = a, y = b;
  classifyValue(x);
  classifyValue(y);
  if (settledNumberOf(x) && settledNumberOf(y)) return x.numVal == y.numVal;
  return cmpStr(x) == cmpStr(y);
}

// The left operand alone picks the rules: a struct there uses the general value comparison, even
// if the right side is not a struct.
bool operatorFallbackTruth(OperatorCompare op, const AwkValue& l, const AwkValue& r) {
  bool st = l.extKind == vekStruct;
  auto less = [st](const AwkValue& a, const AwkValue& b) {
    return st ? awkLess(a, b) : operatorLess(a, b);
  };
  switch (op) {
    case ocLt:
      return less(l, r);
    // Derived from less with the sides swapped: 3 <= 5 is !(5 < 3), true.
    case ocLe:
      return !less(r, l);
    case ocGt:
      return less(r, l);
    case ocGe:
      return !less(l, r);
    case ocEq:
      return st ? awkEqualValues(l, r) : operatorEqual(l, r);
    // Any operator not listed above is answered as not-equal.
    default:
      return !(st ? awkEqualValues(l, r) : operatorEqual(l, r));
  }
}

}  // namespace ombrix
