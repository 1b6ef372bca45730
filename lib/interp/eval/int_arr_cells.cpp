// Integer-array cells: the lane test of stored values and the demotion of a
// cell to an AWK array. Demotion keeps every element's number; element
// texts and the array's structure are never observed for an array the
// analyses made an integer array, so nothing a program reads changes.
#include "interp/eval/int_arr_cells.hpp"

#include <vector>

#include "runtime/value/value_number.hpp"

namespace ombrix {

void demoteIntArray(Cell& c) {
  if (c.kind != ckIntArray || !c.intArr) return;
  Ref<AwkIntArray> ia = std::move(c.intArr);
  Ref<AwkArray> a = intArrayElements(*ia);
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
