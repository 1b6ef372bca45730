// The REPL's setting words and its configuration file.
#include "tools/repl/repl_settings.hpp"

#include <unistd.h>

#include <array>
#include <vector>

#include "runtime/system/os_utils.hpp"
#include "tools/format/format_checks.hpp"
#include "tools/repl/repl_text.hpp"

namespace ombrix {

namespace {

// Turns setting words into enum values and back, and finds and reads the configuration file. Each
// word table is indexed by its enum: the parsers cast the position they find, and the name
// functions index with the value. findConfigFile only picks a path through the `exists` callback,
// and parseConfigText only collects raw strings, so a bad value in the file goes unnoticed until a
// setting parser is given it.
constexpr std::array<std::string_view, 3> kThemeWords = {"dark", "light", "none"};
// The order must follow the enum and not the order in the error message: "vi" is at index 1, which
// is emVi.
constexpr std::array<std::string_view, 3> kEditWords = {"unset", "vi", "emacs"};
constexpr std::array<std::string_view, 3> kDumpWords = {"full", "full-commented", "replayable"};
constexpr std::array<std::string_view, 5> kGranularityWords = {"line", "pattern-action", "function",
                                                               "brace-set", "brace-set-with-head"};
constexpr std::array<std::string_view, 4> kCategoryWords = {"Appearance", "Session", "Editing",
                                                            "History"};
// Other keys are reported and dropped by parseConfigText, so a new setting needs its key here as
// well.
constexpr std::array<std::string_view, 6> kConfigKeys = {
    "theme", "edit-mode", "dump-mode", "recall-granularity", "history-persist", "history-file"};

// Exact and case-sensitive: "dark" gives 0 in kThemeWords, while "Dark" gives -1.
template <size_t N>
int findWord(const std::array<std::string_view, N>& words, std::string_view w) {
  for (size_t i = 0; i < N; ++i)
    if (words[i] == w) return int(i);
  return -1;
}

// An index outside the table gives "?" and not a read past its end.
template <size_t N>
std::string_view wordAt(const std::array<std::string_view, N>& words, size_t i) {
  return i < N ? words[i] : std::string_view("?");
}

// Avoids a doubled slash, so the root directory and "x" give "/x".
std::string joinPath(const std::string& dir, std::string_view name) {
  if (!dir.empty() && dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// Works on the text alone. "/a/b" gives "/a", "/a" gives "/", and both "/" and a name without a
// slash give themselves, which is how the upward search knows to stop.
std::string parentOf(const std::string& dir) {
  size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return dir;
  if (slash == 0) return "/";
  return dir.substr(0, slash);
}

}  // namespace

ReplTheme parseThemeName(std::string_view w) {
  int i = findWord(kThemeWords, w);
  if (i < 0)
    throw ReplSettingError("unrecognized theme value '" + std::string(w) +
                           "' (expected dark, light, or none)");
  return ReplTheme(i);
}

EditMode parseEditModeName(std::string_view w) {
  int i = findWord(kEditWords, w);
  if (i < 0)
    throw ReplSettingError("unrecognized edit mode value '" + std::string(w) +
                           "' (expected vi, emacs, or unset)");
  return EditMode(i);
}

DumpMode parseDumpModeName(std::string_view w) {
  int i = findWord(kDumpWords, w);
  if (i < 0)
    throw ReplSettingError("unrecognized dump mode '" + std::string(w) +
                           "' (expected full, full-commented, or replayable)");
  return DumpMode(i);
}

RecallGranularity parseGranularityName(std::string_view w) {
  int i = findWord(kGranularityWords, w);
  if (i < 0)
    throw ReplSettingError(
        "unrecognized granularity value '" + std::string(w) +
        "' (expected line, pattern-action, function, brace-set, or brace-set-with-head)");
  return RecallGranularity(i);
}

// Unlike the other parsers this one ignores ASCII case, so "HISTORY" and "history" both give
// mcHistory.
MenuCategory parseMenuCategoryName(std::string_view w) {
  std::string lower(w);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  for (size_t i = 0; i < kCategoryWords.size(); ++i) {
    std::string want(kCategoryWords[i]);
    // Lowers only the first letter, which needs each category word to be one capital followed by
    // small letters.
    want[0] = char(want[0] - 'A' + 'a');
    if (lower == want) return MenuCategory(i);
  }
  throw ReplSettingError("unrecognized menu category '" + std::string(w) +
                         "' (expected Appearance, Session, Editing, or History)");
}

std::string_view themeName(ReplTheme t) { return wordAt(kThemeWords, t); }
std::string_view editModeName(EditMode m) { return wordAt(kEditWords, m); }
std::string_view dumpModeName(DumpMode m) { return wordAt(kDumpWords, m); }
std::string_view granularityName(RecallGranularity g) { return wordAt(kGranularityWords, g); }
std::string_view menuCategoryName(MenuCategory c) { return wordAt(kCategoryWords, c); }

// Compares text only; links and ".." are not resolved. An empty dir contains nothing.
bool isWithinDir(std::string_view path, std::string_view dir) {
  if (dir.empty()) return false;
  if (path == dir) return true;
  std::string d(dir);
  // The slash keeps "/home/user2" from counting as inside "/home/user".
  if (d.back() != '/') d += '/';
  return path.size() >= d.size() && path.substr(0, d.size()) == d;
}

// With start "/h/u/p" and stop "/h/u" it asks for the file in "/h/u/p" and then in "/h/u". A start
// outside stop is not climbed: only start and stop are tried.
std::string findConfigFile(const std::string& start, const std::string& stop,
                           const std::function<bool(const std::string&)>& exists) {
  const std::string_view kName = ".iombrixrc";
  std::string c = joinPath(start, kName);
  if (exists(c)) return c;
  if (isWithinDir(start, stop)) {
    std::string from = start;
    for (;;) {
      // An unchanged parent means the top is reached; without that test the loop would not end for
      // such a path.
      std::string parent = parentOf(from);
      if (parent == from || !isWithinDir(parent, stop)) break;
      c = joinPath(parent, kName);
      if (exists(c)) return c;
      if (parent == stop) break;
      from = parent;
    }
  }
  if (!stop.empty()) {
    c = joinPath(stop, kName);
    if (exists(c)) return c;
  }
  return "";
}

// Bad lines are reported through warn and skipped, never fatal. Blank lines and lines starting
// with '#' are ignored but still counted, so the numbers in warnings match the file.
ReplConfig parseConfigText(std::string_view text,
                           const std::function<void(const std::string&)>& warn) {
  ReplConfig table;
  int64_t lineNo = 0;
  for (std::string_view raw : splitLines(text)) {
    ++lineNo;
    std::string_view line = stripReplBlanks(raw);
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first '=', so a value may hold more of them: "history-file = a=b" gives "a=b".
    // A later line with the same key replaces the earlier value, and an empty value is stored.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      warn("ignoring malformed config line " + std::to_string(lineNo) + " (expected KEY=VALUE)");
      continue;
    }
    std::string key(stripReplBlanks(line.substr(0, eq)));
    std::string value(stripReplBlanks(line.substr(eq + 1)));
    if (findWord(kConfigKeys, key) >= 0)
      table[key] = value;
    else
      warn("ignoring unrecognized config key '" + key + "' on line " + std::to_string(lineNo));
  }
  return table;
}

ReplConfig parseReplConfig(std::string_view text) {
  return parseConfigText(text,
                         [](const std::string& w) { writeStderrQuiet("ombrix: " + w + "\n"); });
}

// Only "~" alone or a leading "~/" is replaced; "~name/x" comes back unchanged.
std::string expandHome(const std::string& path, const std::string& home) {
  if (path == "~") return home;
  if (path.size() >= 2 && path[0] == '~' && path[1] == '/') return joinPath(home, path.substr(2));
  return path;
}

}  // namespace ombrix
