// The string built-ins, the `_str_*` scans, operand escapes, split, and the
// sub/gsub replacement and empty-match rules.
#include "runtime/text/strfuncs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/text/posixregex.hpp"
#include "runtime/text/printf.hpp"
#include "runtime/value/awk_array.hpp"
#include "runtime/value/awk_value.hpp"
#include "runtime/value/runtime_error.hpp"
#include "runtime/value/value_number.hpp"

namespace ombrix {
namespace {

// Fills the length slot where hasLen is false; the value is not meant to matter there.
constexpr double kNone = 0;  // length argument when hasLen is false

// Reads the elements under the keys "1" to len(), rebuilt as decimal text. It suits arrays whose
// keys are exactly that run, as a split leaves them.
std::vector<std::string> elems(AwkArray& a) {
  std::vector<std::string> out;
  for (int64_t k = 1; k <= a.len(); ++k) out.emplace_back(a[Str(int64ToStr(k))].strVal.view());
  return out;
}

// A start below 1 moves up to 1 before the length is counted, so start 0 with length 2 gives "he",
// not "h". Fractions are cut off: 1.9 and 2.9 act as 1 and 2. A NaN start reads from the beginning
// and a NaN length gives "". The 1e300 cases need clamping, since a direct conversion to an
// integer would be out of range.
TEST(Substr, Table) {
  struct Case {
    double m;
    bool hasLen;
    double n;
    const char* want;
  } cases[] = {
      {2, false, kNone, "ello"},
      {2, true, 3, "ell"},
      {0, false, kNone, "hello"},
      {0, true, 2, "he"},
      {-1, true, 3, "hel"},
      {6, false, kNone, ""},
      {10, true, 2, ""},
      {2, true, -1, ""},
      {1.9, true, 2.9, "he"},
      {1, true, NAN, ""},
      {2, true, 1e300, "ello"},
      {1e300, false, kNone, ""},
      {NAN, false, kNone, "hello"},
      {-1e300, true, 1e300, "hello"},
      {5, true, 1, "o"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(awkSubstr("hello", c.m, c.hasLen, c.n).view(), c.want) << c.m << "," << c.n;
  // A number is cut as its text: two bytes of "12345" from position 2.
  EXPECT_EQ(awkSubstrValue(newAwkValueNum(12345), 2, true, 2).view(), "23");
}

// Positions count from 1 and 0 means not found. An empty needle is found at 1, even in an empty
// subject.
TEST(Index, Table) {
  EXPECT_EQ(awkIndex("abc", ""), 1);
  EXPECT_EQ(awkIndex("", ""), 1);
  EXPECT_EQ(awkIndex("abcabc", "ca"), 3);
  EXPECT_EQ(awkIndex("abc", "abcd"), 0);
  EXPECT_EQ(awkIndex("abc", "c"), 3);
  // The views carry explicit sizes because a C string would end at the NUL.
  EXPECT_EQ(awkIndex(std::string_view("a\0b", 3), std::string_view("\0b", 2)), 2);
  EXPECT_EQ(awkIndexValue(newAwkValueNum(3.25), "25"), 3);
}

// Numbers count by their text, so 12.50 is "12.5" with 4 bytes; an unset value counts 0, and an
// array gives its number of elements.
TEST(Length, Values) {
  EXPECT_EQ(awkLength(newAwkValueNum(12.50)), 4);
  EXPECT_EQ(awkLength(newAwkValue("hello")), 5);
  EXPECT_EQ(awkLength(newAwkValue(std::string_view("a\0b", 3))), 3);
  EXPECT_EQ(awkLength(newAwkValueUninit()), 0);
  Ref<AwkArray> a = newAwkArray();
  a->set("x", newAwkValue("1"));
  a->set("y", newAwkValue("2"));
  EXPECT_EQ(awkLength(*a), 2);
}

TEST(Length, NumbersReadUnderTheThreadConvfmt) {
  // The conversion format is state shared by the thread. It is saved here and put back at the end,
  // or later tests would read their numbers with two decimals. The checks in between are EXPECTs,
  // so a failed one does not skip the restore.
  Str saved = cmpConvfmt;
  bool savedSet = cmpConvfmtSet;
  setCmpConvfmt(Str("%.2f"));
  AwkValue x = newAwkValueNum(0.123456);
  EXPECT_EQ(awkLength(x), 4);
  EXPECT_EQ(awkSubstrValue(x, 1, false, kNone).view(), "0.12");
  // Under "%.2f" the value reads as "0.12", where the 2 is the fourth byte.
  EXPECT_EQ(awkIndexValue(x, "2"), 4);
  EXPECT_EQ(awkLength(newAwkValueNum(7)), 1);  // integral: no format
  Ref<Regex> re = compileAwkEre("1");
  EXPECT_TRUE(awkSub(*re, "X", x));
  // The substitution works on the formatted text and stores it, so the digits beyond the format
  // are gone from the target.
  EXPECT_EQ(x.strVal.view(), "0.X2");
  cmpConvfmt = saved;
  cmpConvfmtSet = savedSet;
}

// Only ASCII letters change case; the two bytes of the accented letter pass through as they are.
TEST(Case, UpperLower) {
  EXPECT_EQ(awkToUpper("Hello, W\xC3\xA9rld").view(), "HELLO, W\xC3\xA9RLD");
  EXPECT_EQ(awkToLower("ABC def 123 XYZ").view(), "abc def 123 xyz");
}

TEST(Match, Table) {
  struct Case {
    const char* s;
    const char* re;
    int64_t rstart, rlength;
  } cases[] = {
      {"xxabbb", "ab+", 3, 4},
      {"abc", "x*", 1, 0},
      {"abc", "z", 0, -1},
      {"abc", "c$", 3, 1},
  };
  for (const Case& c : cases) {
    // 99 is no expected result, so both outputs must be written, also on a failed match, which
    // sets 0 and -1. An empty match at the front gives 1 and 0 instead.
    int64_t rs = 99, rl = 99;
    Ref<Regex> re = compileAwkEre(c.re);
    EXPECT_EQ(awkMatch(c.s, *re, rs, rl), c.rstart) << c.re;
    EXPECT_EQ(rs, c.rstart) << c.re;
    EXPECT_EQ(rl, c.rlength) << c.re;
  }
  int64_t rs, rl;
  Ref<Regex> re = compileAwkEre("5");
  EXPECT_EQ(awkMatchValue(newAwkValueNum(125), *re, rs, rl), 3);
}

TEST(Sprintf, AsStringValue) {
  AwkValue args[] = {newAwkValueNum(7)};
  AwkValue v = awkSprintfValue("<%03d>", args, 1);
  EXPECT_EQ(v.strVal.view(), "<007>");
  // The result is a settled string, already classified. Pieces of a split differ: they carry
  // flagFromFieldSrc and are still open to a numeric reading.
  EXPECT_EQ(v.flags, flagStrValid | flagIsStr | flagClassified);
}

// The scan returns the position of the first byte outside the class, or one past the end when the
// run reaches it: class 3 on "123abc" stops at 4, on "123" also at 4. A start past the end gives
// length plus one, and a negative start counts as 1.
TEST(StrScans, Table) {
  EXPECT_EQ(awkStrScanClass("123abc", 1, 3), 4);
  EXPECT_EQ(awkStrScanClass("123", 1, 3), 4);
  EXPECT_EQ(awkStrScanClass("123abc", 1, 5), 7);
  EXPECT_EQ(awkStrScanClass("123abc", 1, -1), 7);
  EXPECT_EQ(awkStrScanClass("123abc", 1, NAN), 7);
  EXPECT_EQ(awkStrScanClass("123abc", 10, 3), 7);
  EXPECT_EQ(awkStrScanClass("a  b", 2, 2), 4);
  EXPECT_EQ(awkStrScanClass("123abc", -4, 3), 4);
  // The search starts at 2 but the result still counts from the front of the string, so the second
  // "a" is at 4. An empty needle returns the start itself: 10 stays 10 although the string has 3
  // bytes, while -3 is raised to 1.
  EXPECT_EQ(awkStrIndexFrom("abcabc", "a", 2), 4);
  EXPECT_EQ(awkStrIndexFrom("abc", "", 10), 10);
  EXPECT_EQ(awkStrIndexFrom("abc", "", -3), 1);
  EXPECT_EQ(awkStrIndexFrom("abc", "c", 4), 0);
  EXPECT_EQ(awkStrIndexFrom("abc", "c", 3), 3);
  EXPECT_EQ(awkStrPrefixAt("abc", "bc", 2), 1);
  EXPECT_EQ(awkStrPrefixAt("abc", "bc", 3), 0);
  EXPECT_EQ(awkStrPrefixAt("abc", "", 99), 1);
  // Unlike the scan, this test does not pull the position into range: 0 is no match, and neither
  // is 1e300, which must not wrap to a valid index. The empty prefix matches at any position tried
  // here, even 99.
  EXPECT_EQ(awkStrPrefixAt("abc", "a", 0), 0);
  EXPECT_EQ(awkStrPrefixAt("abc", "a", 1e300), 0);
  EXPECT_EQ(awkStrStartsWith("abc", "ab"), 1);
  EXPECT_EQ(awkStrStartsWith("abc", "b"), 0);
  EXPECT_EQ(awkStrStartsWith("a", "ab"), 0);
  EXPECT_EQ(awkStrEndsWith("abc", ""), 1);
  EXPECT_EQ(awkStrEndsWith("a", "ab"), 0);
  EXPECT_EQ(awkStrEndsWith("abc", "bc"), 1);
  EXPECT_EQ(awkStrEndsWith("abc", "ab"), 0);
  AwkValue n = newAwkValueNum(12345);
  EXPECT_EQ(awkStrScanClassValue(n, 1, 3), 6);
  EXPECT_EQ(awkStrIndexFromValue(n, "4", 1), 4);
  EXPECT_EQ(awkStrPrefixAtValue(n, "23", 2), 1);
  EXPECT_EQ(awkStrStartsWithValue(n, "12"), 1);
  EXPECT_EQ(awkStrEndsWithValue(n, "45"), 1);
  EXPECT_EQ(n.flags, flagNumValid | flagClassified);  // the argument is unchanged
}

// The name before the first `=` must start with a letter or underscore and go on with letters,
// digits or underscores. Later `=` signs belong to the value, as in `_a9=b=c`, and the value may
// be empty.
TEST(Operands, VarValue) {
  struct Case {
    const char* a;
    bool want;
  } cases[] = {
      {"x=", true},  {"x=1", true},   {"_a9=b=c", true}, {"Ab_1=", true},
      {"=x", false}, {"1x=2", false}, {"x", false},      {"x-y=1", false},
      {"", false},   {"_", false},    {"ab", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ombrixIsVarValueOperand(c.a), c.want) << c.a;
}

// Octal escapes take at most three digits, so `\1012` is A followed by 2, and only the low byte is
// kept: `\400` is 256 and yields a NUL. An unknown escape loses its backslash, while a backslash
// at the very end stays. The strings are std::string so that the NUL results compare in full.
TEST(Operands, Escapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a\\tb\\", "a\tb\\"},
      {"\\\"\\/\\\\", "\"/\\"},
      {"\\a\\b\\f\\n\\r\\v", "\a\b\f\n\r\v"},
      {"\\101", "A"},
      {"\\0", std::string(1, '\0')},
      {"\\400", std::string(1, '\0')},
      {"\\1012", "A2"},
      {"\\q", "q"},
      {"\\", "\\"},
      {"plain", "plain"},
      {"\\7x", "\7x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ombrixInterpretEscapes(c.in).view(), c.want) << c.in;
}

// A single space splits on runs of blanks, tabs and newlines and drops them at both ends; carriage
// return and vertical tab do not separate. Any other single byte is literal, so "." and "|" are no
// regex, and longer text is a regex. An empty separator gives one piece per byte, which cuts a
// two-byte character in half. A separator at either end leaves an empty piece there.
TEST(Split, BySeparatorString) {
  struct Case {
    std::string s, fs;
    std::vector<std::string> want;
  } cases[] = {
      {"   a  b ", " ", {"a", "b"}},
      {" \t\n ", " ", {}},
      {"a\rb\vc", " ", {"a\rb\vc"}},
      {"a:b:", ":", {"a", "b", ""}},
      {":a", ":", {"", "a"}},
      {"::", ":", {"", "", ""}},
      {"a.b", ".", {"a", "b"}},
      {"a|b", "|", {"a", "b"}},
      {"a1b22c", "[0-9]+", {"a", "b", "c"}},
      {"abc", "", {"a", "b", "c"}},
      {"\xC3\xA9", "", {"\xC3", "\xA9"}},
      {"a, b,c", ", *", {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    Ref<AwkArray> a = newAwkArray();
    // A key outside the range of pieces: it has to vanish, since a split replaces the whole array
    // and does not merge into it.
    a->set("stale", newAwkValue("x"));
    EXPECT_EQ(awkSplit(Str(c.s), *a, Str(c.fs)), int64_t(c.want.size())) << c.s;
    EXPECT_EQ(elems(*a), c.want) << c.s << " by " << c.fs;
    EXPECT_FALSE(a->contains("stale"));
  }
}

TEST(Split, FastPathsAndFill) {
  Ref<AwkArray> a = newAwkArray();
  a->set("9", newAwkValue("old"));
  EXPECT_EQ(splitWsFast("  x y  z", *a), 3);
  EXPECT_EQ(elems(*a), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(splitCharFast(",a,", *a, ','), 3);
  EXPECT_EQ(elems(*a), (std::vector<std::string>{"", "a", ""}));
  // The old key "9" and the pieces of the previous call are gone, so only the three new ones
  // count.
  EXPECT_EQ(a->liveCount(), 3);
  EXPECT_EQ(a->hashCount(), 0u);  // pieces live in the dense part
  std::string_view pieces[] = {"p", "q"};
  // A count of 2 replaces the three elements left by the split above, where the old third one must
  // not survive.
  fillSplitFields(*a, pieces, 2);
  EXPECT_EQ(elems(*a), (std::vector<std::string>{"p", "q"}));
  fillSplitFields(*a, pieces, 0);  // stores nothing
  EXPECT_EQ(a->len(), 2);
}

TEST(Split, EmptySubjectEmptiesTheArrayWithoutLookingAtFs) {
  Ref<AwkArray> a = newAwkArray();
  a->set("1", newAwkValue("old"));
  EXPECT_EQ(awkSplit(Str(""), *a, Str("a(")), 0);  // an invalid pattern, unread
  // Although there is nothing to split, the old element is removed.
  EXPECT_EQ(a->len(), 0);
  EXPECT_THROW(awkSplit(Str("abc"), *a, Str("a(")), ValueError);
  EXPECT_EQ(awkSplit(Str("a(b"), *a, Str("(")), 2);  // one byte is literal
}

TEST(Split, PiecesAreStrnumCandidates) {
  Ref<AwkArray> a = newAwkArray();
  ASSERT_EQ(awkSplit(Str("10 9"), *a, Str(" ")), 2);
  AwkValue& e1 = (*a)["1"];
  AwkValue& e2 = (*a)["2"];
  EXPECT_EQ(e1.flags, flagStrValid | flagIsStr | flagFromFieldSrc);
  EXPECT_TRUE(isNumericString(e1.strVal.view()));
  // As text "10" sorts before "9"; this order holds only when both pieces are read as numbers.
  EXPECT_GT(toNum(e1), toNum(e2));
}

TEST(Split, ByRegexAndRegexValue) {
  Ref<AwkArray> a = newAwkArray();
  Ref<Regex> re = compileAwkEre("[0-9]+");
  EXPECT_EQ(awkSplit(Str("a1b22c"), *a, *re), 3);
  EXPECT_EQ((*a)["3"].strVal.view(), "c");
  // An empty regex acts like an empty separator string and cuts between all bytes.
  Ref<Regex> empty = compileAwkEre("");
  EXPECT_EQ(awkSplit(Str("xyz"), *a, *empty), 3);
  EXPECT_EQ(elems(*a), (std::vector<std::string>{"x", "y", "z"}));
  // A one-byte regex value keeps its regex meaning.
  AwkValue dot = newAwkValue(".");
  // With the regex mark the dot matches any byte, so "ab" is two separators with three empty
  // pieces around them. The same text without the mark is a literal dot and cuts "a.b" into two.
  dot.extKind = vekRegex;
  EXPECT_EQ(ombrixSplitVal(Str("ab"), *a, dot), 3);
  EXPECT_EQ(ombrixSplitVal(Str("a.b"), *a, newAwkValue(".")), 2);
  // A number separates by its text "0": "1x2" contains none and stays whole, "102" is cut in two.
  EXPECT_EQ(ombrixSplitVal(Str("1x2"), *a, newAwkValueNum(0)), 1);
  EXPECT_EQ(ombrixSplitVal(Str("102"), *a, newAwkValueNum(0)), 2);
}

TEST(Split, SubjectAndSeparatorMayBeElementsOfTheArray) {
  Ref<AwkArray> a = newAwkArray();
  std::string longText = "alpha,beta,gamma,delta,epsilon,zeta";
  a->set("1", newAwkValue(longText));
  a->set("sep", newAwkValue(","));
  // Subject and separator are references into the array that the call empties. The split must hold
  // on to both texts before clearing, or it would read freed strings.
  EXPECT_EQ(awkSplit((*a)["1"].strVal, *a, (*a)["sep"].strVal), 6);
  EXPECT_EQ((*a)["6"].strVal.view(), "zeta");
  // The first split removed "sep", so it is set again. Two bytes make it a regex, which sends the
  // same aliasing through the other separator path.
  a->set("sep", newAwkValue(",+"));
  a->set("7", newAwkValue(longText));
  EXPECT_EQ(ombrixSplitVal((*a)["7"].strVal, *a, (*a)["sep"]), 6);
  EXPECT_EQ((*a)["1"].strVal.view(), "alpha");
}

// Backslashes matter only in front of `&`. One makes the `&` literal, two give one backslash and
// the match, three give a backslash and a literal `&`, and four give two backslashes and the
// match. Elsewhere they stay as written: both in `x\\y` are kept.
TEST(Replacement, Expansion) {
  struct Case {
    const char* repl;
    const char* want;
  } cases[] = {
      {"[&]", "[b]"}, {"\\&", "&"},           {"\\\\&", "\\b"}, {"\\\\\\&", "\\&"},
      {"\\n", "\\n"}, {"\\", "\\"},           {"&&", "bb"},     {"x\\\\y", "x\\\\y"},
      {"", ""},       {"\\\\\\\\&", "\\\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(expandReplacement(c.repl, "b").view(), c.want) << c.repl;
  // The variant with an output string appends, so the text already there must remain.
  std::string out = "pre:";
  expandReplacementInto(out, "<&>", "m");
  EXPECT_EQ(out, "pre:<m>");
}

// One row for the sub and gsub tables. The count is the number of replacements; for sub it is 0 or
// 1 and is compared with its bool result.
struct SubCase {
  const char* re;
  const char* repl;
  const char* s;
  int64_t count;
  const char* want;
};

TEST(Sub, Table) {
  // Only the leftmost match is replaced, and it may be empty: `x*` matches before the a of "abc",
  // and `$` matches at the end, where the text is appended.
  SubCase cases[] = {
      {"b", "[&]", "abc", 1, "a[b]c"},   {"b", "\\&", "abc", 1, "a&c"},
      {"b", "\\\\&", "abc", 1, "a\\bc"}, {"x*", "-", "abc", 1, "-abc"},
      {"b+", "X", "abbbc", 1, "aXc"},    {"z", "X", "abc", 0, "abc"},
      {"$", "!", "ab", 1, "ab!"},        {"a", "", "aaa", 1, "aa"},
  };
  for (const SubCase& c : cases) {
    Ref<Regex> re = compileAwkEre(c.re);
    AwkValue t = newAwkValue(c.s);
    EXPECT_EQ(awkSub(*re, c.repl, t), c.count == 1) << c.re << " on " << c.s;
    EXPECT_EQ(t.strVal.view(), c.want) << c.re << " on " << c.s;
  }
}

TEST(Sub, NumberTargetBecomesAString) {
  Ref<Regex> re = compileAwkEre("5");
  AwkValue t = newAwkValueNum(5);
  EXPECT_TRUE(awkSub(*re, "6", t));
  EXPECT_EQ(t.strVal.view(), "6");
  // After a replacement the value is a plain string: the numeric flag is gone, although "6" looks
  // like a number.
  EXPECT_EQ(t.flags, flagStrValid | flagIsStr | flagClassified);
}

TEST(Gsub, Table) {
  // An empty match directly after a non-empty one does not count. On "abxd" `x*` matches before a,
  // before b, at the x and at the end, but not again before d, so there are 4 replacements and no
  // double dash. `^a` matches once, since going on after a match is no new beginning. `aa` takes
  // pairs without overlap and leaves the fifth a.
  SubCase cases[] = {
      {"x*", "-", "abxd", 4, "-a-b-d-"},
      {"x*", "-", "abx", 3, "-a-b-"},
      {"x*", "-", "", 1, "-"},
      {"^a", "X", "aaa", 1, "Xaa"},
      {"$", "X", "abc", 1, "abcX"},
      {"a", "b", "aaa", 3, "bbb"},
      {"z", "X", "abc", 0, "abc"},
      {"b", "[&]", "abcb", 2, "a[b]c[b]"},
      {"b", "\\&", "abb", 2, "a&&"},
      {"o+", "0", "foo boo", 2, "f0 b0"},
      {"[0-9]", "<&>", "a1b2", 2, "a<1>b<2>"},
      {"", "-", "ab", 3, "-a-b-"},
      {"aa", "b", "aaaaa", 2, "bba"},
  };
  for (const SubCase& c : cases) {
    Ref<Regex> re = compileAwkEre(c.re);
    AwkValue t = newAwkValue(c.s);
    EXPECT_EQ(awkGsub(*re, c.repl, t), c.count) << c.re << " on " << c.s;
    EXPECT_EQ(t.strVal.view(), c.want) << c.re << " on " << c.s;
  }
}

TEST(Gsub, EveryPieceLengthBetweenAndInsideMatches) {
  // Spans of 0 to 20 bytes between matches, replacements of 0 to 20 bytes,
  // plain and with &, against the result built by hand.
  for (const char* pat : {"#", "[#]"}) {
    Ref<Regex> re = compileAwkEre(pat);
    for (size_t gap = 0; gap <= 20; ++gap) {
      for (size_t r = 0; r <= 20; ++r) {
        std::string span(gap, 'g'), repl;
        // The text runs from a to t at most, so it holds neither `#` nor `&`; the only special
        // byte is the `&` appended below.
        for (size_t i = 0; i < r; ++i) repl.push_back(char('a' + i));
        std::string subject = span + "#" + span + "#" + span;
        for (bool amp : {false, true}) {
          std::string rp = amp ? repl + "&" : repl;
          // The match is always "#", so this is what an appended `&` must expand to.
          std::string got = amp ? repl + "#" : repl;
          AwkValue t = newAwkValue(subject);
          EXPECT_EQ(awkGsub(*re, rp, t), 2);
          EXPECT_EQ(t.strVal.view(), span + got + span + got + span) << gap << " " << r;
        }
      }
    }
  }
}

TEST(Gsub, NoMatchLeavesTheTargetAsItWas) {
  Ref<Regex> re = compileAwkEre("z");
  AwkValue t = newAwkValueNum(42);
  EXPECT_EQ(awkGsub(*re, "y", t), 0);
  // The search needs the text "42", but without a replacement neither that text nor a string flag
  // may be left on the target.
  EXPECT_EQ(t.flags, flagNumValid | flagClassified);
  EXPECT_EQ(t.numVal, 42);
}

TEST(Gsub, KeepsNulBytesAndLongSubjects) {
  Ref<Regex> re = compileAwkEre("b");
  // The explicit size 5 keeps the bytes after the first NUL. Each b becomes two, so the result has
  // 7 bytes.
  AwkValue t = newAwkValue(std::string_view("a\0b\0b", 5));
  EXPECT_EQ(awkGsub(*re, "&&", t), 2);
  EXPECT_EQ(t.strVal.view(), std::string_view("a\0bb\0bb", 7));
  std::string big;
  for (int i = 0; i < 10000; ++i) big += "ab";
  AwkValue u = newAwkValue(big);
  // Deleting half of 20000 bytes: the result shrinks with each of the 10000 matches, and the a
  // bytes between them must close up in order.
  EXPECT_EQ(awkGsub(*re, "", u), 10000);
  EXPECT_EQ(u.strVal.view(), std::string(10000, 'a'));
}

// Every match gets the text expandReplacement gives, on each gsub path
// (literal, byte run, fixed alternatives, general) and for replacements
// read once per call as well as those too long or with too many & for that.
TEST(Gsub, ReplacementsAgreeWithTheExpansion) {
  const std::string repls[] = {
      "",
      "x",
      "&",
      "<&>",
      "[&&]",
      "\\&",
      "\\\\&",
      "\\\\\\&",
      "a\\nb&",
      "\\",
      "&&&&&&&",
      "&&&&&&&&",
      "&&&&&&&&&&&&",
      std::string(64, 'r') + "&",
      std::string(65, 'r') + "&",
      "&" + std::string(70, '-') + "&",
  };
  const char* patterns[] = {"b", "[b-c]+", "bc|cb|a", "(b|c)c*", "x*"};
  const std::string subject = "abcbbxcab";
  for (const char* pat : patterns) {
    Ref<Regex> re = compileAwkEre(pat);
    for (const std::string& repl : repls) {
      std::string want;
      int64_t n = 0;
      // The expected text, built from the matches the search reports.
      int64_t h = 0, len = int64_t(subject.size());
      bool afterNonEmpty = false;
      // The bound includes len, so that an empty match at the very end, as `x*` has, is still
      // found.
      while (h <= len) {
        MatchBounds m = findBounds(subject, *re, h);
        if (!m.found()) break;
        want.append(subject, size_t(h), size_t(m.first - h));
        // MatchBounds holds the last matched byte, not one past it, so an empty match has last one
        // below first.
        bool empty = m.last < m.first;
        // The empty match right behind a non-empty one is skipped: one byte is copied and the
        // search moves on. In "abcbbxcab" `x*` takes the x at 5, so the empty match at 6 is passed
        // over and c is copied. Clearing the flag lets the empty match at 7 count again.
        if (empty && m.first == h && afterNonEmpty) {
          if (h < len) want.push_back(subject[size_t(h)]);
          ++h;
          afterNonEmpty = false;
          continue;
        }
        want.append(
            expandReplacement(repl, subject.substr(size_t(m.first), size_t(m.length()))).view());
        ++n;
        if (empty) {
          // The byte after an empty match is copied by hand and the search steps over it; without
          // that step the same empty match would be found forever.
          if (m.first < len) want.push_back(subject[size_t(m.first)]);
          h = m.first + 1;
          afterNonEmpty = false;
        } else {
          h = m.last + 1;
          afterNonEmpty = true;
        }
      }
      // After an empty match at the end h is len + 1, and append would throw for a position past
      // the size, hence the test.
      if (h < len) want.append(subject, size_t(h));
      AwkValue t = newAwkValue(subject);
      EXPECT_EQ(awkGsub(*re, repl, t), n) << pat << " by " << repl;
      EXPECT_EQ(t.strVal.view(), want) << pat << " by " << repl;
    }
  }
}

TEST(Gsub, ReplacementMayViewTheTarget) {
  Ref<Regex> re = compileAwkEre("x");
  AwkValue t = newAwkValue("x and a long enough tail to live on the heap");
  // The view points into the target's own bytes, so gsub must finish reading the replacement
  // before it changes or releases that text.
  std::string_view repl = t.strVal.view().substr(0, 5);  // "x and"
  EXPECT_EQ(awkGsub(*re, repl, t), 1);
  EXPECT_EQ(t.strVal.view(), "x and and a long enough tail to live on the heap");
}

// The byte-set forms leave the target and give the count exactly as the
// regex of the same bracket expression does, sub and gsub alike.
TEST(SubByteSet, AgreesWithTheBracketRegex) {
  struct Case {
    const char* cls;  // the members, a byte each
    bool negate;
    const char* re;
    const char* repl;
    std::string s;
  };
  // The literal is split because `\x80c` would be read as one longer hex escape. The explicit size
  // 6 keeps what follows the NUL.
  const std::string nul(
      "a\0b\xFF\x80"
      "c",
      6);
  const Case cases[] = {
      {"0123456789", false, "[0-9]", "<&>", "a1b22c"},
      {".", false, "[.]", "\\&", "x.y.z"},
      {"b", true, "[^b]", "-", "abc"},
      {"b", true, "[^b]", "", "bbb"},
      {"ab", true, "[^ab]", "[&]", nul},
      {"\x80\xFF", false, "[\x80\xFF]", "\\\\&", nul},
      {"z", false, "[z]", "#", ""},
      {"z", false, "[z]", "#", "none here"},
      {"#", false, "[#]", "a long replacement text past the planned length of sixty-four bytes &",
       "#x#"},
  };
  for (const Case& c : cases) {
    uint8_t set[32] = {};
    // Sets one bit per member: the byte divided by 8 picks the array element and its low three
    // bits pick the bit, so 'b' (98) is bit 2 of element 12. The casts matter, since a signed char
    // of 0x80 or above would give a negative index. The loop ends at the terminator, so NUL can
    // match only through negate.
    for (const char* p = c.cls; *p; ++p) set[uint8_t(*p) >> 3] |= uint8_t(1u << (uint8_t(*p) & 7));
    Ref<Regex> re = compileAwkEre(c.re);
    for (bool global : {false, true}) {
      // Both calls rewrite their target, so each gets its own copy of the subject.
      AwkValue want = newAwkValue(c.s), got = newAwkValue(c.s);
      const int64_t n = global ? awkGsub(*re, c.repl, want) : int64_t(awkSub(*re, c.repl, want));
      const int64_t m = global ? awkGsubByteSet(set, c.negate, c.repl, got)
                               : int64_t(awkSubByteSet(set, c.negate, c.repl, got));
      EXPECT_EQ(m, n) << c.re << (global ? " gsub" : " sub");
      EXPECT_EQ(got.strVal.view(), want.strVal.view()) << c.re << (global ? " gsub" : " sub");
    }
  }
  // Untouched when nothing matches: a number stays a number.
  uint8_t xOnly[32] = {};
  xOnly['x' >> 3] |= uint8_t(1u << ('x' & 7));
  AwkValue num = newAwkValueNum(12.5);
  // The text "12.5" holds no x, so the count is 0 and the numeric value must still be there
  // afterwards.
  EXPECT_EQ(awkGsubByteSet(xOnly, false, "y", num), 0);
  EXPECT_EQ(num.numVal, 12.5);
}

}  // namespace
}  // namespace ombrix
