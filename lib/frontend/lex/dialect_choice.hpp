// The dialect a source file is read in when no dialect is chosen, by its
// name: one rule for `ombrix --lint`, the linter, the formatter and the
// language server, so the tools never disagree with each other about a file.
#pragma once

#include <string_view>

#include "frontend/lex/token.hpp"

namespace ombrix {

// The dialect a program runs in by default: kelso, or POSIX when the
// environment asks for POSIX behaviour (POSIXLY_CORRECT set, even empty).
Dialect defaultRunDialect();

// A name ending in ".awk" is read in the default run dialect, as the program
// would run; every other name (".drk", ".dorr", none, standard input) in
// dorrik.
Dialect dialectForSourceName(std::string_view name);

}  // namespace ombrix
