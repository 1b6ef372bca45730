// The coprocess prelude: the support functions (dk_coprocess_*,
// dk_pipe_safe_*, dk_bound_shell_*) added to a program that names one of
// them, written in the subset of the language that parses in every dialect.
#pragma once

#include <string_view>
#include <vector>

#include "frontend/parse/parser.hpp"

namespace ombrix {

inline constexpr std::string_view kCoprocessPreludeFile = "<coprocess-prelude>";

// The prelude's program text.
std::string_view coprocessPreludeText();
// True for a name that needs the prelude (it begins with one of its prefixes).
bool isCoprocessSupportName(std::string_view name);
// The prelude's calls of the system's native helpers (the dorrik built-ins
// it stands on) become built-in calls in every dialect: only the prelude's
// own tokens are marked, so a user program outside dorrik cannot name them.
void markNativeHelperCalls(std::vector<Token>& tokens);
// The prelude parsed as a top-level program of its own in `dialect`; a lex
// or parse error in it carries the prelude's file name.
NodeList parseCoprocessPrelude(Dialect dialect);

}  // namespace ombrix
