// The speculative call-specialisation driver: specialises a copy of the
// program, analyses it, and adopts it only when specialising added no
// diagnostic of its own.
#pragma once

#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

struct Node;

// True when a specialised copy was adopted: the program node then holds it
// and `res` its complete core analysis. False leaves the program unchanged
// and `res` to be discarded. Clears speculativeSpecialisation for the
// attempt and sets it again on every way out.
bool specialiseSpeculatively(Node* program, Dialect dialect, AnalysisResult& res);

// The same with the analysis of each copy given (analyzeCore above), so that
// the attempt logic can be driven with chosen diagnostics.
using CoreAnalysis = FunctionRef<void(Node*, Dialect, AnalysisResult&)>;
bool specialiseSpeculativelyWith(Node* program, Dialect dialect, AnalysisResult& res,
                                 CoreAnalysis analyse);

// "line:col:message", the identity of a diagnostic across two analyses.
std::string diagnosticKey(const Diagnostic& d);

}  // namespace ombrix
