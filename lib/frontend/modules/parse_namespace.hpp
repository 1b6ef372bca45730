// Namespace blocks, `namespace <name> { ... }`: the block's items become
// program items (functions with the namespace path, start-up rules and one
// actor node gathering the block's pattern and HATCH rules).
#pragma once

#include "frontend/parse/parser.hpp"

namespace ombrix {

// At the `namespace` word: the nodes of the block (functions, nested blocks'
// nodes, start-up rules, then the actor node when the block has actor
// rules). `path` is the enclosing block's path, empty at the top level.
NodeList parseNamespaceBlock(Parser& p, const StrList& path);

// After the block's `{`: parses items up to and including the `}`, sorting
// their nodes into the four lists.
void parseNamespaceBody(Parser& p, const StrList& nsPath, NodeList& functions, NodeList& nested,
                        NodeList& rules, NodeList& actorRules);

}  // namespace ombrix
