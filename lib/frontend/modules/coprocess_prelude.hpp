// The coprocess prelude: the support functions (dk_coprocess_*,
// dk_pipe_safe_*, dk_bound_shell_*) added to a program that names one of
// them, written in the subset of the language that parses in every dialect.
#pragma once

#include <string_view>

#include "frontend/parse/parser.hpp"

namespace ombrix {

inline constexpr std::string_view kCoprocessPreludeFile = "<coprocess-prelude>";

// The prelude's program text.
std::string_view coprocessPreludeText();
// True for a name that needs the prelude (it begins with one of its prefixes).
bool isCoprocessSupportName(std::string_view name);
// The prelude parsed as a top-level program of its own in `dialect`.
NodeList parseCoprocessPrelude(Dialect dialect);

}  // namespace ombrix
