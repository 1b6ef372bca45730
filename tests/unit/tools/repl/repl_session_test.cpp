// The history file format, the transcript of :dump and the fragment rules.
#include "tools/repl/repl_session.hpp"

#include <gtest/gtest.h>

#include "tools/repl/repl_fragment.hpp"

namespace ombrix {
namespace {

// Checks the text forms a session reads and writes: history entries, the dumped transcript,
// fragments and colon commands. formatHistoryEntry ends each entry with a line holding only \x01,
// which lets an entry contain newlines, and splitHistoryEntries reverses it. It also accepts CRLF
// endings and a last entry with no separator after it.
TEST(HistoryFile, RoundTrip) {
  std::string file = formatHistoryEntry("a") + formatHistoryEntry("b\nc");
  EXPECT_EQ(file, "a\n\x01\nb\nc\n\x01\n");
  EXPECT_EQ(splitHistoryEntries(file), (std::vector<std::string>{"a", "b\nc"}));
  EXPECT_EQ(splitHistoryEntries("a\r\n\x01\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(splitHistoryEntries("").empty());
}

TEST(Transcript, Modes) {
  // Kind 0 is input and kind 1 is output. The last output lacks a newline, so rendering must add
  // one, but must not double the one in "1\n".
  std::vector<TranscriptItem> t = {{0, "x = 1"}, {1, "1\n"}, {0, "print x"}, {1, "1\n2"}};
  EXPECT_EQ(renderTranscript(t, dmReplayable), "x = 1\nprint x\n");
  EXPECT_EQ(renderTranscript(t, dmFull), "x = 1\n1\nprint x\n1\n2\n");
  // The comment mark goes before every output line, so "1\n2" becomes two comments and the dump
  // still replays.
  EXPECT_EQ(renderTranscript(t, dmFullCommented), "x = 1\n# 1\nprint x\n# 1\n# 2\n");
}

TEST(Fragment, WrapsBareStatementsAndPatterns) {
  struct Case {
    const char* text;
    bool ok;
    size_t items;
  };
  const Case cases[] = {
      {"1 + 2", true, 1},
      {"function f(a) { return a }", true, 1},
      {"/x/ { print }", true, 1},
      {"print (", false, 0},
  };
  for (const Case& c : cases) {
    PrepareResult r = parseFragment(c.text, dlCommon2024);
    EXPECT_EQ(r.ok, c.ok) << c.text << " " << r.error;
    if (r.ok) {
      EXPECT_EQ(r.program->items().size(), c.items) << c.text;
    }
  }
  PrepareResult bad = parseFragment("print (", dlCommon2024);
  EXPECT_NE(bad.error.find("at line 3"), std::string::npos) << bad.error;
  // A program whose front-end checks fail keeps their message.
  PrepareResult checked = parseFragment("BEGIN { let v: Vec[i32, 3]; print 1 }", dlDorrik);
  EXPECT_FALSE(checked.ok);
  EXPECT_EQ(checked.error, "line 1: Vec lane count must be a power of two (got 3)");
}

TEST(Commands, UsageAndSettings) {
  ReplTheme theme = rtDark;
  EditMode edit = emUnset;
  DumpMode dump = dmFull;
  bool quit = false;
  std::vector<TranscriptItem> t;
  // False means the line is no command and is left to be run as code.
  EXPECT_FALSE(runReplCommand("x = 1", theme, edit, dump, quit, t));
  EXPECT_TRUE(runReplCommand(" :theme light ", theme, edit, dump, quit, t));
  EXPECT_EQ(theme, rtLight);
  EXPECT_TRUE(runReplCommand(":edit-mode vi", theme, edit, dump, quit, t));
  EXPECT_EQ(edit, emVi);
  // A bad value still counts as a handled command, but the setting keeps its old value.
  EXPECT_TRUE(runReplCommand(":dump-mode bogus", theme, edit, dump, quit, t));
  EXPECT_EQ(dump, dmFull);
  EXPECT_FALSE(quit);
  EXPECT_TRUE(runReplCommand(":q", theme, edit, dump, quit, t));
  EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace ombrix
