// Type-mode findings: the front end's one warning channel and the arm of the
// statement-list pass that turns the parser's non-exhaustive `case` facts
// into a warning or a type error, as the mode in force says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/tree/node.hpp"

namespace ombrix {

// "ombrix: warning: " + message on standard error, and a diagnostic on the
// latest prepared program when there is one.
void emitWarning(const std::string& message, int64_t line, int64_t col);

// For one nkTypeExhaustive statement under the given "types" word: false
// with `error` set when the mode refuses it; true otherwise (the caller
// drops the node either way).
bool checkExhaustiveNode(const Node* n, std::string_view typesWord, std::string& error);

}  // namespace ombrix
