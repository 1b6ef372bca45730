// Analysing a source text in a test: the file's findings as one line each,
// "L:C RULE-ID message", or the whole CqaError message.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/registry/builtin_registry.hpp"
#include "tools/cqa/cqa_files.hpp"

namespace ombrix::cqatest {

inline std::vector<CqaFinding> analyze(const std::string& src, const std::string& file = "t.drk",
                                       const CqaConfig& config = CqaConfig{}) {
  static const bool tablesReady = (initBuiltinTables(), true);
  (void)tablesReady;
  return analyzeFileCqa(file, src, cqaDialectFor(file, std::nullopt),
                        std::make_shared<const CqaConfig>(config));
}

inline std::string lines(const std::vector<CqaFinding>& fs) {
  std::string out;
  for (const CqaFinding& f : fs)
    out +=
        std::to_string(f.line) + ":" + std::to_string(f.col) + " " + f.ruleId + " " + f.msg + "\n";
  return out;
}

inline std::string linesOf(const std::string& src, const std::string& file = "t.drk",
                           const CqaConfig& config = CqaConfig{}) {
  return lines(analyze(src, file, config));
}

}  // namespace ombrix::cqatest
