// Directive and macro expansion: one walk that runs the compile-time
// directives left in statement lists (macro definitions, conditional
// chains, `when` bodies, errors, required environment, comments, pragmas,
// non-exhaustive case facts), expands macro references, stamps every node
// with the overflow and vectorize pragmas in force, and hands typed
// declarations and calls to their checks.
#pragma once

#include <string>

#include "frontend/analysis/prepare.hpp"

namespace ombrix {

// Program-level pragma statements end in `pragmas`; statements inside
// blocks and `when` bodies change only scoped copies. false with `error`
// set on the first failure.
bool expandDirectives(Node* program, PragmaTable& pragmas, const StructTypes& structTypes,
                      std::string& error);

}  // namespace ombrix
