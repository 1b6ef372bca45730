// The one entry of the lint rules: lintProgram runs them in their fixed order
// over a program and returns the sorted findings that no inline comment and
// no allowlist entry silences.
#pragma once

#include <string_view>
#include <vector>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"
#include "tools/lint/lint_finding.hpp"

namespace ombrix {

// program: the analysed nkProgram (may be nil when the parse failed; the
// text rules still run). lintTree: an unanalysed parse of the same text, nil
// to use program. Offsets of fixes index source.
std::vector<LintFinding> lintProgram(Node* program, Dialect dialect, Node* lintTree,
                                     std::string_view source, bool linterMode,
                                     std::string_view mainFile,
                                     const std::vector<AllowlistEntry>& allowlist,
                                     CowMutationMode cowMode);
// The same with the dialect the program is written in, when it is linted in
// another one (ombrix --lint reads a .awk file as dorrik): the advice of the
// findings names that dialect's constructs.
std::vector<LintFinding> lintProgram(Node* program, Dialect dialect, Node* lintTree,
                                     std::string_view source, bool linterMode,
                                     std::string_view mainFile,
                                     const std::vector<AllowlistEntry>& allowlist,
                                     CowMutationMode cowMode, Dialect advice);

// Only the two copy-on-write rules, sorted and filtered like lintProgram's
// findings: what a run's advisory and gate check, without the cost of the
// other rules.
std::vector<LintFinding> lintCowOnly(Node* lintTree, Dialect dialect, std::string_view source,
                                     std::string_view mainFile, CowMutationMode cowMode);

}  // namespace ombrix
