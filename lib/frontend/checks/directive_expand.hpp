// Directive and macro expansion: one walk that runs the compile-time
// directives left in statement lists (macro definitions, conditional
// chains, `when` bodies, errors, required environment, comments, pragmas,
// non-exhaustive case facts), expands macro references, stamps every node
// with the overflow and vectorize pragmas in force, and hands typed
// declarations and calls to their checks.
#pragma once

#include <string>

#include "frontend/analysis/prepare.hpp"
#include "frontend/parse/when_choices.hpp"

namespace ombrix {

// Program-level pragma statements end in `pragmas`; statements inside
// blocks and `when` bodies change only scoped copies. false with `error`
// set on the first failure.
bool expandDirectives(Node* program, PragmaTable& pragmas, const StructTypes& structTypes,
                      std::string& error);

// Into `choices`, the branch each `:>if` chain of `fileName` takes, by the
// position of its `:>if` (-1: none), as the expansion would decide it; for
// a second parse that reads only those branches (in dorrikin: another
// dialect decides none). Expands (and so changes) `program`, which only
// serves this.
void decideCompileIfs(Node* program, Dialect dialect, std::string_view fileName,
                      WhenChoices& choices);

}  // namespace ombrix
