// The one-line parenthesised prefix dump of a syntax tree. Its text is
// observable: duplicate-rule detection and purity messages compare and quote
// it, and the parser is tested through it, so every form is fixed.
#pragma once

#include <string>

#include "frontend/tree/node.hpp"

namespace ombrix {

// The dump of n and everything below it; "nil" for a nil node. Positions,
// source files, types, slots and analysis flags are never printed.
std::string dumpAst(const Node* n);
inline std::string dumpAst(const NodeRef& n) { return dumpAst(n.get()); }

}  // namespace ombrix
