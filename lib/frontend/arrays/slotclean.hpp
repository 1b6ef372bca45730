// The slot-clean analysis: which reads of element 0 of an array (the key
// "0") always find it present and holding a number the program computed, so
// that a native limb array may serve them without a presence or string check.
#pragma once

#include <unordered_set>

namespace ombrix {

struct Node;
struct AnalysisResult;

// The proven read sites (nkIndex nodes of `program`); empty when the analysis
// gives up, finds nothing to track or is switched off (OMBRIX_LIMBARR_OFF).
// OMBRIX_SLOTCLEAN_DEBUG writes "slotclean: " lines to standard error.
std::unordered_set<const Node*> analyzeSlotclean(Node* program, const AnalysisResult& res);

}  // namespace ombrix
