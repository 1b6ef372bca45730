// The four measures of a routine (a function or a rule's action), each one
// walk over its syntax tree: cyclomatic and cognitive complexity, nesting
// depth with the node that reaches it, and the executable statement count.
// The `if` statements a `case` is lowered to count by the case's arms.
#pragma once

#include <cstdint>

#include "frontend/tree/node.hpp"

namespace ombrix {

struct NestingResult {
  std::int64_t depth = 0;
  const Node* deepest = nullptr;
};

// The body a routine's measures walk: ruleAction, fnBody, else the node.
const Node* routineRoot(const Node* item);

std::int64_t cyclomaticComplexity(const Node* item);
std::int64_t cognitiveComplexity(const Node* item);
NestingResult nestingDepth(const Node* item);
std::int64_t statementCount(const Node* item);

std::int64_t countBoolOps(const Node* expr);
// `op` is the operator of the enclosing run, or -1 for none.
std::int64_t boolSequences(const Node* expr, int op);
// A generated assignment to a case-done or case-hit flag.
bool isCaseFlagAssign(const Node* stmt);

}  // namespace ombrix
