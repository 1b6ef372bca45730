// Range and enum boxes: range counting, elements and tag-checked downcasts.
#include "runtime/value/value_boxes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace ombrix {
namespace {

// An exclusive range drops the upper bound only when counting lands on it: 0.5 to 2 yields 0.5 and
// 1.5, so both forms count 2. A lower bound above the upper one, or a NaN bound, gives 0.
TEST(ValueBoxes, RangeCount) {
  struct Case {
    double lo, hi;
    bool exclusive;
    int64_t count;
  } cases[] = {
      {1, 5, false, 5},   {1, 5, true, 4},
      {5, 1, false, 0},   {1, 1, true, 0},
      {1, 1, false, 1},   {0.5, 2, false, 2},
      {0.5, 2, true, 2},  {0, 0.5, true, 1},
      {-3, -1, false, 3}, {std::nan(""), 1, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rangeCount(*newRangeBox(c.lo, c.hi, c.exclusive)), c.count)
        << c.lo << " " << c.hi << " " << c.exclusive;
  // A count too large for the result must raise an error, because no integer could stand for it.
  EXPECT_THROW(rangeCount(*newRangeBox(0, 1e30, false)), std::overflow_error);
  EXPECT_THROW(rangeCount(*newRangeBox(0, INFINITY, false)), std::overflow_error);
  // Elements are indexed from zero: 2.5 + 3 is 5.5.
  EXPECT_EQ(rangeElem(*newRangeBox(2.5, 9, false), 3), 5.5);
}

// A matching tag returns the same pointer; a wrong tag or a null input gives null.
TEST(ValueBoxes, DowncastsCheckTheTag) {
  Ref<RangeBox> r = newRangeBox(0, 1, false);
  Ref<DrEnumMeta> e = newEnumMeta(Str("Color"), Str("Red"));
  EXPECT_EQ(asRangeBox(r.get()), r.get());
  EXPECT_EQ(asRangeBox(e.get()), nullptr);
  EXPECT_EQ(asEnumMeta(e.get())->enumVariant.view(), "Red");
  EXPECT_EQ(asEnumMeta(nullptr), nullptr);
}

}  // namespace
}  // namespace ombrix
