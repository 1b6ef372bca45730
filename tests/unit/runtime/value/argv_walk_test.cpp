// The ARGV walk: which subscripts are operand indexes, and the least index
// present below ARGC, probed one by one or found by one walk over the keys.
#include "runtime/value/argv_walk.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ombrix {
namespace {

// Pins down which subscripts count as operand indexes and how the walk steps through them. Each
// call to nextArgvIndex gets the least index to consider and yields the least present one below
// ARGC; the caller resumes one past it. The position lives with the caller, so a step sees the
// array as it is at that moment.
TEST(ArgvWalk, IntegerSubscripts) {
  struct Case {
    const char* key;
    bool ok;
    int64_t value;
  };
  // Only the plain decimal form is accepted, so "07" and "+7" stay ordinary keys. The limit is
  // 2^53, 9007199254740992; one more is refused, as a double cannot hold it.
  const Case cases[] = {
      {"0", true, 0},
      {"7", true, 7},
      {"1000000000000000", true, 1000000000000000},
      {"9007199254740992", true, 9007199254740992},
      {"9007199254740993", false, 0},
      {"99999999999999999", false, 0},
      {"", false, 0},
      {"07", false, 0},
      {"+7", false, 0},
      {"-1", false, 0},
      {"7.0", false, 0},
      {"1e3", false, 0},
      {" 7", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that a success which stores nothing fails even for key "0".
    int64_t v = -1;
    EXPECT_EQ(argvIntegerSubscript(c.key, v), c.ok) << c.key;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.key;
    }
  }
}

// The indexes nextArgvIndex visits from `from`, as the input walk does.
std::vector<int64_t> walk(const AwkArray& a, int64_t from, double argc) {
  std::vector<int64_t> out;
  int64_t i;
  while (nextArgvIndex(a, from, argc, i)) {
    out.push_back(i);
    // Without stepping past i, the next call would find the same index again and the loop would
    // not end.
    from = i + 1;
  }
  return out;
}

TEST(ArgvWalk, VisitsPresentIndexesBelowArgcInOrder) {
  Ref<AwkArray> a = newAwkArray();
  a->set(0.0, newAwkValue("prog"));
  // Stored out of order, so the ascending results cannot come from insertion order.
  for (double i : {9e14, 3.0, 1.0, 1e14, 5e15}) a->set(i, newAwkValue("x"));
  a->set("07", newAwkValue("x"));
  a->set("-2", newAwkValue("x"));
  a->set(1.5, newAwkValue("x"));
  a->set("name", newAwkValue("x"));
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int64_t from;
    double argc;
    std::vector<int64_t> want;
  };
  // ARGC is cut to a whole number before comparing: 3.99 becomes 3, which excludes index 3, while
  // 4.5 becomes 4 and keeps it. NaN yields nothing and infinity sets no bound.
  const Case cases[] = {
      {1, 1e15, {1, 3, 100000000000000, 900000000000000}},
      {1, 1e300, {1, 3, 100000000000000, 900000000000000, 5000000000000000}},
      {1, inf, {1, 3, 100000000000000, 900000000000000, 5000000000000000}},
      {2, 9e14, {3, 100000000000000}},
      {1, 4.5, {1, 3}},
      {1, 3.99, {1}},
      {1, 3.0, {1}},
      {1, 1.0, {}},
      {1, -1e300, {}},
      {1, std::nan(""), {}},
      {4, 99.0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(*a, c.from, c.argc), c.want) << c.argc;
  // The walk creates nothing.
  EXPECT_EQ(a->len(), 10);
}

TEST(ArgvWalk, SeesElementsChangedBetweenSteps) {
  Ref<AwkArray> a = newAwkArray();
  a->set(1.0, newAwkValue("f"));
  a->set(4.0, newAwkValue("g"));
  for (double argc : {6.0, 1e15}) {
    int64_t i = 0;
    ASSERT_TRUE(nextArgvIndex(*a, 1, argc, i));
    EXPECT_EQ(i, 1);
    // Index 4 goes and 2000000 appears after the first step. The second step must then find
    // nothing under an ARGC of 6, but 2000000 under 1e15.
    a->del(4.0);
    a->set(2e6, newAwkValue("h"));
    const bool found = nextArgvIndex(*a, 2, argc, i);
    EXPECT_EQ(found, argc > 2e6) << argc;
    if (found) {
      EXPECT_EQ(i, 2000000);
    }
    // Restores the starting elements for the next ARGC.
    a->del(2e6);
    a->set(4.0, newAwkValue("g"));
  }
}

}  // namespace
}  // namespace ombrix
