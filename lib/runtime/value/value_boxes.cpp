// Enum-value and range boxes: construction, destruction and range counting.
#include "runtime/value/value_boxes.hpp"

#include <cmath>
#include <stdexcept>

namespace ombrix {

namespace {
template <class T>
void destroyBox(RtObject* o) {
  delete static_cast<T*>(o);
}
}  // namespace

DrEnumMeta::DrEnumMeta(Str type, Str variant)
    : RtObject(RtTag::rtEnum, &destroyBox<DrEnumMeta>),
      enumType(std::move(type)),
      enumVariant(std::move(variant)) {}

Ref<DrEnumMeta> newEnumMeta(Str type, Str variant) {
  return Ref<DrEnumMeta>(new DrEnumMeta(std::move(type), std::move(variant)));
}

RangeBox::RangeBox(double lo, double hi, bool excl)
    : RtObject(RtTag::rtRange, &destroyBox<RangeBox>), low(lo), high(hi), exclusive(excl) {}

Ref<RangeBox> newRangeBox(double lo, double hi, bool exclusive) {
  return Ref<RangeBox>(new RangeBox(lo, hi, exclusive));
}

int64_t rangeCount(const RangeBox& r) {
  // Closed form of stepping lo, lo + 1, ... while within the bound; a loop
  // could never end once the step no longer changes a large double.
  double lo = r.low, hi = r.high;
  if (std::isnan(lo) || std::isnan(hi)) return 0;
  if (r.exclusive ? !(lo < hi) : !(lo <= hi)) return 0;
  double span = hi - lo;
  double n = r.exclusive ? std::ceil(span) : std::floor(span) + 1;
  if (!(n < 9223372036854775808.0)) throw std::overflow_error("ombrix: range count overflow");
  return int64_t(n);
}

double rangeElem(const RangeBox& r, int64_t i) noexcept { return r.low + double(i); }

}  // namespace ombrix
