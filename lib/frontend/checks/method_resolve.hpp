// Method and operator resolution: operators on values of a user type become
// calls of the trait methods, undeclared attributes of Dynamic structs
// become get_attr/set_attr calls, and method calls bind to an "__impl_"
// function when the receiver's type is known, else to a dispatch function.
#pragma once

#include <map>
#include <string>

#include "frontend/checks/trait_ctx.hpp"

namespace ombrix {

// Variable name -> static type name, copied per block and function body.
using VarTypeTable = std::map<std::string, std::string>;

// A best-effort static type name; "" when unknown.
std::string staticTypeOf(const Node* e, const NameListTable& structDefs, const VarTypeTable& vt);

NodeRef resolveOperators(TraitCtx& ctx, Node* n, VarTypeTable& vt);
NodeRef lowerOperatorNode(TraitCtx& ctx, Node* n, VarTypeTable& vt);
std::string resolveMethodCall(TraitCtx& ctx, Node* call, const VarTypeTable& vt);
std::string opTraitName(BinOp op);

// After a nested scope ran on a copy of outer: every entry the scope changed
// or dropped is no longer known outside it.
void dropChangedTypes(VarTypeTable& outer, const VarTypeTable& inner);

}  // namespace ombrix
