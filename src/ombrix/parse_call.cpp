// The parse as the command line uses it: the program, or the message with
// the error's position and file; and setDefaultAssurance.
#include "parse_call.hpp"

#include "frontend/lex/lexer.hpp"
#include "frontend/parse/early_checks.hpp"
#include "frontend/parse/parse_entry.hpp"

namespace ombrix {

ParsedProgram parseProgramText(std::string_view source, Dialect dialect, std::string_view baseDir,
                               bool testMode, std::string_view fileName, bool earlyChecks,
                               WhenChoices* whenChoices) {
  ParsedProgram r;
  // Taken before the parse, so that the difference afterwards covers just this call, including the
  // files read before a parse failed.
  const size_t readsBefore = sourceReadCount();
  try {
    r.program =
        parseSourceRaising(source, dialect, baseDir, testMode, fileName, false, whenChoices);
    // A ParseError thrown here lands in the handler below, so ok is set only once the checks have
    // passed too.
    if (earlyChecks) checkEarlyErrors(r.program.get(), std::string(fileName));
    r.ok = true;
  } catch (const LexError& e) {
    // The whole record is replaced, which also drops a tree already stored when an early check
    // threw. filesRead is emptied with it and is therefore filled after the handlers.
    r = ParsedProgram{false,     nullptr, std::string("lex error: ") + e.what(), e.line, e.col,
                      e.srcFile, {}};
  } catch (const ParseError& e) {
    r = ParsedProgram{false,     nullptr, std::string("parse error: ") + e.what(), e.line, e.col,
                      e.srcFile, {}};
  }
  r.filesRead = sourceFilesReadSince(readsBefore);
  return r;
}

void setDefaultProfile(uint8_t profile) {
  AssuranceSetting s;
  s.profile = profile;
  s.strict = false;
  setDefaultAssurance(s);
}

}  // namespace ombrix
