// Whether `length(a)` can run before `a` is first used as an array. The
// interpreter makes a never-used name a scalar there, so a later array use
// fails; the compiled back ends hold such a name as an array from the start
// and would go on. They build a program only when this proves that no such
// order can happen, and leave the rest to the interpreter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/registry/analysis_record.hpp"
#include "frontend/tree/node.hpp"

namespace ombrix {

struct LengthBeforeUse {
  std::string name;
  int64_t line = 0;
};

// The first `length(name)` of an array name that is neither preceded on
// every path by a use of the name as an array (a subscript, `in`, for-in,
// delete, split) nor followed by none; nothing when every one is proven.
std::optional<LengthBeforeUse> findLengthBeforeArrayUse(const Node* program,
                                                        const AnalysisResult& analysis);

// Every such site, one per name and scope.
std::vector<LengthBeforeUse> findLengthsBeforeArrayUse(const Node* program,
                                                       const AnalysisResult& analysis);

// The refusal text the back ends give for it.
std::string lengthBeforeUseMessage(const LengthBeforeUse& site);

}  // namespace ombrix
