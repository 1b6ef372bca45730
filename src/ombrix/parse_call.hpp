// The parser's entry points as the command line uses them, kept in one unit:
// the parser's header and the analysis record's header cannot yet be
// included together, and the pipeline needs both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/lex/token.hpp"
#include "frontend/modules/source_reads.hpp"
#include "frontend/parse/when_choices.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

struct ParsedProgram {
  bool ok = false;
  NodeRef program;
  std::string message;  // "lex error: ..." or "parse error: ..." when not ok
  // Where the error lies: its line and column, and the included file or
  // used module it lies in (empty: the source itself).
  int64_t line = 0;
  int64_t col = 0;
  std::string errorFile;
  // The files this parse read besides the program text (front end record).
  std::vector<SourceFileRead> filesRead;
};

// With `earlyChecks`, a program that parses is also checked for the
// mistakes every run would hit (checkEarlyErrors), reported as parse errors.
// `whenChoices` as for parseSourceRaising.
ParsedProgram parseProgramText(std::string_view source, Dialect dialect, std::string_view baseDir,
                               bool testMode, std::string_view fileName, bool earlyChecks = false,
                               WhenChoices* whenChoices = nullptr);

// The assurance profile every later parse starts from (strict off).
void setDefaultProfile(uint8_t profile);

}  // namespace ombrix
