// The C unit the emitter writes for a program text, parsed and analysed as
// the driver does: what the emitter's table tests read.
#pragma once

#include <string>

#include "codegen/c/program/generate_c.hpp"
#include "frontend/analysis/analyzer.hpp"
#include "frontend/parse/parse_entry.hpp"

namespace ombrix {

inline std::string emittedUnit(const std::string& src, Dialect dialect) {
  NodeRef p = parseSourceRaising(src, dialect, ".", false, "", false);
  AnalysisResult a;
  analyze(p.get(), dialect, a);
  return generateC(p.get(), a, false, false, {}, "", {}, dialect, {}, false);
}

}  // namespace ombrix
