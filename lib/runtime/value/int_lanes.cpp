// The lane tests of values stored into integer and number arrays and their
// conversion to an AWK array (see int_lanes.hpp).
#include "runtime/value/int_lanes.hpp"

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

Ref<AwkArray> intArrayElements(AwkIntArray& ia) {
  Ref<AwkArray> a = newAwkArray();
  // The walk flushes the key fast paths first and yields the dense indexes
  // in ascending order, then the other keys in insertion order.
  std::vector<Str> keys;
  keys.reserve(size_t(ia.len()));
  int64_t cursor = 0;
  Str key;
  while (ia.nextKeyLive(cursor, key)) keys.push_back(key);
  for (const Str& k : keys) a->set(k, newAwkValueNum(ia.get(k.view())));
  return a;
}

Ref<AwkArray> numArrayElements(AwkNumArray& na) {
  Ref<AwkArray> a = newAwkArray();
  std::vector<Str> keys;
  keys.reserve(size_t(na.len()));
  int64_t cursor = 0;
  Str key;
  while (na.nextKeyLive(cursor, key)) keys.push_back(key);
  for (const Str& k : keys) a->set(k, na.arrGetBoxedStr(k.view()));
  return a;
}

}  // namespace ombrix
