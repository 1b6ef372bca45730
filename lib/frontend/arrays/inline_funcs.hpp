// Inline candidates: small side-effect-free user functions over their own
// scalar variables, which back ends may expand at the call site.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

namespace ombrix {

struct Node;
struct AnalysisResult;

// Replaces the record's inlineFuncs and sets isSmallPure on each candidate.
void findInlineFuncs(Node* program, AnalysisResult& res);

// The subtree passes the candidate rules within `limit` nodes; `counter`
// grows by one per node visited.
bool isSmallPureBody(const Node* node, int64_t& counter, int64_t limit,
                     const std::unordered_set<std::string>& allowed);

}  // namespace ombrix
