// The number/string rules of values: strnum test, leading-number parse, the
// default number text, string/number/truth forms by kind, comparison text and
// the typed-binding conversions. Also checks that no locale changes them.
#include "runtime/value/value_number.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_boxes.hpp"

namespace ombrix {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The sign bit of this NaN is clear, so -kNan is a distinct input whose text and sign are checked
// separately.
const double kNan = std::nan("");

// Copies the bytes, so the result stays valid after a temporary Str is gone.
std::string text(const Str& s) { return std::string(s.view()); }

struct NumText {
  double x;
  const char* expected;
};
const NumText kDefaultNumCases[] = {
    {-0.0, "0"},
    {0, "0"},
    {3, "3"},
    {-42, "-42"},
    {0.1, "0.1"},
    {1e18, "1000000000000000000"},
    {0.000001, "1e-06"},
    {1234567.5, "1.23457e+06"},
    {100000.5, "100000"},  // six significant digits
    {kInf, "+inf"},
    {-kInf, "-inf"},
    {9007199254740992.0, "9007199254740992"},
    {1e20, "100000000000000000000"},
    {9.2e18, "9200000000000000000"},
    {9223372036854775808.0, "9223372036854775808"},
    {1e30, "1.00000000000000001988462483866e+30"},
    {-1e30, "-1.00000000000000001988462483866e+30"},
    {123.456, "123.456"},
    {-0.5, "-0.5"},
};

// Kept apart from its test so that the locale test can run the same table again.
void checkDefaultNumTable() {
  for (const NumText& c : kDefaultNumCases)
    EXPECT_EQ(text(formatDefaultNum(c.x)), c.expected) << c.expected;
  // The sign of a NaN must show in its text, and both forms carry an explicit sign.
  EXPECT_EQ(text(formatDefaultNum(kNan)), "+nan");
  EXPECT_EQ(text(formatDefaultNum(-kNan)), "-nan");
}

struct NumericCase {
  const char* s;
  bool numeric;
};
// The whole text must be one decimal number, with blanks allowed at both ends, including vertical
// tab and form feed. An exponent needs at least one digit and the mantissa needs a digit on some
// side of its point. Hex, inf and nan do not qualify, even though the leading-number parse accepts
// "+inf".
const NumericCase kNumericCases[] = {
    {"  -3.5e+2\t", true}, {"0x10", false}, {"+inf", false}, {"1e", false},   {".", false},
    {".5", true},          {"5.", true},    {"", false},     {" \n ", false}, {"1 2", false},
    {"+", false},          {"-.", false},   {"1e5", true},   {"1E-5 ", true}, {"nan", false},
    {"12abc", false},      {"+.5e3", true}, {"1e+", false},  {"\v7\f", true}, {"--1", false},
};

void checkNumericTable() {
  for (const NumericCase& c : kNumericCases)
    EXPECT_EQ(isNumericString(c.s), c.numeric) << '"' << c.s << '"';
}

TEST(ValueNumber, DefaultNumberText) { checkDefaultNumTable(); }
TEST(ValueNumber, StrnumTest) { checkNumericTable(); }

// In a German locale the C library writes and reads a comma as the decimal point, so code relying
// on it would print 0.1 as "0,1" and read "1.5e3x" as 1. Running the same tables here shows that
// neither direction depends on the locale.
TEST(ValueNumber, SameResultsUnderADecimalCommaLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The name is copied because a later setlocale call may overwrite the storage the pointer refers
  // to.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
  checkDefaultNumTable();
  checkNumericTable();
  EXPECT_EQ(awkParseFloat("1.5e3x"), 1500);
  EXPECT_EQ(awkParseFloat("0.1234567891"), 0.1234567891);
  // The locale belongs to the whole process, so leaving it changed would reach the tests that run
  // later.
  std::setlocale(LC_ALL, saved.c_str());
}

// The longest decimal prefix counts and the rest is ignored: "1.5e" has no exponent digits and
// gives 1.5, and "0x1A" stops at the x and gives 0. A signed inf or nan is taken only when nothing
// but blanks surrounds it, so "+inf x" is 0. Too large an exponent gives infinity, too small a one
// gives 0.
TEST(ValueNumber, LeadingNumberParse) {
  struct Case {
    const char* s;
    double v;
  } cases[] = {
      {"12abc", 12},
      {"1e3x", 1000},
      {"0x1A", 0},
      {"-0X1A", 0},
      {"inf", 0},
      {"nan", 0},
      {"+inf", kInf},
      {"  -inf \t", -kInf},
      {"+infinity", 0},
      {"+inf x", 0},
      {"", 0},
      {" +12.5 ", 12.5},
      {"1234567890123456789", 1234567890123456789.0},
      {"0.1234567891", 0.1234567891},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0},
      {".5", 0.5},
      {"- 5", 0},
      {"abc", 0},
      {"1.5e", 1.5},
      {"000123.25", 123.25},
      {"123456789012.345", 123456789012.345},
      {"0.000123456789e5", 12.3456789},
      {"+-5", 0},
      {"--5e0000", 0},
      {"-+5", 0},
      {"-", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(awkParseFloat(c.s), c.v) << '"' << c.s << '"';
  // A NaN equals nothing and -0 equals 0, so the table's equality test could not check these two;
  // the sign bit is read instead.
  double n = awkParseFloat("-nan");
  EXPECT_TRUE(std::isnan(n));
  EXPECT_TRUE(std::signbit(n));
  EXPECT_TRUE(std::signbit(awkParseFloat("-0")));
  // A zero or negative length reads nothing and gives 0.
  EXPECT_EQ(awkParseFloatBytes("42", 0), 0);
  EXPECT_EQ(awkParseFloatBytes("42", -1), 0);
  EXPECT_EQ(awkParseFloatBytes("4211", 2), 42);  // only the range is read
}

// The short route refuses texts beyond 18 bytes, 15 digits or nine fraction digits, and those with
// an exponent. A refusal is no parse error: "1e5" is a valid number that must be read another way.
// Trailing letters do not cause one, so "12abc" is accepted.
TEST(ValueNumber, FastPathLimitsAndAgreementWithTheCLibrary) {
  struct Case {
    const char* s;
    bool ok;
  } cases[] = {
      {"  12345678.123456 ", true},    // 18 bytes
      {"  12345678.123456  ", false},  // 19 bytes
      {"1234567890123456789", false},
      {"0.123456789", true},
      {"0.1234567891", false},  // ten fraction digits
      {"123456789012345", true},
      {"1234567890123456", false},  // sixteen digits
      {"1e5", false},
      {"  7  ", true},
      {".", false},
      {"12abc", true},
  };
  for (const Case& c : cases) EXPECT_EQ(tryAsciiFastNum(c.s, std::strlen(c.s)).ok, c.ok) << c.s;
  // Every fast-path answer equals the correctly rounded value.
  unsigned seed = 12345;
  // The whole part has at most six digits and the fraction at most eight, so each text stays
  // within the limits and must be accepted. Leading zeros of the fraction are lost in to_string,
  // which does no harm because both parsers read the same finished text.
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    unsigned ip = seed % 1000000;
    seed = seed * 1103515245u + 12345u;
    unsigned fp = seed % 100000000;
    std::string s = std::to_string(ip) + "." + std::to_string(fp);
    FastNum f = tryAsciiFastNum(s.data(), s.size());
    ASSERT_TRUE(f.ok) << s;
    ASSERT_EQ(f.value, std::strtod(s.c_str(), nullptr)) << s;
  }
}

// Digits with at most one point take a shorter route: every such text, at
// every length around the route's limits, must read as the C library does.
TEST(ValueNumber, PlainDecimalTextsAgreeWithTheCLibrary) {
  // The shapes sit on both sides of the limits: 15, 16 and 17 digits, nine and ten after the
  // point. 9007199254740993 is 2^53 + 1, which no double can hold, so the result must round to
  // 9007199254740992 just as strtod does.
  const char* shapes[] = {"0",
                          "007",
                          "5.",
                          ".5",
                          "0.0",
                          "123456789012345",
                          "1234567890123456",
                          "12345678901234567",
                          "1.123456789",
                          "1.1234567891",
                          "99999999.9999999",
                          "4503599627370497",
                          "9007199254740993",
                          "1.",
                          "00000000000000000001"};
  for (const char* t : shapes) EXPECT_EQ(awkParseFloat(t), std::strtod(t, nullptr)) << t;
  EXPECT_EQ(awkParseFloat("."), 0);
  // A second point ends the number, so only "1.2" is read.
  EXPECT_EQ(awkParseFloat("1.2.3"), 1.2);
  EXPECT_EQ(awkParseFloat("12a"), 12);
  // A fixed seed makes every run try the same texts, so a failure can be repeated.
  unsigned seed = 777;
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    seed = seed * 1103515245u + 12345u;
    // The low bits of this generator repeat with a short period, so they are shifted out before
    // the remainder is taken. Lengths run from 1 to 18.
    size_t len = 1 + (seed >> 8) % 18;
    seed = seed * 1103515245u + 12345u;
    // The position runs from 0 to len + 3, and four of those values fall outside the text. With
    // len 4, half of the eight choices give no point.
    size_t dot = (seed >> 8) % (len + 4);  // beyond the length: no point
    for (size_t k = 0; k < len; ++k) {
      seed = seed * 1103515245u + 12345u;
      t += k == dot ? '.' : char('0' + (seed >> 12) % 10);
    }
    ASSERT_EQ(awkParseFloat(t), std::strtod(t.c_str(), nullptr)) << t;
  }
}

// The field reader's own parse: it takes exactly the plain decimal texts it
// can read exactly (1 to 15 digits, at most one point, at most nine digits
// after it), each as the C library reads it, and leaves every other text
// (signs, blanks, exponents, a second point, hex, inf and nan) to the
// general parse.
TEST(ValueNumber, PlainDecimalValueTakesExactlyItsTexts) {
  // The rows "1234567.890123456" and "123456.123456789" both have nine fraction digits; the first
  // has 16 digits in all and is refused, the second has 15 and is accepted. So the two limits are
  // checked independently.
  struct Case {
    const char* s;
    bool ok;
  } cases[] = {
      {"", false},
      {".", false},
      {"5.", true},
      {".5", true},
      {"007", true},
      {"1.2.3", false},
      {"+7", false},
      {"-7", false},
      {" 12", false},
      {"12 ", false},
      {"1e3", false},
      {"0x1A", false},
      {"nan", false},
      {"inf", false},
      {"12\r", false},
      {"123456789012345", true},
      {"1234567890123456", false},
      {"1234567.890123456", false},
      {"1.123456789", true},
      {"1.1234567891", false},
      {"123456.123456789", true},
  };
  for (const Case& c : cases) {
    // The output starts at -1, which no accepted text can produce since signs are refused. That
    // lets the next check show that a refusal leaves the caller's variable untouched.
    double v = -1;
    size_t n = std::strlen(c.s);
    EXPECT_EQ(plainDecimalValue(c.s, n, v), c.ok) << c.s;
    EXPECT_EQ(v, c.ok ? std::strtod(c.s, nullptr) : -1) << c.s;
  }
  unsigned seed = 4242;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    size_t len = next() % 18;
    // Two of the thirteen characters are points, so texts with none, one and several points all
    // occur often.
    for (size_t k = 0; k < len; ++k) t += "0123456789.9."[next() % 13];
    size_t points = size_t(std::count(t.begin(), t.end(), '.'));
    size_t digits = t.size() - points;
    // Counts the characters behind the first point. With two points this includes the second one,
    // but the rule below has refused such a text already.
    size_t after = points ? t.size() - 1 - t.find('.') : 0;
    // States the accepted set without using the parser, so a text wrongly taken and a text wrongly
    // refused both fail.
    bool want = points <= 1 && digits >= 1 && digits <= 15 && after <= 9;
    double v = 0;
    ASSERT_EQ(plainDecimalValue(t.data(), t.size(), v), want) << t;
    if (want) {
      ASSERT_EQ(v, std::strtod(t.c_str(), nullptr)) << t;
    }
  }
}

// The word form reads the eight bytes from the text's start whatever
// follows it there (digits, points, the next field's separator), and must
// answer as the byte loop does: every text of 1 to 8 bytes over digits,
// points and a few other bytes, each followed by bytes that must not count.
TEST(ValueNumber, PlainDecimalWordAgreesWithTheByteLoop) {
  const char alphabet[] = "0123456789..9\t-e /:";
  unsigned seed = 99;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  // A failed ASSERT returns from this lambda only, so the loops go on with their next text.
  auto check = [](const std::string& t, size_t n) {
    // The two outputs start with different values, so they cannot agree merely because neither was
    // written. On refusal b must still be -2.
    double a = -1, b = -2;
    const bool want = plainDecimalValue(t.data(), n, a);
    ASSERT_EQ(plainDecimalWord(t.data(), n, b), want) << t.substr(0, n);
    if (want) {
      ASSERT_EQ(a, b) << t.substr(0, n);
    } else {
      ASSERT_EQ(b, -2) << t.substr(0, n);
    }
  };
  for (int i = 0; i < 300000; ++i) {
    // The text has eight bytes even when only one counts, because the word form reads all eight
    // from the start; a shorter buffer would be read past its end.
    std::string t(8, '\0');
    // The array size includes the closing zero byte, hence the minus one.
    for (char& c : t) c = alphabet[next() % (sizeof alphabet - 1)];
    check(t, 1 + next() % 8);
  }
  // Each text is cut at every length from 1 to 8. For "9.9\t1234" a length of 3 must give 9.9
  // despite the digits behind the tab, and a length of 4 must be refused because the tab then
  // counts.
  for (const char* t : {"12345678", "99999999", "00000000", "1.234567", "1234567.", ".1234567",
                        "9.9\t1234", "7\t.......", "........", ".\t999999", "5.5.5555"})
    for (size_t n = 1; n <= 8; ++n) check(t, n);
}

// The first function looks at a given offset, here 1, and ignores case. The exact form also needs
// a sign and allows only blanks around the word, so "inf" and "+info" fail.
TEST(ValueNumber, InfNanShapes) {
  EXPECT_TRUE(looksLikeInfOrNan("xNaN", 4, 1));
  EXPECT_FALSE(looksLikeInfOrNan("in", 2, 0));
  EXPECT_TRUE(isExactSignedInfOrNan(" -InF ", 6));
  EXPECT_FALSE(isExactSignedInfOrNan("inf", 3));
  EXPECT_FALSE(isExactSignedInfOrNan("+info", 5));
}

TEST(ValueNumber, IntegerText) {
  EXPECT_EQ(text(int64ToStr(0)), "0");
  EXPECT_EQ(text(int64ToStr(-42)), "-42");
  EXPECT_EQ(text(int64ToStr(99)), "99");
  EXPECT_EQ(text(int64ToStr(100)), "100");
  // The smallest value has no positive counterpart in int64_t, so formatting it by plain negation
  // would overflow.
  EXPECT_EQ(text(int64ToStr(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(text(int64ToStr(std::numeric_limits<int64_t>::max())), "9223372036854775807");
  // A fractional number yields no text here, which leaves the choice of format to the caller.
  EXPECT_FALSE(formatSpecialOrIntegral(0.5).has_value());
  EXPECT_EQ(text(*formatSpecialOrIntegral(-kNan)), "-nan");
}

// A box whose handlers the hook tests install.
struct PlainBox : RtObject {
  // The deleter casts back to PlainBox, so the object is freed as the type it was created as. The
  // tag is free to choose, which lets one type stand for several kinds of box.
  explicit PlainBox(RtTag t) : RtObject(t, [](RtObject* o) { delete static_cast<PlainBox*>(o); }) {}
};

// The hooks are shared state, so they are saved, emptied and put back. Without handlers each kind
// falls back to a fixed placeholder, and bytes fall back to an empty text. The same box serves
// every row because the kind selects the text.
TEST(ValueNumber, StringFormByKindWithEmptyHooks) {
  ValueHooks saved = valueHooks;
  valueHooks = ValueHooks{};
  Ref<PlainBox> box(new PlainBox(RtTag::rtOther));
  struct Case {
    uint8_t kind;
    uint8_t flags;
    const char* text;
  } cases[] = {
      {vekCollection, 8, "[]"},     {vekStruct, 8, "{}"},
      {vekCallable, 8, "function"}, {vekBytes, 8, ""},
      {vekAst, 8, "<ast>"},         {vekFuture, 8, "<future>"},
      {vekVec, 12, "<vec>"},        {vekMappedFile, 12, "<MappedFile>"},
  };
  for (const Case& c : cases) {
    AwkValue v = newAwkValueBox(box.get(), c.kind, c.flags);
    EXPECT_EQ(text(toStr(v)), c.text) << int(c.kind);
    // A cached placeholder would keep hiding the real text after a handler is installed.
    EXPECT_FALSE(v.flags & flagStrValid) << "placeholders are not cached";
  }
  // A range needs no handler: its text comes from the bounds in the box, with "..<" marking the
  // exclusive form.
  Ref<RangeBox> r = newRangeBox(1, 5, false);
  EXPECT_EQ(text(toStr(newAwkValueBox(r.get(), vekRange, 8))), "1..5");
  Ref<RangeBox> rx = newRangeBox(1, 5, true);
  EXPECT_EQ(text(toStr(newAwkValueBox(rx.get(), vekRange, 8))), "1..<5");
  valueHooks = saved;
}

// With a handler in place its text replaces the "[]" placeholder unchanged.
TEST(ValueNumber, StringFormUsesAnInstalledHandler) {
  ValueHooks saved = valueHooks;
  valueHooks.formatCollHandler = [](RtObject*) { return Str("[1, 2]"); };
  Ref<PlainBox> box(new PlainBox(RtTag::rtCollection));
  AwkValue v = newAwkValueBox(box.get(), vekCollection, 8);
  EXPECT_EQ(text(toStr(v)), "[1, 2]");
  valueHooks = saved;
}

// The const overload must run first: it may not store the text, and once the other overload has
// set flagStrValid this could no longer be seen.
TEST(ValueNumber, ToStrCachesNumberText) {
  AwkValue v = newAwkValueNum(0.5);
  const AwkValue& cv = v;
  EXPECT_EQ(text(toStr(cv)), "0.5");
  EXPECT_FALSE(v.flags & flagStrValid);  // the const form leaves it
  EXPECT_EQ(text(toStr(v)), "0.5");
  EXPECT_TRUE(v.flags & flagStrValid);
  // A default-made value has no flags set, yet it still reads as "0" and as 0.
  AwkValue empty;
  EXPECT_EQ(text(toStr(empty)), "0");
  EXPECT_EQ(toNum(empty), 0);
}

TEST(ValueNumber, ToNumByKind) {
  AwkValue s = newAwkValue("12abc");
  EXPECT_EQ(toNum(s), 12);
  EXPECT_TRUE(s.flags & flagNumValid);
  EXPECT_TRUE(s.flags & flagIsStr);  // toNum never reclassifies
  // A regex counts as 0 even when its pattern looks like a number, and that 0 is cached. A
  // collection also gives 0, but its flag stays clear.
  AwkValue re = newAwkValueBox(nullptr, vekRegex, 13);
  re.strVal = Str("12");
  EXPECT_EQ(toNum(re), 0);
  EXPECT_TRUE(re.flags & flagNumValid);
  Ref<PlainBox> box(new PlainBox(RtTag::rtCollection));
  AwkValue c = newAwkValueBox(box.get(), vekCollection, 8);
  EXPECT_EQ(toNum(c), 0);
  EXPECT_FALSE(c.flags & flagNumValid);
  ValueHooks saved = valueHooks;
  valueHooks.formatBytesHandler = [](RtObject*) { return Str("7.5kg"); };
  AwkValue b = newAwkValueBox(box.get(), vekBytes, 8);
  // The cast selects the const overload, so the number is first worked out from the handler's
  // text, 7.5 from "7.5kg", without being stored. The plain call then stores it.
  EXPECT_EQ(toNum(static_cast<const AwkValue&>(b)), 7.5);
  EXPECT_EQ(toNum(b), 7.5);
  EXPECT_TRUE(b.flags & flagNumValid);
  valueHooks = saved;
}

// The same value is tested under three handlers in turn. That works only because toAwkBool stores
// nothing in it; a cached number would repeat the first answer. "2x" is true because its leading
// number is 2.
TEST(ValueNumber, TruthOfBytesReadsTheirText) {
  ValueHooks saved = valueHooks;
  Ref<PlainBox> box(new PlainBox(RtTag::rtBytes));
  AwkValue b = newAwkValueBytes(box.get());
  valueHooks.formatBytesHandler = [](RtObject*) { return Str("0"); };
  EXPECT_FALSE(toAwkBool(b));
  valueHooks.formatBytesHandler = [](RtObject*) { return Str("2x"); };
  EXPECT_TRUE(toAwkBool(b));
  valueHooks.formatBytesHandler = [](RtObject*) { return Str("abc"); };
  EXPECT_FALSE(toAwkBool(b));  // counts as a number until converted: 0
  valueHooks = saved;
}

// Input text that looks numeric is judged as a number, so " 0.0 " is false, while a string
// constant is judged by its length, so "0" is true. A single blank is not numeric and counts as
// non-empty text. NaN is true because it differs from zero. An uninitialised value is false, but
// one with no flags at all is true.
TEST(ValueNumber, Truth) {
  Ref<PlainBox> box(new PlainBox(RtTag::rtCollection));
  AwkValue regexA = newAwkValueBox(nullptr, vekRegex, flagStrValid);
  regexA.strVal = Str("a");
  AwkValue regexEmpty = newAwkValueBox(nullptr, vekRegex, flagStrValid);
  struct Case {
    const char* what;
    AwkValue v;
    bool truth;
  } cases[] = {
      {"input 0", newAwkValueFromField("0"), false},
      {"input 0.0", newAwkValueFromField(" 0.0 "), false},
      {"input 1e1", newAwkValueFromField("1e1"), true},
      {"input blank", newAwkValueFromField(" "), true},
      {"input empty", newAwkValueFromField(""), false},
      {"constant 0", newAwkValue("0"), true},
      {"constant empty", newAwkValue(""), false},
      {"number 0", newAwkValueNum(0), false},
      {"number nan", newAwkValueNum(kNan), true},
      {"integer -1", newAwkValue(int64_t(-1)), true},
      {"collection", newAwkValueBox(box.get(), vekCollection, 8), false},
      {"uninitialised", newAwkValueUninit(), false},
      {"all-zero value", AwkValue(), true},
      {"regex a", regexA, true},
      {"empty regex", regexEmpty, false},
      {"mapped file", newAwkValueMapped(box.get()), true},
  };
  for (const Case& c : cases) {
    // The flags are copied first so that any change made by the truth test shows up.
    uint8_t flags = c.v.flags;
    EXPECT_EQ(toAwkBool(c.v), c.truth) << c.what;
    EXPECT_EQ(c.v.flags, flags) << c.what << ": the caller's value keeps its flags";
  }
}

// Ignores the format it is handed, so "0.100" can come only from this function having been called.
Str threeDigits(std::string_view, double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", x);
  return Str(buf);
}

TEST(ValueNumber, ComparisonTextFollowsThreadConvfmt) {
  // This check has to precede setCmpConvfmt, since it covers the default text used while nothing
  // is set.
  EXPECT_EQ(text(cmpStr(newAwkValueNum(0.1))), "0.1");  // slots empty
  setCmpConvfmt(Str("%.3f"));
  cmpNumFormatter = &threeDigits;
  EXPECT_EQ(text(cmpStr(newAwkValueNum(0.1))), "0.100");
  EXPECT_EQ(text(cmpStr(newAwkValueNum(3))), "3");  // integral stays integer text
  EXPECT_EQ(text(cmpStr(newAwkValue("0.1"))), "0.1");
  // These settings outlive the test, so all three are cleared for later tests.
  cmpConvfmt = Str();
  cmpConvfmtSet = false;
  cmpNumFormatter = nullptr;
}

// Narrow integer types drop the fraction and then wrap: 300.7 becomes 300, and 300 - 256 is 44 for
// u8; 40000 - 65536 is -25536 for i16. Unknown names such as "Int" leave the number as it is, so
// case matters.
TEST(ValueNumber, CoerceToTypedBindings) {
  struct Case {
    const char* type;
    double x;
    double y;
  } cases[] = {
      {"u8", 256, 0},
      {"u8", -1, 255},
      {"u8", 300.7, 44},
      {"byte", 511, 255},
      {"i8", 200, -56},
      {"int", kNan, 0},
      {"int", 1e30, 9223372036854775807.0},
      {"i64", -1e30, -9223372036854775808.0},
      {"uint", -1, 18446744073709551616.0},
      {"u64", 1e30, 18446744073709551616.0},
      {"u64", 9223372036854777856.0, 9223372036854777856.0},
      {"u64", 18446744073709549568.0, 18446744073709549568.0},
      {"u64", 2.5, 2},
      {"i32", 1e30, -1},
      {"i32", -1e30, 0},
      {"u32", 1e30, 4294967295.0},
      {"u16", 70000, 4464},
      {"i16", 40000, -25536},
      {"f32", 0.1, 0.10000000149011612},
      {"Int", 1.5, 1.5},
      {"double", 2.5, 2.5},
  };
  // Values beyond 64 bits are clamped before they are narrowed. For i32, 1e30 becomes the largest
  // int64_t, whose low 32 bits are all ones, giving -1; -1e30 becomes the smallest, whose low bits
  // are zero, giving 0. For uint, -1 yields 2^64 - 1, which rounds to 2^64 as a double.
  for (const Case& c : cases)
    EXPECT_EQ(ombrixCoerceNumeric(c.type, c.x), c.y) << c.type << " " << c.x;
  EXPECT_TRUE(std::isinf(ombrixCoerceNumeric("f32", kInf)));
  EXPECT_TRUE(std::isnan(ombrixCoerceNumeric("f32", kNan)));
  EXPECT_EQ(ombrixCoerceNumeric("f32", -1e300), -kInf);
  // This value exceeds the largest float by less than half a step, so it rounds back to that float
  // and not to infinity.
  const double fltMax = double(std::numeric_limits<float>::max());
  EXPECT_EQ(ombrixCoerceNumeric("f32", fltMax * (1 + 1e-9)), fltMax);
}

// The third argument picks the reaction to a loss: false raises an AwkFatalError, true writes a
// warning to stderr and still returns the coerced value. The last argument is appended to the
// message as context.
TEST(ValueNumber, CoerceCheckedReportsLoss) {
  EXPECT_EQ(ombrixCoerceChecked("int", 2, false, ""), 2);
  try {
    ombrixCoerceChecked("int", 1.5, false, "");
    FAIL() << "no error raised";
  } catch (const AwkFatalError& e) {
    EXPECT_STREQ(e.what(),
                 "ombrix: type error: value 1.5 loses information coercing to int (becomes 1)");
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(ombrixCoerceChecked("u8", 300, true, " in call of f"), 44);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "ombrix: warning: value 300 loses information coercing to u8 (becomes 44) in call of f\n");
  // An integer cannot hold NaN, so this is a loss. The float types keep it and must not report
  // one, although comparing the result with the input would call them unequal.
  EXPECT_THROW(ombrixCoerceChecked("int", kNan, false, ""), AwkFatalError);
  EXPECT_TRUE(std::isnan(ombrixCoerceChecked("f64", kNan, false, "")));
  EXPECT_TRUE(std::isnan(ombrixCoerceChecked("f32", -kNan, false, "")));
  EXPECT_EQ(text(ombrixFmtTypeNum(-0.0)), "0");
  // Unlike the default number text, which writes large integral values in full, this form switches
  // to an exponent by 1e16.
  EXPECT_EQ(text(ombrixFmtTypeNum(1e16)), "1e+16");
  EXPECT_EQ(text(ombrixFmtTypeNum(0.1)), "0.1");
}

// Digit strings are read as integers, not through a double, which would turn 18446744073709551615
// into 2^64. The two result flags differ: 2.5 is in range but loses its fraction, while 2^64 is
// out of range and gives the largest value. NaN gives 0 and counts as a loss within range.
TEST(ValueNumber, U64KeepsEveryDigit) {
  struct Case {
    AwkValue v;
    uint64_t bits;
    bool lossless;
    bool inRange;
  } cases[] = {
      {newAwkValue("18446744073709551615"), UINT64_MAX, true, true},
      {newAwkValue("18446744073709551616"), UINT64_MAX, false, false},
      {newAwkValue("9223372036854775808"), uint64_t(1) << 63, true, true},
      {newAwkValue("-1"), UINT64_MAX, false, false},
      {newAwkValue("-0"), 0, true, true},
      {newAwkValue("12abc"), 12, true, true},
      {newAwkValueNum(-1), UINT64_MAX, false, false},
      {newAwkValueNum(2.5), 2, false, true},
      {newAwkValueNum(18446744073709551616.0), UINT64_MAX, false, false},
      {newAwkValueNum(kNan), 0, false, true},
  };
  for (const Case& c : cases) {
    U64Fit f = fitU64(c.v);
    EXPECT_EQ(f.bits, c.bits) << toStr(c.v).view();
    EXPECT_EQ(f.lossless, c.lossless) << toStr(c.v).view();
    EXPECT_EQ(f.inRange, c.inRange) << toStr(c.v).view();
  }
  AwkValue top = u64Value(UINT64_MAX);
  // The text keeps all twenty digits while the number can only be the nearest double, 2^64.
  EXPECT_EQ(toStr(top).view(), "18446744073709551615");
  EXPECT_EQ(toNum(top), 18446744073709551616.0);
  EXPECT_EQ(toStr(u64Value(7)).view(), "7");
  // Coercing a whole value keeps the exact digits that ombrixCoerceNumeric, returning a double,
  // has to round.
  EXPECT_EQ(toStr(ombrixCoerceValue("uint", newAwkValueNum(-1))).view(), "18446744073709551615");
  EXPECT_EQ(toStr(ombrixCoerceValue("i8", newAwkValueNum(200))).view(), "-56");
}

// For u64 the message gives both numbers in full, since a rounded text could show the same digits
// before and after.
TEST(ValueNumber, U64LossNamesTheExactValue) {
  struct Case {
    AwkValue v;
    const char* message;
  } cases[] = {
      {newAwkValue("18446744073709551616"),
       "ombrix: type error: value 18446744073709551616 loses information coercing to u64 (becomes "
       "18446744073709551615) at x"},
      {newAwkValueNum(-1),
       "ombrix: type error: value -1 loses information coercing to u64 (becomes "
       "18446744073709551615) at x"},
  };
  for (const Case& c : cases) {
    try {
      ombrixCoerceValueChecked("u64", c.v, false, " at x");
      FAIL() << "no error raised";
    } catch (const AwkFatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // This passes without loss only because the digits are read exactly; the next case hands over
  // 2^64 as a double, which is out of range.
  AwkValue ok = ombrixCoerceValueChecked("u64", newAwkValue("18446744073709551615"), false, "");
  EXPECT_EQ(toStr(ok).view(), "18446744073709551615");
  try {
    ombrixCoerceChecked("u64", 18446744073709551616.0, false, "");
    FAIL() << "no error raised";
  } catch (const AwkFatalError& e) {
    EXPECT_STREQ(e.what(),
                 "ombrix: type error: value 18446744073709551616 loses information coercing to "
                 "u64 (becomes 18446744073709551615)");
  }
}

}  // namespace
}  // namespace ombrix
