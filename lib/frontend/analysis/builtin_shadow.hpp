// The built-in shadowing check and call binding of the dorrik dialects:
// warns about user functions that silently shadow a built-in and decides,
// per call node, whether it calls the built-in or the user's function.
#pragma once

#include <string_view>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// Mutates call nodes and the program's warnings in place; nothing outside
// dlDorrik and dlDorrikin. Running it again changes nothing.
void checkBuiltinShadowing(Node* program, Dialect dialect);

// An nkLambda, or a ternary one of whose branches is lambda-valued.
bool isLambdaValued(const Node* expr);

// A path of the standard library or contrib tree (never one under tests/).
bool isLibrarySourcePath(std::string_view path);

}  // namespace ombrix
