// The boxes that the value module itself defines: enum values and the
// first-class ranges of interpreted programs.
#pragma once

#include <cstdint>

#include "runtime/value/rt_object.hpp"
#include "runtime/value/str.hpp"

namespace ombrix {

struct DrEnumMeta : RtObject {
  DrEnumMeta(Str type, Str variant);
  Str enumType;
  Str enumVariant;
};
Ref<DrEnumMeta> newEnumMeta(Str type, Str variant);

struct RangeBox : RtObject {
  RangeBox(double lo, double hi, bool exclusive);
  double low;
  double high;
  bool exclusive;
};
Ref<RangeBox> newRangeBox(double lo, double hi, bool exclusive);

// Elements lo, lo + 1, ... up to the high bound (below it when exclusive);
// 0 when lo is already past it. Raises std::overflow_error beyond int64.
int64_t rangeCount(const RangeBox& r);
double rangeElem(const RangeBox& r, int64_t i) noexcept;

// Downcasts that check the tag; nullptr for any other box.
inline RangeBox* asRangeBox(RtObject* o) noexcept {
  return o && o->tag == RtTag::rtRange ? static_cast<RangeBox*>(o) : nullptr;
}
inline DrEnumMeta* asEnumMeta(RtObject* o) noexcept {
  return o && o->tag == RtTag::rtEnum ? static_cast<DrEnumMeta*>(o) : nullptr;
}

}  // namespace ombrix
