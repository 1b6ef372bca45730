// The parser's entry points as the command line uses them, kept in one unit:
// the parser's header and the analysis record's header cannot yet be
// included together, and the pipeline needs both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

struct ParsedProgram {
  bool ok = false;
  NodeRef program;
  std::string message;  // "lex error: ..." or "parse error: ..." when not ok
};

ParsedProgram parseProgramText(std::string_view source, Dialect dialect, std::string_view baseDir,
                               bool testMode, std::string_view fileName);

// The assurance profile every later parse starts from (strict off).
void setDefaultProfile(uint8_t profile);

}  // namespace ombrix
