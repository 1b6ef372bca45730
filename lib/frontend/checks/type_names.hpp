// The type-annotation name check: every annotation (parameters, results,
// fields, bindings, typed assignments, type arguments) must name a type the
// dialect knows, a declared type, or a type parameter in scope.
#pragma once

#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Diagnostics in report order; none for a nil program or dorrikin.
std::vector<Diagnostic> checkTypeAnnotations(Node* program, Dialect dialect);

}  // namespace ombrix
