// Helpers of the interpreter tests: an Interp built from program text or
// from hand-made items, and a user-function call frame set up by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "frontend/analyzer.hpp"
#include "frontend/node_ctors.hpp"
#include "interp/interp.hpp"

namespace ombrix {
// From the parse entry header, which cannot be included beside the analysis
// record (both define NameSet).
NodeRef parseSourceRaising(std::string_view source, Dialect dialect, std::string_view baseDir,
                           bool testMode, std::string_view fileName, bool toolMode);
}  // namespace ombrix

namespace ombrix::testing {

inline InterpRef interpOf(std::string_view src, std::vector<std::string> operands = {},
                          Dialect dialect = dlCommon2024, bool populateEnv = false) {
  initAnalyzer();
  NodeRef program = parseSourceRaising(src, dialect, "", false, "", false);
  return newInterp(program, operands, dialect, false, AnalysisResult{}, populateEnv);
}

inline InterpRef interpOfItems(NodeList items, const AnalysisResult& a = AnalysisResult{},
                               Dialect dialect = dlCommon2024) {
  initAnalyzer();
  return newInterp(newProgram(std::move(items)), {}, dialect, false, a, false);
}

// Enters a call of fn: pushes a frame over a fresh pool row sized for its
// parameters, each holding an unset owned cell.
inline int64_t enterCall(Interp& in, Node* fn) {
  int64_t row = acquirePoolRow(in);
  sizePoolRow(in, row, int64_t(fn->fnParams().size()));
  for (size_t i = 0; i < fn->fnParams().size(); ++i) poolResetUnset(in, row, int64_t(i));
  in.frames.push_back(Frame{fn, false, false, row});
  return row;
}

inline void leaveCall(Interp& in) {
  in.frames.pop_back();
  releasePoolRow(in);
}

inline NodeRef num(double x) { return newNumber(x, std::to_string(x), 1, 1); }

}  // namespace ombrix::testing
