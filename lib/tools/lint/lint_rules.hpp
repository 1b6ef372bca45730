// Every lint rule procedure, in the order the driver runs them. Each reports
// only through addFinding and addFindingWithFix; none sees another's
// findings.
#pragma once

#include <string_view>

#include "frontend/lex/token.hpp"
#include "frontend/tree/node.hpp"
#include "tools/lint/lint_finding.hpp"

namespace ombrix {

// Token rules.
void lintFuncKeyword(LintResult& r, std::string_view source, Dialect d, std::string_view mainFile);
void lintRedundantSemicolon(LintResult& r, std::string_view source, Dialect d,
                            std::string_view mainFile);
void lintDeprecatedHatch(LintResult& r, std::string_view source, Dialect d,
                         std::string_view mainFile);

// Pattern, extern and parameter rules.
void lintBareAssign(LintResult& r, Node* tree);
// advice: the dialect the program is written in, whose constructs the
// messages name (ombrix --lint reads a .awk file as dorrik, but the file runs
// in the default dialect, where `local x` is a concatenation).
void lintExtraParamLocal(LintResult& r, Node* tree, Dialect d, Dialect advice);

void lintUnbracedBody(LintResult& r, Node* tree, std::string_view source, Dialect d,
                      bool linterMode, std::string_view mainFile);

// Variable rules.
void lintUnusedVarTypo(LintResult& r, Node* tree);
void lintVarUse(LintResult& r, Node* tree);

// Layout rules.
void lintTrailingWhitespace(LintResult& r, std::string_view source, std::string_view mainFile);
void lintTabs(LintResult& r, std::string_view source, std::string_view mainFile);
void lintTrailingParamLocal(LintResult& r, std::string_view source, Dialect d, Dialect advice,
                            std::string_view mainFile);

// Redirection and process rules.
void lintDeviceRedirects(LintResult& r, Node* tree, std::string_view source, Dialect d,
                         std::string_view mainFile);
void lintCoprocessLeaks(LintResult& r, Node* program);
void lintShellOut(LintResult& r, Node* tree, Dialect d, std::string_view mainFile);

// Collection, trait and built-in-name rules.
void lintCollectionTags(LintResult& r, Node* program, std::string_view source, Dialect d,
                        std::string_view mainFile);
void lintUnusedTraits(LintResult& r, Node* tree);
void lintCapitalizedCollectionOps(LintResult& r, Node* tree, std::string_view source, Dialect d,
                                  std::string_view mainFile);
void lintShadowedBuiltins(LintResult& r, Node* tree, Dialect d, std::string_view mainFile);

void lintSignalCatchallExcluded(LintResult& r, Node* node, bool inCatchall);

// cow-mutation and cow-mutation-callsite.
void lintCowMutationRules(LintResult& r, Node* tree, Dialect d, CowMutationMode mode);

void lintKelsoToDorrik(LintResult& r, Node* program, std::string_view source, Dialect d,
                       std::string_view mainFile);

}  // namespace ombrix
