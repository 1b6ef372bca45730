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

// The global arrays a run holds as native integer arrays where the dialect
// and the inference switch allow them: those whose element stores are all
// int64 and that hold a raw write certificate (`rawWriteSet`), then the
// globals of the approved classes, in that order, each once. The interpreter
// and the C emitter both store exactly these.
std::vector<std::string> nativeIntArrayGlobals(const AnalysisResult& res,
                                               const std::vector<VarRef>& rawWriteSet,
                                               const IntArrDecision& decision);

}  // namespace ombrix
