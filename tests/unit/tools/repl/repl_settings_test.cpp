// Setting words, the configuration file's lines and warnings, the search
// for it, and home expansion.
#include "tools/repl/repl_settings.hpp"

#include <gtest/gtest.h>

#include <set>

namespace ombrix {
namespace {

// Checks the words for each setting in both directions, then the configuration text, the search
// for its file and the path helpers behind it. Parsers throw ReplSettingError on an unknown word,
// while parseConfigText reports through a callback and carries on. Menu categories ignore case;
// theme and granularity words do not.
TEST(SettingWords, ParseAndName) {
  EXPECT_EQ(parseThemeName("light"), rtLight);
  EXPECT_EQ(parseEditModeName("emacs"), emEmacs);
  EXPECT_EQ(parseDumpModeName("full-commented"), dmFullCommented);
  EXPECT_EQ(parseGranularityName("brace-set-with-head"), rgBraceSetWithHead);
  EXPECT_EQ(parseMenuCategoryName("sEsSiOn"), mcSession);
  EXPECT_EQ(themeName(rtNone), "none");
  EXPECT_EQ(granularityName(rgPatternAction), "pattern-action");
  EXPECT_EQ(menuCategoryName(mcHistory), "History");
}

TEST(SettingWords, Errors) {
  // Returns the thrown message, or "no error" when nothing was thrown, so a missing exception
  // shows up as a plain mismatch.
  auto msg = [](auto f) {
    try {
      f();
    } catch (const ReplSettingError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(msg([] { parseThemeName("Dark"); }),
            "unrecognized theme value 'Dark' (expected dark, light, or none)");
  EXPECT_EQ(msg([] { parseEditModeName("ed"); }),
            "unrecognized edit mode value 'ed' (expected vi, emacs, or unset)");
  EXPECT_EQ(msg([] { parseDumpModeName("x"); }),
            "unrecognized dump mode 'x' (expected full, full-commented, or replayable)");
  EXPECT_EQ(msg([] { parseGranularityName("Line"); }),
            "unrecognized granularity value 'Line' (expected line, pattern-action, function, "
            "brace-set, or brace-set-with-head)");
  EXPECT_EQ(msg([] { parseMenuCategoryName("Foo"); }),
            "unrecognized menu category 'Foo' (expected Appearance, Session, Editing, or History)");
}

TEST(ConfigText, LinesAndWarnings) {
  std::vector<std::string> warnings;
  ReplConfig c = parseConfigText(
      "# comment\r\n\n  theme = dark \rTheme=x\n=v\nnoeq\ndump-mode=full # c\ntheme=light\n"
      "history-file=\n",
      [&](const std::string& w) { warnings.push_back(w); });
  // The later of two settings for the same key wins.
  EXPECT_EQ(c["theme"], "light");
  // A # begins a comment only at the start of a line; inside a value it is kept.
  EXPECT_EQ(c["dump-mode"], "full # c");
  // An empty value is stored, so the key is present and differs from one never set.
  EXPECT_EQ(c.count("history-file"), 1u);
  EXPECT_EQ(c["history-file"], "");
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "ignoring unrecognized config key 'Theme' on line 4");
  EXPECT_EQ(warnings[1], "ignoring malformed config line 5 (expected KEY=VALUE)");
  EXPECT_EQ(warnings[2], "ignoring malformed config line 6 (expected KEY=VALUE)");
}

TEST(ConfigSearch, WalksUpToHomeOnly) {
  std::set<std::string> files;
  // Stands in for the disk. It holds the set by reference, so each assignment to files changes
  // what the next search finds.
  auto exists = [&](const std::string& p) { return files.count(p) > 0; };
  files = {"/h/a/.iombrixrc", "/h/.iombrixrc"};
  // From inside home the search climbs one directory at a time, and the nearest file wins.
  EXPECT_EQ(findConfigFile("/h/a/b", "/h", exists), "/h/a/.iombrixrc");
  files = {"/h/.iombrixrc"};
  EXPECT_EQ(findConfigFile("/h/a/b", "/h", exists), "/h/.iombrixrc");
  files = {"/x/.iombrixrc", "/h/.iombrixrc"};
  EXPECT_EQ(findConfigFile("/x/y", "/h", exists), "/h/.iombrixrc");  // parents not searched
  files = {"/x/y/.iombrixrc"};
  EXPECT_EQ(findConfigFile("/x/y", "/h", exists), "/x/y/.iombrixrc");
  // With no home directory and no file in the starting one, the result is empty.
  files = {};
  EXPECT_EQ(findConfigFile("/x/y", "", exists), "");
}

TEST(Paths, WithinAndHome) {
  EXPECT_TRUE(isWithinDir("/h", "/h"));
  EXPECT_TRUE(isWithinDir("/h/a", "/h/"));
  // A shared prefix is not enough: the match must end at a path separator.
  EXPECT_FALSE(isWithinDir("/hx", "/h"));
  EXPECT_FALSE(isWithinDir("/h", ""));
  EXPECT_EQ(expandHome("~", "/home/u"), "/home/u");
  EXPECT_EQ(expandHome("~/f", "/home/u"), "/home/u/f");
  // Only a bare ~ or ~/ is expanded; another user's name is left as written.
  EXPECT_EQ(expandHome("~bob/f", "/home/u"), "~bob/f");
  EXPECT_EQ(expandHome("/abs", "/home/u"), "/abs");
}

}  // namespace
}  // namespace ombrix
