// Integer-array cells: the lane test of stored values and the demotion of a
// cell to an AWK array. Demotion keeps every element's number; element
// texts and the array's structure are never observed for an array the
// analyses made an integer array, so nothing a program reads changes.
#include "interp/eval/int_arr_cells.hpp"

#include <vector>

#include "runtime/value/value_number.hpp"

namespace ombrix {

bool intLaneValueSlow(const AwkValue& v, double& x) {
  if (v.extKind != vekScalar) return false;
  const uint8_t f = v.flags;
  if (f & flagIsStr) {
    // A string holds its number only when it is a numeric string (a field's
    // text not classified yet); a classified string is text.
    if ((f & flagClassified) || !(f & flagStrValid) || !isNumericString(v.strVal.view()))
      return false;
    x = toNum(v);
  } else if (f & flagNumValid) {
    x = v.numVal;
  } else {
    return false;
  }
  return intLaneHolds(x);
}

void demoteIntArray(Cell& c) {
  if (c.kind != ckIntArray || !c.intArr) return;
  Ref<AwkIntArray> ia = std::move(c.intArr);
  Ref<AwkArray> a = newAwkArray();
  // The walk flushes the key fast paths first and yields the dense indexes
  // in ascending order, then the other keys in insertion order.
  std::vector<Str> keys;
  keys.reserve(size_t(ia->len()));
  int64_t cursor = 0;
  Str key;
  while (ia->nextKeyLive(cursor, key)) keys.push_back(key);
  for (const Str& k : keys) a->set(k, newAwkValueNum(ia->get(k.view())));
  c.arr = std::move(a);
  c.kind = ckArray;
}

void intArrStoreNum(Cell& c, int64_t i, std::string_view key, double x) {
  if (c.kind == ckIntArray && intLaneHolds(x)) {
    if (i >= 0)
      c.intArr->setIntKey(i, x);
    else
      c.intArr->set(key, x);
    return;
  }
  demoteIntArray(c);
  if (i >= 0)
    c.arr->set(double(i), newAwkValueNum(x));
  else
    c.arr->set(key, newAwkValueNum(x));
}

}  // namespace ombrix
