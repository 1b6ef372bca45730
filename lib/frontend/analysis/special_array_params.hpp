// ARGV and ENVIRON passed to a parameter the analysis left without a kind:
// the back ends that bind parameters by kind hold such a parameter as an
// array, as they do for a plain array the program subscripts.
#pragma once

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Where every call of a function passes an array (or a variable of no kind,
// which the binding makes an array) at a parameter of no kind, that
// parameter and those variables become arrays in `analysis`. Run on the
// back end's own copy of the record: the interpreter binds them as it
// runs.
void bindSpecialArrayParams(AnalysisResult& analysis, const Node* program);

}  // namespace ombrix
