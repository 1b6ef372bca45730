// Contracts and call rewriting in the directive pass: assertion calls of the
// standard assert module vanish when assertions are off, calls into
// contained libraries go through the sandbox, `compl` gets its bit width and
// struct constructor arguments take their field types.
#pragma once

#include <map>
#include <string>

#include "frontend/analysis/prepare.hpp"

namespace ombrix {

// Binding name -> declared type name, as declarations are met.
using DeclaredTypes = std::map<std::string, std::string>;

// Before the arguments are visited: false when the call became a literal
// (its arguments are gone and are not to be visited).
bool rewriteCallBefore(Node* call, const PragmaTable& pragmas, const DeclaredTypes& types);

// After the arguments: coerces struct constructor arguments; false with
// `error` set on a refused argument.
bool coerceConstructorArgs(Node* call, const StructTypes& structTypes, TypeMode mode,
                           std::string& error);

// 8, 16, 32 or 64: the width `compl` works in for this operand.
int64_t inferComplWidth(const Node* e, const DeclaredTypes& types);

}  // namespace ombrix
