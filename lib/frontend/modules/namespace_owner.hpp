// Namespace owner resolution: once the whole program is parsed, references
// that namespace blocks scoped are re-targeted to the namespace that assigns
// the variable or defines the function (enclosing or relative namespaces).
#pragma once

#include <string>
#include <unordered_map>

#include "frontend/parse/parser.hpp"

namespace ombrix {

// Namespace path (its names joined by 0x1F, which no name holds) -> names.
using NsNameTable = std::unordered_map<std::string, ParserNameSet>;

// The table key of a path; the first `count` names only when given.
std::string nsPathKey(const StrList& path, std::size_t count);
inline std::string nsPathKey(const StrList& path) { return nsPathKey(path, path.size()); }

// Adds `name` under `path`, creating the entry first.
void addVarOwner(NsNameTable& owners, const StrList& path, const std::string& name);
// Records the targets of every assignment in the subtree as owned by `path`.
void recordVarOwners(NsNameTable& owners, Node* node, const StrList& path);
// The innermost of `path` and its prefixes (down to one name) whose entry
// holds `name`; empty when none does.
StrList findOwnerUpward(const StrList& path, const std::string& name, const NsNameTable& table);
// The first of path[0..d) + scope, d from the length of `path` down to 0,
// whose entry holds `name`; empty when none does.
StrList findOwnerRelative(const StrList& path, const StrList& scope, const std::string& name,
                          const NsNameTable& table);

// Rewrites the namespace-scoped references of the program's items in place.
void resolveNamespaceOwners(NodeList& items);

}  // namespace ombrix
