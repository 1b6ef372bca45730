// The hatch-handle check: a `hatch thread` whose handle is dropped (used as
// a statement, or bound to a function local that is never read) leaves its
// worker blocked for ever delivering its result.
#pragma once

#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

std::vector<Diagnostic> checkHatchHandles(Node* root);

}  // namespace ombrix
