// Two rules on a routine's control flow and error handling: statements after
// an unconditional jump in the same block (CQA-CTRL-001), and fallible
// results that are dropped or never read (CQA-ERR-001).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "frontend/tree/node.hpp"
#include "tools/cqa/cqa_findings.hpp"

namespace ombrix {

// Names of calls whose results are Result values: built-ins so marked,
// Ok, Err, try_send, try_recv, and the program's top-level functions that
// declare or return one.
std::set<std::string> collectResultFuncs(const Node* program);

void checkUnreachable(CqaFileContext& ctx, const Node* item);
void checkSwallowedErrors(CqaFileContext& ctx, const Node* item);

std::optional<std::string> fallibleExprText(const CqaFileContext& ctx, const Node* expr);
std::int64_t countVarReads(const Node* scope, std::string_view name, const Node* leaveOut);
bool isEmptyErrArm(const Node* n);

}  // namespace ombrix
