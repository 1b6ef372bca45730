// The settings shell's commands and the menu's rows and moves.
#include "tools/repl/settings_shell.hpp"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Holds the four settings that the shell and the menu change. ref() hands out a view of these
// fields, so a change made through the temporary it returns shows up in this object, which must
// outlive that view. Shell commands return a kind and a message, while the menu keeps its rows and
// cursor in its own object and writes a setting only on a pick.
struct Settings {
  ReplTheme theme = rtDark;
  EditMode edit = emUnset;
  DumpMode dump = dmFull;
  RecallGranularity gran = rgLine;
  SessionSettings ref() { return SessionSettings{theme, edit, dump, gran}; }
};

TEST(Shell, Commands) {
  Settings s;
  struct Case {
    const char* line;
    // 0 is an accepted command, 1 an empty line and 2 a rejected command with its message.
    uint8_t kind;
    const char* message;
  };
  const Case cases[] = {
      {"", 1, ""},
      {"help x", 2, "usage: help"},
      {"menu", 0, ""},
      {"menu SeSsIoN", 0, ""},
      {"menu nope", 2,
       "unrecognized menu category 'nope' (expected Appearance, Session, Editing, or History)"},
      {"menu a b", 2, "usage: menu [category]"},
      {"theme", 2, "usage: theme dark|light|none"},
      {"Theme dark", 2, "unrecognized shell command 'Theme'"},
      {"granularity function", 0, ""},
      {"edit-mode vi", 0, ""},
  };
  // All rows share one Settings, so the last two leave the values checked after the loop.
  for (const Case& c : cases) {
    ShellResult r = runShellCommand(c.line, s.ref());
    EXPECT_EQ(r.kind, c.kind) << c.line;
    EXPECT_EQ(r.message, c.message) << c.line;
  }
  EXPECT_EQ(s.gran, rgFunction);
  EXPECT_EQ(s.edit, emVi);
  EXPECT_EQ(menuKeyCommand("e").value_or("?"), "menu Editing");
  // The colon gives an empty command, which is still a value; the "?" fallback tells it from no
  // command.
  EXPECT_EQ(menuKeyCommand(":").value_or("?"), "");
  EXPECT_FALSE(menuKeyCommand("z").has_value());
  EXPECT_EQ(parseMenuCommand("menu history"), mcHistory);
}

TEST(Menu, OpenExpandPick) {
  Settings s;
  SettingsMenu m = buildSettingsMenu(s.ref(), false, "");
  EXPECT_EQ(renderMenu(m),
            "== OMBRix REPL settings ==\n> -- Appearance --\n  -- Session --\n  -- Editing --\n"
            "  -- History --");
  // While all categories are closed, rows match categories, so Editing is row 2.
  m.cursor = 2;  // Editing
  menuActivate(m);
  EXPECT_EQ(m.cursor, 3);  // on "Edit mode"
  menuActivate(m);         // its choices, the cursor on the current one
  EXPECT_EQ(m.cursor, 4);
  // The choices start at row 4 with the current one, unset, so one step down reaches vi.
  menuMove(m, 1);
  menuPick(m, s.ref());
  EXPECT_EQ(s.edit, emVi);
  EXPECT_EQ(m.cursor, 3);
  EXPECT_NE(renderMenu(m).find("> Edit mode: vi"), std::string::npos);
  menuBack(m);  // from an entry to its category's header, closed
  EXPECT_EQ(m.cursor, 2);
  EXPECT_EQ(menuRows(m).size(), 4u);
  SettingsMenu h = buildSettingsMenu(s.ref(), false, "/x/h");
  // This menu has a path but its history is off, so the value names the path as unavailable. With
  // an empty path it reports the variable as unset.
  EXPECT_EQ(h.entries[4].value, "off (unavailable: /x/h)");
  EXPECT_EQ(buildSettingsMenu(s.ref(), true, "/x/h").entries[4].value, "on (/x/h)");
  EXPECT_EQ(m.entries[4].value, "off (unset OMBRIX_HISTFILE)");
}

}  // namespace
}  // namespace ombrix
