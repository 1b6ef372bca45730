// Whether a comment block is dead code: prose is filtered out, the rest is
// parsed as the body of a probe function, and only statements that are real
// code (not words that happen to parse as a concatenation) are counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

// The block's lines (trimmed, with their "#"); 0 for prose or no parse.
std::int64_t probeCommentedCode(const std::vector<std::string>& lines, Dialect dialect);
bool isProseLine(std::string_view text);
std::int64_t countValidStatements(const Node* node);

}  // namespace ombrix
