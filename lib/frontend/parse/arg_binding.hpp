// Decisions on calls and type annotations that the checks, the interpreter
// and every back end must make alike: binding named arguments to parameters,
// the text and instantiation of type annotations, and type-mode/coercion names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

// Per parameter the index of the argument bound to it, or -1. When `error`
// is not empty the binding stopped there and `slots` is not to be used.
struct ArgBinding {
  std::vector<std::int64_t> slots;
  std::string error;
};

// `argNames` has one entry per argument ("" for a positional one), or is
// empty when the call names none; it may be shorter than the arguments.
ArgBinding bindNamedArgs(const StrList& argNames, std::size_t argCount, const StrList& params);
void destroyArgBinding(ArgBinding& binding);
// Per argument the index of the parameter it binds to: by name for a named
// one, so what that parameter is (array or scalar, its mode) is the
// argument's. By position when the call names none or its names do not bind
// (that call is refused elsewhere); -1 past the last parameter.
std::vector<std::int64_t> paramOfEachArg(const StrList& argNames, std::size_t argCount,
                                         const StrList& params);

// "dyn" for nil; otherwise the name with "[a, b]" arguments.
std::string typeExprText(const TypeExpr* type);
inline std::string typeExprText(const TypeExprRef& type) { return typeExprText(type.get()); }

using TypeBindings = std::unordered_map<std::string, TypeExprRef>;
// A bare name bound in `bindings` gives the bound object itself; every other
// annotation a fresh copy with its arguments instantiated. Nil gives nil.
TypeExprRef substituteTypeParams(const TypeExpr* type, const TypeBindings& bindings);

// A parameterless i8, u8, i16, u16, i32, u32, i64, int or bool.
bool isIntOrBoolType(const TypeExpr* type);

// "coerce", "warn", "fail", "strict"; empty for any other value.
std::string_view typeModeName(TypeMode mode);
// The runtime's coercion function for a fixed-width type; empty when none.
std::string_view coerceHelperName(std::string_view typeName);

}  // namespace ombrix
