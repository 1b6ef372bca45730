// The emitter's own view of the tree for its pre-pass: the children of a
// node as the emitter walks them, and a walk over rules and functions that
// knows which names the enclosing scopes declare.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codegen/ts/ts_sig.hpp"
#include "codegen/ts/ts_types.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

std::vector<const Node*> tsChildren(const Node* n);
// A block of two or more statements that are all `local` declarations:
// their names belong to the enclosing scope.
bool isLocalList(const Node* block);

// Where a scoped walk stands: the names each enclosing scope declares
// (innermost last) and the key of the function ("@main" in rules).
struct TsWalkState {
  std::vector<std::set<std::string>> scopes;
  std::string fnKey;
};
bool isScopedLocal(const TsWalkState& ws, const std::string& name);
// A declared name's key is the function key, a tab and the name; a
// global's is a tab and the name.
std::string varKeyOf(const TsWalkState& ws, const std::string& name);

// Visits every node of every rule (pattern, then action) and top-level
// function (its body, its parameters in the outer scope), a node before
// its children.
void walkScoped(const Node* program, const TsPrivSrcs& privSrcs,
                const std::function<void(const TsWalkState&, const Node*)>& visit);

// The variable keys of the variables that hold AWK arrays. A global's and
// a parameter's are the front end's verdict on them; the names a block
// declares (lets, lambda parameters, select bindings), which it does not
// judge, by their uses in the walk: subscripted, tested with `in`, deleted
// from, walked by for-in or filled by split, and never written as a scalar;
// or given to a parameter that holds an array.
std::set<std::string> computeArrays(const TsEmitter& st);

// The globals that hold what no scalar type holds (collections, structs,
// function values...), typed tyAny.
std::map<std::string, TsTy> computeAnyGlobals(const TsEmitter& st);

}  // namespace ombrix
