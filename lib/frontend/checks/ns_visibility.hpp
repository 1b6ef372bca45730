// Namespace visibility: a namespace that exports a function keeps its other
// functions private, and its `let` variables and arrays are private unless
// exported. Also the position text the directive checks append.
#pragma once

#include <string>

#include "frontend/tree/node.hpp"

namespace ombrix {

// "" or the first violation, in pre-order.
std::string checkNamespaceVisibility(Node* program);

// " at line L, column C" of the node.
std::string positionSuffix(const Node* n);

}  // namespace ombrix
