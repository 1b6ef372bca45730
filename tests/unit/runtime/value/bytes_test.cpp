// Byte strings: construction, index and slice reads and writes, sharing of
// storage between slices, freezing, equality and the hook-table slots.
#include "runtime/value/bytes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"
#include "unit/runtime/fatal_of.hpp"

namespace ombrix {
namespace {

class BytesTest : public ::testing::Test {
 protected:
  // Runs before each test in the fixture, so the call has to tolerate being repeated within one
  // process.
  void SetUp() override { initBytesModule(); }
};

using testing::fatalOf;

std::string textOf(const AwkValue& v) { return std::string(toStr(v).view()); }

// Index writes and slice writes to frozen storage both end with this same message.
const char* kFrozen = "ombrix: cannot modify a frozen bytes value (value is immutable)";

TEST_F(BytesTest, IndexReadsByteCodes) {
  AwkValue b = bytesCtorValue(newAwkValue("abc"));
  EXPECT_EQ(b.extKind, vekBytes);
  EXPECT_EQ(toNum(bytesGetIndex(b, 1)), 98);
  EXPECT_EQ(toNum(bytesGetIndex(b, 1.9)), 98);
  // The index is truncated toward zero before the range check, so -0.5 becomes 0 and reads "a",
  // code 97, while -1 is an error.
  EXPECT_EQ(toNum(bytesGetIndex(b, -0.5)), 97);
  // Only the number is ready. The text of the byte code is left for whoever needs it.
  EXPECT_EQ(bytesGetIndex(b, 0).flags, flagNumValid | flagClassified);
  EXPECT_EQ(fatalOf([&] { bytesGetIndex(b, 3); }), "ombrix: bytes index 3 out of range (length 3)");
  EXPECT_EQ(fatalOf([&] { bytesGetIndex(b, -1); }),
            "ombrix: bytes index -1 out of range (length 3)");
  // An empty message means that no fatal error was raised.
  EXPECT_EQ(fatalOf([&] { bytesGetIndex(b, NAN); }), "");  // NaN is index 0
}

TEST_F(BytesTest, StoredByteIsLowEightBitsOfTruncation) {
  struct Case {
    double in;
    // Only the low eight bits are kept: 511 is 0x1FF and gives 255, 256 gives 0, and -2 gives 254.
    // The results for the huge inputs match a clamp to the int64_t limits, whose low bytes are 255
    // and 0.
    int stored;
  } cases[] = {{511, 255}, {-2, 254},   {2.9, 2},   {256, 0}, {-1, 255},
               {NAN, 0},   {1e30, 255}, {-1e30, 0}, {65, 65}};
  for (const Case& c : cases) {
    AwkValue b = newBytesValue(std::string_view("xyz"));
    AwkValue r = bytesSetIndex(b, 0, c.in);
    // The write returns the byte as stored, not the number that was passed in.
    EXPECT_EQ(toNum(r), c.stored) << c.in;
    EXPECT_EQ(toNum(bytesGetIndex(b, 0)), c.stored) << c.in;
  }
}

TEST_F(BytesTest, SetIndexChecksFrozenBeforeRange) {
  AwkValue f = bytesViewValue(newAwkValue("ab"));
  // Index 9 is also out of range, so the message shows which of the two checks runs first.
  EXPECT_EQ(fatalOf([&] { bytesSetIndex(f, 9, 1); }), kFrozen);
  AwkValue m = newBytesValue(std::string_view("ab"));
  EXPECT_EQ(fatalOf([&] { bytesSetIndex(m, 2, 1); }),
            "ombrix: bytes index 2 out of range (length 2)");
}

TEST_F(BytesTest, SlicesShareStorageAndFreezing) {
  AwkValue b = newBytesValue(std::string_view("abcd"));
  AwkValue s = bytesGetSlice(b, 1, 3);
  EXPECT_EQ(textOf(s), "bc");
  // Offset 0 of the slice is offset 1 of b, so the write appears in b as "aXcd".
  bytesSetIndex(s, 0, 'X');
  EXPECT_EQ(textOf(b), "aXcd");
  // Freezing acts on the shared storage and not on the one view, so b refuses writes as well.
  freezeBytesValue(s);
  EXPECT_EQ(fatalOf([&] { bytesSetIndex(b, 0, 1); }), kFrozen);
  // A slice of a frozen view is frozen.
  AwkValue t = bytesGetSlice(b, 0, 1);
  EXPECT_EQ(fatalOf([&] { bytesSetIndex(t, 0, 1); }), kFrozen);
}

TEST_F(BytesTest, SliceBounds) {
  AwkValue b = newBytesValue(std::string_view("abc"));
  // An empty range is valid and still gives a bytes value, not an empty string.
  EXPECT_EQ(textOf(bytesGetSlice(b, 2, 2)), "");
  EXPECT_EQ(bytesGetSlice(b, 2, 2).extKind, vekBytes);
  EXPECT_EQ(textOf(bytesGetSlice(b, 0, 3)), "abc");
  struct Case {
    double lo, hi;
    const char* msg;
  } bad[] = {
      {3, 2, "ombrix: bytes slice [3:2] out of range (length 3)"},
      {0, 4, "ombrix: bytes slice [0:4] out of range (length 3)"},
      {-1, 2, "ombrix: bytes slice [-1:2] out of range (length 3)"},
  };
  for (const Case& c : bad) EXPECT_EQ(fatalOf([&] { bytesGetSlice(b, c.lo, c.hi); }), c.msg);
}

TEST_F(BytesTest, SliceAssignmentGivesTheViewNewStorage) {
  AwkValue b = newBytesValue(std::string_view("abc"));
  AwkValue copy = b;
  AwkValue before = bytesGetSlice(b, 0, 3);
  // One byte is replaced by two, so the value needs storage of a new size. The view object is
  // pointed at it: the copy shares that view and sees the change, while the slice has its own view
  // and stays on the old storage.
  AwkValue r = bytesSetSlice(b, 0, 1, newAwkValue("XY"));
  EXPECT_EQ(textOf(b), "XYbc");
  EXPECT_EQ(textOf(copy), "XYbc");  // copies share the view
  EXPECT_EQ(textOf(r), "XYbc");
  EXPECT_EQ(textOf(before), "abc");  // the earlier slice keeps the old bytes
  // The new storage is private: writing b leaves `before` alone.
  bytesSetIndex(b, 3, 'z');
  EXPECT_EQ(textOf(before), "abc");
  EXPECT_EQ(textOf(b), "XYbz");
}

TEST_F(BytesTest, SliceAssignmentForms) {
  struct Case {
    const char* start;
    double lo, hi;
    const char* with;
    const char* out;
  } cases[] = {
      {"abcdef", 1, 3, "", "adef"}, {"abc", 3, 3, "de", "abcde"}, {"abc", 0, 0, "_", "_abc"},
      {"abc", 0, 3, "", ""},        {"", 0, 0, "xyz", "xyz"},     {"abc", 1, 2, "12345", "a12345c"},
  };
  for (const Case& c : cases) {
    AwkValue b = newBytesValue(std::string_view(c.start));
    bytesSetSlice(b, c.lo, c.hi, newAwkValue(c.with));
    EXPECT_EQ(textOf(b), c.out) << c.start << " " << c.lo << ":" << c.hi << " " << c.with;
  }
  // The replacement may be the value itself or a slice of its storage.
  AwkValue b = newBytesValue(std::string_view("abc"));
  // The replacement is the value being changed, so its bytes have to be read before the view moves
  // to the new storage: "a", then "abc", then "c" gives "aabcc".
  bytesSetSlice(b, 1, 2, b);
  EXPECT_EQ(textOf(b), "aabcc");
  AwkValue s = bytesGetSlice(b, 0, 2);
  // s holds "aa" from the same storage. It replaces the "c" at offset 4, so "aabc" is followed by
  // "aa".
  bytesSetSlice(b, 4, 5, s);
  EXPECT_EQ(textOf(b), "aabcaa");
}

TEST_F(BytesTest, SliceAssignmentFailuresLeaveTheValue) {
  AwkValue f = bytesViewValue(newAwkValue("abc"));
  EXPECT_EQ(fatalOf([&] { bytesSetSlice(f, 0, 1, newAwkValue("x")); }), kFrozen);
  AwkValue b = newBytesValue(std::string_view("abc"));
  EXPECT_EQ(fatalOf([&] { bytesSetSlice(b, 2, 1, newAwkValue("x")); }),
            "ombrix: bytes slice [2:1] out of range (length 3)");
  // The bounds are checked before anything is changed, so a failed assignment leaves the old
  // content.
  EXPECT_EQ(textOf(b), "abc");
}

TEST_F(BytesTest, NonBytesValuesAreRefused) {
  AwkValue s = newAwkValue("abc");
  const std::string kType = "ombrix: type error: expected bytes value";
  EXPECT_EQ(fatalOf([&] { bytesGetIndex(s, 0); }), kType);
  EXPECT_EQ(fatalOf([&] { bytesSetIndex(s, 0, 1); }), kType);
  EXPECT_EQ(fatalOf([&] { bytesGetSlice(s, 0, 1); }), kType);
  EXPECT_EQ(fatalOf([&] { bytesSetSlice(s, 0, 1, s); }), kType);
  // The conversion to a string reports its own message, not the general type error of the index
  // and slice calls.
  EXPECT_EQ(fatalOf([&] { bytesToStrValue(s); }), "ombrix: to_str expects a bytes value");
  EXPECT_EQ(fatalOf([&] { bytesToStrValue(AwkValue()); }), "ombrix: to_str expects a bytes value");
  // A foreign box in a bytes value is the conversion error, not a crash.
  Ref<DorrikinBytes> real = newDorrikinBytes(std::string_view("x"));
  // The kind says bytes, but the box is the storage object and not a view of it. The kind alone is
  // therefore not enough, and the type of the box has to be checked before use.
  AwkValue wrong = newAwkValueBox(real->buf.get(), vekBytes, flagClassified);
  EXPECT_NE(fatalOf([&] { bytesGetIndex(wrong, 0); }), "");
  EXPECT_NE(fatalOf([&] { toStr(wrong); }), "");
}

TEST_F(BytesTest, FrozenViewOfANumber) {
  // The number is viewed through its text "12", so the bytes are the codes 49 and 50.
  AwkValue b = bytesViewValue(newAwkValue(int64_t(12)));
  EXPECT_EQ(toNum(bytesGetIndex(b, 0)), 49);
  EXPECT_EQ(toNum(bytesGetIndex(b, 1)), 50);
  EXPECT_EQ(fatalOf([&] { bytesSetIndex(b, 0, 1); }), kFrozen);
}

TEST_F(BytesTest, CtorCopiesInMemoryBytes) {
  AwkValue a = newBytesValue(std::string_view("abc"));
  // The constructor makes a new view over copied bytes, so the write to b below does not reach a.
  // newBytesValue, checked at the end, only shares the existing view.
  AwkValue b = bytesCtorValue(a);
  EXPECT_NE(a.extRef, b.extRef);
  bytesSetIndex(b, 0, 'z');
  EXPECT_EQ(textOf(a), "abc");
  // Copying a frozen value gives a mutable one.
  AwkValue c = bytesCtorValue(bytesViewValue(newAwkValue("q")));
  // The copy does not inherit the frozen state, which belongs to the source's storage.
  EXPECT_EQ(toNum(bytesSetIndex(c, 0, 'r')), 'r');
  // newBytesValue of a bytes value shares the view.
  EXPECT_EQ(newBytesValue(a).extRef, a.extRef);
}

TEST_F(BytesTest, ToStrAndStringForm) {
  // The NUL in the middle must survive each conversion, so lengths are passed along and not found
  // by scanning.
  AwkValue b = newBytesValue(std::string_view("a\0b", 3));
  AwkValue s = bytesToStrValue(b);
  EXPECT_EQ(s.flags, flagStrValid | flagIsStr | flagClassified);
  EXPECT_EQ(s.strVal.view(), std::string_view("a\0b", 3));
  EXPECT_EQ(toStr(bytesToStrValue(newBytesValue(std::string_view()))).view(), "");
  EXPECT_EQ(toStr(b).view(), std::string_view("a\0b", 3));
  // A null view is formatted as empty text.
  EXPECT_EQ(formatBytes(nullptr).view(), "");
}

TEST_F(BytesTest, Equality) {
  Ref<DorrikinBytes> a = newDorrikinBytes(std::string_view("abc"));
  Ref<DorrikinBytes> b = newDorrikinBytes(std::string_view("xabc"));
  // A view of b's storage from offset 1 with length 3, which reads "abc". It equals a although the
  // two share no storage, so equality compares content.
  Ref<DorrikinBytes> tail(new DorrikinBytes(b->buf, 1, 3));
  Ref<DorrikinBytes> e1 = newDorrikinBytes(std::string_view());
  Ref<DorrikinBytes> e2 = newDorrikinBytes(std::string_view());
  EXPECT_TRUE(bytesEqual(a.get(), tail.get()));
  EXPECT_FALSE(bytesEqual(a.get(), b.get()));
  EXPECT_TRUE(bytesEqual(e1.get(), e2.get()));
  // Null equals only null, and both arguments have to be checked before either is read.
  EXPECT_FALSE(bytesEqual(a.get(), nullptr));
  EXPECT_TRUE(bytesEqual(nullptr, nullptr));
  // The hook must give the same answers as the direct call, including those for null.
  EXPECT_TRUE(valueHooks.bytesEqualHandler(a.get(), tail.get()));
  EXPECT_TRUE(valueHooks.bytesEqualHandler(nullptr, nullptr));
  EXPECT_FALSE(valueHooks.bytesEqualHandler(a.get(), nullptr));
}

TEST_F(BytesTest, SequenceAndPointer) {
  std::vector<unsigned char> seq = {0, 255, 7};
  AwkValue v = newBytesValue(seq);
  // The reference points into the box held by v, so v has to outlive it.
  const DorrikinBytes& b = requireBytesView(v);
  EXPECT_EQ(bytesToSeq(&b), seq);
  // The byte comes back as 255, so the bytes are read as unsigned.
  EXPECT_EQ(bytesPtr(&b)[1], 255);
  EXPECT_EQ(bytesAt(b, 2), 7);
  EXPECT_EQ(bytesPtr(nullptr), nullptr);
  EXPECT_TRUE(bytesToSeq(nullptr).empty());
  Ref<DorrikinBytes> empty = newDorrikinBytes(std::string_view());
  // An empty value gives a null pointer, the same as a null view, so callers must go by the length
  // before reading through it.
  EXPECT_EQ(bytesPtr(empty.get()), nullptr);
}

}  // namespace
}  // namespace ombrix
