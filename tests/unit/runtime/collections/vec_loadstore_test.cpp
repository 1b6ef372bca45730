// Vec loads and stores over bytes values, Lists and the three AWK array
// representations: raw lane bytes, range and key checks before any lane
// moves, frozen targets, and the exact u64 patterns of typed native Lists.
#include "runtime/collections/vec_loadstore.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/collections/collections.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_int_array.hpp"
#include "runtime/value/awk_num_array.hpp"
#include "runtime/value/bytes.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/collections/vec_test_util.hpp"

namespace ombrix {
namespace {

using namespace vectest;
using VecLoadStoreTest = VecFixture;

// Tests rtVecLoad and rtVecStore against bytes values, Lists and three AWK array types. The
// successful cases compare the printed Vec or the target's contents, and the refused ones compare
// the exact message caught by fatalOf, where an empty text means no error. After many refusals the
// target is read again, because a store has to check its whole range before it writes the first
// lane. The value 18446744073709551615 recurs since a double cannot hold it, which shows how each
// target keeps large u64 lanes.
AwkValue bytesOf(std::initializer_list<unsigned char> bs) {
  return newBytesValue(std::vector<unsigned char>(bs));
}
std::string hexOf(const AwkValue& b) {
  std::string out;
  static const char* d = "0123456789abcdef";
  for (unsigned char c : requireBytesView(b).view()) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}
AwkValue listOf(std::initializer_list<AwkValue> xs) { return awkValueList(xs.begin(), xs.size()); }

TEST_F(VecLoadStoreTest, BytesRoundTrip) {
  // Lanes lie in memory with the low byte first, so 01 00 00 00 is 1. The second group is -1 as
  // i32 and 4294967295 as u32.
  AwkValue b = bytesOf({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  AwkValue s = rtVecLoad(S("i32"), I(2), b, I(0));
  EXPECT_EQ(textOf(s), "Vec[i32, 2](1, -1)");
  AwkValue u = rtVecLoad(S("u32"), I(2), b, I(0));
  EXPECT_EQ(textOf(u), "Vec[u32, 2](1, 4294967295)");
  AwkValue dst = bytesOf({9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  // The offset counts bytes, not lanes, and need not be aligned. Eight bytes go to positions 1 to
  // 8, both outer 09 bytes stay, and the call returns the stored Vec itself.
  EXPECT_EQ(rtVecStore(dst, I(1), u).extRef, u.extRef);
  EXPECT_EQ(hexOf(dst), "0901000000ffffffff09");
}

TEST_F(VecLoadStoreTest, BytesRangesAndFrozen) {
  AwkValue b16 = newBytesValue(std::string(16, 'a'));
  // Four i32 lanes take exactly 16 bytes, so a range ending at the length is allowed.
  EXPECT_EQ(fatalOf([&] { rtVecLoad(S("i32"), I(4), b16, I(0)); }), "");
  // The ranges in the messages are in bytes: offset 1 plus 16 gives 17. The text "x" is accepted
  // as an offset and must count as 0, the only offset at which 16 bytes fit.
  struct Row {
    std::string got;
    const char* want;
  } rows[] = {
      {fatalOf([&] { rtVecLoad(S("i32"), I(4), b16, I(1)); }),
       "load: offset 1..17 out of range for bytes of length 16"},
      {fatalOf([&] { rtVecLoad(S("i32"), I(4), b16, I(-1)); }),
       "load: offset -1..15 out of range for bytes of length 16"},
      {fatalOf([&] { rtVecStore(b16, I(9), rtVecSplat(S("i64"), I(1), I(1))); }),
       "store: offset 9..17 out of range for bytes of length 16"},
      {fatalOf([&] { rtVecLoad(S("i32"), I(3), b16, I(0)); }),
       "Vec lane count must be a power of two (got 3)"},
      {fatalOf([&] { rtVecLoad(S("i32"), I(4), b16, S("x")); }), ""},
      {fatalOf([&] { rtVecStore(b16, I(0), I(3)); }), "store expects a Vec, got the scalar 3"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
  AwkValue frozen = bytesOf({1, 2, 3, 4});
  freezeBytesValue(frozen);
  EXPECT_EQ(textOf(rtVecLoad(S("u8"), I(4), frozen, I(0))), "Vec[u8, 4](1, 2, 3, 4)");
  // Offset 100 is far out of range as well, but the frozen error is reported first. Loading from
  // the frozen value still works.
  EXPECT_EQ(fatalOf([&] { rtVecStore(frozen, I(100), rtVecSplat(S("u8"), I(1), I(0))); }),
            "ombrix: cannot modify a frozen bytes value (value is immutable)");
  EXPECT_EQ(hexOf(frozen), "01020304");
}

TEST_F(VecLoadStoreTest, UnusableSourcesAndTargets) {
  AwkValue dict = awkValueDict(nullptr, 0, nullptr, 0);
  AwkValue v = rtVecSplat(S("i8"), I(16), I(0));
  // The message names what was passed: a collection by its kind, a scalar by its text, a Vec by
  // its lane type and count.
  struct Row {
    std::string got;
    const char* want;
  } rows[] = {
      {fatalOf([&] { rtVecLoad(S("i8"), I(1), dict, I(0)); }),
       "load expects a bytes, List, or array view, got Dict"},
      {fatalOf([&] { rtVecLoad(S("i8"), I(1), I(5), I(0)); }),
       "load expects a bytes, List, or array view, got scalar 5"},
      {fatalOf([&] { rtVecLoad(S("i8"), I(1), v, I(0)); }),
       "load expects a bytes, List, or array view, got Vec[i8, 16]"},
      {fatalOf([&] { rtVecStore(dict, I(0), v); }),
       "store expects a bytes, List, or array view, got Dict"},
      {fatalOf([&] { rtVecStore(S("t"), I(0), v); }),
       "store expects a bytes, List, or array view, got scalar t"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST_F(VecLoadStoreTest, ListLoads) {
  AwkValue l3 = listOf({I(1), S("2"), I(3)});
  // The offset counts elements for a List, and the string "2" is converted to a number for its
  // lane.
  EXPECT_EQ(textOf(rtVecLoad(S("i64"), I(2), l3, I(1))), "Vec[i64, 2](2, 3)");
  EXPECT_EQ(fatalOf([&] { rtVecLoad(S("i64"), I(2), l3, I(2)); }),
            "load: slice [2..4) out of range for List of length 3");
  AwkValue nested = listOf({I(1), listOf({I(2)})});
  // Only the elements that are loaded get converted, so the nested list at index 1 does no harm
  // until a second lane reaches it.
  EXPECT_EQ(textOf(rtVecLoad(S("i8"), I(1), nested, I(0))), "Vec[i8, 1](1)");
  EXPECT_EQ(fatalOf([&] { rtVecLoad(S("i8"), I(2), nested, I(0)); }),
            "Vec lane value must be a number, got a collection");
  int64_t items[] = {300, -1};
  AwkValue native = newAwkValue(newTypedIntListCollection("int", "", items, 2).get());
  // Values are cut to the lane width: 300 - 256 = 44, and -1 becomes 255.
  EXPECT_EQ(textOf(rtVecLoad(S("u8"), I(2), native, I(0))), "Vec[u8, 2](44, 255)");
}

TEST_F(VecLoadStoreTest, ListStores) {
  // The value is passed as text because a double would round it to two to the 64th.
  AwkValue ones = rtVecSplat(S("u64"), I(1), S("18446744073709551615"));
  int64_t items[] = {0, 0};
  AwkValue typed = newAwkValue(newTypedIntListCollection("u64", "", items, 2).get());
  rtVecStore(typed, I(1), ones);
  // Native storage is signed 64-bit, so the all-ones pattern appears as -1.
  EXPECT_EQ(heldCollection(typed)->list().listIntData[1], -1);
  AwkValue boxed = listOf({I(0)});
  rtVecStore(boxed, I(0), ones);
  const CollectionVal& cv = heldCollection(boxed)->list().listData[0];
  // A boxed element carries the exact digits as its string part, next to a number part that is
  // only the nearest double.
  EXPECT_EQ(std::string(cv.scalarVal.strVal.view()), "18446744073709551615");
  EXPECT_EQ(cv.scalarVal.numVal, 18446744073709551615.0);
  AwkValue l2 = listOf({I(7), I(8)});
  EXPECT_EQ(fatalOf([&] { rtVecStore(l2, I(1), rtVecSplat(S("i8"), I(2), I(1))); }),
            "store: slice [1..3) out of range for List of length 2");
  awkFreezeCollectionValue(l2);
  EXPECT_EQ(fatalOf([&] { rtVecStore(l2, I(0), rtVecSplat(S("i8"), I(1), I(1))); }),
            "ombrix: cannot modify a frozen collection (value is immutable)");
  // Neither the range error nor the frozen error may leave a partly written list.
  EXPECT_EQ(textOf(l2), "[7, 8]");
}

TEST_F(VecLoadStoreTest, ListStoreDoesNotReachCopies) {
  AwkValue a = cowShareValue(listOf({I(1), I(2)}));  // bound to its first holder
  AwkValue b = cowShareValue(a);
  // b still shares its contents with a, so the store has to separate them before writing.
  rtVecStore(b, I(0), rtVecSplat(S("i16"), I(2), I(-5)));
  EXPECT_EQ(textOf(a), "[1, 2]");
  EXPECT_EQ(textOf(b), "[-5, -5]");
}

TEST_F(VecLoadStoreTest, ArrayLoadsCheckEveryKeyFirst) {
  Ref<AwkArray> arr = newAwkArray();
  // Keys 1, 2 and 4 leave a hole at 3. The range [1..5) needs that key, and the message names it.
  arr->set(1.0, I(10));
  arr->set(2.0, S("12"));
  arr->set(4.0, I(40));
  EXPECT_EQ(textOf(rtVecLoad(S("i32"), I(2), arr.get(), I(1))), "Vec[i32, 2](10, 12)");
  EXPECT_EQ(fatalOf([&] { rtVecLoad(S("i32"), I(4), arr.get(), I(1)); }),
            "load: slice [1..5) out of range for array (missing index 3)");
  // A negative start fails as a range, with no missing index named.
  EXPECT_EQ(fatalOf([&] { rtVecLoad(S("i32"), I(4), arr.get(), I(-1)); }),
            "load: slice [-1..3) out of range for array");
  // The cast picks one array overload. A null array must give the ordinary range error.
  EXPECT_EQ(fatalOf([&] { rtVecLoad(S("i32"), I(1), static_cast<AwkArray*>(nullptr), I(0)); }),
            "load: slice [0..1) out of range for array");
  EXPECT_FALSE(arr->contains(3.0));  // loads never create elements
  Ref<AwkIntArray> ia = newAwkIntArray(false);
  ia->set(0.0, 300);
  ia->set(1.0, -1);
  EXPECT_EQ(textOf(rtVecLoad(S("u8"), I(2), ia.get(), I(0))), "Vec[u8, 2](44, 255)");
  Ref<AwkNumArray> na = newAwkNumArray();
  na->set(5.0, 2.9);
  // The fraction is dropped, not rounded: 2.9 becomes 2.
  EXPECT_EQ(textOf(rtVecLoad(S("i8"), I(1), na.get(), I(5))), "Vec[i8, 1](2)");
}

TEST_F(VecLoadStoreTest, ArrayStores) {
  Ref<AwkIntArray> ia = newAwkIntArray(false);
  ia->set(0.0, 0);
  ia->set(1.0, 0);
  // Both lanes hold the byte 0xFF. The lane type decides how it widens, to -1 from i8 and to 255
  // from u8.
  rtVecStore(ia.get(), I(0), rtVecSplat(S("i8"), I(1), I(-1)));
  rtVecStore(ia.get(), I(1), rtVecSplat(S("u8"), I(1), I(255)));
  EXPECT_EQ(ia->get(0.0), -1);
  EXPECT_EQ(ia->get(1.0), 255);
  Ref<AwkArray> arr = newAwkArray();
  arr->set(0.0, I(1));
  arr->set(1.0, I(2));
  AwkValue v = rtVecSplat(S("u64"), I(2), S("18446744073709551615"));
  EXPECT_EQ(rtVecStore(arr.get(), I(0), v).extRef, v.extRef);
  EXPECT_EQ(textOf((*arr)[0.0]), "18446744073709551615");
  // The store needs keys 1 and 2. Key 1 exists, but the missing key 2 must stop the store before
  // key 1 is written.
  EXPECT_EQ(fatalOf([&] { rtVecStore(arr.get(), I(1), v); }),
            "store: slice [1..3) out of range for array (missing index 2)");
  EXPECT_EQ(textOf((*arr)[1.0]), "18446744073709551615");  // written by the first store only
  Ref<AwkNumArray> na = newAwkNumArray();
  na->set(0.0, 1.0);
  na->set(1.0, 1.0);
  EXPECT_EQ(fatalOf([&] { rtVecStore(na.get(), I(0), rtVecSplat(S("i32"), I(4), I(3))); }),
            "store: slice [0..4) out of range for array (missing index 2)");
  EXPECT_EQ(na->get(0.0), 1.0);  // nothing written when a key is missing
  rtVecStore(na.get(), I(0), v);
  // This array keeps plain doubles, so the lane is rounded to the nearest one and the exact digits
  // are lost.
  EXPECT_EQ(na->get(1.0), 18446744073709551615.0);
}

}  // namespace
}  // namespace ombrix
