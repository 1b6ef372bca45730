// Tests of the lexer core: positions and offsets, which line ends become
// tokens, the slash/division decision, comments and pattern-name comments.
#include <gtest/gtest.h>

#include "unit/frontend/lex/lexer_test_util.hpp"

namespace ombrix {
namespace {

using lexertest::kindNames;
using lexertest::kindsOf;
using lexertest::lexErrorOf;

// Checks the lexer's context rules by comparing whole token sequences, because the meaning of a
// line end or a slash depends on the tokens around it. Tables of sources go through kindNames,
// while tests of lines, columns, offsets and pattern names read the tokens that tokenize returns.
// One test drives newLexer and nextToken by hand to see what happens past the end of input.
// Expected kinds include the closing tkEof, so a missing or surplus token at the end fails too.
TEST(LexerCoreTest, EmptySourceIsOneEof) {
  auto toks = tokenize("", dlCommon2024, false, "f.awk");
  ASSERT_EQ(toks.size(), 1u);
  EXPECT_EQ(toks[0].kind, tkEof);
  EXPECT_EQ(toks[0].line, 1);
  EXPECT_EQ(toks[0].col, 1);
  EXPECT_EQ(toks[0].srcStart, 0);
  EXPECT_EQ(toks[0].srcEnd, 0);
  EXPECT_EQ(toks[0].srcFile, "f.awk");
}

TEST(LexerCoreTest, PositionsOffsetsAndFile) {
  auto toks = tokenize("x = 10\n\ty", dlCommon2024, false, "prog.awk");
  // The loop below indexes the six wanted rows by token number, so a different count has to stop
  // the test here.
  ASSERT_EQ(toks.size(), 6u);
  struct Want {
    TokenKind kind;
    long line, col, start, end;
  };
  const Want want[] = {
      {tkName, 1, 1, 0, 1},    {tkAssign, 1, 3, 2, 3}, {tkNumber, 1, 5, 4, 6},
      {tkNewline, 2, 2, 0, 0}, {tkName, 2, 2, 8, 9},   {tkEof, 2, 3, 0, 0},
  };
  for (std::size_t i = 0; i < toks.size(); ++i) {
    EXPECT_EQ(toks[i].kind, want[i].kind) << i;
    EXPECT_EQ(toks[i].line, want[i].line) << i;
    EXPECT_EQ(toks[i].col, want[i].col) << i;
    EXPECT_EQ(toks[i].srcStart, want[i].start) << i;
    EXPECT_EQ(toks[i].srcEnd, want[i].end) << i;
    EXPECT_EQ(toks[i].srcFile, "prog.awk") << i;
  }
}

TEST(LexerCoreTest, WhichLineEndsAreTokens) {
  struct Case {
    const char* src;
    const char* kinds;
  };
  // Line ends at the start and end of the source vanish, and a run of them, with comments or
  // blanks between, gives one token. None is given after "&&", "||", a comma, "{", else or do, but
  // a semicolon does not absorb one. After "}" the lexer has to look past blanks and comments for
  // the whole word else: "elsewhere" does not count. A ")" absorbs the line end only when it
  // closes the head of an if, for or while; in "while (f(x))" that is the outer one.
  const Case cases[] = {
      {"\n\n a", "tkName tkEof"},
      {"a\n\n", "tkName tkEof"},
      {"a\n\n# note\n  \nb", "tkName tkNewline tkName tkEof"},
      {"a &&\nb", "tkName tkAndAnd tkName tkEof"},
      {"a ||\nb", "tkName tkOrOr tkName tkEof"},
      {"a,\nb", "tkName tkComma tkName tkEof"},
      {"a;\nb", "tkName tkSemicolon tkNewline tkName tkEof"},
      {"{\nx\n}", "tkLBrace tkName tkNewline tkRBrace tkEof"},
      {"{ if (x) {\n} \n else y }",
       "tkLBrace tkIf tkLParen tkName tkRParen tkLBrace tkRBrace tkElse tkName tkRBrace tkEof"},
      {"{ if (x) {\n} # c\n else y }",
       "tkLBrace tkIf tkLParen tkName tkRParen tkLBrace tkRBrace tkElse tkName tkRBrace tkEof"},
      {"{ {\n}\nelsewhere }", "tkLBrace tkLBrace tkRBrace tkNewline tkName tkRBrace tkEof"},
      {"BEGIN {}\nx", "tkBegin tkLBrace tkRBrace tkNewline tkName tkEof"},
      {"if (x)\ny", "tkIf tkLParen tkName tkRParen tkName tkEof"},
      {"for (;;)\ny", "tkFor tkLParen tkSemicolon tkSemicolon tkRParen tkName tkEof"},
      {"while (f(x))\ny",
       "tkWhile tkLParen tkFuncName tkLParen tkName tkRParen tkRParen tkName tkEof"},
      {"(x)\ny", "tkLParen tkName tkRParen tkNewline tkName tkEof"},
      {"x else\ny", "tkName tkElse tkName tkEof"},
      {"do\nx++", "tkDo tkName tkIncr tkEof"},
      {"a \\\nb", "tkName tkName tkEof"},
      {"a \\\r\nb", "tkName tkName tkEof"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindNames(c.src), c.kinds) << c.src;
}

TEST(LexerCoreTest, ContinuationStillCountsTheLine) {
  auto toks = tokenize("a \\\n  b", dlPosix2018, false, "");
  ASSERT_EQ(toks.size(), 3u);
  EXPECT_EQ(toks[1].line, 2);
  EXPECT_EQ(toks[1].col, 3);
}

TEST(LexerCoreTest, NewlinePositionIsTheNextToken) {
  auto toks = tokenize("a\n\n  # c\n   b", dlCommon2024, false, "");
  ASSERT_EQ(toks[1].kind, tkNewline);
  EXPECT_EQ(toks[1].line, 4);
  EXPECT_EQ(toks[1].col, 4);
}

// A while that ends a do loop finishes a statement, so the line end after its ")" must stay a
// token. The ")" of an ordinary while is followed by the loop body, so there the line end is
// dropped. The lexer therefore has to know which do loops are still waiting for their while.
TEST(LexerCoreTest, DoWhileLoops) {
  // The while that closes a braced do body follows "}" with no line end.
  EXPECT_EQ(kindNames("{ do { x++ }\nwhile (x<3)\ny }"),
            "tkLBrace tkDo tkLBrace tkName tkIncr tkRBrace tkWhile tkLParen tkName tkLt "
            "tkNumber tkRParen tkNewline tkName tkRBrace tkEof");
  // A braceless do body: its while is no control condition either.
  EXPECT_EQ(kindNames("{ do x++\nwhile (x<3)\ny }"),
            "tkLBrace tkDo tkName tkIncr tkNewline tkWhile tkLParen tkName tkLt tkNumber "
            "tkRParen tkNewline tkName tkRBrace tkEof");
  // An ordinary while after a finished do loop is a control condition again.
  EXPECT_EQ(kindNames("{ do { x } while (x)\nwhile (y)\nz }"),
            "tkLBrace tkDo tkLBrace tkName tkRBrace tkWhile tkLParen tkName tkRParen "
            "tkNewline tkWhile tkLParen tkName tkRParen tkName tkRBrace tkEof");
}

TEST(LexerCoreTest, DoWhileAtTopLevelHasNoNewlineBeforeWhile) {
  auto kinds = kindsOf("do { x++ }\nwhile (x<3)");
  // Written as i + 1 < size so that an empty list cannot wrap the unsigned bound. The loop would
  // also pass if no while were found; the full comparison after it rules that out.
  for (std::size_t i = 0; i + 1 < kinds.size(); ++i) {
    if (kinds[i + 1] == tkWhile) {
      EXPECT_NE(kinds[i], tkNewline);
    }
  }
  EXPECT_EQ(kindNames("do { x++ }\nwhile (x<3)"),
            "tkDo tkLBrace tkName tkIncr tkRBrace tkWhile tkLParen tkName tkLt tkNumber "
            "tkRParen tkEof");
}

TEST(LexerCoreTest, SlashDividesOrStartsARegex) {
  struct Case {
    const char* src;
    const char* kinds;
  };
  // The token before the slash decides. After a name, number, "]", ")", "$", "++", length or
  // getline it divides, so "$ / 2/" holds two division signs and no expression. After the ")" of
  // an if head, an operator, a line end or "{" it starts a regular expression.
  const Case cases[] = {
      {"/a/", "tkEre tkEof"},
      {"x / 2", "tkName tkSlash tkNumber tkEof"},
      {"x /= 2", "tkName tkSlashAssign tkNumber tkEof"},
      {"4 / 2", "tkNumber tkSlash tkNumber tkEof"},
      {"a[1] / 2", "tkName tkLBracket tkNumber tkRBracket tkSlash tkNumber tkEof"},
      {"$1 / 2", "tkDollar tkNumber tkSlash tkNumber tkEof"},
      {"$ / 2/", "tkDollar tkSlash tkNumber tkSlash tkEof"},
      {"x++ / 2", "tkName tkIncr tkSlash tkNumber tkEof"},
      {"(x) / 2", "tkLParen tkName tkRParen tkSlash tkNumber tkEof"},
      {"if (x) /re/", "tkIf tkLParen tkName tkRParen tkEre tkEof"},
      {"x ~ /a/", "tkName tkMatch tkEre tkEof"},
      {"x\n/a/", "tkName tkNewline tkEre tkEof"},
      {"length / 2", "tkBuiltin tkSlash tkNumber tkEof"},
      {"getline / 2", "tkGetline tkSlash tkNumber tkEof"},
      {"{ /a/ }", "tkLBrace tkEre tkRBrace tkEof"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindNames(c.src), c.kinds) << c.src;
}

TEST(LexerCoreTest, NamedFunctionHeaderIsNoControlParen) {
  // The ")" of a named header is ordinary, so a line end after it is a token.
  EXPECT_EQ(kindNames("function f(a)\n{ }"),
            "tkFunction tkFuncName tkLParen tkName tkRParen tkNewline tkLBrace tkRBrace tkEof");
  // Without a name, the ")" of the header behaves like that of a control head, and the line end
  // before "{" disappears.
  EXPECT_EQ(kindNames("function (a)\n{ }"),
            "tkFunction tkLParen tkName tkRParen tkLBrace tkRBrace tkEof");
}

TEST(LexerCoreTest, KeptComments) {
  auto toks = tokenize("x = 1 # note\ny", dlCommon2024, true, "c.awk");
  ASSERT_EQ(toks.size(), 7u);
  EXPECT_EQ(toks[3].kind, tkComment);
  EXPECT_EQ(toks[3].text(), "# note");
  EXPECT_EQ(toks[3].line, 1);
  // A kept comment reports the column just after its text, while its offsets still cover the text
  // itself: "# note" starts at offset 6, ends at 12, and the column is 13.
  EXPECT_EQ(toks[3].col, 13);
  EXPECT_EQ(toks[3].srcStart, 6);
  EXPECT_EQ(toks[3].srcEnd, 12);
  EXPECT_EQ(toks[3].srcFile, "c.awk");
  EXPECT_EQ(toks[4].kind, tkNewline);
  EXPECT_EQ(toks[5].kind, tkName);
  // Without keeping, comments vanish.
  EXPECT_EQ(kindNames("x = 1 # note\ny"), "tkName tkAssign tkNumber tkNewline tkName tkEof");
  // A comment before the first token is returned; no newline precedes the first token.
  EXPECT_EQ(kindNames("# head\nx", dlCommon2024, true), "tkComment tkName tkEof");
  // A comment at the very end, with no line feed.
  EXPECT_EQ(kindNames("x # tail", dlCommon2024, true), "tkName tkComment tkEof");
}

TEST(LexerCoreTest, PatternNameComments) {
  auto toks = tokenize("#/ident/\n/re/ { }", dlDorrik, false, "");
  ASSERT_EQ(toks[0].kind, tkEre);
  EXPECT_EQ(toks[0].patternName, "ident");
  // The name goes to the first token after the comment and is used up there, so the "{" has none.
  EXPECT_EQ(toks[1].patternName, "");

  toks = tokenize("  #/my_rule/  \nx", dlDorrik, false, "");
  // The receiving token need not be a regular expression, and blanks around the comment do not
  // matter.
  EXPECT_EQ(toks[0].patternName, "my_rule");

  // Another comment in between clears the waiting name.
  toks = tokenize("#/ident/\n# other\n/re/", dlDorrik, false, "");
  EXPECT_EQ(toks[0].patternName, "");

  // Not identifiers, or other dialects: nothing.
  for (const char* src : {"#/1x/\n/re/", "#//\n/re/", "#/a b/\n/re/"})
    EXPECT_EQ(tokenize(src, dlDorrik, false, "")[0].patternName, "") << src;
  for (Dialect d : {dlPosix2018, dlCommon2024, dlDorrikin})
    EXPECT_EQ(tokenize("#/ident/\n/re/", d, false, "")[0].patternName, "");
}

TEST(LexerCoreTest, TabIsOneColumn) {
  auto toks = tokenize("\t\tx", dlPosix2018, false, "");
  EXPECT_EQ(toks[0].col, 3);
}

TEST(LexerCoreTest, ErrorsNameThePositionWhereScanningStopped) {
  try {
    tokenize("x = 1\n  \"abc", dlCommon2024, false, "");
    FAIL() << "no error";
  } catch (const LexError& e) {
    EXPECT_STREQ(e.what(), "unterminated string literal at line 2, column 7");
    EXPECT_EQ(e.line, 2);
    EXPECT_EQ(e.col, 7);
  }
}

// Reading past the end keeps giving tkEof, so a caller that looks ahead needs no check of its own.
TEST(LexerCoreTest, NextTokenStaysAtEof) {
  std::string src = "x";
  Lexer lx = newLexer(src, dlPosix2024, false, "");
  EXPECT_EQ(nextToken(lx).kind, tkName);
  EXPECT_EQ(nextToken(lx).kind, tkEof);
  EXPECT_EQ(nextToken(lx).kind, tkEof);
}

TEST(LexerCoreTest, StrayBackslashIsAnError) {
  // A backslash continues a line only when the line end follows it directly; here a blank follows.
  EXPECT_EQ(lexErrorOf("x \\ y"), "unexpected character '\\' at line 1, column 3");
}

TEST(LexerCoreTest, LongInputsAreLinear) {
  // A long chain must not recurse or re-scan: 200k tokens on one line.
  std::string src;
  for (int i = 0; i < 100000; ++i) src += "a ";
  src += "\n";
  for (int i = 0; i < 1000; ++i) src += "}\n\n\n";
  auto toks = tokenize(src, dlCommon2024, false, "");
  // 100000 names, then 1000 "}" and 1000 newline tokens, then the end token. The newline before
  // the first "}" makes up for the last run of line ends, which is dropped at the end of the
  // source.
  EXPECT_EQ(toks.size(), 100000u + 2 * 1000u + 1u);
}

}  // namespace
}  // namespace ombrix
