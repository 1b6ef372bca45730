// Generic bounds and explicit type arguments: the call walk that ends the
// trait pass, checking type-argument counts and bounds, trait-typed and
// bound-typed parameters, converting arguments where the mode asks, and
// binding method calls.
#pragma once

#include <string>
#include <string_view>

#include "frontend/checks/method_resolve.hpp"

namespace ombrix {

std::string checkGenericCalls(TraitCtx& ctx, Node* n, VarTypeTable& vt);
std::string checkGenericCall(TraitCtx& ctx, Node* call, const VarTypeTable& vt);
std::string checkExplicitTypeArgs(TraitCtx& ctx, Node* call, const VarTypeTable& vt);
std::string inferExprType(const TraitCtx& ctx, const Node* e, const VarTypeTable& vt);
bool builtinSatisfies(std::string_view type, std::string_view bound);
bool hasDynamicInput(const Node* n);

// Prints "ombrix: warning: " + message and records it on the program.
void warnTypeError(TraitCtx& ctx, const std::string& message, int64_t line, int64_t col);

}  // namespace ombrix
