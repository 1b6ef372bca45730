// Dynamic dispatch lowering: trait impls, default methods and inherent
// methods become plain "__impl_" functions, and one dispatch function per
// method name selects among them by the receiver's run-time TypeName.
#pragma once

#include <string>
#include <string_view>

#include "frontend/checks/trait_ctx.hpp"

namespace ombrix {

// Appends the generated functions to the program's items and fills
// traitMethodMap and inherentMethodNames; "" or the first error.
std::string lowerDynamicDispatch(TraitCtx& ctx);

// The dispatch function a method call spelling a built-in calls when its
// receiver's type is unknown: as `dispatch`, but a receiver that is no
// struct or enum value goes to the built-in with the `given` arguments.
std::string builtinFallbackName(std::string_view dispatch, size_t given);
// Appends one such function for each of ctx.builtinMethodCalls.
void lowerBuiltinMethodFallbacks(TraitCtx& ctx);

// A full copy: no node is shared with the original, so rewriting one
// instance of a method never reaches another.
NodeRef cloneMethodTree(const Node* n);

// The name TypeName reports for values of a declared type ("f64" for the
// numeric names and bool, "str" for str, bytes and string).
std::string runtimeTypeName(std::string_view typeName);

// Names of the generated implementation functions. A component holding '_'
// switches to a length-prefixed form, so that two (trait, type, method)
// triples never share a name.
std::string implFunctionName(std::string_view trait, std::string_view type,
                             std::string_view method);
std::string inherentImplName(std::string_view type, std::string_view method);

}  // namespace ombrix
