// Value equality (numbers by IEEE comparison, classified strings by bytes,
// boxes through their hooks) and the number test used by sorting.
#include "runtime/collections/value_equality.hpp"

#include "runtime/value/value_number.hpp"

namespace ombrix {

namespace {

bool holds(const AwkValue& v, uint8_t kind) noexcept { return v.extKind == kind && v.extRef; }

constexpr uint8_t kPlainStr = flagClassified | flagIsStr | flagStrValid;

// Equality of two values of which at least one holds a box of this kind.
bool boxEqual(const AwkValue& x, const AwkValue& y, uint8_t kind,
              bool (*hook)(RtObject*, RtObject*)) {
  if (holds(x, kind) && holds(y, kind))
    return hook ? hook(x.extRef, y.extRef) : x.extRef == y.extRef;
  return toStr(x) == toStr(y);
}

}  // namespace

bool awkEqualValues(const AwkValue& a, const AwkValue& b) {
  if ((a.flags & b.flags & flagNumValid) && a.extKind == vekScalar && b.extKind == vekScalar)
    return a.numVal == b.numVal;
  if ((a.flags & kPlainStr) == kPlainStr && (b.flags & kPlainStr) == kPlainStr &&
      a.extKind == vekScalar && b.extKind == vekScalar)
    return a.strVal == b.strVal;
  AwkValue x = a, y = b;
  classifyValue(x);
  classifyValue(y);
  if (holds(x, vekCollection) || holds(y, vekCollection))
    return boxEqual(x, y, vekCollection, valueHooks.collEqualHandler);
  if (holds(x, vekStruct) || holds(y, vekStruct))
    return boxEqual(x, y, vekStruct, valueHooks.structEqualHandler);
  if (holds(x, vekCallable) || holds(y, vekCallable))
    return holds(x, vekCallable) && holds(y, vekCallable) && x.extRef == y.extRef;
  if (holds(x, vekBytes) || holds(y, vekBytes))
    return boxEqual(x, y, vekBytes, valueHooks.bytesEqualHandler);
  if (x.flags & y.flags & flagNumValid) return x.numVal == y.numVal;
  return cmpStr(x) == cmpStr(y);
}

bool isNumberValue(const AwkValue& v) {
  if (v.flags & flagClassified) return !(v.flags & flagIsStr);
  AwkValue x = v;
  classifyValue(x);
  return !(x.flags & flagIsStr);
}

}  // namespace ombrix
