// The bounds prover's entry: one walk over every rule and function that
// certifies subscripts, caps loops and finds two-pointer scans, plus the
// byte arrays when asked.
#pragma once

#include "frontend/arrays/bounds_facts.hpp"

namespace ombrix {

struct AnalysisResult;

// A new record for the program; withU8 asks for u8Arrays.
Ref<BoundsFacts> proveBounds(Node* program, const AnalysisResult& res, bool withU8);

}  // namespace ombrix
