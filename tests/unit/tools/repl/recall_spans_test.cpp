// Bracket scanning and the recall spans of typed fragments.
#include "tools/repl/recall_spans.hpp"

#include <gtest/gtest.h>

#include "tools/repl/repl_fragment.hpp"

namespace ombrix {
namespace {

// Parses a typed fragment and computes its recall spans, giving the span tests one path from text
// to result; textsOf then picks the texts of one granularity. The bracket tests cover the scanning
// helpers by themselves, with 1-based lines and columns. A failed expectation does not leave this
// helper, so it returns early before the program is read.
std::vector<RecallSpan> spansOf(const std::string& text) {
  PrepareResult r = parseFragment(text, dlCommon2024);
  EXPECT_TRUE(r.ok) << text << ": " << r.error;
  if (!r.ok) return {};
  return computeSpans(r.program->items(), sourceLines(text));
}

std::vector<std::string> textsOf(const std::vector<RecallSpan>& spans, RecallGranularity g) {
  std::vector<std::string> out;
  for (const RecallSpan& s : spans)
    if (s.granularity == g) out.push_back(s.text);
  return out;
}

TEST(Brackets, Delta) {
  struct Case {
    const char* line;
    int64_t depth;
  };
  // Brackets in strings and comments do not count, even after an escaped quote or in an unclosed
  // string. Slashes give no such cover: "/{/ {" counts both braces and yields 2.
  const Case cases[] = {
      {"{", 1},        {"print \"}\"", 0}, {"x = 1 # {", 0}, {")", -1},
      {"a[(1)] {", 1}, {"\"a\\\"{\"", 0},  {"/{/ {", 2},     {"\"open", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(bracketDelta(c.line), c.depth) << c.line;
}

TEST(Brackets, GroupEndAndRange) {
  std::vector<std::string> lines = {"if (x) {", "  y = \"}\"", "}"};
  EXPECT_EQ(findGroupEnd(lines, 1, 8), std::make_pair(int64_t(3), int64_t(1)));
  // A start beyond the last line gives the pair -1, -1.
  EXPECT_EQ(findGroupEnd(lines, 4, 1), std::make_pair(int64_t(-1), int64_t(-1)));
  // Both ends of the range are included; a start after the end gives an empty string.
  EXPECT_EQ(extractRange(lines, 1, 8, 3, 1), "{\n  y = \"}\"\n}");
  EXPECT_EQ(extractRange(lines, 1, 1, 1, 2), "if");
  EXPECT_EQ(extractRange(lines, 2, 1, 1, 1), "");
  EXPECT_TRUE(textAt(lines, 1, 1, "if"));
  EXPECT_FALSE(textAt(lines, 1, 2, "if"));
}

TEST(Spans, OneLineIf) {
  std::vector<RecallSpan> s = spansOf("if (x > 1) { print x }");
  EXPECT_EQ(textsOf(s, rgBraceSet), std::vector<std::string>{"{ print x }"});
  EXPECT_EQ(textsOf(s, rgBraceSetWithHead), std::vector<std::string>{"if (x > 1) { print x }"});
  EXPECT_TRUE(textsOf(s, rgPatternAction).empty());
}

TEST(Spans, PatternActionOnThreeLines) {
  std::vector<RecallSpan> s = spansOf("/a/ {\n  print\n}");
  EXPECT_EQ(textsOf(s, rgPatternAction), std::vector<std::string>{"/a/ {\n  print\n}"});
  EXPECT_EQ(textsOf(s, rgBraceSet), std::vector<std::string>{"{\n  print\n}"});
  // The pattern is not a head, so this span is the same as the bare brace set.
  EXPECT_EQ(textsOf(s, rgBraceSetWithHead), std::vector<std::string>{"{\n  print\n}"});
}

TEST(Spans, ElseIfChainAndDo) {
  std::vector<RecallSpan> s = spansOf("if (a) { x = 1 } else if (b) { x = 2 } else { x = 3 }");
  EXPECT_EQ(textsOf(s, rgBraceSet).size(), 3u);
  std::vector<std::string> heads = textsOf(s, rgBraceSetWithHead);
  ASSERT_EQ(heads.size(), 3u);
  // The head starts at the nested if, without the else before it.
  EXPECT_EQ(heads[1], "if (b) { x = 2 }");
  // A do loop yields no spans, not even for its braces.
  EXPECT_TRUE(spansOf("do { x++ } while (x < 3)").empty());
}

TEST(Spans, FunctionRecallsItself) {
  const std::string text = "function f(a) { return a * 2 }";
  HistoryEntry e{text, spansOf(text)};
  EXPECT_EQ(spanFor(e, rgFunction).value_or(""), text);
  EXPECT_FALSE(spanFor(e, rgPatternAction).has_value());
}

TEST(Spans, LongestWinsFirstOnTies) {
  // The texts have 10, 25 and 25 characters: the longest wins, and the earlier one wins the tie.
  HistoryEntry e{"x",
                 {{rgBraceSet, "0123456789"},
                  {rgBraceSet, "0123456789abcdefghijklmno"},
                  {rgBraceSet, "ABCDEFGHIJKLMNOPQRSTUVWXY"}}};
  EXPECT_EQ(spanFor(e, rgBraceSet).value_or(""), "0123456789abcdefghijklmno");
}

}  // namespace
}  // namespace ombrix
