// The printf engine: format parsing, every conversion's argument rules,
// bounds, the hex fast path, %s with NUL bytes, %c and the cached
// CONVFMT/OFMT number text.
#include "runtime/text/printf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/value/awk_value.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

AwkValue num(double x) { return newAwkValueNum(x); }
AwkValue str(std::string_view s) { return newAwkValue(s); }

// The result is copied into a std::string while the temporary it views is still alive. The length
// comes from the view, so a NUL byte in the output does not cut the text short.
std::string fmt(std::string_view f, std::vector<AwkValue> args) {
  return std::string(awkSprintf(f, args.data(), args.size()).view());
}

// Rows group the edge cases by conversion. Text that does not form a conversion is copied as it
// stands, as with "a%5" and "%ld". Integer conversions go through a signed 64-bit value: -1 under
// %u gives 2^64 - 1, and 1e30, infinity and NaN under %d all give the lowest value,
// -9223372036854775808. Under %c a number is a code point, so 1114112, one past the last valid
// one, gives no text, while a string gives its first character.
TEST(Sprintf, Table) {
  struct Case {
    const char* format;
    std::vector<AwkValue> args;
    std::string want;
  } cases[] = {
      {"%5%", {}, "%"},
      {"%%", {}, "%"},
      {"100%", {}, "100%"},
      {"a%5", {}, "a%5"},
      {"%-", {}, "%-"},
      {"%ld", {num(3)}, "%ld"},
      {"%z", {}, "%z"},
      {"%u", {num(-1)}, "18446744073709551615"},
      {"%08x", {num(255)}, "000000ff"},
      {"%x", {num(255)}, "ff"},
      {"%X", {num(48879)}, "BEEF"},
      {"%5x|", {num(255)}, "   ff|"},
      {"%-5x|", {num(255)}, "ff   |"},
      {"%5.3x", {num(10)}, "  00a"},
      {"%#x", {num(255)}, "0xff"},
      {"%x", {num(18446744073709551616.0)}, "8000000000000000"},
      {"%u", {num(NAN)}, "9223372036854775808"},
      {"%x", {num(9223372036854775808.0)}, "8000000000000000"},
      {"%o", {num(8)}, "10"},
      {"%c", {num(65)}, "A"},
      {"%c", {num(233)}, "\xC3\xA9"},
      {"%3c|", {num(233)}, " \xC3\xA9|"},
      {"%-3c|", {num(66)}, "B  |"},
      {"%03c", {num(66)}, "  B"},
      {"%c", {num(1114112)}, ""},
      {"%c", {num(-1)}, ""},
      {"%c", {num(NAN)}, ""},
      {"%c", {num(0)}, std::string(1, '\0')},
      {"%c", {num(0x1F600)}, "\xF0\x9F\x98\x80"},
      {"%c", {str("hello")}, "h"},
      {"%c", {str("")}, ""},
      {"%c", {newAwkValueFromField("65")}, "A"},
      {"%c", {newAwkValueFromField("6x")}, "6"},
      {"%.3s", {str("abcdef")}, "abc"},
      {"%.2s", {str("abc")}, "ab"},
      {"%5s|", {str("ab")}, "   ab|"},
      {"%-5s|", {str("ab")}, "ab   |"},
      {"%05s", {str("ab")}, "   ab"},
      {"%s", {num(12.5)}, "12.5"},
      {"%s", {num(0.1 + 0.2)}, "0.3"},
      {"%s", {num(1e6)}, "1000000"},
      {"%-5d|", {num(3)}, "3    |"},
      {"%+d", {num(3)}, "+3"},
      {"% d", {num(3)}, " 3"},
      {"%--5d|", {num(3)}, "3    |"},
      {"%e", {num(12345.678)}, "1.234568e+04"},
      {"%E", {num(12345.678)}, "1.234568E+04"},
      {"%.2f", {num(3.14159)}, "3.14"},
      {"%g", {num(0.0001)}, "0.0001"},
      {"%G", {num(1e-10)}, "1E-10"},
      {"%f", {num(INFINITY)}, "inf"},
      {"%d", {num(1e30)}, "-9223372036854775808"},
      {"%d", {num(INFINITY)}, "-9223372036854775808"},
      {"%d", {num(NAN)}, "-9223372036854775808"},
      {"%d", {num(-3.9)}, "-3"},
      {"%i", {str("42abc")}, "42"},
      {"%d", {str("0x1A")}, "0"},
      {"%*d|", {num(3e9), num(7)}, "7|"},
      {"%*d|", {num(-5), num(7)}, "7    |"},
      {"%*d|", {num(4), num(7)}, "   7|"},
      {"%.*f", {num(NAN), num(1.5)}, "1.500000"},
      {"%.*f", {num(2), num(1.5)}, "1.50"},
      {"%.*s", {num(-1), str("abc")}, "abc"},
      {"%*%", {num(9)}, "%"},
      {"%.f", {num(2.5)}, "2"},
      {"%d %s", {num(1), str("x"), str("extra")}, "1 x"},
      {"x%dy%dz", {num(1), num(2)}, "x1y2z"},
  };
  // Comparing as std::string tells the one-byte NUL result of "%c" with 0 apart from the empty
  // result of "%c" with -1.
  for (const Case& c : cases) EXPECT_EQ(fmt(c.format, c.args), c.want) << c.format;
}

TEST(Sprintf, PercentSKeepsNulBytes) {
  // The explicit length 5 is needed, since construction from the bare literal would stop at the
  // NUL and leave "ab".
  std::string s("ab\0cd", 5);
  EXPECT_EQ(fmt("[%s]", {str(s)}), std::string("[ab\0cd]", 7));
  // The NUL counts as one byte of width and precision alike: five bytes in a width of 7 get two
  // spaces, and a precision of 4 keeps "ab", the NUL and "c".
  EXPECT_EQ(fmt("%7s", {str(s)}), std::string("  ab\0cd", 7));
  EXPECT_EQ(fmt("%.4s", {str(s)}), std::string("ab\0c", 4));
  // A NUL inside the format's literal text is kept too.
  EXPECT_EQ(fmt(std::string_view("a\0%d", 4), {num(5)}), std::string("a\0"
                                                                     "5",
                                                                     3));
}

// The CONVFMT text and its flag outlive this test, so both are saved here and put back at the end.
// The checks are EXPECT, not ASSERT, because a fatal check would return before the restore and
// leave later tests with a changed format.
TEST(Sprintf, PercentSOfANumberFollowsTheThreadConvfmt) {
  Str saved = cmpConvfmt;
  bool savedSet = cmpConvfmtSet;
  cmpConvfmtSet = false;
  EXPECT_EQ(fmt("%s", {num(0.123456789)}), "0.123457");  // %.6g before a setter ran
  setCmpConvfmt(Str("%.2f"));
  // 0.5 becomes "0.50" first and is then padded to five columns, while 3 is integral and skips
  // CONVFMT, so it does not turn into "3.00".
  EXPECT_EQ(fmt("%s|%5s|%s", {num(0.123456), num(0.5), num(3)}), "0.12| 0.50|3");
  // 2.125 is exact in binary, so two decimals is a true tie, and it rounds to the even digit:
  // "2.12", not "2.13".
  EXPECT_EQ(toStrCurrentConvfmt(num(2.125)).view(), "2.12");
  EXPECT_EQ(toStrCurrentConvfmt(str("2.125")).view(), "2.125");  // a string stays
  // An empty CONVFMT is a format too: numbers read as empty text.
  setCmpConvfmt(Str());
  EXPECT_EQ(toStrCurrentConvfmt(num(2.125)).view(), "");
  cmpConvfmt = saved;
  cmpConvfmtSet = savedSet;
}

TEST(Sprintf, DefaultConvfmtTextIsTheCLibrarys) {
  // %.6g takes a shortcut past the format walk: the text must not change.
  std::mt19937_64 gen(7);
  // Exponents down to -310 reach subnormal doubles, and the top end, 10 times 1e300, stays finite.
  // The fixed seed makes a failing value come up again on the next run.
  std::uniform_real_distribution<double> mant(-10, 10);
  std::uniform_int_distribution<int> expo(-310, 300);
  for (int i = 0; i < 20000; ++i) {
    double x = mant(gen) * std::pow(10.0, expo(gen));
    // Integral values are printed as integers without consulting CONVFMT, so the %.6g text would
    // be the wrong expectation for them, for example for large products that have no fraction
    // left.
    if (x == std::trunc(x)) continue;
    char want[64];
    std::snprintf(want, sizeof want, "%.6g", x);
    EXPECT_EQ(toStrConvfmt(num(x), "%.6g").view(), want) << x;
  }
}

// The count is passed apart from the pointer, so one value serves both the rows with no arguments
// and those with one. In "%*d" the star uses up the only argument and the conversion itself finds
// none. The message quotes the whole format, not just the failing conversion.
TEST(Sprintf, Errors) {
  struct Case {
    const char* format;
    size_t nargs;
    const char* message;
  } cases[] = {
      {"%1$d", 1, "'$' not permitted in awk formats"},
      {"%$", 0, "'$' not permitted in awk formats"},
      {"%d %d", 1, "not enough args in printf(%d %d)"},
      {"%*d", 1, "not enough args in printf(%*d)"},
      {"%.*s", 1, "not enough args in printf(%.*s)"},
      {"%c", 0, "not enough args in printf(%c)"},
      {"%s", 0, "not enough args in printf(%s)"},
  };
  AwkValue one = num(1);
  for (const Case& c : cases) {
    try {
      awkSprintf(c.format, &one, c.nargs);
      // Without this a format that returned normally would pass the row unnoticed.
      ADD_FAILURE() << c.format << " did not fail";
    } catch (const AwkFormatError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Digits that do not fit a 64-bit integer raise ValueError, a different outcome from a merely
  // large width such as 2000000, which is cut to the limit.
  EXPECT_THROW(awkSprintf("%99999999999999999999d", &one, 1), ValueError);
  EXPECT_THROW(awkSprintf("%.99999999999999999999d", &one, 1), ValueError);
}

// Widths with '-' and '0' are padded by hand: the text must be the C
// library's for every conversion, sign and width, from the format or a star.
TEST(Sprintf, PaddedNumbersMatchTheCLibrary) {
  std::mt19937_64 rng(11);
  const char* formats[] = {"%6d",     "%-6d",   "%06d", "%-06d", "%1i",    "%12u",
                           "%010.2f", "%-9.3f", "%10f", "%3.0f", "%12.4e", "%-14e",
                           "%011g",   "%8.3g",  "%*d",  "%0*.2f"};
  for (int i = 0; i < 5000; ++i) {
    // Odd rounds give whole numbers from -1000000 to 1000000, and even rounds divide by 64, which
    // is exact in binary and so produces real rounding ties. The cast to int64_t comes before the
    // subtraction, as unsigned arithmetic would wrap instead of going negative.
    double x = double(int64_t(rng() % 2000001) - 1000000) / (i % 2 ? 1.0 : 64.0);
    // Negative zero keeps its sign under the floating conversions but becomes plain 0 once cast
    // for the integer ones.
    if (i % 7 == 0) x = -0.0;
    // The range is -15 to 15, and a negative star width means left alignment in that many columns.
    int starW = int(rng() % 31) - 15;
    for (const char* f : formats) {
      std::string c(f);
      bool star = c.find('*') != std::string::npos;
      char conv = c.back();
      bool isInt = conv == 'd' || conv == 'i' || conv == 'u';
      // The C call passes a long long, so "%06d" must become "%06lld" for it. The engine under
      // test gets the unchanged format, because it treats a length letter as literal text.
      if (isInt) c.insert(c.size() - 1, "ll");
      char want[512];
      long long n = (long long)x;
      // Variadic arguments must match the format in number and type, hence one call for each mix
      // of star and integer.
      if (isInt && star)
        std::snprintf(want, sizeof want, c.c_str(), starW, n);
      else if (isInt)
        std::snprintf(want, sizeof want, c.c_str(), n);
      else if (star)
        std::snprintf(want, sizeof want, c.c_str(), starW, x);
      else
        std::snprintf(want, sizeof want, c.c_str(), x);
      std::vector<AwkValue> args;
      // A star takes its value before the number being converted, so the width goes in first.
      if (star) args.push_back(num(starW));
      args.push_back(num(x));
      // A fatal check stops at the first mismatch, where one fault could otherwise print up to
      // 80000 failures from 5000 rounds of 16 formats.
      ASSERT_EQ(fmt(f, args), want) << f << " " << x << " width " << starW;
    }
  }
}

// Parsed formats are kept per text: more texts than entries stay right, and
// a text that does not parse still reports the first error met on the way.
TEST(Sprintf, KeptFormatsStayRightAndErrorsKeepTheirOrder) {
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 9; ++k) {
      // Both the label and the width depend on k, so a result built from another text's parsed
      // form would differ. For k = 2 the format is "<2:%3d>" and the result is "<2:  7>". The
      // later rounds ask for the same texts again.
      std::string f = "<" + std::to_string(k) + ":%" + std::to_string(k + 1) + "d>";
      std::string want = "<" + std::to_string(k) + ":" + std::string(size_t(k), ' ') + "7>";
      EXPECT_EQ(fmt(f, {num(7)}), want);
    }
  }
  for (int round = 0; round < 2; ++round) {
    try {
      // The missing argument for %d comes before the bad "%$" and must win. The second round
      // checks that repeating the call gives the same message. With a count of 0 the null argument
      // pointer is valid input.
      awkSprintf("%d %$", nullptr, 0);
      ADD_FAILURE() << "no error";
    } catch (const AwkFormatError& e) {
      EXPECT_STREQ(e.what(), "not enough args in printf(%d %$)");
    }
  }
}

TEST(Sprintf, AppendLeavesOutputUntouchedOnError) {
  std::string out = "keep";
  AwkValue one = num(1);
  // The literal and the first %d could be formatted before the second %d runs out of arguments,
  // yet none of "abc 1 " may show up in the caller's string.
  EXPECT_THROW(awkSprintfAppend(out, "abc %d %d", &one, 1), AwkFormatError);
  EXPECT_EQ(out, "keep");
  awkSprintfAppend(out, "-%d", &one, 1);
  EXPECT_EQ(out, "keep-1");
}

TEST(Sprintf, WidthsAreBounded) {
  AwkValue one = num(1);
  // The width is cut to 1000000 instead of being refused, and the single digit stays right-aligned
  // in what is left.
  Str s = awkSprintf("%2000000d", &one, 1);
  ASSERT_EQ(s.size(), 1000000u);
  EXPECT_EQ(s[999999], '1');
  EXPECT_EQ(s[0], ' ');
  Str p = awkSprintf("%.2000000f", &one, 1);
  // The two extra bytes are "1." in front of the million decimals.
  EXPECT_EQ(p.size(), 2u + 1000000u);
  // The limit is inclusive and the same on both sides, since a negative width is meaningful:
  // -1000000 passes unchanged and -5000000 stops there.
  EXPECT_EQ(clamp(-999999), -999999);
  EXPECT_EQ(clamp(-1000000), -1000000);
  EXPECT_EQ(clamp(-5000000), -1000000);
  EXPECT_EQ(clamp(999999), 999999);
  EXPECT_EQ(clamp(1000000), 1000000);
}

TEST(Sprintf, LongOutputTakesTheSecondPass) {
  std::string big(5000, 'x');
  EXPECT_EQ(fmt("%s", {str(big)}), big);
  // The input is one digit, so nearly all of the 300 bytes come from padding, unlike the line
  // above where the argument itself is long.
  EXPECT_EQ(fmt("%300d", {num(5)}), std::string(299, ' ') + "5");
}

// The format splits into "a", "%-08.3f", "b", "%*.*d", "%", "%l", "d" and "%". Neighbouring
// literals are not merged, and the 0 in front of the 8 is read as a flag, not as part of the
// width.
TEST(ParseFormat, Pieces) {
  auto parts = parseFormat("a%-08.3fb%*.*d%%%ld%");
  // This must be fatal, because the indexing below would read past the end of a shorter list.
  ASSERT_EQ(parts.size(), 8u);
  EXPECT_EQ(parts[0].kind, fpLiteral);
  EXPECT_EQ(parts[0].literal, "a");
  EXPECT_EQ(parts[1].kind, fpSpec);
  EXPECT_EQ(parts[1].flags, "-0");
  EXPECT_EQ(parts[1].width, 8);
  EXPECT_TRUE(parts[1].hasPrec);
  EXPECT_EQ(parts[1].prec, 3);
  EXPECT_EQ(parts[1].conv, 'f');
  EXPECT_EQ(parts[2].literal, "b");
  EXPECT_TRUE(parts[3].widthIsStar);
  EXPECT_TRUE(parts[3].precIsStar);
  EXPECT_EQ(parts[4].literal, "%");
  // An l is no conversion letter, so the piece ends with it and is kept as text, and the d after
  // it starts a new literal.
  EXPECT_EQ(parts[5].literal, "%l");
  EXPECT_EQ(parts[6].literal, "d");
  EXPECT_EQ(parts[7].literal, "%");  // a trailing '%' is text
  auto bare = parseFormat("%.d");
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_TRUE(bare[0].hasPrec);
  // A dot without digits means precision 0, which is not the same as having no precision.
  EXPECT_EQ(bare[0].prec, 0);
  EXPECT_EQ(bare[0].width, kNoWidth);
  EXPECT_STREQ(formatPartKindName(fpLiteral), "fpLiteral");
  EXPECT_STREQ(formatPartKindName(fpSpec), "fpSpec");
}

TEST(ParseFormat, PartsGiveTheSameTextAsTheWalk) {
  const char* f = "<%5.2f|%-4d|%c|%s>";
  std::vector<AwkValue> args = {num(3.14159), num(42), num(66), str("z")};
  auto parts = parseFormat(f);
  std::string out;
  // The two routes are compared with each other, not with a fixed text; both should give "<
  // 3.14|42  |B|z>".
  awkSprintfPartsAppend(out, parts, f, args.data(), args.size());
  EXPECT_EQ(out, fmt(f, args));
}

TEST(SingleConversions, Helpers) {
  // Width and precision become stars in the C format and their values are handed over separately,
  // so the 5 does not appear in the text.
  EXPECT_EQ(buildCFormat("-0", 5, true, 'f'), "%-0*.*f");
  EXPECT_EQ(buildCFormat("", kNoWidth, false, 'g'), "%g");
  // kNoWidth stands for an absent star argument, so only the precision 2 is matched to the one
  // star here.
  EXPECT_EQ(formatOneFloat("%.*f", kNoWidth, 2, 2.5).view(), "2.50");
  EXPECT_EQ(formatOneInt("%llx", 255, kNoWidth, kNoWidth).view(), "ff");
  EXPECT_EQ(formatOneInt("%*llX", 255, 4, kNoWidth).view(), "  FF");
  EXPECT_EQ(formatOneInt("%0*llx", 255, 8, kNoWidth).view(), "000000ff");
  EXPECT_EQ(formatOneInt("%*llx", 255, -4, kNoWidth).view(), "ff  ");  // C library
  EXPECT_EQ(formatOneInt("%lld", -7, kNoWidth, kNoWidth).view(), "-7");
  EXPECT_EQ(formatOneString("%*s", "ab", 4, kNoWidth).view(), "  ab");
  EXPECT_EQ(formatOneString("%-*.*s", "abc", 4, 2).view(), "ab  ");
  // Width counts bytes, not characters: the two-byte letter in a width of 3 gets one space.
  EXPECT_EQ(formatCharWidth("\xC3\xA9", "", 3).view(), " \xC3\xA9");
  EXPECT_EQ(formatCharWidth("x", "", -3).view(), "x  ");
  EXPECT_EQ(formatOneChar(num(97), "-", 2).view(), "a ");
  EXPECT_TRUE(classifiedIsString(str("65")));
  // A field that looks like a number counts as one even with blanks around it, while an explicit
  // string "65" stays a string and an empty field does too.
  EXPECT_FALSE(classifiedIsString(newAwkValueFromField(" 65 ")));
  EXPECT_TRUE(classifiedIsString(newAwkValueFromField("")));
  EXPECT_FALSE(classifiedIsString(num(1)));
}

TEST(Utf8Bytes, Lengths) {
  struct Case {
    int64_t cp;
    int count;
    // The first byte of the sequence sits in the lowest bits: code point 128 encodes as C2 80 and
    // is stored as 0x80C2. Rows sit on both sides of each length change, and the count tells NUL
    // (1) from an invalid code point (0), as both have zero bytes.
    uint32_t bytes;
  } cases[] = {
      {0, 1, 0},           {127, 1, 127},        {128, 2, 0x80C2},       {2047, 2, 0xBFDF},
      {2048, 3, 0x80A0E0}, {65535, 3, 0xBFBFEF}, {65536, 4, 0x808090F0}, {1114111, 4, 0xBFBF8FF4},
      {1114112, 0, 0},
  };
  for (const Case& c : cases) {
    Utf8Bytes u = utf8Bytes(c.cp);
    EXPECT_EQ(u.count, c.count) << c.cp;
    EXPECT_EQ(u.bytes, c.bytes) << c.cp;
  }
}

TEST(FormatOneNumber, ConvfmtTexts) {
  struct Case {
    const char* format;
    double x;
    const char* want;
  } cases[] = {
      {"%.6g", 3.14159265, "3.14159"},
      {"%.2f", 3.14159265, "3.14"},
      {"%d", 3.9, "3"},
      {"[%.3e]", 1234.5, "[1.234e+03]"},
      {"%.6g", 1e100, "1e+100"},
      {"%.6g", NAN, "nan"},
      {"%.6g", -INFINITY, "-inf"},
      {"%g", 0.1, "0.1"},
      {"%.0g", 2.5, "2"},
      {"%.30g", 0.1, "0.100000000000000005551115123126"},
      {"%10.3f", 2.0, "     2.000"},
      {"%s", 0.5, "0.5"},
      {"%x", 255, "ff"},
      {"no conversion", 1.5, "no conversion"},
  };
  // Two rows are exact ties that go to the even digit: 1234.5 with three decimals gives 1.234e+03,
  // and 2.5 with one digit gives 2. A format without a conversion ignores the number and returns
  // its own text.
  for (const Case& c : cases) EXPECT_EQ(formatOneNumber(c.format, c.x).view(), c.want) << c.format;
  try {
    // Exactly one number is on offer here, so a second conversion fails just as it does in the
    // full formatter.
    formatOneNumber("%d %d", 1);
    ADD_FAILURE();
  } catch (const AwkFormatError& e) {
    EXPECT_STREQ(e.what(), "not enough args in printf(%d %d)");
  }
  EXPECT_THROW(formatOneNumber("%1$g", 1), AwkFormatError);
  // The cache survives alternating formats and a failed one.
  EXPECT_EQ(formatOneNumber("%.2f", 1).view(), "1.00");
  // The formats differ in a single digit, so a cached form reused for the wrong text would show in
  // the number of decimals.
  EXPECT_EQ(formatOneNumber("%.3f", 1).view(), "1.000");
  EXPECT_EQ(formatOneNumber("%.2f", 1).view(), "1.00");
}

TEST(FormatOneNumber, ShortPathMatchesTheCLibrary) {
  std::mt19937_64 rng(7);
  const char* formats[] = {"%.6g", "%g", "%.17g", "%.3e", "%.2f", "%f", "%.0f", "%.1g"};
  for (int i = 0; i < 20000; ++i) {
    double x;
    uint64_t bits = rng();
    // Random bits read as a double cover the full exponent range, subnormals included, which a
    // uniform distribution would hardly reach.
    std::memcpy(&x, &bits, sizeof x);
    // Infinities and NaN are replaced, and so is each third round, by a multiple of 1/1024 below
    // 1000 in size, which gives ordinary short numbers their share.
    if (!std::isfinite(x) || i % 3 == 0) x = double(int64_t(rng() % 2000000) - 1000000) / 1024.0;
    for (const char* f : formats) {
      // The longest text is %f of a value near 1.8e308, with 309 digits before the point, which
      // fits in 512 bytes.
      char want[512];
      std::snprintf(want, sizeof want, f, x);
      ASSERT_EQ(formatOneNumber(f, x).view(), want) << f << " " << x;
      AwkValue a = num(x);
      ASSERT_EQ(awkSprintf(f, &a, 1).view(), want) << f << " " << x;
    }
    long long n = (long long)(rng());
    // An awk number is a double, so n is rounded first, and the expected text has to be built from
    // double(n), not from n.
    AwkValue a = num(double(n));
    char want[64];
    std::snprintf(want, sizeof want, "%lld|%llu", (long long)double(n),
                  (unsigned long long)(long long)double(n));
    AwkValue two[2] = {a, a};
    if (double(n) < 9223372036854775808.0) {
      ASSERT_EQ(awkSprintf("%d|%u", two, 2).view(), want) << n;
    }
  }
}

TEST(ToStrConvfmt, Rules) {
  EXPECT_EQ(toStrConvfmt(str("abc"), "%.2f").view(), "abc");
  EXPECT_EQ(toStrConvfmt(num(3), "%.2f").view(), "3");
  EXPECT_EQ(toStrConvfmt(num(3.14159), "%.2f").view(), "3.14");
  // Infinity does not go through the format here: the text carries a plus sign, while printf's %f
  // gives plain "inf".
  EXPECT_EQ(toStrConvfmt(num(INFINITY), "%.2f").view(), "+inf");
  EXPECT_EQ(toStrConvfmt(AwkValue(), "%.2f").view(), toStr(AwkValue()).view());
}

}  // namespace
}  // namespace ombrix
