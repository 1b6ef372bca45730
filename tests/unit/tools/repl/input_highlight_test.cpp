// Colours of the edited line by token class and theme.
#include "tools/repl/input_highlight.hpp"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Builds the expected text for highlightLine: each coloured token is wrapped in its own SGR code
// and a reset, while the spaces between tokens stay bare. The first test runs whole lines through
// each theme, the second checks the class number given to single token kinds.
std::string c(const char* code, const char* text) {
  return std::string("\x1b[") + code + "m" + text + "\x1b[0m";
}

TEST(Highlight, Table) {
  struct Case {
    const char* line;
    ReplTheme theme;
    std::string want;
  };
  // An unterminated string stays uncoloured although the keyword before it keeps its colour. A #
  // inside quotes starts no comment.
  const Case cases[] = {
      {"print \"a\"", rtDark, c("95", "print") + " " + c("92", "\"a\"")},
      {"print \"a\"", rtLight, c("35", "print") + " " + c("32", "\"a\"")},
      {"x = 1 # note", rtDark,
       c("97", "x") + " " + c("94", "=") + " " + c("93", "1") + " " + c("90", "# note")},
      {"s = \"# no\"", rtDark, c("97", "s") + " " + c("94", "=") + " " + c("92", "\"# no\"")},
      {"x == length", rtDark, c("97", "x") + " " + c("94", "==") + " " + c("96", "length")},
      {"print \"open", rtDark, c("95", "print") + " \"open"},
      {"print \"a\"", rtNone, "print \"a\""},
      {"   ", rtDark, "   "},
  };
  for (const Case& k : cases) EXPECT_EQ(highlightLine(k.line, k.theme), k.want) << k.line;
}

TEST(Highlight, Classes) {
  EXPECT_EQ(tokenColourClass(tkNumber), 3);
  EXPECT_EQ(tokenColourClass(tkBegin), 0);
  EXPECT_EQ(tokenColourClass(tkGetline), 0);
  // tkLambda and tkLet share class 6 with the operator tkPlus, not class 0 with tkBegin.
  EXPECT_EQ(tokenColourClass(tkLambda), 6);
  EXPECT_EQ(tokenColourClass(tkLet), 6);
  EXPECT_EQ(tokenColourClass(tkExtern), 0);
  EXPECT_EQ(tokenColourClass(tkTrue), 0);
  EXPECT_EQ(tokenColourClass(tkPlus), 6);
}

}  // namespace
}  // namespace ombrix
