// AwkValue construction, flags, ownership of boxes and strings, the in-place
// setters that keep field assignment and append loops allocation-free, the
// strnum decision, the byte-key table and the fatal error.
#include "runtime/value/awk_value.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

std::string text(const Str& s) { return std::string(s.view()); }

// A box that counts its destructions.
struct CountedBox : RtObject {
  // The counter is shared by all tests in the process, so each test that uses it sets it to 0
  // first.
  static inline int destroyed = 0;
  CountedBox()
      : RtObject(RtTag::rtCollection, [](RtObject* o) {
          // The last release runs this function through the RtObject pointer. It counts first and
          // then deletes as the real type.
          ++destroyed;
          delete static_cast<CountedBox*>(o);
        }) {}
};

TEST(AwkValue, ConstructorFlags) {
  struct Case {
    const char* what;
    AwkValue v;
    uint8_t flags;
    uint8_t kind;
  } cases[] = {
      {"string", newAwkValue("abc"), 13, vekScalar},
      {"field", newAwkValueFromField("12"), 21, vekScalar},
      {"uninit", newAwkValueUninit(), 23, vekScalar},
      {"integer", newAwkValue(int64_t(-42)), 11, vekScalar},
      {"number", newAwkValueNum(0.5), 10, vekScalar},
      {"struct", newAwkValueStruct(nullptr), 8, vekStruct},
      {"callable", newAwkValueCallable(nullptr), 8, vekCallable},
      {"bytes", newAwkValueBytes(nullptr), 8, vekBytes},
      {"vector", newAwkValueVec(nullptr), 12, vekVec},
      {"mapped", newAwkValueMapped(nullptr), 12, vekMappedFile},
  };
  for (const Case& c : cases) {
    // Null boxes are enough here, since only flags and kind are compared. The values 13 for a
    // string and 21 for a field return in later tests as the state expected after an append or a
    // field assignment.
    EXPECT_EQ(c.v.flags, c.flags) << c.what;
    EXPECT_EQ(c.v.extKind, c.kind) << c.what;
  }
  AwkValue n = newAwkValue(int64_t(-42));
  // The integer constructor fills in the text as well as the number. newAwkValueNum leaves the
  // text empty, which decides later whether tryAppendStr accepts the value.
  EXPECT_EQ(text(n.strVal), "-42");
  EXPECT_EQ(n.numVal, -42);
  EXPECT_EQ(text(toStr(newAwkValueUninit())), "");
  EXPECT_EQ(toNum(newAwkValueUninit()), 0);
  // A default-constructed value reads as "0", unlike the uninitialized value above, which reads as
  // empty text.
  EXPECT_EQ(text(toStr(AwkValue())), "0");
}

TEST(AwkValue, CopiesShareTheBoxAndTheLastReleaseDestroysIt) {
  CountedBox::destroyed = 0;
  auto* box = new CountedBox();
  Ref<CountedBox> owner(box);
  {
    // The value takes its own reference to the box, so the owner can let go on the next line
    // without destroying it.
    AwkValue a = newAwkValueBox(box, vekCollection, 8);
    owner.reset();  // the value holds the only reference now
    AwkValue b = a;
    EXPECT_EQ(b.extRef, a.extRef);
    EXPECT_EQ(box->refCount.load(), 2);
    a = AwkValue();
    EXPECT_EQ(CountedBox::destroyed, 0);
    // A move hands over the reference without changing the count, which stays 1. The source must
    // end with a null box, or its destructor would release the same reference again.
    AwkValue c = std::move(b);
    EXPECT_EQ(b.extRef, nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(box->refCount.load(), 1);
  }
  EXPECT_EQ(CountedBox::destroyed, 1);
}

TEST(AwkValue, AssigningAValueOverItselfKeepsTheBox) {
  CountedBox::destroyed = 0;
  AwkValue a;
  {
    // This reference ends with the inner scope and leaves a as the only holder. An assignment that
    // released the old box before taking the new one would now destroy it.
    Ref<CountedBox> box(new CountedBox());
    a = newAwkValueBox(box.get(), vekCollection, 8);
  }
  AwkValue& alias = a;
  a = alias;
  // A move normally empties its source, but here source and target are one object, so the move
  // must leave the box and its count alone.
  a = std::move(alias);
  EXPECT_EQ(CountedBox::destroyed, 0);
  EXPECT_EQ(a.extRef->refCount.load(), 1);
}

TEST(AwkValue, SetFromFieldBytesDropsTheBoxAndReusesStorage) {
  CountedBox::destroyed = 0;
  AwkValue v;
  {
    Ref<CountedBox> box(new CountedBox());
    v = newAwkValueBox(box.get(), vekCollection, 8);
  }
  // Assigning field bytes turns a boxed value into a plain field: the box is released at once, and
  // flags and kind match those of newAwkValueFromField.
  setFromFieldBytes(v, "hello", 5);
  EXPECT_EQ(CountedBox::destroyed, 1);
  EXPECT_EQ(v.flags, 21);
  EXPECT_EQ(v.extKind, vekScalar);
  EXPECT_EQ(v.extRef, nullptr);
  EXPECT_EQ(text(v.strVal), "hello");

  std::string long1(40, 'a'), long2(30, 'b');
  setFromFieldBytes(v, long1.data(), int64_t(long1.size()));
  const char* storage = v.strVal.data();
  // The 30 bytes fit where 40 were stored, so the data pointer must stay the same.
  setFromFieldBytes(v, long2.data(), int64_t(long2.size()));
  EXPECT_EQ(v.strVal.data(), storage) << "the per-record assignment must not allocate";
  EXPECT_EQ(text(v.strVal), long2);
  // A negative length raises out_of_range here, while appendStrBytes below treats it as nothing to
  // append.
  EXPECT_THROW(setFromFieldBytes(v, "x", -1), std::out_of_range);
}

// A box that carries bytes, as a bytes view does.
struct TextBox : RtObject {
  // The bytes live inside the box itself, so they vanish when its last reference goes.
  char bytes[64];
  TextBox() : RtObject(RtTag::rtBytes, [](RtObject* o) { delete static_cast<TextBox*>(o); }) {
    std::memset(bytes, 'b', sizeof bytes);
  }
};

TEST(AwkValue, SetFromFieldBytesCopiesBeforeDroppingTheBoxTheBytesLiveIn) {
  auto* box = new TextBox();
  AwkValue v = newAwkValueBytes(box);  // v holds the only reference
  // The source is memory owned by the box that this call drops. Releasing the box before the copy
  // would read freed memory. The raw pointer must not be used after this line.
  setFromFieldBytes(v, box->bytes, 40);
  EXPECT_EQ(text(v.strVal), std::string(40, 'b'));
}

TEST(AwkValue, AppendToANumberAndToABox) {
  AwkValue three = newAwkValueNum(3);
  // The number has no text yet, so it is first formatted as "3". After the append the value is a
  // plain string and the number no longer counts.
  appendStrBytes(three, "x", 1);
  EXPECT_EQ(text(three.strVal), "3x");
  EXPECT_EQ(three.flags, 13);

  CountedBox::destroyed = 0;
  AwkValue coll;
  {
    Ref<CountedBox> box(new CountedBox());
    coll = newAwkValueBox(box.get(), vekCollection, 8);
  }
  appendStr(coll, "y");
  // The text form of this collection value is "0", so appending "y" gives "0y". The value becomes
  // a scalar and gives up its box.
  EXPECT_EQ(text(coll.strVal), "0y");
  EXPECT_EQ(coll.extKind, vekScalar);
  EXPECT_EQ(CountedBox::destroyed, 1);

  AwkValue s = newAwkValue("ab");
  // Zero and negative lengths leave both the text and the flags as they were.
  appendStrBytes(s, "zz", 0);
  appendStrBytes(s, "zz", -3);
  EXPECT_EQ(text(s.strVal), "ab");
  EXPECT_EQ(s.flags, 13);
}

TEST(AwkValue, AppendLoopIsLinear) {
  AwkValue acc = newAwkValue("");
  std::set<const char*> buffers;
  for (int i = 0; i < 100000; ++i) {
    ASSERT_TRUE(tryAppendStr(acc, "ab"));
    // Collects the distinct buffer addresses. 100000 appends of two bytes may use fewer than 64 of
    // them, which requires capacity that grows by a factor; growing by a small fixed amount would
    // keep moving the text.
    buffers.insert(acc.strVal.data());
  }
  EXPECT_EQ(acc.strVal.size(), 200000u);
  EXPECT_LT(buffers.size(), 64u);
}

TEST(AwkValue, TryAppendAcceptsOnlyPlainCachedStrings) {
  struct Case {
    const char* what;
    AwkValue v;
    bool accepted;
    const char* after;
  } cases[] = {
      {"string", newAwkValue("s"), true, "s!"},
      {"integer with text", newAwkValue(int64_t(12)), true, "12!"},
      {"field", newAwkValueFromField("f"), false, "f"},
      {"number without text", newAwkValueNum(1.5), false, ""},
      {"vector", newAwkValueVec(nullptr), false, ""},
  };
  for (Case& c : cases) {
    // The flags are saved first, because a refused append must leave the value untouched so that
    // the caller can still take the slower path.
    uint8_t flags = c.v.flags;
    EXPECT_EQ(tryAppendStr(c.v, "!"), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(c.v.flags, 13) << c.what;
    } else {
      EXPECT_EQ(c.v.flags, flags) << c.what;
    }
    EXPECT_EQ(text(c.v.strVal), c.after) << c.what;
  }
}

TEST(AwkValue, AppendOfTheValueItsOwnText) {
  AwkValue v = newAwkValue(std::string(20, 'k'));
  // The source lies in the buffer that has to grow from 20 to 40 bytes. The append must not read
  // it through the old pointer once the buffer has moved.
  appendStrBytes(v, v.strVal.data(), int64_t(v.strVal.size()));
  EXPECT_EQ(text(v.strVal), std::string(40, 'k'));
}

TEST(AwkValue, ClassifyMakesTheStrnumDecisionOnce) {
  // Blanks around the digits do not stop field text from counting as a number, whereas the
  // trailing letter in "12x" below does.
  AwkValue num = newAwkValueFromField(" 12 ");
  classifyValue(num);
  EXPECT_EQ(num.flags & (flagClassified | flagIsStr | flagNumValid), flagClassified | flagNumValid);
  EXPECT_EQ(num.numVal, 12);
  AwkValue word = newAwkValueFromField("12x");
  classifyValue(word);
  EXPECT_TRUE(word.flags & flagIsStr);
  AwkValue re = newAwkValueBox(nullptr, vekRegex, flagStrValid);
  // The text looks numeric, but a regex value is decided by its kind and stays a string.
  re.strVal = Str("1");
  classifyValue(re);
  EXPECT_TRUE(re.flags & flagIsStr);
  AwkValue constant = newAwkValue("5");
  classifyValue(constant);
  EXPECT_EQ(constant.flags, 13) << "a classified value is never reclassified";
}

TEST(AwkValue, ByteKeyTable) {
  EXPECT_EQ(text(ombrixByteKeyTab[65]), "A");
  // The entry after the 256 byte values is the empty string, so the table has an index for "no
  // byte" as well.
  EXPECT_EQ(text(ombrixByteKeyTab[256]), "");
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(ombrixByteKeyTab[i].size(), 1u);
    // Plain char may be signed, so without the cast the entries from 128 up would compare as
    // negative numbers.
    ASSERT_EQ(static_cast<unsigned char>(ombrixByteKeyTab[i][0]), i);
  }
}

TEST(AwkValue, FatalErrorCarriesItsMessage) {
  try {
    ombrixRaiseFatal("ombrix: boom");
    // Reached only if the raise call returns, which it must not do.
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "ombrix: boom");
    // Catching by the base class and then casting shows that the thrown object is an AwkFatalError
    // and also works for handlers that know only std::exception.
    EXPECT_NE(dynamic_cast<const AwkFatalError*>(&e), nullptr);
  }
  EXPECT_STREQ(AwkFatalError::kName, "AwkFatalError");
}

// A new field in AwkValue can push its size past 40 bytes and fail here, which makes the growth a
// deliberate decision.
TEST(AwkValue, RecordStaysSmall) { EXPECT_LE(sizeof(AwkValue), 40u); }

}  // namespace
}  // namespace ombrix
