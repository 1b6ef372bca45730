// The native build of auto-AOT: the C text of a program built once into the
// cache and the process replaced by the executable. Every failure returns,
// quietly, and the caller interprets the program.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// One line for the OMBRIX_AOT_LOG file, when that setting names one: the
// outcome (cached, built, declined, refused, failed), the key and the
// detail. Nothing goes to standard error.
void aotLog(std::string_view outcome, std::string_view key, std::string_view detail);

// While alive, names this executable to a compiled program started in this
// process's place (whose runtime reads and removes the name), so that the
// program's hatchlings run this toolchain. What the variable held before
// comes back when the start failed and the run goes on here.
class DriverNamedToProgram {
 public:
  DriverNamedToProgram();
  ~DriverNamedToProgram();
  DriverNamedToProgram(const DriverNamedToProgram&) = delete;
  DriverNamedToProgram& operator=(const DriverNamedToProgram&) = delete;

 private:
  bool hadValue_ = false;
  std::string value_;
};

// Builds or finds the executable and replaces the process with it (argument
// 0 "ombrix", then the operands); returns when it cannot.
void buildEmitC(const Node* program, const AnalysisResult& analysis, const std::string& fieldSep,
                const std::vector<std::pair<std::string, std::string>>& assigns, Dialect dialect,
                const std::vector<std::string>& operands, const std::string& programKey,
                bool release, bool fastCompile, bool rawArgs,
                const std::vector<std::string>& programSources);

}  // namespace ombrix
