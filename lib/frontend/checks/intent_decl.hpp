// The `__intent(name, "mode")` statement as the intent lowering and the lint
// rules read it; apart from intents.hpp so a reader of the tree alone needs
// no analysis records.
#pragma once

#include <string>

#include "frontend/tree/node.hpp"

namespace ombrix {

// Whether s is an `__intent(name, "mode")` statement; gives its name and mode.
bool matchIntentDecl(const Node* s, std::string& name, ParamMode& mode);

}  // namespace ombrix
