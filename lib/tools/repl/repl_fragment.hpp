// A typed fragment as a runnable program: parsed whole, or wrapped in a
// BEGIN block when that fails or would read a bare pattern as a rule; and
// the rewrite that makes bare expressions print their value.
#pragma once

#include <string_view>

#include "frontend/analysis/prepare.hpp"
#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

PrepareResult parseFragment(std::string_view text, Dialect dialect);
void autoPrintFragment(Node* program);

}  // namespace ombrix
