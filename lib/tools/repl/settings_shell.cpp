// The settings shell and menu. Both run inside the line editor's raw mode
// and read keys with its readKey; changes apply to the session at once and
// are never written back.
#include "tools/repl/settings_shell.hpp"

#include <termios.h>

#include "runtime/system/os_utils.hpp"

namespace ombrix {

namespace {

// Runs a small command shell and a menu for the session settings, both driven by keys from
// readKey. Shell lines go to runShellCommand, whose result says whether to go on, leave or show an
// error; a valid menu command then opens runSettingsMenu, and the shell resumes when that returns.
// The menu's state is a SettingsMenu whose cursor indexes the rows that menuRows derives from it.
// Rows are therefore recomputed after every change of the open category or expanded entry, before
// the cursor is placed again.
constexpr std::string_view kShellPrompt = "ombrix:> ";
constexpr std::string_view kShellHelp =
    "Available commands:\n"
    "  theme dark|light|none\n"
    "  dump-mode full|full-commented|replayable\n"
    "  edit-mode vi|emacs|unset\n"
    "  granularity line|pattern-action|function|brace-set|brace-set-with-head\n"
    "  menu [category]\n"
    "  help\n"
    "  Esc or empty line exits";

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !isSpace(s[j])) ++j;
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Result kind 0 means done, 1 means leave the shell and 2 carries an error message. A rejected
// word leaves target unchanged.
template <class T, class Parse>
ShellResult setWith(T& target, const std::string& word, Parse parse) {
  try {
    target = parse(word);
    return {0, ""};
  } catch (const ReplSettingError& e) {
    return {2, e.what()};
  }
}

// Terminal sequence that moves the cursor up n lines. Callers skip it for zero, which terminals
// commonly treat as one.
std::string up(int64_t n) { return "\x1b[" + std::to_string(n) + "A"; }

// Splits the rendered menu so that drawMenu can clear and write each line by itself. The text has
// no final newline, so the count is the number of rows plus one for the title.
std::vector<std::string> menuLines(const SettingsMenu& m) {
  std::vector<std::string> lines;
  std::string text = renderMenu(m);
  size_t i = 0;
  for (;;) {
    size_t j = text.find('\n', i);
    lines.push_back(text.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return lines;
}

}  // namespace

// Maps a letter or an arrow key to a shell command. The empty string for ":" is a match with no
// command, distinct from nullopt, which means the key is not one of these.
std::optional<std::string> menuKeyCommand(std::string_view key) {
  if (key == "a" || key == "\x1b[A") return std::string("menu Appearance");
  if (key == "s" || key == "\x1b[B") return std::string("menu Session");
  if (key == "e" || key == "\x1b[D") return std::string("menu Editing");
  if (key == "h" || key == "\x1b[C") return std::string("menu History");
  if (key == ":") return std::string();
  return std::nullopt;
}

// Checks and applies one line but draws nothing. For a menu command it only validates the
// category; opening the menu is left to runSettingsShell.
ShellResult runShellCommand(std::string_view line, SessionSettings st) {
  std::vector<std::string> w = words(line);
  // A blank line is the request to leave.
  if (w.empty()) return {1, ""};
  const std::string& first = w[0];
  if (first == "help")
    return w.size() == 1 ? ShellResult{0, std::string(kShellHelp)} : ShellResult{2, "usage: help"};
  if (first == "menu") {
    if (w.size() == 1) return {0, ""};
    if (w.size() == 2) {
      try {
        // Called only for its exception; the value is parsed again by parseMenuCommand when the
        // menu opens.
        parseMenuCategoryName(w[1]);
        return {0, ""};
      } catch (const ReplSettingError& e) {
        return {2, e.what()};
      }
    }
    return {2, "usage: menu [category]"};
  }
  if (first == "theme")
    return w.size() == 2 ? setWith(st.theme, w[1], parseThemeName)
                         : ShellResult{2, "usage: theme dark|light|none"};
  if (first == "dump-mode")
    return w.size() == 2 ? setWith(st.dumpMode, w[1], parseDumpModeName)
                         : ShellResult{2, "usage: dump-mode full|full-commented|replayable"};
  if (first == "edit-mode")
    return w.size() == 2 ? setWith(st.editMode, w[1], parseEditModeName)
                         : ShellResult{2, "usage: edit-mode vi|emacs|unset"};
  if (first == "granularity")
    return w.size() == 2
               ? setWith(st.granularity, w[1], parseGranularityName)
               : ShellResult{2,
                             "usage: granularity "
                             "line|pattern-action|function|brace-set|brace-set-with-head"};
  return {2, "unrecognized shell command '" + first + "'"};
}

// A setting that was changed returns an empty message and so prints nothing.
void printShellResult(const ShellResult& r) {
  if (r.message.empty()) return;
  if (r.kind == 2)
    writeStderrQuiet("ombrix: " + r.message + "\n");
  else
    editorWrite(r.message + "\n");
}

bool isMenuCommand(std::string_view line) {
  std::vector<std::string> w = words(line);
  return !w.empty() && w[0] == "menu";
}

// Gives nullopt both for a plain "menu" and for an unknown category. runShellCommand has rejected
// the unknown ones by then, so in the shell nullopt means a menu with no category opened.
std::optional<MenuCategory> parseMenuCommand(std::string_view line) {
  std::vector<std::string> w = words(line);
  if (w.size() != 2 || w[0] != "menu") return std::nullopt;
  try {
    return parseMenuCategoryName(w[1]);
  } catch (const ReplSettingError&) {
    return std::nullopt;
  }
}

// Returns on Escape, on an empty line or when input ends. A non-empty initial command is shown and
// run as if typed at the prompt before any key is read.
void runSettingsShell(int fd, const struct termios& raw, SessionSettings st, bool persisting,
                      const std::string& historyPath, const std::string& initial) {
  // Returns false only when the shell should close. An error is printed and the shell goes on.
  auto runLine = [&](const std::string& cmd) {
    ShellResult r = runShellCommand(cmd, st);
    if (r.kind == 1) return false;
    printShellResult(r);
    if (r.kind == 0 && isMenuCommand(cmd))
      runSettingsMenu(fd, raw, st, persisting, historyPath, parseMenuCommand(cmd));
    return true;
  };
  if (!initial.empty()) {
    editorWrite(std::string(kShellPrompt) + initial + "\n");
    if (!runLine(initial)) return;
  }
  editorWrite(kShellPrompt);
  EditBuffer buf;
  for (;;) {
    std::optional<std::string> key = readKey(fd, raw);
    // readKey has three outcomes here: an empty string asks only for a redraw, no value ends the
    // shell, and anything else is a key.
    if (key && key->empty()) {
      editorWrite(renderLine(kShellPrompt, rtNone, buf));
      continue;
    }
    if (!key || *key == "\x1b") {
      editorWrite("\n");
      return;
    }
    const std::string& k = *key;
    if (k == "\r" || k == "\n") {
      editorWrite("\n");
      if (!runLine(buf.text)) return;
      buf = EditBuffer();
      editorWrite(kShellPrompt);
      continue;
    }
    if (k == "\x08" || k == "\x7f")
      deleteBackward(buf);
    else if (k == "\x04")
      deleteForward(buf);
    else if (k == "\x15")
      killToStart(buf);
    else if (k == "\x17")
      deleteWordBackward(buf);
    else if (k.size() == 1) {
      // The cast matters where char is signed: bytes from 0x80 up would compare as negative and be
      // refused.
      if (k[0] == '\t' || static_cast<unsigned char>(k[0]) >= 0x20) insertChar(buf, k[0]);
    } else {
      KeyAction a = classifyKey(k).kind;
      // Only cursor movement is passed on; other multi-byte keys, such as those that recall
      // history, change nothing here.
      if (a == kaLeft || a == kaRight || a == kaHome || a == kaEnd) applyBufferEdit(buf, a);
    }
    editorWrite(renderLine(kShellPrompt, rtNone, buf));
  }
}

// Takes a snapshot of the current values as text. menuPick finds the setting by the entry's label,
// so a label changed here must be changed there too.
SettingsMenu buildSettingsMenu(SessionSettings st, bool persisting, const std::string& path) {
  SettingsMenu m;
  m.entries.push_back(
      {"Theme", mcAppearance, std::string(themeName(st.theme)), {"dark", "light", "none"}});
  m.entries.push_back({"Dump mode",
                       mcSession,
                       std::string(dumpModeName(st.dumpMode)),
                       {"full", "full-commented", "replayable"}});
  m.entries.push_back(
      {"Edit mode", mcEditing, std::string(editModeName(st.editMode)), {"unset", "vi", "emacs"}});
  m.entries.push_back({"Recall granularity",
                       mcEditing,
                       std::string(granularityName(st.granularity)),
                       {"line", "pattern-action", "function", "brace-set", "brace-set-with-head"}});
  std::string persist = persisting     ? "on (" + path + ")"
                        : path.empty() ? "off (unset OMBRIX_HISTFILE)"
                                       : "off (unavailable: " + path + ")";
  // Without choices this entry is only shown: menuActivate refuses to expand it.
  m.entries.push_back({"Persist to file", mcHistory, persist, {}});
  return m;
}

// Flattens the menu into the visible rows: kind 0 is a category, 1 an entry and 2 a choice; -1
// marks an index that does not apply. With nothing open there are 4 rows; opening Editing adds its
// 2 entries, and expanding Edit mode adds 3 choices, making 9.
std::vector<MenuRow> menuRows(const SettingsMenu& m) {
  std::vector<MenuRow> rows;
  for (int c = 0; c < 4; ++c) {
    MenuCategory cat = MenuCategory(c);
    rows.push_back({0, cat, -1, -1});
    // An empty openCategory equals no category, so then only the headings are listed.
    if (m.openCategory != cat) continue;
    for (size_t e = 0; e < m.entries.size(); ++e) {
      if (m.entries[e].category != cat) continue;
      rows.push_back({1, cat, int64_t(e), -1});
      if (m.expanded && m.expandedEntry == int64_t(e))
        for (size_t ch = 0; ch < m.entries[e].choices.size(); ++ch)
          rows.push_back({2, cat, int64_t(e), int64_t(ch)});
    }
  }
  return rows;
}

// Row i of menuRows lands on line i + 1, below the title. The text ends without a newline, which
// leaves the terminal cursor on the last line, where drawMenu and clearMenu expect it.
std::string renderMenu(const SettingsMenu& m) {
  std::string out = "== OMBRix REPL settings ==";
  std::vector<MenuRow> rows = menuRows(m);
  for (size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& r = rows[i];
    out += "\n";
    out += int64_t(i) == m.cursor ? "> " : "  ";
    if (r.kind == 0) {
      out += "-- " + std::string(menuCategoryName(r.category)) + " --";
    } else {
      const MenuEntry& e = m.entries[size_t(r.entry)];
      if (r.kind == 1)
        out += e.label + ": " + e.value;
      else
        out += "  " + e.choices[size_t(r.choice)];
    }
  }
  return out;
}

// Redraws over the previous drawing, whose line count is before; zero means there is none yet. The
// returned count must be passed to the next call, or the cursor would move up by the wrong amount.
int64_t drawMenu(const SettingsMenu& m, int64_t before) {
  std::vector<std::string> lines = menuLines(m);
  const int64_t n = int64_t(lines.size());
  if (before == 0) {
    editorWrite(renderMenu(m));
    return n;
  }
  std::string out;
  if (before > 1) out += up(before - 1);
  // Covers the longer of the two drawings, so that lines left from a taller menu are erased. Going
  // from 7 lines to 5 clears 2 extra lines and then moves back up by 2.
  const int64_t count = before > n ? before : n;
  for (int64_t i = 0; i < count; ++i) {
    if (i > 0) out += "\n";
    out += "\r\x1b[2K";
    if (i < n) out += lines[size_t(i)];
  }
  if (n < before) out += up(before - n);
  editorWrite(out);
  return n;
}

// Erases the drawing and leaves the cursor at the start of what was the title line, so that later
// output takes its place.
void clearMenu(int64_t lines) {
  std::string out;
  if (lines > 1) out += up(lines - 1);
  for (int64_t i = 0; i < lines; ++i) {
    if (i > 0) out += "\n";
    out += "\r\x1b[2K";
  }
  if (lines > 1) out += up(lines - 1);
  out += "\r";
  editorWrite(out);
}

// The cursor stops at the first and last row and does not wrap around.
void menuMove(SettingsMenu& m, int64_t step) {
  int64_t last = int64_t(menuRows(m).size()) - 1;
  m.cursor += step;
  if (m.cursor > last) m.cursor = last;
  if (m.cursor < 0) m.cursor = 0;
}

// Opens a category and moves to its first entry, or expands an entry and moves to its current
// value. On a choice it does nothing. Only one category is open at a time, so opening one closes
// another.
void menuActivate(SettingsMenu& m) {
  std::vector<MenuRow> rows = menuRows(m);
  if (m.cursor < 0 || m.cursor >= int64_t(rows.size())) return;
  // A copy, because rows is assigned again below and a reference into it would dangle.
  const MenuRow r = rows[size_t(m.cursor)];
  if (r.kind == 0) {
    m.openCategory = r.category;
    m.expanded = false;
    m.expandedEntry = -1;
    rows = menuRows(m);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == 1 && rows[i].category == r.category) {
        m.cursor = int64_t(i);
        break;
      }
  } else if (r.kind == 1) {
    const MenuEntry& e = m.entries[size_t(r.entry)];
    if (e.choices.empty()) return;
    m.expanded = true;
    m.expandedEntry = r.entry;
    rows = menuRows(m);
    int64_t first = -1, match = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].kind != 2 || rows[i].entry != r.entry) continue;
      if (first < 0) first = int64_t(i);
      if (e.choices[size_t(rows[i].choice)] == e.value && match < 0) match = int64_t(i);
    }
    // With Editing open and the edit mode at "vi", the choices take rows 4 to 6 and the cursor
    // lands on 5. A value that matches no choice falls back to the first one.
    m.cursor = match >= 0 ? match : first;
  }
}

// Goes one level up: a choice returns to its entry, an entry closes its category, and an open
// category closes itself. On a closed category nothing happens.
void menuBack(SettingsMenu& m) {
  std::vector<MenuRow> rows = menuRows(m);
  if (m.cursor < 0 || m.cursor >= int64_t(rows.size())) return;
  const MenuRow r = rows[size_t(m.cursor)];
  // Looks the target up in fresh rows, because closing something shifts the index of every row
  // below it.
  auto goTo = [&](uint8_t kind, int64_t entry) {
    rows = menuRows(m);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == kind && rows[i].category == r.category &&
          (kind == 0 || rows[i].entry == entry)) {
        m.cursor = int64_t(i);
        return;
      }
  };
  if (r.kind == 0) {
    if (m.openCategory == r.category) {
      m.openCategory.reset();
      m.expanded = false;
      goTo(0, -1);
    }
  } else if (r.kind == 1) {
    m.openCategory.reset();
    m.expanded = false;
    goTo(0, -1);
  } else {
    m.expanded = false;
    goTo(1, r.entry);
  }
}

// Applies the choice under the cursor and folds the entry; on other rows it does nothing. The
// words shown go through the same parsers as typed ones.
void menuPick(SettingsMenu& m, SessionSettings st) {
  std::vector<MenuRow> rows = menuRows(m);
  if (m.cursor < 0 || m.cursor >= int64_t(rows.size())) return;
  const MenuRow r = rows[size_t(m.cursor)];
  if (r.kind != 2) return;
  MenuEntry& e = m.entries[size_t(r.entry)];
  const std::string& choice = e.choices[size_t(r.choice)];
  try {
    if (e.label == "Theme")
      st.theme = parseThemeName(choice);
    else if (e.label == "Dump mode")
      st.dumpMode = parseDumpModeName(choice);
    else if (e.label == "Edit mode")
      st.editMode = parseEditModeName(choice);
    else if (e.label == "Recall granularity")
      st.granularity = parseGranularityName(choice);
  } catch (const ReplSettingError&) {
    return;
  }
  // Set only after the parser accepted the word, so the menu does not show a value that was
  // refused.
  e.value = choice;
  m.expanded = false;
  rows = menuRows(m);
  // The choice rows are gone now, so the cursor returns to the entry they belonged to.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].kind == 1 && rows[i].entry == r.entry) m.cursor = int64_t(i);
}

// Escape or the end of input erases the menu and returns. Choices already picked stay in force,
// since each is applied when picked.
void runSettingsMenu(int fd, const struct termios& raw, SessionSettings st, bool persisting,
                     const std::string& historyPath, std::optional<MenuCategory> open) {
  SettingsMenu m = buildSettingsMenu(st, persisting, historyPath);
  if (open) {
    std::vector<MenuRow> rows = menuRows(m);
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].kind == 0 && rows[i].category == *open) m.cursor = int64_t(i);
    // With the cursor on the wanted heading, this opens it just as the Space key would.
    menuActivate(m);
  }
  int64_t drawn = drawMenu(m, 0);
  for (;;) {
    std::optional<std::string> key = readKey(fd, raw);
    if (key && key->empty()) {
      drawn = drawMenu(m, drawn);
      continue;
    }
    if (!key || *key == "\x1b") {
      clearMenu(drawn);
      return;
    }
    const std::string& k = *key;
    std::vector<MenuRow> rows = menuRows(m);
    // Space picks on a choice and opens elsewhere, while Enter only picks, so Enter on a heading
    // or entry changes nothing.
    bool onChoice =
        m.cursor >= 0 && m.cursor < int64_t(rows.size()) && rows[size_t(m.cursor)].kind == 2;
    if (k == " ") {
      if (onChoice)
        menuPick(m, st);
      else
        menuActivate(m);
    } else if (k == "\r" || k == "\n") {
      menuPick(m, st);
    } else {
      KeyAction a = classifyKey(k).kind;
      if (a == kaHistoryPrev)
        menuMove(m, -1);
      else if (a == kaHistoryNext)
        menuMove(m, 1);
      else if (a == kaRight)
        menuActivate(m);
      else if (a == kaLeft)
        menuBack(m);
      else
        continue;
    }
    drawn = drawMenu(m, drawn);
  }
}

}  // namespace ombrix
