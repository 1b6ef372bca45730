// Which names are built-in functions in each dialect, and the canonical
// spelling of collection methods. The parser's call grammars, the namespace
// and attribute checks and the shadowing check all consult these sets.
#pragma once

#include <string>
#include <string_view>

#include "frontend/lex/token.hpp"

namespace ombrix {

// True when `name` is a built-in function of `dialect`. The three system
// built-ins regex, signal_force and signal_ignored are ordinary names in the
// POSIX dialects, so that a portable program may use them as variables.
bool isBuiltinName(std::string_view name, Dialect dialect);

// Canonical built-in name for a collection-method spelling in the dorrik
// family ("IndexOf" -> "index_of"); `name` unchanged otherwise.
std::string canonicalCollectionOp(std::string_view name, Dialect dialect);

}  // namespace ombrix
