// The settings shell that Ctrl-] opens from the line editor, with its short
// commands, and the arrow-key menu of all settings it can open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/repl/line_editor.hpp"
#include "tools/repl/repl_settings.hpp"

// Declares a command shell over the session's settings and a menu over the same settings, with the
// menu's state kept as plain data. A SettingsMenu is built from the session, changed in place by
// the functions that take it by plain reference, and turned into rows or text by those that take
// it const. The forward declaration is enough for a termios passed by reference, so this header
// needs no <termios.h> of its own.
struct termios;

namespace ombrix {

struct ShellResult {
  uint8_t kind = 0;  // 0 info, 1 exit, 2 error
  std::string message;
};

struct MenuEntry {
  std::string label;
  MenuCategory category;
  std::string value;
  std::vector<std::string> choices;
};

// The default row is a header: its indexes are -1, which can't be a position in a vector.
struct MenuRow {
  uint8_t kind = 0;  // 0 category header, 1 entry, 2 choice
  MenuCategory category = mcAppearance;
  int64_t entry = -1;
  int64_t choice = -1;
};

struct SettingsMenu {
  std::vector<MenuEntry> entries;
  // Empty when no category is open, so no category value has to stand for "none".
  std::optional<MenuCategory> openCategory;
  int64_t expandedEntry = -1;
  bool expanded = false;
  int64_t cursor = 0;
};

std::optional<std::string> menuKeyCommand(std::string_view key);
void runSettingsShell(int fd, const struct termios& raw, SessionSettings st, bool persisting,
                      const std::string& historyPath, const std::string& initial);
ShellResult runShellCommand(std::string_view line, SessionSettings st);
void printShellResult(const ShellResult& r);
bool isMenuCommand(std::string_view line);
std::optional<MenuCategory> parseMenuCommand(std::string_view line);

SettingsMenu buildSettingsMenu(SessionSettings st, bool persisting, const std::string& historyPath);
std::vector<MenuRow> menuRows(const SettingsMenu& m);
std::string renderMenu(const SettingsMenu& m);
int64_t drawMenu(const SettingsMenu& m, int64_t before);
void clearMenu(int64_t lines);
void menuMove(SettingsMenu& m, int64_t step);
void menuActivate(SettingsMenu& m);
void menuBack(SettingsMenu& m);
void menuPick(SettingsMenu& m, SessionSettings st);
void runSettingsMenu(int fd, const struct termios& raw, SessionSettings st, bool persisting,
                     const std::string& historyPath, std::optional<MenuCategory> open);

}  // namespace ombrix
