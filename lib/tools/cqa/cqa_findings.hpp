// The per-file analysis context of the code-quality command, the one way a
// rule records a finding (disabled rules, suppression comments, severity
// overrides and strict mode act there), and the order of findings.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"
#include "tools/cqa/cqa_config.hpp"

namespace ombrix {

// One target of one "# cqa: allow TARGETS: REASON" comment.
struct CqaSuppression {
  std::string ruleTarget;
  std::string reason;
  std::int64_t line = 0;
};

struct CqaFileContext {
  std::shared_ptr<const CqaConfig> config;
  Dialect dialect = dlDorrik;
  std::string srcFile;
  std::string source;
  std::vector<std::string> lines;
  std::vector<Token> tokens;
  NodeRef program;
  std::vector<CqaFinding> findings;
  std::vector<CqaSuppression> suppressions;
  std::set<std::string> resultFuncs;
};

// A suppression scope: the lines first..last; first 0 means none.
struct CqaScope {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

void addCqaFinding(CqaFileContext& ctx, std::string_view ruleId, std::string_view slug,
                   std::int64_t line, std::string msg, std::int64_t col, CqaSeverity severity,
                   std::int64_t metricValue, std::int64_t metricThreshold, const Node* node,
                   CqaScope scope = {});

std::vector<CqaSuppression> parseSuppressions(const std::vector<std::string>& lines);
bool isSuppressed(const CqaFileContext& ctx, std::string_view ruleId, std::string_view slug,
                  std::int64_t line, CqaScope scope);
// Negative, zero or positive: file, line, column, rule id.
int compareCqaFindings(const CqaFinding& a, const CqaFinding& b);

// The text split at "\n", "\r\n" or "\r", terminators dropped.
std::vector<std::string> splitCqaLines(std::string_view text);

}  // namespace ombrix
