// Set algebra over any sequence kinds: union, intersection, difference and
// subset, their neutral results for dictionaries and plain values, the
// first-wins rule for equal elements, and deep copies in the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/coll_test_util.hpp"

namespace ombrix {
namespace {

using namespace colltest;

// Elements keep the order of the left operand, then union adds new ones from the right;
// intersecting [3, 1, 2] with {2, 3} gives [3, 2]. Duplicates within the left operand collapse
// too. Field text "1" equals the number 1, but the string "1.0" does not. Dictionaries and plain
// values act as empty sequences.
TEST(SetOps, ResultsByCase) {
  struct Case {
    AwkValue got;
    const char* want;
  } cases[] = {
      {awkUnion(L({N(1), N(2), N(2)}), L({N(2), N(3)})), "[1, 2, 3]"},
      {awkUnion(L({N(1), N(1)}), D({S("a")}, {N(1)})), "[1]"},
      {awkUnion(N(1), N(2)), "[]"},
      {awkUnion(St({N(1)}), St({F("1")})), "[1]"},
      {awkUnion(St({N(1)}), St({S("1.0")})), "[1, \"1.0\"]"},
      {awkIntersection(L({N(3), N(1), N(2)}), St({N(2), N(3)})), "[3, 2]"},
      {awkIntersection(L({N(1)}), N(5)), "[]"},
      {awkIntersection(D({S("a")}, {N(1)}), L({N(1)})), "[]"},
      {awkDifference(L({N(1), N(2), N(3)}), L({N(2)})), "[1, 3]"},
      {awkDifference(L({N(1), N(1)}), N(7)), "[1]"},
      {awkDifference(N(7), L({N(1)})), "[]"},
      {awkDifference(L({N(1)}), D({S("1")}, {N(0)})), "[1]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(c.got), c.want);
    // Sets and lists print with the same brackets, so the text alone could not show which kind
    // came back.
    EXPECT_EQ(C(c.got).kind, ckSet);
  }
}

// An operand that is no sequence has no elements, so on the left it is a subset of everything, and
// on the right it contains nothing, even if a dictionary key looks like a match. Repeats don't
// count: [1, 1] fits in {1}.
TEST(SetOps, Subset) {
  struct Case {
    AwkValue a, b;
    double want;
  } cases[] = {
      {L({}), N(3), 1},
      {L({N(1)}), D({S("1")}, {N(0)}), 0},
      {D({S("a")}, {N(1)}), L({N(1)}), 1},
      {L({L({N(1), N(2)})}), L({L({N(1), N(2)})}), 1},
      {L({N(1), N(1)}), St({N(1)}), 1},
      {L({N(1), N(4)}), L({N(4)}), 0},
      {N(5), L({}), 1},
  };
  for (const Case& c : cases) {
    AwkValue r = awkIsSubset(c.a, c.b);
    EXPECT_EQ(r.numVal, c.want) << text(c.a) << " in " << text(c.b);
    EXPECT_EQ(r.flags, flagNumValid | flagClassified);
  }
}

TEST(SetOps, NativeSetsTakePartWithAllTheirElements) {
  std::vector<AwkValue> xs{N(1)};
  AwkValue s = newAwkValue(newSetCollection(xs.data(), 1).get());
  awkTagCollectionNative(s, "i64", "", "");
  C(s).set().setNativeData.push_back(NativeMapValue::ofInt(5));
  // The 5 was appended to native storage alone. Marking the boxed form stale forces the set
  // operations to take their elements from the native side; reading the old boxed data would lose
  // the 5.
  C(s).set().setDataDirty = true;
  EXPECT_EQ(text(awkUnion(s, L({N(7)}))), "[1, 5, 7]");
  EXPECT_EQ(awkIsSubset(L({N(5)}), s).numVal, 1);
}

TEST(SetOps, ResultsHoldDeepCopies) {
  AwkValue inner = L({N(1)});
  AwkValue u = awkUnion(L({inner}), L({}));
  // This pointer is borrowed from u, so u has to outlive its use below.
  DorrikinCollection* copy = C(u).set().setData[0].collVal.get();
  EXPECT_NE(copy, inner.extRef);
  // Changing the copy and then printing the source shows that the two lists share no storage,
  // which differing addresses alone would not prove.
  copy->list().listData.push_back(CollectionVal::ofScalar(N(2)));
  EXPECT_EQ(text(inner), "[1]");
  EXPECT_TRUE(C(u).elemType.empty());
  EXPECT_EQ(cowOwners(C(u)), 1);
}

}  // namespace
}  // namespace ombrix
