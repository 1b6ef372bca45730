// Integer array narrowing: the arrays that may be held as raw 64-bit or byte
// elements. Candidates are grouped into alias classes across calls, poisoned
// by any use that observes their structure or an element as a string, and
// each class is approved or refused by the back end that stores it.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

struct Node;

// The text of a VarRef in debug lines: "<global>.a", "f.p".
std::string intArrLabel(const VarRef& r);

std::vector<VarRef> intArrCandidates(const AnalysisResult& res);
std::vector<std::vector<VarRef>> intArrAliasClasses(Node* program, const AnalysisResult& res,
                                                    bool allowWholeArrayDelete);
// The candidates holding a write certificate (raw when the flag is false,
// clear-safe when it is true).
std::vector<VarRef> clearSafeWriteSet(Node* program, const AnalysisResult& res,
                                      bool allowWholeArrayDelete);
std::vector<VarRef> dropStrObserved(const AnalysisResult& res, const std::vector<VarRef>& refs);

struct IntArrDecision {
  std::vector<VarRef> approved;
  std::vector<VarRef> u8Narrow;
};

// Clears and fills `decision`; OMBRIX_INTARR_DEBUG writes "intarr: " lines.
void decideIntArrays(Node* program, const AnalysisResult& res, IntArrDecision& decision,
                     const std::vector<VarRef>& rawWriteSet, const std::vector<VarRef>& u8Set);

}  // namespace ombrix
