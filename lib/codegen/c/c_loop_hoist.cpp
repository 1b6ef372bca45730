// Loops with hoisted typed-array pointers.
// Refuses until its lowering is written: the program then runs interpreted.
#include "codegen/c/c_loops.hpp"

#include "codegen/c/cemit_error.hpp"

namespace ombrix {

bool hasUnsafeLoopCall(const Node*, const AnalysisResult&) { return true; }

bool emitHoistedLoop(const Node*, const Node*, const Node*, bool, const std::string&,
                     const std::string&, const std::string&, bool, LowerCtx&) {
  return false;
}

void emitNoVectorizePragmas(CLines& out, std::string_view indent) {
  out.push_back("#if defined(__clang__)");
  out.push_back(std::string(indent) + "#pragma clang loop vectorize(disable)");
  out.push_back("#elif defined(__GNUC__) && !defined(__TINYC__)");
  out.push_back(std::string(indent) + "#pragma GCC novector");
  out.push_back("#endif");
}

}  // namespace ombrix
