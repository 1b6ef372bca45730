// The lint driver and what every rule shares: de-duplication, the order of
// findings, the dialect gates, the shared small analyses, and the token and
// layout rules with their fixes.
#include <gtest/gtest.h>

#include <string>

#include "tools/lint/lint_filter.hpp"
#include "tools/lint/lint_support.hpp"
#include "unit/tools/lint/lint_test_util.hpp"

namespace ombrix {
namespace {

using linttest::brief;
using linttest::briefOf;
using linttest::fixedBy;
using linttest::lintText;
using linttest::ofRule;

// Most tests here lint a short source through lintText and compare findings as "line:column rule"
// strings, narrowed to one rule by ofRule where others might fire too. fixedBy then gives the
// source with that rule's fixes applied, so position and repair are checked on the same result.
// The rest call the shared pieces directly: adding and sorting findings, reading suppression
// comments, matching allowlist entries. Columns count from 1.
TEST(LintFindings, SecondFindingAtOneKeyIsDropped) {
  LintResult r;
  addFinding(r, "first", 3, 4, lsWarn, "some-rule", "a.awk");
  addFinding(r, "second", 3, 4, lsError, "some-rule", "a.awk");
  // The key is the position, rule and file; a different message or an attached fix does not make a
  // finding new. Of the four calls, the first and last are kept.
  addFindingWithFix(r, "third", 3, 4, 0, "some-rule", 1, "", true, "a.awk");
  addFinding(r, "other rule", 3, 4, lsWarn, "other-rule", "a.awk");
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].msg, "first");
  EXPECT_EQ(r.warnings[1].rule, "other-rule");
}

TEST(LintSupport, EditDistanceSliceAndFunctions) {
  // Swapping two neighbouring letters counts as two edits, not one.
  EXPECT_EQ(editDistance("count", "cuont"), 2);
  EXPECT_EQ(editDistance("total", "totl"), 1);
  EXPECT_EQ(editDistance("same", "same"), 0);
  EXPECT_EQ(editDistance("café", "cafe"), 1);  // one code point, two bytes
  // Both ends are inclusive, so 1 to 3 gives three characters. An end just before the start is the
  // empty slice; one further back, or past the text, throws.
  EXPECT_EQ(sourceSlice("abcdef", 1, 3), "bcd");
  EXPECT_EQ(sourceSlice("abcdef", 2, 1), "");
  EXPECT_THROW(sourceSlice("abcdef", 3, 1), std::out_of_range);
  EXPECT_THROW(sourceSlice("abc", 1, 5), std::out_of_range);
  ParseResult pr = parseSource("BEGIN { print 1 }", dlDorrik, ".", false, "", false);
  EXPECT_TRUE(collectFunctionDefs(pr.program.get()).empty());
}

TEST(LintOrder, SortedByFileLineColumnStable) {
  std::vector<LintFinding> fs(4);
  fs[0] = LintFinding{"a", 2, 1, "r1", {}, "", lsWarn};
  fs[1] = LintFinding{"b", 1, 5, "r2", {}, "main.awk", lsWarn};
  fs[2] = LintFinding{"c", 1, 5, "r3", {}, "", lsWarn};
  fs[3] = LintFinding{"d", 1, 1, "r4", {}, "lib.awk", lsWarn};
  sortFindings(fs, "main.awk");
  EXPECT_EQ(fs[0].msg, "d");  // lib.awk sorts before main.awk
  EXPECT_EQ(fs[1].msg, "b");  // equal positions keep their order
  EXPECT_EQ(fs[2].msg, "c");
  EXPECT_EQ(fs[3].msg, "a");
}

TEST(LintSuppression, CommentsOnTheLineOrTheLineAbove) {
  EXPECT_EQ(briefOf("BEGIN { x = 1;; print x } # dorrlint: allow redundant-semicolon"), "");
  EXPECT_EQ(briefOf("# DorrLint: IGNORE Redundant-Semicolon\nBEGIN { x = 1;; print x }"), "");
  EXPECT_EQ(briefOf("# dorrlint: allow redundant-semicolon\n\nBEGIN { x = 1;; print x }"),
            "3:15 redundant-semicolon");
  EXPECT_EQ(briefOf("BEGIN { x = 1;; print x }  # dorrlint: disable all"), "");
  // "permit" is not one of the accepted verbs, so the comment has no effect.
  EXPECT_EQ(briefOf("BEGIN { x = 1;; print x } # dorrlint: permit redundant-semicolon"),
            "1:15 redundant-semicolon");
  // A "#" inside a string starts the comment text; the marker is still found.
  EXPECT_EQ(briefOf("BEGIN { x = \"#\";; print x } # dorrlint: allow redundant-semicolon"), "");
}

TEST(LintSuppression, CommentParsing) {
  // Commas and blanks both separate rule names, and the empty piece between two commas is dropped.
  EXPECT_EQ(parseSuppressionComment("# dorrlint: allow a, b c,,d"),
            (std::set<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(parseSuppressionComment("# DORRLINT:Suppress X"), (std::set<std::string>{"x"}));
  EXPECT_TRUE(parseSuppressionComment("# dorrlint: keep x").empty());
  EXPECT_TRUE(parseSuppressionComment("# allow x").empty());
}

TEST(LintAllowlist, EntriesMatchRuleFileAndLine) {
  std::vector<AllowlistEntry> only{{"", 0, "trailing-whitespace"}};
  EXPECT_TRUE(allowlistMatches(only, "Trailing-Whitespace", "x/y.awk", 9));
  EXPECT_FALSE(allowlistMatches(only, "tabs-vs-spaces", "x/y.awk", 9));
  std::vector<AllowlistEntry> file{{"tools/a.awk", 0, "*"}};
  EXPECT_TRUE(allowlistMatches(file, "r", "./tools/a.awk", 1));
  EXPECT_TRUE(allowlistMatches(file, "r", "src/tools/a.awk", 1));
  EXPECT_TRUE(allowlistMatches(file, "r", "other/a.awk", 1));  // same base name
  EXPECT_FALSE(allowlistMatches(file, "r", "other/b.awk", 1));
  std::vector<AllowlistEntry> line{{"a.awk", 12, "all"}};
  EXPECT_TRUE(allowlistMatches(line, "r", "a.awk", 12));
  EXPECT_FALSE(allowlistMatches(line, "r", "a.awk", 13));
  EXPECT_FALSE(allowlistMatches({}, "r", "a.awk", 13));
  // The same matching seen through the driver: the entry names the file, line and rule of the
  // finding at 1:15, which is then left out.
  auto l = lintText("BEGIN { x = 1;; print x }", dlDorrik, false, cmWarn, "t.drk",
                    {{"t.drk", 1, "redundant-semicolon"}});
  EXPECT_EQ(brief(l.findings), "");
}

TEST(LintTokenRules, FuncKeyword) {
  const std::string src = "func f(a) { return a }\nBEGIN { print f(1) }";
  auto l = lintText(src, dlPosix2024);
  auto fk = ofRule(l.findings, "func-keyword");
  ASSERT_EQ(fk.size(), 1u);
  EXPECT_EQ(fk[0].line, 1);
  EXPECT_EQ(fk[0].col, 1);
  EXPECT_EQ(fixedBy(l, "func-keyword"), "function f(a) { return a }\nBEGIN { print f(1) }");
  // "func" is accepted silently in this dialect; the rule reports it for dlPosix2024.
  EXPECT_TRUE(ofRule(lintText(src, dlDorrik).findings, "func-keyword").empty());
  EXPECT_TRUE(
      ofRule(lintText("function f(a) { return a }", dlPosix2024).findings, "func-keyword").empty());
}

TEST(LintTokenRules, RedundantSemicolon) {
  // A semicolon is redundant when no statement stands before it, as after "{" or another
  // semicolon, even across a newline. Those in a for header, after a closing brace or ahead of the
  // first rule are left alone. Each surplus one is its own finding, so ";;;" gives columns 15 and
  // 16.
  struct Case {
    const char* src;
    const char* want;
  } cases[] = {
      {"BEGIN { for (i = 0; i < 2; i++) print i }", ""},
      {"BEGIN { for (;;) break }", ""},
      {"BEGIN { x = 1;; print x }", "1:15 redundant-semicolon"},
      {"BEGIN { x = 1;\n; print x }", "2:1 redundant-semicolon"},
      {"BEGIN { ; x = 1 }", "1:9 redundant-semicolon"},
      {"BEGIN { if (1) { x = 1 }; print x }", ""},
      {"; BEGIN { x = 1 }", ""},
      {"BEGIN { x = 1;;; print x }", "1:15 redundant-semicolon; 1:16 redundant-semicolon"},
  };
  for (const Case& c : cases) {
    auto l = lintText(c.src, dlCommon2024);
    EXPECT_EQ(brief(ofRule(l.findings, "redundant-semicolon")), c.want) << c.src;
  }
  auto l = lintText("BEGIN { x = 1;;; print x }", dlCommon2024);
  // Both fixes apply together and leave the first semicolon in place.
  EXPECT_EQ(fixedBy(l, "redundant-semicolon"), "BEGIN { x = 1; print x }");
}

TEST(LintTokenRules, DeprecatedHatch) {
  EXPECT_EQ(brief(ofRule(lintText("BEGIN { x = Hatch(1) }").findings, "deprecated-hatch-callable")),
            "1:13 deprecated-hatch-callable");
  // The whole name has to match; a longer name that merely begins with "Hatch" is not reported.
  EXPECT_EQ(
      brief(ofRule(lintText("BEGIN { x = Hatchery(1) }").findings, "deprecated-hatch-callable")),
      "");
}

TEST(LintLayoutRules, TrailingWhitespaceAndTabs) {
  auto l =
      lintText("BEGIN { x = 1 }  \nBEGIN { y = 2 }  \r\n \t\nBEGIN {\tz = \"\t\" }", dlCommon2024);
  EXPECT_EQ(brief(ofRule(l.findings, "trailing-whitespace")),
            "1:16 trailing-whitespace; 2:16 trailing-whitespace; 3:1 trailing-whitespace");
  EXPECT_EQ(fixedBy(l, "trailing-whitespace"),
            "BEGIN { x = 1 }\nBEGIN { y = 2 }\r\n\nBEGIN {\tz = \"\t\" }");
  EXPECT_EQ(brief(ofRule(l.findings, "tabs-vs-spaces")), "3:2 tabs-vs-spaces; 4:8 tabs-vs-spaces");
  // Without a final newline the blank is still removed, and the fix adds no newline.
  auto last = lintText("BEGIN { x = 1 } ", dlCommon2024);
  EXPECT_EQ(fixedBy(last, "trailing-whitespace"), "BEGIN { x = 1 }");
}

TEST(LintLayoutRules, TrailingParamLocal) {
  // The finding sits on the first parameter after a gap of two or more blanks, and later ones such
  // as "d" are not repeated. A line break is no such gap, and neither are double blanks inside a
  // type's brackets.
  struct Case {
    const char* src;
    const char* want;
  } cases[] = {
      {"function f(a, b,    c) { return a }", "1:21 trailing-param-local"},
      {"function f(a, b,  c, d) { return a }", "1:19 trailing-param-local"},
      {"function f(a,\n  b) { return a }", ""},
      {"function f(a,b, c) { return a }", ""},
      {"function f(a: Dict[str,  int], b) { return a }", ""},
  };
  for (const Case& c : cases) {
    auto l = lintText(c.src);
    EXPECT_EQ(brief(ofRule(l.findings, "trailing-param-local")), c.want) << c.src;
  }
  EXPECT_EQ(brief(ofRule(lintText("function f(a, b,    c) { return a }", dlCommon2024).findings,
                         "trailing-param-local")),
            "");
}

TEST(LintDriver, TextThatDoesNotLexLeavesTokenRulesSilent) {
  // The parse fails too; the text rules still run.
  auto l = lintText("BEGIN { x = \"unterminated  \n", dlCommon2024);
  EXPECT_TRUE(ofRule(l.findings, "redundant-semicolon").empty());
  // This rule works without tokens, so it reports the blanks from column 26 even though they
  // follow an open quote.
  EXPECT_EQ(brief(ofRule(l.findings, "trailing-whitespace")), "1:26 trailing-whitespace");
}

}  // namespace
}  // namespace ombrix
