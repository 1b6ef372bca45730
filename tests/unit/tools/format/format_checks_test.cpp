// verifyFormattedTokens and its reports: what each check finds and how it
// says so.
#include "tools/format/format_checks.hpp"

#include <gtest/gtest.h>

#include "tools/format/formatter.hpp"

namespace ombrix {
namespace {

TEST(VerifyFormattedTokensTest, Outcomes) {
  FormatResult ok = verifyFormattedTokens("BEGIN{x=1}\n", dlCommon2024);
  EXPECT_EQ(ok.status, frOk);
  EXPECT_EQ(ok.text, "BEGIN { x = 1 }\n");
  EXPECT_EQ(ok.message, "");

  // The lexer's failure comes back as a status with its message, not as an exception, and no
  // partial text is returned.
  FormatResult lex = verifyFormattedTokens("BEGIN { x = \"abc", dlCommon2024);
  EXPECT_EQ(lex.status, frDoesNotTokenize);
  EXPECT_EQ(lex.text, "");
  EXPECT_NE(lex.message.find("unterminated string literal at line 1"), std::string::npos);

  // `->` is one token in dorrik: the blanks posix puts around `-` and `>`
  // would split it there.
  FormatResult unsafe = verifyFormattedTokens("BEGIN { x = a->b }", dlPosix2018);
  EXPECT_EQ(unsafe.status, frDialectUnsafe);
  // Tokens are counted from 1: BEGIN, `{`, `x`, `=` and `a` come first, so the arrow is number 6.
  // The message names the dialect used, the one that disagrees and the option that settles it.
  EXPECT_EQ(unsafe.message,
            "formatted as dlPosix2018, but under dialect dlDorrik the token stream changes:\n"
            "token #6 (input line 1) changed:\n"
            "    before: tkArrow \"->\"\n"
            "    after:  tkMinus \"-\"\n"
            "  pass the file's real dialect explicitly (--dialect)");

  // The blank before `[T]` has to survive. The comparison looks at whether this bracket touches
  // the name, so closing the gap would be reported as a changed token.
  FormatResult same = verifyFormattedTokens("BEGIN { y = a [T](x) }", dlDorrik);
  EXPECT_EQ(same.status, frOk);
  EXPECT_EQ(same.text, "BEGIN { y = a [T](x) }\n");
}

TEST(FormatReportsTest, FirstDifferingLine) {
  EXPECT_EQ(firstDifferingLine("a\nb\n", "a\nc\n"), "line 2:\n    pass 1: b\n    pass 2: c");
  // When one output has run out of lines, a placeholder stands in for the missing one, so the
  // report still shows both sides.
  EXPECT_EQ(firstDifferingLine("a\n", "a\nb"),
            "line 2:\n    pass 1: <end of output>\n    pass 2: b");
  EXPECT_EQ(firstDifferingLine("a\n", "a"), "(outputs differ in trailing bytes only)");
  // `\r\n`, a lone `\r` and `\n` all end a line here. Both texts therefore have the lines `a` and
  // `b`, and no differing line can be named even though their bytes differ.
  EXPECT_EQ(firstDifferingLine("a\r\nb", "a\rb\n"), "(outputs differ in trailing bytes only)");
}

TEST(FormatReportsTest, DiffComments) {
  EXPECT_EQ(diffComments({"# a", "# b"}, {"# a", "# b"}), "");
  EXPECT_EQ(diffComments({"# a"}, {"# x"}),
            "comment #1 changed:\n    before: # a\n    after:  # x");
  // With unequal counts and an equal common part, the report names the first comment that has no
  // partner. A changed comment at the same position is reported by its number, counted from 1.
  EXPECT_EQ(diffComments({"# a"}, {"# a", "# b"}), "comment count 1 -> 2\n    first extra:   # b");
  EXPECT_EQ(diffComments({"# a", "# b"}, {"# a"}), "comment count 2 -> 1\n    first missing: # b");
}

TEST(FormatReportsTest, DiffTokenStreams) {
  // The string holds an apostrophe, an escaped quote and a control byte, to show that the report
  // escapes them all and stays readable on one line. Both sources have three tokens, so the
  // difference is a changed token and not a changed count.
  const std::string a = "x = \"q'\\\"\x01\"", b = "x = 1";
  const auto ta = significantTokens(a, dlCommon2024), tb = significantTokens(b, dlCommon2024);
  EXPECT_EQ(diffTokenStreams(ta, a, ta, a), "");
  EXPECT_EQ(diffTokenStreams(ta, a, tb, b),
            "token #3 (input line 1) changed:\n    before: tkString \"\\\"q\\'\\\\\\\"\\x01\\\"\"\n"
            "    after:  tkNumber \"1\"");
  const std::string c = "x = 1 y";
  const auto tc = significantTokens(c, dlCommon2024);
  EXPECT_EQ(diffTokenStreams(tc, c, tb, b),
            "token count 4 -> 3\n    first dropped: tkName \"y\" (input line 1)");
  // An added token exists only in the output, so unlike a dropped one it is reported without an
  // input line.
  EXPECT_EQ(diffTokenStreams(tb, b, tc, c), "token count 3 -> 4\n    first added:   tkName \"y\"");
}

// The kinds of `a [T](x)` and `a[T](x)` are the same; what the `[` touches
// is not, and it is compared.
TEST(FormatReportsTest, GluingOfBracketBeforeGroupIsCompared) {
  const std::string a = "y = a [T](x)", b = "y = a[T](x)";
  const auto ta = significantTokens(a, dlDorrik), tb = significantTokens(b, dlDorrik);
  EXPECT_EQ(diffTokenStreams(ta, a, tb, b),
            "token #4 (input line 1) changed:\n"
            "    before: tkLBracket \"[\" (apart from the token before it)\n"
            "    after:  tkLBracket \"[\" (touching the token before it)");
  // No group follows this subscript, so the blank before `[` carries no meaning and may be removed
  // without a difference.
  const std::string c = "y = a [i]", d = "y = a[i]";
  EXPECT_EQ(diffTokenStreams(significantTokens(c, dlDorrik), c, significantTokens(d, dlDorrik), d),
            "");
  // The gap between a closing and an opening parenthesis is compared as well, although the token
  // kinds are the same on both sides.
  const std::string e = "y = (a) (b)", f = "y = (a)(b)";
  EXPECT_NE(diffTokenStreams(significantTokens(e, dlDorrik), e, significantTokens(f, dlDorrik), f),
            "");
}

TEST(FormatReportsTest, DialectSafety) {
  EXPECT_EQ(checkDialectSafety("BEGIN{x=1}", "BEGIN { x = 1 }\n", dlCommon2024), "");
  // The formatted text is written by hand with `-` and `>` apart, so the check is tested without
  // depending on what the formatter does. Searching backwards from position 0 can only match at
  // the start, which makes this a prefix test.
  const std::string r = checkDialectSafety("x = a->b", "x = a - > b\n", dlCommon2024);
  EXPECT_EQ(r.rfind("formatted as dlCommon2024, but under dialect dlDorrik", 0), 0u) << r;
}

}  // namespace
}  // namespace ombrix
