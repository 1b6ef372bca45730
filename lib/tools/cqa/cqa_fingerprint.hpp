// Finding fingerprints: SHA-256 over the rule id and a canonical text of the
// flagged subtree that leaves out positions, file names, header flags,
// analysis slots and the counters of generated names, so a finding keeps its
// identity while code moves.
#pragma once

#include <string>
#include <string_view>

#include "frontend/tree/node.hpp"
#include "runtime/crypto/sha256.hpp"

namespace ombrix {

std::string cqaFingerprint(std::string_view ruleId, const Node* node);
std::string canonicalNodeText(const Node* node);
std::string canonicalTypeText(const TypeExpr* type);
// "__ombrix_case_hit_12" -> "__ombrix_case_hit"; other names unchanged.
std::string normalizeGeneratedName(std::string_view name);

}  // namespace ombrix
