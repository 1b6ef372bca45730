// ANSI highlighting: the colour table by theme, and that removing the
// sequences always gives the source back.
#include "tools/format/highlight.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace ombrix {
namespace {

// Feeds short programs to highlightAnsi and compares the result byte for byte with hand-written
// escape sequences. The round-trip test instead strips the output and compares it with its input.
// This helper strips sequences with one run of digits, or none, before the "m", so a code such as
// "1;31" would stay in the text and fail that test.
std::string withoutEscapes(const std::string& s) {
  return std::regex_replace(s, std::regex("\x1b\\[[0-9]*m"), "");
}

TEST(HighlightTest, DarkTheme) {
  EXPECT_EQ(highlightAnsi("BEGIN { x = 1 }", dlCommon2024, htDark),
            "\x1b[94mBEGIN\x1b[0m { x = \x1b[36m1\x1b[0m }");
  EXPECT_EQ(highlightAnsi("x = \"s\" # c", dlCommon2024, htDark),
            "x = \x1b[32m\"s\"\x1b[0m \x1b[90m# c\x1b[0m");
  EXPECT_EQ(
      highlightAnsi("/re/ { f(x) }\nfunction f(a) { }", dlCommon2024, htDark),
      "\x1b[35m/re/\x1b[0m { \x1b[1mf\x1b[0m(x) }\n\x1b[94mfunction\x1b[0m \x1b[1mf\x1b[0m(a) "
      "{ }");
}

TEST(HighlightTest, LightAndNoneThemes) {
  EXPECT_EQ(highlightAnsi("BEGIN { n = length(x) } # c", dlCommon2024, htLight),
            "\x1b[34mBEGIN\x1b[0m { n = \x1b[36mlength\x1b[0m(x) } \x1b[37m# c\x1b[0m");
  EXPECT_EQ(highlightAnsi("BEGIN { x = 1 }", dlCommon2024, htNone), "BEGIN { x = 1 }");
  // An unterminated string yields the text unchanged, without even the colour for BEGIN that
  // precedes it.
  EXPECT_EQ(highlightAnsi("BEGIN { x = \"abc", dlCommon2024, htDark), "BEGIN { x = \"abc");
  EXPECT_EQ(highlightAnsi("\x01\xff", dlCommon2024, htNone), "\x01\xff");
}

TEST(HighlightTest, RemovingEscapesGivesTheSource) {
  const char* sources[] = {
      "BEGIN {\n\tx = 1 + \\\n  2   # note\n}\n",
      "struct P { x: i64 }\nfunction area(r) { return r * r }\n",
      "  \n",
  };
  for (const char* s : sources)
    for (HighlightTheme t : {htDark, htLight})
      EXPECT_EQ(withoutEscapes(highlightAnsi(s, dlDorrik, t)), s) << s;
}

TEST(HighlightTest, ColourTableAndThemeWords) {
  // An empty string means no colour, as for plain names in the dark theme.
  EXPECT_EQ(ansiColourFor(tkName, htDark), "");
  EXPECT_EQ(ansiColourFor(tkDirectiveAssert, htDark), "33");
  EXPECT_EQ(ansiColourFor(tkDirectiveInc, htLight), "33");
  EXPECT_EQ(ansiColourFor(tkMacroCall, htDark), "");
  EXPECT_EQ(ansiColourFor(tkImpl, htLight), "34");
  EXPECT_EQ(ansiColourFor(tkBegin, htNone), "");
  EXPECT_EQ(highlightThemeFromWord("NONE"), htNone);
  EXPECT_EQ(highlightThemeFromWord("Light"), htLight);
  // An unknown word falls back to the dark theme instead of failing.
  EXPECT_EQ(highlightThemeFromWord("solarized"), htDark);
}

}  // namespace
}  // namespace ombrix
