// The default action: run the program (after offering it to auto-AOT) or
// generate native code for it; and the auto-AOT decision.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "frontend/tree/node.hpp"
#include "pipeline.hpp"

namespace ombrix {

void compileOrRun(PipelineContext& ctx);

// Offers the program to the native build; returns when it declines.
// Offers the program to the native build, which replaces the process or
// returns. The source key and the absolute program file names are made
// only for a program that is offered.
void tryAutoAot(const Node* program, const AnalysisResult& analysis, const std::string& fieldSep,
                const std::vector<std::pair<std::string, std::string>>& assigns, Dialect dialect,
                const std::vector<std::string>& operands, const std::string& programText,
                const std::string& programFile, const std::vector<std::string>& progFiles,
                bool release, bool fastCompile, bool rawArgs);
bool isNonTrivialProgram(const Node* program, size_t operandCount);
}  // namespace ombrix
