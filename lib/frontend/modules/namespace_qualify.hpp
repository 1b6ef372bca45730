// Binding the members of one namespace block to its path at parse time:
// functions and rules get the path, calls of sibling functions become
// namespaced calls, free variables and arrays get the path as their scope.
#pragma once

#include <string>
#include <string_view>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

// The path's names joined with "." ("a.b"); empty for the top level.
std::string joinNsPath(const StrList& path);

// The AWK special variables, which namespace code never qualifies.
bool isNsSpecialVar(std::string_view name);

// Calls f(name, scope) for each name n holds with its namespace scope: a
// variable's, an element's, `in`'s or delete's array, a for-in's key and
// then its array; not at all for other kinds.
void forEachReferenceScope(Node* n, FunctionRef<void(std::string& name, StrList& scope)> f);

// The post-pass of one block: records the path on every function and rule,
// qualifies calls and free names, prefixes rule names with the path. Raises
// "duplicate pattern name '<r>' in namespace '<path>'" at the parser's
// current token when a written rule name repeats within the block.
void qualifyNamespaceMembers(const Parser& p, const StrList& nsPath, NodeList& functions,
                             NodeList& rules, NodeList& actorRules);

// Calls in the subtree that are unqualified, not built-in and name one of
// `siblings` become calls of that function in `nsPath`.
void qualifyNamespaceCalls(Node* node, const StrList& nsPath, const ParserNameSet& siblings);

// Adds the let/local/static names declared anywhere in the subtree.
void collectDeclaredNames(Node* node, ParserNameSet& locals);

// Gives every free variable and array name of the subtree the scope `path`,
// leaving `locals`, lambda parameters and the special variables alone.
void qualifyNamespaceVars(Node* node, const StrList& path, const ParserNameSet& locals);

// When the block defines `on_hatch`, appends the HATCH rule that calls it
// with the spawn arguments `_dk_hatch_arg_1` ... of a hatched child.
void addOnHatchRule(const StrList& nsPath, const NodeList& functions, NodeList& actorRules);

}  // namespace ombrix
