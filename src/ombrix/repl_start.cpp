// REPL start-up. The settings file is found by walking up from the current
// directory, so a cloned repository can carry one: the keys that make the
// session write the user's input to a file are taken only from a file the
// user (or root) owns and no one else can write.
#include "repl_start.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "frontend/registry/env_lookup.hpp"
#include "runtime/system/os_utils.hpp"
#include "runtime/system/whole_file.hpp"
#include "tools/repl/repl_session.hpp"
#include "tools/repl/repl_settings.hpp"

namespace ombrix {

namespace {

// Resolves the REPL's start settings and hands them to runRepl, whose result becomes the exit
// status of the process. A setting starts from a built-in default and is replaced in turn by the
// settings file, then, for theme and edit mode, by the environment, and last by a command-line
// option where there is one. A bad value in the settings file costs a warning and keeps the
// default, while a bad one in the environment ends the process with status 2. History settings
// come from the file alone and first pass a check of its owner and mode.
bool isRegularFile(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The owner must be the effective user or root, and neither group nor others may have write
// permission: mode 0644 passes, 0664 does not. stat follows symbolic links, so the file a link
// points to is the one judged. A file that cannot be examined fails.
bool trustedForHistory(const std::string& p) {
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return false;
  const bool owner = st.st_uid == geteuid() || st.st_uid == 0;
  return owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string currentDir() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return "";
  return buf;
}

// Stops at one character so that the root directory stays "/"; "/home/u//" becomes "/home/u".
std::string withoutTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// A value of the file, or the default with a warning when it does not parse.
template <class T, class Parse>
T fileValue(const ReplConfig& cfg, const char* key, const std::string& path, T dflt, Parse parse,
            const char* choices) {
  auto it = cfg.find(key);
  if (it == cfg.end()) return dflt;
  try {
    return parse(it->second);
  } catch (const ReplSettingError&) {
    writeStderrQuiet(std::string("ombrix: unrecognized ") + key + " value '" + it->second +
                     "' in '" + path + "' (expected " + choices + "); ignoring it\n");
    return dflt;
  }
}

}  // namespace

void startRepl(const CliOptions& opts) {
  const std::string cwd = withoutTrailingSlash(currentDir());
  const char* homeEnv = getenv("HOME");
  const std::string home = withoutTrailingSlash(homeEnv ? homeEnv : "");
  std::string path = findConfigFile(cwd, home, isRegularFile);
  // The system-wide file counts only when the search found nothing; the two are not merged. With
  // neither, path and cfg stay empty and the fileValue calls below give their defaults.
  if (path.empty() && isRegularFile("/usr/local/etc/iombrixrc")) path = "/usr/local/etc/iombrixrc";
  ReplConfig cfg;
  if (!path.empty()) {
    std::string text;
    int err = 0;
    if (readWholeFile(path, text, err))
      cfg = parseReplConfig(text);
    else
      writeStderrQuiet("ombrix: can't read config file '" + path + "': " + std::strerror(err) +
                       "; using built-in defaults\n");
  }
  ReplTheme theme = fileValue(cfg, "theme", path, rtDark, parseThemeName, "dark, light, or none");
  EditMode edit =
      fileValue(cfg, "edit-mode", path, emUnset, parseEditModeName, "vi, emacs, or unset");
  DumpMode dump = fileValue(cfg, "dump-mode", path, dmFull, parseDumpModeName,
                            "full, full-commented, or replayable");
  RecallGranularity gran =
      fileValue(cfg, "recall-granularity", path, rgLine, parseGranularityName,
                "line, pattern-action, function, brace-set, or brace-set-with-head");
  std::string historyPath;
  auto persist = cfg.find("history-persist");
  auto file = cfg.find("history-file");
  // Either key alone triggers the check and a failure drops both, but the other keys of the file
  // still apply.
  if ((persist != cfg.end() || file != cfg.end()) && !trustedForHistory(path)) {
    writeStderrQuiet("ombrix: ignoring history-persist and history-file in '" + path +
                     "' (it must be owned by you and writable by no one else)\n");
  } else if (persist != cfg.end()) {
    // historyPath stays empty unless the value is exactly "on", and history-file has no effect
    // without history-persist.
    if (persist->second == "on")
      historyPath =
          file != cfg.end() && !file->second.empty() ? expandHome(file->second, home) : home;
    else if (persist->second != "off")
      writeStderrQuiet("ombrix: unrecognized history-persist value '" + persist->second + "' in '" +
                       path + "' (expected on or off); ignoring it\n");
  }
  const std::string envTheme = envWithFallback("DORRIK_THEME", "OMBRIX_THEME", "");
  const std::string envEdit = envWithFallback("DORRIK_EDIT_MODE", "OMBRIX_EDIT_MODE", "");
  if (!envTheme.empty()) {
    try {
      theme = parseThemeName(envTheme);
    } catch (const ReplSettingError&) {
      writeStderrQuiet("ombrix: unrecognized OMBRIX_THEME value '" + envTheme +
                       "' (expected dark, light, or none)\n");
      ombrixExitProcess(2);
    }
  }
  // Comes after the environment check, so the option wins over a valid variable but does not
  // excuse an invalid one, which has already ended the process.
  if (!opts.theme.empty()) theme = parseThemeName(opts.theme);
  if (!envEdit.empty()) {
    try {
      edit = parseEditModeName(envEdit);
    } catch (const ReplSettingError&) {
      writeStderrQuiet("ombrix: unrecognized OMBRIX_EDIT_MODE value '" + envEdit +
                       "' (expected vi, emacs, or unset)\n");
      ombrixExitProcess(2);
    }
  }
  if (!opts.editMode.empty()) edit = parseEditModeName(opts.editMode);
  if (!opts.dumpMode.empty()) dump = parseDumpModeName(opts.dumpMode);
  int status = runRepl(theme, dump, edit, gran, historyPath, opts.dialect);
  ombrixExitProcess(status);
}

}  // namespace ombrix
