// File aliases: short names that an `alias` statement or a `use ... as` item
// gives to qualified names, checked against the file's own definitions and
// then rewritten into the full names once the file's items are parsed.
#pragma once

#include <string>
#include <unordered_map>

#include "frontend/parse/parser.hpp"

namespace ombrix {

using AliasTable = std::unordered_map<std::string, StrList>;

// Raises "alias '<a>' collides with a function or namespace of the same
// name in this file" (no position), else rewrites every item in place.
void resolveFileAliases(const NodeList& items, const AliasTable& aliases);
// Rewrites the node and everything below it; each node once, no chaining.
void applyAliases(Node* node, const AliasTable& aliases);
// The last segment of a non-empty path.
std::string lastSegment(const StrList& path);

}  // namespace ombrix
