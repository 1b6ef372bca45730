// The TypeScript back end: one self-contained module for a host (bun, node,
// deno, web) that prints what the interpreter prints.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

struct AnalysisResult;

// What the emitter cannot lower; the message starts "--emit-ts: ".
class TsEmitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The module text for the program; raises TsEmitError.
std::string generateTs(const Node* program, const std::string& host, const std::string& fs,
                       const AnalysisResult& analysis,
                       const std::vector<std::pair<std::string, std::string>>& assigns,
                       Dialect dialect = dlCommon2024);

}  // namespace ombrix
