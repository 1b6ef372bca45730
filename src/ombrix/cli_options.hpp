// The options record of ombrix and the command-line parser that fills it:
// AWK-style options, program text or -f files, operands, subcommands, long
// options with values, and the dialect rules. Usage errors exit 2 here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontend/lex/token.hpp"

namespace ombrix {

// The assurance profile chosen on the command line (0 none, 1 certifiable,
// 2 safety-critical, 3 assertable); strict stays false here.
struct ProfileSetting {
  uint8_t profile = 0;
  bool strict = false;
};

struct CliOptions {
  Dialect dialect = dlCommon2024;
  uint8_t ffiMode = 0;
  std::string fs;
  std::vector<std::string> progFiles;
  std::string progText;
  std::vector<std::pair<std::string, std::string>> assigns;
  std::vector<std::string> operands;
  std::string outFile;
  bool lint = false;
  uint8_t cowMutation = 1;
  bool fix = false;
  bool toStdout = false;
  bool dialectGiven = false;
  // The dialect the program is written in: the one it is read in, except
  // that --lint and --fix read a program of the default dialect as dorrik.
  Dialect writtenDialect = dlCommon2024;
  bool format = false;
  bool highlight = false;
  bool lsp = false;
  bool test = false;
  bool mutate = false;
  bool roundtripImage = false;
  bool interp = false;
  bool emitC = false;
  bool bundle = false;
  bool emitTs = false;
  std::string tsTarget;
  bool emitCReactor = false;
  bool emitAbi = false;
  bool emitLib = false;
  bool repl = false;
  std::string theme;
  std::string editMode;
  std::string dumpMode;
  bool noCache = false;
  uint8_t stackless = 0;
  bool imageBuild = false;
  bool actor = false;
  bool actorJson = false;
  bool release = false;
  bool fastCompile = false;
  bool compile = false;
  std::string nimcache;
  bool doc = false;
  ProfileSetting profile;
  std::string target;
  std::vector<std::string> wasmExports;
  bool help = false;
  bool rawArgs = false;
  std::vector<std::string> restArgs;
};

// Fills the record from the arguments after the program name. Ends the
// process itself for usage errors (status 2) and the `cache` subcommand.
CliOptions parseCommandLine(const std::vector<std::string>& args);

// Value words shared with other steps.
inline bool isProfileActive(uint8_t profile) noexcept { return profile != 0; }

}  // namespace ombrix
