// Tests of the literal scanners: number forms, string escapes per dialect,
// macro references in dorrikin strings, regular-expression literals.
#include <gtest/gtest.h>

#include <cmath>

#include "unit/frontend/lex/lexer_test_util.hpp"

namespace ombrix {
namespace {

using lexertest::kindNames;
using lexertest::lexErrorOf;

// Scans short sources with tokenize and checks what the resulting literal tokens carry: kind,
// spelling, decoded value and end offset. firstToken serves the rows where the literal opens the
// source, and stringValue builds on it to read a decoded string. Where the question is how far a
// literal reaches, the tests compare the whole kind sequence through kindNames, and rejected input
// goes through lexErrorOf, which turns the raised error into its message. The dialect defaults to
// dlCommon2024, so a row names one only where the answer depends on it.
Token firstToken(std::string_view src, Dialect d = dlCommon2024) {
  return tokenize(src, d, false, "")[0];
}

// The kind is checked before strVal is read. A token of another kind records a failure and yields
// an empty string, so the caller's loop goes on to its next row.
std::string stringValue(std::string_view src, Dialect d = dlCommon2024) {
  Token t = firstToken(src, d);
  EXPECT_EQ(t.kind, tkString) << src;
  return t.kind == tkString ? t.strVal() : std::string();
}

TEST(LexerNumberTest, Forms) {
  struct Case {
    const char* src;
    const char* text;
    double value;
  };
  // An exponent too large for a double becomes infinity (HUGE_VAL) and one too small becomes 0;
  // neither is an error. Leading zeros stay in the text, and "1." needs no digit after the dot.
  const Case cases[] = {
      {"42", "42", 42},      {"3.25", "3.25", 3.25},       {".5e2", ".5e2", 50},
      {"1.", "1.", 1},       {"1.5e-3", "1.5e-3", 1.5e-3}, {"2E+2", "2E+2", 200},
      {"007", "007", 7},     {"1e999", "1e999", HUGE_VAL}, {"1e-999", "1e-999", 0},
      {"1.e5", "1.e5", 1e5}, {"0.1", "0.1", 0.1},
  };
  for (const auto& c : cases) {
    Token t = firstToken(c.src);
    ASSERT_EQ(t.kind, tkNumber) << c.src;
    EXPECT_EQ(t.numText(), c.text);
    EXPECT_EQ(t.numVal(), c.value) << c.src;
    // The literal starts at offset 0, so its end offset equals its length: 6 for "1.5e-3".
    EXPECT_EQ(t.srcEnd, static_cast<std::int64_t>(std::string_view(c.text).size()));
  }
}

TEST(LexerNumberTest, WhereTheNumberStops) {
  struct Case {
    const char* src;
    Dialect d;
    const char* kinds;
  };
  // An exponent letter belongs to the number only when digits follow, so "1e+x" gives 1, e, + and
  // x. A dot followed by a second dot is left for the range operator, which is why "1..5" does not
  // read as "1." and ".5".
  const Case cases[] = {
      {"1e", dlCommon2024, "tkNumber tkName tkEof"},
      {"1e+x", dlCommon2024, "tkNumber tkName tkPlus tkName tkEof"},
      {"0x1F", dlCommon2024, "tkNumber tkName tkEof"},
      {"1_000", dlCommon2024, "tkNumber tkName tkEof"},
      {"1..5", dlDorrik, "tkNumber tkDotDot tkNumber tkEof"},
      {"1..<5", dlDorrik, "tkNumber tkDotDotLt tkNumber tkEof"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindNames(c.src, c.d), c.kinds) << c.src;
  auto toks = tokenize("1e+x", dlCommon2024, false, "");
  EXPECT_EQ(toks[0].numText(), "1");
  EXPECT_EQ(toks[1].text(), "e");
}

TEST(LexerStringTest, Escapes) {
  struct Case {
    const char* src;
    std::string value;
  };
  // Octal escapes take at most three digits: \1234 is \123 (64 + 16 + 3 = 83, "S") followed by a
  // plain 4, and \777 (511) keeps its low byte, 255. \x accepts a single hex digit; with none, the
  // backslash is dropped and the letter stays, as for \q. The \0 row builds its std::string by
  // length, because a C string would end at the NUL and compare as empty.
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("\101")", "A"},
      {R"("\x41")", "A"},
      {R"("\x4g")", "\x04g"},
      {R"("\xg")", "xg"},
      {R"("\0")", std::string(1, '\0')},
      {R"("\777")", "\xff"},
      {R"("\1234")", "S4"},
      {R"("\a\b\f\n\r\t\v")", "\a\b\f\n\r\t\v"},
      {R"("\"\/\\")", "\"/\\"},
      {R"("\u00e9")", "u00e9"},
      {R"("\q")", "q"},
      {"\"ab\\\ncd\"", "abcd"},
      {R"("a$b ${x}")", "a$b ${x}"},
  };
  for (const auto& c : cases) EXPECT_EQ(stringValue(c.src), c.value) << c.src;
}

TEST(LexerStringTest, PosixRejectsHexAndUnicodeEscapes) {
  // Column 3 is the escape letter, after the quote and the backslash, so the three letters can
  // share this tail.
  const std::string tail =
      "' hex/unicode escape is a gawk/nawk extension, not POSIX (PROJECT.md Section 3); "
      "use an octal escape '\\ddd' at line 1, column 3";
  for (Dialect d : {dlPosix2018, dlPosix2024}) {
    EXPECT_EQ(lexErrorOf(R"("\x41")", d), "'\\x" + tail);
    EXPECT_EQ(lexErrorOf(R"("\u00e9")", d), "'\\u" + tail);
    EXPECT_EQ(lexErrorOf(R"("\U1")", d), "'\\U" + tail);
    // Not followed by a hex digit: the letter itself, as everywhere.
    EXPECT_EQ(stringValue(R"("\xg\u")", d), "xgu");
    EXPECT_EQ(stringValue(R"("\101")", d), "A");
  }
}

TEST(LexerStringTest, Errors) {
  struct Case {
    const char* src;
    Dialect d;
    const char* message;
  };
  // The column is where scanning stopped, not where the string began: "abc without its closing
  // quote is four characters long, so the error is at column 5. In the \r\n row the backslash
  // covers only the carriage return, and the line feed at column 5 then ends the string with an
  // error.
  const Case cases[] = {
      {"\"abc", dlCommon2024, "unterminated string literal at line 1, column 5"},
      {"x = \"ab\ncd\"", dlCommon2024, "newline in string literal at line 1, column 8"},
      {"\"ab\\", dlCommon2024,
       "unterminated string literal (trailing backslash) at line 1, column 5"},
      {"\"a\\\r\nb\"", dlCommon2024, "newline in string literal at line 1, column 5"},
      {"\"${1}\"", dlDorrikin, "expected macro name after '${' at line 1, column 4"},
      {"\"${ab\"", dlDorrikin, "expected '}' after macro name at line 1, column 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexErrorOf(c.src, c.d), c.message) << c.src;
}

TEST(LexerStringTest, MacroReferencesOnlyInDorrikin) {
  // The reference is checked for form but not expanded: the token still holds the text ${name_1}.
  // The next row passes in dorrik with the same source that raises an error in dorrikin.
  EXPECT_EQ(stringValue(R"("a ${name_1} b")", dlDorrikin), "a ${name_1} b");
  EXPECT_EQ(stringValue(R"("${1}")", dlDorrik), "${1}");
  EXPECT_EQ(stringValue(R"("$x")", dlDorrikin), "$x");
}

TEST(LexerStringTest, PositionIsTheOpeningQuote) {
  auto toks = tokenize("x = \"a\\\nb\" y", dlCommon2024, false, "");
  ASSERT_EQ(toks[2].kind, tkString);
  EXPECT_EQ(toks[2].line, 1);
  EXPECT_EQ(toks[2].col, 5);
  EXPECT_EQ(toks[3].line, 2);
  EXPECT_EQ(toks[3].col, 4);
}

TEST(LexerRegexTest, TextStaysAsWritten) {
  struct Case {
    const char* src;
    const char* text;
  };
  // A bracket that is not closed on the line does not protect a slash, so "/[a/" ends at its
  // second slash. A "]" placed first, one escaped by a backslash, or the one ending [:alpha:] does
  // not close the bracket either, and the slash after it is still part of the text.
  const Case cases[] = {
      {"/a+b/", "a+b"},
      {R"(/a\/b/)", R"(a\/b)"},
      {R"(/\./)", R"(\.)"},
      {"/[a/", "[a"},
      {"//", ""},
      // A "/" inside a bracket expression closed on the line is a member.
      {"/[/]/", "[/]"},
      {"/b[^/]c/", "b[^/]c"},
      {"/[]/]/", "[]/]"},
      {"/[[:alpha:]/]/", "[[:alpha:]/]"},
      {R"(/[\]/]/)", R"([\]/])"},
  };
  for (const auto& c : cases) {
    Token t = firstToken(c.src);
    ASSERT_EQ(t.kind, tkEre) << c.src;
    EXPECT_EQ(t.ereText(), c.text);
  }
  Token t = firstToken(R"(/a\/b/)");
  EXPECT_EQ(tokenText(t), R"(ERE(/a\/b/))");
  // A backslash before a line end keeps both and counts the line.
  auto toks = tokenize("/a\\\nb/ x", dlCommon2024, false, "");
  // Unlike in a string, where a backslash and line feed both vanish, the regular expression keeps
  // the pair in its text.
  EXPECT_EQ(toks[0].ereText(), "a\\\nb");
  EXPECT_EQ(toks[1].line, 2);
}

TEST(LexerRegexTest, Errors) {
  struct Case {
    const char* src;
    const char* message;
  };
  // A trailing backslash gets the same message as a plain missing slash, whereas strings have a
  // separate one for it.
  const Case cases[] = {
      {"/abc", "unterminated regular expression literal at line 1, column 5"},
      {"/ab\\", "unterminated regular expression literal at line 1, column 5"},
      {"x ~ /ab\ncd/", "newline in regular expression literal at line 1, column 8"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexErrorOf(c.src), c.message) << c.src;
}

}  // namespace
}  // namespace ombrix
