// The REPL's four settings (theme, edit mode, dump mode, recall granularity),
// their value words and parsers, and the configuration file: where it is
// searched, its KEY=VALUE lines and the warnings it gives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

enum ReplTheme : uint8_t { rtDark = 0, rtLight = 1, rtNone = 2 };
enum EditMode : uint8_t { emUnset = 0, emVi = 1, emEmacs = 2 };
enum DumpMode : uint8_t { dmFull = 0, dmFullCommented = 1, dmReplayable = 2 };
enum RecallGranularity : uint8_t {
  rgLine = 0,
  rgPatternAction = 1,
  rgFunction = 2,
  rgBraceSet = 3,
  rgBraceSetWithHead = 4,
};
enum MenuCategory : uint8_t { mcAppearance = 0, mcSession = 1, mcEditing = 2, mcHistory = 3 };

// A word the parsers do not accept; the message says which words they do.
class ReplSettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

ReplTheme parseThemeName(std::string_view word);
EditMode parseEditModeName(std::string_view word);
DumpMode parseDumpModeName(std::string_view word);
RecallGranularity parseGranularityName(std::string_view word);
MenuCategory parseMenuCategoryName(std::string_view word);

std::string_view themeName(ReplTheme t);
std::string_view editModeName(EditMode m);
std::string_view dumpModeName(DumpMode m);
std::string_view granularityName(RecallGranularity g);
std::string_view menuCategoryName(MenuCategory c);

using ReplConfig = std::map<std::string, std::string>;

bool isWithinDir(std::string_view path, std::string_view dir);
// The first ".iombrixrc" that `exists` accepts: the start directory, then
// (when it lies within the stop directory) each parent up to the stop
// directory, then the stop directory; "" when none.
std::string findConfigFile(const std::string& start, const std::string& stop,
                           const std::function<bool(const std::string&)>& exists);
ReplConfig parseConfigText(std::string_view text,
                           const std::function<void(const std::string&)>& warn);
// parseConfigText warning on standard error after "ombrix: ".
ReplConfig parseReplConfig(std::string_view text);
std::string expandHome(const std::string& path, const std::string& home);

}  // namespace ombrix
