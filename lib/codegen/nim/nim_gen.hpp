// The Nim back end's entry: one parsed and analysed program in, the text of
// one Nim module out (its header, skeleton and run phases), or CodegenError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

class CodegenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum FfiMode : uint8_t { fmDirect = 0, fmCoupler = 1 };

struct NimGenInputs {
  std::string fs;                                            // -F, empty when none
  std::vector<std::pair<std::string, std::string>> assigns;  // -v, command-line order
  FfiMode ffiMode = fmDirect;
  Dialect dialect = dlPosix2018;
  std::string programSource;
  std::vector<std::string> jitVarNames;
  std::vector<int64_t> jitFieldNums;
  bool jitUsesNF = false;
  // A JIT loop unit's arrays, in the order of its buffers.
  std::vector<std::string> jitArrNames;
  // Those of jitVarNames the interpreter holds as native integers: a store
  // into one gives the run up unless integral and inside ±2^53.
  std::vector<std::string> jitIntNames;
  std::vector<std::string> progFiles;  // absolute paths of the -f files
  bool rawArgs = false;
};

std::string generateNim(const Node* program, const AnalysisResult& analysis,
                        const NimGenInputs& in);

// The trace switch: OMBRIX_TRACE, else DORRIK_TRACE, exactly "1".
bool traceEnabled();

// Where the generated imports find the runtime modules (fixed at build time).
const char* nimRuntimeDir();

}  // namespace ombrix
