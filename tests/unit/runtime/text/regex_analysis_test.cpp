// The pattern analyses behind the literal fast paths: which patterns are
// literal, which are fixed alternatives, and which literals a match needs.
#include "runtime/text/regex_analysis.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix {
namespace {

using Strings = std::vector<std::string>;

TEST(RegexAnalysis, PureLiteral) {
  EXPECT_TRUE(isPureLiteralPattern("foo"));
  // The length is given because the pattern holds a NUL, which is an ordinary literal byte here,
  // as are 0x01 and 0xFF.
  EXPECT_TRUE(isPureLiteralPattern(std::string("a\0\x01\xff", 4)));
  EXPECT_TRUE(isPureLiteralPattern("a/b-c:"));
  EXPECT_FALSE(isPureLiteralPattern(""));
  // One special character anywhere is enough to refuse a pattern, even an escaped letter or a
  // closing brace that has no opening one.
  for (const char* p :
       {"a.b", "a$", "^a", "a*", "a+", "a?", "(a)", "[a]", "a\\b", "a{1}", "a|b", "a}"})
    EXPECT_FALSE(isPureLiteralPattern(p)) << p;
}

TEST(RegexAnalysis, FixedAltsShapes) {
  struct Case {
    std::string pattern;
    std::vector<size_t> lengths;  // empty: not applicable
  };
  // There are 65 distinct characters, 26 + 26 + 10 + 3, none of them special in a pattern, which
  // is just enough to go one past the limit of 64 alternatives.
  const std::string plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#";
  std::string many;
  for (int i = 0; i < 65; ++i) many += (i ? "|" : "") + plain.substr(i, 1);
  // Dropping the last two characters removes the final bar and its letter, leaving 64
  // alternatives.
  std::string sixtyFour = many.substr(0, many.size() - 2);
  const Case cases[] = {
      {"abc|def", {3, 3}},
      {"[0-9][0-9]:[0-5][0-9]", {5}},
      {"ab|abcd", {2, 4}},
      {"ab|", {}},
      {"|ab", {}},
      {"a||b", {}},
      {"", {}},
      {many, {}},
      {sixtyFour, std::vector<size_t>(64, 1)},
      {"a\\.b", {}},
      {"a.b", {}},
      {"[a-]x", {2}},
      {"[-a]x", {2}},
      {"[a-c-e]", {}},
      {"[z-a]", {}},
      {"[]a]", {}},
      {"[[:digit:]]", {}},
      {"[abc", {}},
      {"foo", {3}},
  };
  // A length counts byte positions, so a bracket is one: "[0-9][0-9]:[0-5][0-9]" has length 5. One
  // unsupported part, such as an empty alternative or a reversed range, empties the whole result.
  for (const Case& c : cases) {
    std::vector<FixedAlt> alts = computeFixedAlts(c.pattern);
    std::vector<size_t> lengths;
    for (const FixedAlt& a : alts) lengths.push_back(a.size());
    EXPECT_EQ(lengths, c.lengths) << c.pattern;
  }
}

TEST(RegexAnalysis, FixedBracketSets) {
  size_t pos = 0;
  ByteSet set;
  ASSERT_TRUE(parseFixedBracket("[^a]b", pos, set));
  // The position ends just past the closing bracket, at the b, so that a caller can go on from
  // there.
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(set.count(), 255);
  EXPECT_TRUE(set.has(0));
  EXPECT_TRUE(set.has(0xFF));
  EXPECT_FALSE(set.has('a'));

  // Only the position is reset by hand. The count of 12 below, ten digits plus x and the dash,
  // shows that the 255 members from the previous call are not kept.
  pos = 0;
  ASSERT_TRUE(parseFixedBracket("[0-9x-]", pos, set));
  EXPECT_EQ(set.count(), 12);
  EXPECT_TRUE(set.has('-'));
  EXPECT_TRUE(set.has('5'));

  pos = 0;
  ASSERT_TRUE(parseFixedBracket("[a\\]", pos, set));  // a backslash is a member
  EXPECT_TRUE(set.has('\\'));
  EXPECT_EQ(pos, 4u);
}

// The list holds one literal per alternative, the longest run that a match must contain. "error: "
// and "timeout" are both seven bytes, and the earlier one wins. A byte under * or {2} is left out,
// so "abcd*" gives "abc". In "foo|ba" the second alternative has only two bytes to offer, and the
// whole list is then empty.
TEST(RegexAnalysis, RequiredLiterals) {
  struct Case {
    const char* pattern;
    Strings literals;
  };
  const Case cases[] = {
      {"error: .*timeout", {"error: "}},
      {"ab+cd", {}},
      {"x(ab)y", {}},
      {"a\\.b", {}},
      {"foo.*|bar[0-9]+baz", {"foo", "bar"}},
      {"foo|ba", {}},
      {"abcd*", {"abc"}},
      {"abcd{2}xy", {"abc"}},
      {"[abc]+defg", {"defg"}},
      {"a[]b]cdef", {}},
      {"^hello$", {"hello"}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(computeRequiredLiterals(c.pattern), c.literals) << c.pattern;
}

TEST(RegexAnalysis, TopLevelAlternatives) {
  EXPECT_EQ(splitTopLevelAlternatives(""), Strings{""});
  // A bar inside brackets does not split, and a trailing bar leaves an empty last alternative.
  EXPECT_EQ(splitTopLevelAlternatives("a|[|]b|"), (Strings{"a", "[|]b", ""}));
  // Refusal is an empty list, unlike the list with one empty string that the empty pattern gives
  // above.
  EXPECT_EQ(splitTopLevelAlternatives("a[b"), Strings{});
  EXPECT_EQ(splitTopLevelAlternatives("(a)"), Strings{});
  EXPECT_EQ(splitTopLevelAlternatives("a[^]b]"), Strings{});
}

TEST(RegexAnalysis, AlternativeLiteral) {
  EXPECT_EQ(extractAlternativeLiteral("ab.cde.fg"), "cde");
  EXPECT_EQ(extractAlternativeLiteral("xyz.abc"), "xyz");  // first of the longest
  // The quantified b is not counted and the braces are skipped whole, so "cd" beats the lone "a".
  EXPECT_EQ(extractAlternativeLiteral("ab{3}cd"), "cd");
  EXPECT_EQ(extractAlternativeLiteral("ab{x}cd"), "cd");
  EXPECT_EQ(extractAlternativeLiteral("[abcdef]"), "");
}

}  // namespace
}  // namespace ombrix

namespace ombrix {
namespace {

TEST(RegexAnalysis, SimpleAltShapes) {
  struct Case {
    const char* pattern;
    size_t alts;  // 0: not simple
  };
  const Case cases[] = {
      {"qu[a-z]+k|[0-9][0-9]x|^the +lazy", 3},
      {"ab*c?d+", 1},
      {"^abc$", 1},
      {"a$|^b", 2},
      {"", 0},
      {"a||b", 0},  // an empty alternative
      {"a**", 0},   // stacked quantifiers
      {"*a", 0},
      {"^*a", 0},
      {"a^b", 0},  // an anchor inside
      {"a$b", 0},
      {"$", 0},
      {"a{2}", 0},
      {"(ab)+", 0},
      {"a.c", 0},
      {"a\\.c", 0},
      {"[[:digit:]]+", 0},
  };
  // Anchors are accepted only at the outer ends of an alternative and need something between them,
  // so "^abc$" counts as one and "$" as none.
  for (const Case& c : cases) EXPECT_EQ(computeSimpleAlts(c.pattern).size(), c.alts) << c.pattern;
}

TEST(RegexAnalysis, SimpleAltMasks) {
  std::vector<SimpleAlt> alts = computeSimpleAlts("a?b*c");
  ASSERT_EQ(alts.size(), 1u);
  const SimpleAlt& a = alts[0];
  // Bit i stands for the place before item i. Both a? and b* can be skipped, so a match may start
  // at bits 0, 1 or 2, and it accepts at bit 3, once all three items are passed.
  EXPECT_EQ(a.startMask, 0b111u);  // before a, before b, before c
  EXPECT_EQ(a.acceptMask, 0b1000u);
  EXPECT_TRUE(a.first.has('a') && a.first.has('b') && a.first.has('c'));
  EXPECT_EQ(a.first.count(), 3);
  // x+ needs at least one x, so each match begins with that single byte.
  EXPECT_EQ(computeSimpleAlts("x+y")[0].firstByte, 'x');
}

}  // namespace
}  // namespace ombrix
