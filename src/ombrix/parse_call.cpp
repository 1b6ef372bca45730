// Thin forwarding to parseSource and setDefaultAssurance.
#include "parse_call.hpp"

#include "frontend/parse/parse_entry.hpp"

namespace ombrix {

ParsedProgram parseProgramText(std::string_view source, Dialect dialect, std::string_view baseDir,
                               bool testMode, std::string_view fileName) {
  ParseResult r = parseSource(source, dialect, baseDir, testMode, fileName, false);
  return ParsedProgram{r.ok, std::move(r.program), std::move(r.message)};
}

void setDefaultProfile(uint8_t profile) {
  AssuranceSetting s;
  s.profile = profile;
  s.strict = false;
  setDefaultAssurance(s);
}

}  // namespace ombrix
