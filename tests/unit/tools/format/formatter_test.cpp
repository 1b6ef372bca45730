// The formatter engine: input -> formatted text, one line per case, for the
// blanks, indentation, empty lines, continuations and ternaries it decides;
// and the pieces it is built from.
#include "tools/format/formatter.hpp"

#include <gtest/gtest.h>

#include <random>

#include "frontend/lex/lexer.hpp"

namespace ombrix {
namespace {

// One input with its expected output. The dialect has a default, so a row names it only when it
// needs another one.
struct Case {
  const char* src;
  const char* want;
  Dialect dialect = dlCommon2024;
};

TEST(FormatSourceTest, Layout) {
  // Blank lines at either end vanish, and runs between statements shrink to one. Surplus closing
  // braces leave the indentation at zero. A line continued inside a string is kept byte for byte,
  // since indenting it would change the string, while a continuation between tokens is indented
  // one level.
  const Case cases[] = {
      {"", ""},
      {"  \n\n \\\n\t\n", ""},
      {"BEGIN{x=1;y=2}", "BEGIN { x = 1; y = 2 }\n"},
      {"BEGIN {\nx = 1\n}", "BEGIN {\n    x = 1\n}\n"},
      {"BEGIN {\n}\n}\n}\nx", "BEGIN {\n}\n}\n}\nx\n"},
      {"BEGIN {\nif (x) {\ny = 1\n} else {\ny = 2\n}\n}",
       "BEGIN {\n    if (x) {\n        y = 1\n    } else {\n        y = 2\n    }\n}\n"},
      {"\n\nBEGIN {\nx = 1\n\n\n\ny = 2\n}\n\n\n", "BEGIN {\n    x = 1\n\n    y = 2\n}\n"},
      {"BEGIN {\r\nx = 1\r\n}\r\n", "BEGIN {\n    x = 1\n}\n"},
      {"BEGIN { x = 1 +\\\n\n 2 }", "BEGIN { x = 1 + \\\n    2 }\n"},
      {"BEGIN { s = \"ab\\\ncd\"; t = 1 }", "BEGIN { s = \"ab\\\ncd\"; t = 1 }\n"},
      {"BEGIN{f( # c\nx)}", "BEGIN { f( # c\n    x) }\n"},
      {"BEGIN{x=1# c\n}", "BEGIN { x = 1 # c\n}\n"},
      {"BEGIN {\n        # own line\nx=1 }", "BEGIN {\n    # own line\n    x = 1 }\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatSource(c.src, c.dialect), c.want) << c.src;
}

TEST(FormatSourceTest, Operators) {
  // Blanks that keep tokens apart must stay: `a - -b` without its inner blank would read as a
  // decrement. `f(x)` and `f (x)` both stay as written, because in awk the blank can decide
  // between a call and a concatenation. A colon in a subscript or case arm gets no blank before
  // it, unlike the colon of a ternary.
  const Case cases[] = {
      {"BEGIN{x=a [i];y=a++b;z=a - -b;w=c?1:2;print $ -1}",
       "BEGIN { x = a[i]; y = a++ b; z = a - -b; w = c ? 1 : 2; print $-1 }\n"},
      {"BEGIN { y = a ? b : c }", "BEGIN { y = a ? b : c }\n"},
      {"BEGIN { y = x? }", "BEGIN { y = x? }\n", dlDorrik},
      // A `?` whose expression goes on past the line break is no ternary.
      {"BEGIN { y = a ?\nb : c }", "BEGIN { y = a?\n    b: c }\n"},
      {"BEGIN { i++; ++i; x = a - -b; x = a + ++b; x = -1; print $-1; y = !x }",
       "BEGIN { i++; ++i; x = a - -b; x = a + ++b; x = -1; print $-1; y = !x }\n"},
      {"BEGIN { x = i++ + ++j; a = b ? -1 : 1 }", "BEGIN { x = i++ + ++j; a = b ? -1 : 1 }\n"},
      {"BEGIN { f(x); f (x); if(x) y }", "BEGIN { f(x); f (x); if(x) y }\n"},
      {"BEGIN { x = a . b }", "BEGIN { x = a.b }\n", dlDorrik},
      {"BEGIN { y = a[1:2] }", "BEGIN { y = a[1: 2] }\n", dlDorrik},
      {"BEGIN { case x { 1 : print 1 } }", "BEGIN { case x { 1: print 1 } }\n", dlDorrik},
      {"BEGIN { x = a ? b ? c : d : e }", "BEGIN { x = a ? b ? c : d : e }\n"},
      {"BEGIN { x = (a ? b : c) }", "BEGIN { x = (a ? b : c) }\n"},
      {"BEGIN { print [1,2] }", "BEGIN { print [1, 2] }\n", dlDorrik},
  };
  for (const Case& c : cases) EXPECT_EQ(formatSource(c.src, c.dialect), c.want) << c.src;
}

// A blank between a name and a `[` whose `]` touches a `(` decides between
// a subscript followed by a group and a generic call: it stays as written.
TEST(FormatSourceTest, SubscriptBeforeGroupKeepsItsBlank) {
  // The blank is kept only when the bracket that closes this subscript touches the `(`. In `a [T]
  // (x)` it does not, so the subscript closes up to the name. In `a [b[1]](x)` the outer bracket
  // decides, not the inner one.
  const Case cases[] = {
      {"BEGIN { y = a [T](x) }", "BEGIN { y = a [T](x) }\n", dlDorrik},
      {"BEGIN { y = a[T](x) }", "BEGIN { y = a[T](x) }\n", dlDorrik},
      {"BEGIN { y = a [T] (x) }", "BEGIN { y = a[T] (x) }\n", dlDorrik},
      {"BEGIN { y = a [i] }", "BEGIN { y = a[i] }\n", dlDorrik},
      {"BEGIN { y = a [b[1]](x) }", "BEGIN { y = a [b[1]](x) }\n", dlDorrik},
  };
  for (const Case& c : cases) EXPECT_EQ(formatSource(c.src, c.dialect), c.want) << c.src;
}

TEST(FormatSourceTest, LexErrorPassesThrough) {
  // formatSource lets the lexer's exception through, so its callers must be ready to catch
  // LexError on text that does not tokenize.
  EXPECT_THROW(formatSource("BEGIN { x = \"abc", dlCommon2024), LexError);
}

TEST(FormatPiecesTest, NeedsSpaceRules) {
  // The flags carry context that two token kinds cannot show: whether they touched in the source,
  // and whether a colon belongs to a ternary.
  SpaceFlags none;
  SpaceFlags adjacent;
  adjacent.adjacent = true;
  SpaceFlags ternary;
  ternary.curTernaryColon = true;
  EXPECT_TRUE(needsSpace(tkName, tkComment, none));
  EXPECT_FALSE(needsSpace(tkNumber, tkColon, none));
  EXPECT_TRUE(needsSpace(tkNumber, tkColon, ternary));
  EXPECT_FALSE(needsSpace(tkName, tkLParen, adjacent));
  EXPECT_TRUE(needsSpace(tkName, tkLParen, none));
  EXPECT_FALSE(needsSpace(tkName, tkLBracket, none));
  EXPECT_TRUE(needsSpace(tkAssign, tkLBracket, none));
  // Without the blank, `+` and `++` would be read back as `++` and `+`.
  EXPECT_TRUE(needsSpace(tkPlus, tkIncr, none));
  EXPECT_FALSE(needsSpace(tkDollar, tkMinus, none));
  EXPECT_FALSE(needsSpace(tkMinus, tkName, none));
  EXPECT_EQ(indentText(2), "        ");
  // A negative level gives no indentation, so a surplus closing brace cannot cause an error here.
  EXPECT_EQ(indentText(-1), "");
}

// The ternary scan as first described: a plain recursive walk, slow but
// plainly right, to hold the memoised scanner to.
std::int64_t referenceScan(const std::vector<Token>& t, std::string_view src, std::int64_t start) {
  const auto n = static_cast<std::int64_t>(t.size());
  // `depth` counts the brackets opened since `start`. `prev` is the last token passed that is not
  // a comment, at first the one before `start`. `seen` records that something stood before the
  // colon, so `? :` with nothing between is no ternary.
  std::int64_t depth = 0, prev = start - 1;
  bool seen = false;
  for (std::int64_t i = start; i < n;) {
    const Token& tok = t[i];
    if (tok.kind == tkComment) {
      i++;
      continue;
    }
    // Outside brackets, a line break without a backslash ends the expression. The end line of the
    // previous token is used because a token, such as a continued string, can span lines.
    if (depth == 0 && prev >= 0 && tokenEndLine(t[prev], src) < tok.line &&
        !escapedLineBreak(src, t[prev], tok))
      return -1;
    const TokenKind k = tok.kind;
    if (k == tkQuestion && depth == 0) {
      // An inner `?` takes its own colon first. In `a ? b ? c : d : e`, with `a` as token 0, the
      // scan from 2 meets the inner `?` at 3; the nested scan returns 6, and the colon at 7 then
      // belongs to the outer one, giving 8. If the inner scan fails, its `?` is passed over like
      // an ordinary token.
      const std::int64_t nested = referenceScan(t, src, i + 1);
      seen = true;
      if (nested >= 0) {
        prev = nested - 1;
        i = nested;
      } else {
        prev = i;
        i++;
      }
      continue;
    }
    if (k == tkColon && depth == 0) return seen ? i + 1 : -1;
    if (k == tkLBrace || k == tkLParen || k == tkLBracket) {
      depth++;
      seen = true;
    } else if (k == tkRBrace || k == tkRParen || k == tkRBracket) {
      // This bracket was opened before `start`, so the expression ends here without a colon.
      if (depth == 0) return -1;
      depth--;
    } else if ((k == tkSemicolon || k == tkComma) && depth == 0) {
      return -1;
    } else {
      seen = true;
    }
    prev = i;
    i++;
  }
  return -1;
}

TEST(FormatPiecesTest, TernaryScanMatchesPlainWalk) {
  const char* pieces[] = {"a ", "? ", ": ", "( ", ") ", "[ ",   "] ",
                          "{ ", "} ", "; ", ", ", "\n", "\\\n", "# c\n"};
  // The fixed seed makes each run test the same sources. The standard defines this generator's
  // output, and taking a remainder avoids the library's distributions, whose results may differ
  // between implementations.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; round++) {
    std::string src;
    const int len = 1 + static_cast<int>(rng() % 14);
    for (int i = 0; i < len; i++) src += pieces[rng() % std::size(pieces)];
    std::vector<Token> toks;
    try {
      toks = significantTokens(src, dlDorrik);
    } catch (const LexError&) {
      // Random pieces need not form valid tokens; a text the lexer refuses has nothing to compare.
      continue;
    }
    // Every start is tried, not just those behind a `?`, including the one past the last token,
    // where the scan has nothing to read and gives -1.
    for (std::int64_t start = 0; start <= static_cast<std::int64_t>(toks.size()); start++)
      ASSERT_EQ(findTernaryColon(toks, src, start), referenceScan(toks, src, start))
          << "source: " << src << " start " << start;
  }
}

TEST(FormatPiecesTest, TernaryColon) {
  const std::string src = "BEGIN { x = a ? b : c; y = d ? e }";
  const std::vector<Token> toks = significantTokens(src, dlCommon2024);
  std::vector<std::int64_t> questions;
  for (size_t i = 0; i < toks.size(); i++)
    if (toks[i].kind == tkQuestion) questions.push_back(static_cast<std::int64_t>(i));
  ASSERT_EQ(questions.size(), 2u);
  // The scan starts behind the `?` and returns the index after the colon, so the colon itself is
  // at `after - 1`. A result of -1 must be ruled out before that index is used.
  const std::int64_t after = findTernaryColon(toks, src, questions[0] + 1);
  ASSERT_GT(after, 0);
  EXPECT_EQ(toks[after - 1].kind, tkColon);
  // The closing brace comes before any colon, so the second `?` has no partner.
  EXPECT_EQ(findTernaryColon(toks, src, questions[1] + 1), -1);
}

// A long run of nested `?` without colons is scanned once, not once per
// enclosing `?`, and without deep recursion.
TEST(FormatPiecesTest, NestedQuestionsStayLinear) {
  std::string src = "BEGIN { x = (";
  for (int i = 0; i < 20000; i++) src += "a ? ";
  src += "b) }";
  const std::string out = formatSource(src, dlDorrik);
  // No `?` here finds a colon, so each one is written tight against its operand, as `a?`.
  EXPECT_EQ(out.substr(0, 17), "BEGIN { x = (a? a");
}

TEST(FormatPiecesTest, LexemesAndLineBreaks) {
  const std::string src = "x \\\n y # note\n";
  const std::vector<Token> toks = significantTokens(src, dlCommon2024);
  // The backslash and line break yield no token, which leaves `x`, `y` and the comment.
  ASSERT_EQ(toks.size(), 3u);
  EXPECT_EQ(tokenLexeme(toks[0], src), "x");
  EXPECT_EQ(tokenLexeme(toks[2], src), "# note");
  EXPECT_TRUE(escapedLineBreak(src, toks[0], toks[1]));
  EXPECT_FALSE(escapedLineBreak(src, toks[1], toks[2]));
  Token broken = toks[0];
  broken.srcEnd = 1000;
  // An end offset beyond the source gives an empty lexeme instead of reading past the text.
  EXPECT_EQ(tokenLexeme(broken, src), "");
}

}  // namespace
}  // namespace ombrix
