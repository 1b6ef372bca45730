// The lint driver: the rules in their fixed order (rules 14 to 21 only in
// the dorrik dialects), then the sort, inline suppression and allowlist.
#include "tools/lint/lint_driver.hpp"

#include <utility>

#include "tools/lint/lint_filter.hpp"
#include "tools/lint/lint_rules.hpp"

namespace ombrix {

namespace {

// Each run collects findings from the rules into one local LintResult and passes it through this
// function, which takes the list out, sorts it and drops the silenced entries. lintProgram chooses
// the rules by dialect, by linterMode and by which trees are present; lintCowOnly takes the same
// final path with just the copy-on-write rules. The two filters keep the order they are given, so
// sorting once beforehand is enough. An empty list returns early, before the source is split into
// lines.
std::vector<LintFinding> finish(LintResult& r, std::string_view source, std::string_view mainFile,
                                const std::vector<AllowlistEntry>& allowlist) {
  std::vector<LintFinding> out = std::move(r.warnings);
  if (out.empty()) return out;
  sortFindings(out, mainFile);
  out = applyInlineSuppressions(out, source, mainFile);
  if (!allowlist.empty()) out = applyAllowlist(out, allowlist, mainFile);
  return out;
}

}  // namespace

std::vector<LintFinding> lintProgram(Node* program, Dialect dialect, Node* lintTree,
                                     std::string_view source, bool linterMode,
                                     std::string_view mainFile,
                                     const std::vector<AllowlistEntry>& allowlist,
                                     CowMutationMode cowMode) {
  // Without separate advice, the program is taken to be written in the dialect it is linted in.
  return lintProgram(program, dialect, lintTree, source, linterMode, mainFile, allowlist, cowMode,
                     dialect);
}

std::vector<LintFinding> lintProgram(Node* program, Dialect dialect, Node* lintTree,
                                     std::string_view source, bool linterMode,
                                     std::string_view mainFile,
                                     const std::vector<AllowlistEntry>& allowlist,
                                     CowMutationMode cowMode, Dialect advice) {
  // tree is null only when both trees are, so the checks below skip tree rules just when there is
  // nothing to walk.
  Node* tree = lintTree != nullptr ? lintTree : program;
  LintResult r;
  const bool dorrik = isDorrikFamily(dialect);
  // The order of calls shows in the output: the sort is stable, so findings of different rules at
  // one file, line and column stay in the order the rules ran.
  if (tree != nullptr) lintBareAssign(r, tree);
  // The rules that take only the source run without a null check, so they still report on text
  // that did not parse.
  lintFuncKeyword(r, source, dialect, mainFile);
  lintRedundantSemicolon(r, source, dialect, mainFile);
  lintDeprecatedHatch(r, source, dialect, mainFile);
  if (tree != nullptr) {
    lintUnbracedBody(r, tree, source, dialect, linterMode, mainFile);
    lintExtraParamLocal(r, tree, dialect, advice);
    lintUnusedVarTypo(r, tree);
    lintVarUse(r, tree);
  }
  lintTrailingWhitespace(r, source, mainFile);
  lintTabs(r, source, mainFile);
  lintTrailingParamLocal(r, source, dialect, advice, mainFile);
  if (tree != nullptr) lintDeviceRedirects(r, tree, source, dialect, mainFile);
  lintCollectionTags(r, program, source, dialect, mainFile);
  if (dorrik) {
    if (tree != nullptr) lintUnusedTraits(r, tree);
    // This rule walks the analysed program, not the fallback tree, and so is skipped when only
    // lintTree is present.
    if (program != nullptr) lintCoprocessLeaks(r, program);
    if (tree != nullptr) {
      lintShellOut(r, tree, dialect, mainFile);
      lintCapitalizedCollectionOps(r, tree, source, dialect, mainFile);
      lintShadowedBuiltins(r, tree, dialect, mainFile);
      lintSignalCatchallExcluded(r, tree, false);
      lintCowMutationRules(r, tree, dialect, cowMode);
    }
    // Needs all three: the dorrik family, linterMode and an analysed program.
    if (linterMode && program != nullptr) lintKelsoToDorrik(r, program, source, dialect, mainFile);
  }
  return finish(r, source, mainFile, allowlist);
}

std::vector<LintFinding> lintCowOnly(Node* lintTree, Dialect dialect, std::string_view source,
                                     std::string_view mainFile, CowMutationMode cowMode) {
  LintResult r;
  // There is no fallback tree here: a null lintTree or a dialect outside the family gives an empty
  // result.
  if (lintTree != nullptr && isDorrikFamily(dialect))
    lintCowMutationRules(r, lintTree, dialect, cowMode);
  // With an empty allowlist, finish only sorts and applies the inline comments.
  return finish(r, source, mainFile, {});
}

}  // namespace ombrix
