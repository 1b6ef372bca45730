// Integer inference of functions and parameters: which user functions yield
// native integers and which parameters are held as native integers, from
// declared types and from what scalar inference proved, with the tree marks
// the interpreter and the code generators read.
#pragma once

#include <string_view>

#include "frontend/registry/analysis_record.hpp"

namespace ombrix {

struct Node;

// `markTree` false fills the tables only: the posix and kelso dialects keep
// a declared integer parameter a dynamic value in the interpreter, where
// `n * n * n` must print what it always printed rather than overflow.
void inferIntFunctions(Node* program, AnalysisResult& res, bool markTree = true);
// Merges what scalar inference proved into the tables and marks the uses of
// the inferred parameters (fnInferredInts, varIsInferredInt). The marks are
// their own: the declared ones carry int64
// semantics (trapping arithmetic, truncating binds), which would change what
// an AWK program prints. The interpreter binds inferred parameters boxed:
// an int64 lane beside the cell measured dearer than the cell alone.
void applyIntInference(Node* program, AnalysisResult& res);
void walkIntTargets(Node* node, Node* curFn, AnalysisResult& res);
bool hasPureReturn(const AnalysisResult& res, std::string_view fnName);

}  // namespace ombrix
