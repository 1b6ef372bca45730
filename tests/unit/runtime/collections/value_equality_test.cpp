// Value equality and the number test: numbers by IEEE comparison, classified
// strings by bytes, input text by the strnum rule, CONVFMT comparison text,
// and boxes through the hook table.
#include "runtime/collections/value_equality.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/collections/collections.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Checks equality between values, the text used for comparing, and the test for numbers, using
// tables of short cases. The static moduleInit object runs initCollectionsModule before main, and
// so before any test here compares lists. Most tests only read their values; the one about
// comparison text changes global formatter settings and puts them back at its end.
struct ModuleInit {
  ModuleInit() { initCollectionsModule(); }
} moduleInit;

AwkValue N(double x) { return newAwkValueNum(x); }
AwkValue S(const char* s) { return newAwkValue(s); }
AwkValue F(const char* s) { return newAwkValueFromField(s); }
AwkValue L(std::vector<AwkValue> xs) { return awkValueList(xs.data(), xs.size()); }

TEST(ValueEquality, Scalars) {
  // S makes a string constant and F makes input text. Input text that looks like a number compares
  // as one, so F("1.0") equals 1, while S("1.0") does not and is compared by its bytes. An
  // uninitialized value equals both 0 and the empty string.
  struct Case {
    AwkValue a, b;
    bool equal;
  } cases[] = {
      {N(1), N(1.0), true},
      {N(std::nan("")), N(std::nan("")), false},
      {N(0), N(-0.0), true},
      {S("abc"), S("abc"), true},
      {S("1.0"), S("1"), false},
      {F("1.0"), N(1), true},
      {S("1.0"), N(1), false},
      {F(" 12 "), newAwkValue(int64_t(12)), true},
      {F("abc"), S("abc"), true},
      {newAwkValueUninit(), N(0), true},
      {newAwkValueUninit(), S(""), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(awkEqualValues(c.a, c.b), c.equal) << toStr(c.a).view() << " / " << toStr(c.b).view();
    // Swapping the operands must not change the answer.
    EXPECT_EQ(awkEqualValues(c.b, c.a), c.equal);
  }
  AwkValue field = F("1.0");
  awkEqualValues(field, N(1));
  EXPECT_EQ(field.flags & flagClassified, 0);  // arguments are not changed
}

// The format argument is ignored. The fixed two decimals show in the result that this formatter
// was the one called.
Str fixedTwo(std::string_view, double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return Str(buf);
}
Str sixG(std::string_view, double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", x);
  return Str(buf);
}

TEST(ValueEquality, ComparisonTextFollowsConvfmt) {
  // The formatter, its format and the set flag are process-wide, so all three are saved and later
  // restored together for the other tests.
  NumFormatter savedF = cmpNumFormatter;
  Str savedC = cmpConvfmt;
  bool savedSet = cmpConvfmtSet;
  cmpNumFormatter = &sixG;
  setCmpConvfmt(Str("%.6g"));
  EXPECT_TRUE(awkEqualValues(N(0.1), S("0.1")));
  cmpNumFormatter = &fixedTwo;
  setCmpConvfmt(Str("%.2f"));
  // With two decimals 0.1 becomes "0.10", which no longer matches the bytes of "0.1".
  EXPECT_FALSE(awkEqualValues(N(0.1), S("0.1")));
  EXPECT_EQ(cmpStr(N(0.1)).view(), "0.10");
  // An integral number bypasses the formatter, which would have made it "3.00".
  EXPECT_EQ(cmpStr(N(3)).view(), "3");
  cmpNumFormatter = savedF;
  cmpConvfmt = savedC;
  cmpConvfmtSet = savedSet;
}

TEST(ValueEquality, BoxesThroughTheirHooks) {
  AwkValue a = L({N(1), N(2)}), b = L({N(1), N(2)}), c = L({N(2)});
  EXPECT_TRUE(awkEqualValues(a, b));
  EXPECT_FALSE(awkEqualValues(a, c));
  // A list meets a string through its printed text, so the space after the comma matters.
  EXPECT_TRUE(awkEqualValues(a, S("[1, 2]")));
  EXPECT_FALSE(awkEqualValues(a, S("[1,2]")));
  Ref<DorrikinCollection> fn = newCollection(ckList);  // any box stands for a callable
  AwkValue f = newAwkValueCallable(fn.get());
  EXPECT_TRUE(awkEqualValues(f, f));
  // Callables compare by identity: another box with the same empty contents is not equal.
  EXPECT_FALSE(awkEqualValues(f, newAwkValueCallable(newCollection(ckList).get())));
  EXPECT_FALSE(awkEqualValues(f, S("function")));
}

TEST(ValueEquality, IsNumberValue) {
  Ref<DorrikinCollection> box = newCollection(ckList);
  struct Case {
    AwkValue v;
    bool number;
  } cases[] = {
      {S("10"), false},
      {F("10"), true},
      {F("10abc"), false},
      {N(3), true},
      {newAwkValueStruct(box.get()), true},
      {L({}), true},
  };
  // The string constant "10" is not a number although the input text "10" is. The struct and list
  // values count as numbers.
  for (const Case& c : cases) EXPECT_EQ(isNumberValue(c.v), c.number) << toStr(c.v).view();
}

}  // namespace
}  // namespace ombrix
