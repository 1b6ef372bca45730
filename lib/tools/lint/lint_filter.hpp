// After the rules: the fixed order of findings, inline "dorrlint:" comments
// that silence a finding on their line or the next, and allowlist entries.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lint/lint_finding.hpp"

namespace ombrix {

// File (an empty srcFile is mainFile), then line, then column.
int compareFindings(const LintFinding& a, const LintFinding& b, std::string_view mainFile);
void sortFindings(std::vector<LintFinding>& findings, std::string_view mainFile);

std::vector<LintFinding> applyInlineSuppressions(const std::vector<LintFinding>& findings,
                                                 std::string_view source,
                                                 std::string_view mainFile);
// The rule ids a comment names after "dorrlint: allow" (or ignore, suppress,
// disable); empty without the marker and keyword.
std::set<std::string> parseSuppressionComment(std::string_view comment);

std::vector<LintFinding> applyAllowlist(const std::vector<LintFinding>& findings,
                                        const std::vector<AllowlistEntry>& entries,
                                        std::string_view mainFile);
bool allowlistMatches(const std::vector<AllowlistEntry>& entries, std::string_view rule,
                      std::string_view file, int64_t line);

}  // namespace ombrix
