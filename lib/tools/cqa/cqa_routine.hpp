// The analysis of one routine (a function or a rule): its description, its
// measures against the configured limits, and the comment, dead-code and
// error rules, in that order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"
#include "tools/cqa/cqa_findings.hpp"

namespace ombrix {

void analyzeCqaRoutine(CqaFileContext& ctx, const Node* item);
// "function 'f'", "rule 'name'" or "rule at line N".
std::string routineDescription(const Node* item);
// The lines of the outermost brace pair from `line` on; (0, 0) for none.
std::pair<std::int64_t, std::int64_t> routineBodyLines(const std::vector<Token>& tokens,
                                                       std::int64_t line);

}  // namespace ombrix
