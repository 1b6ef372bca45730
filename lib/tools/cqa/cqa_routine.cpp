// Metric findings carry the item node as fingerprint node, so the warning and
// the fatal form of one rule on one routine share a fingerprint.
#include "tools/cqa/cqa_routine.hpp"

#include <algorithm>

#include "tools/cqa/cqa_control_rules.hpp"
#include "tools/cqa/cqa_doc_rules.hpp"
#include "tools/cqa/cqa_metrics.hpp"

namespace ombrix {

namespace {

// Measures one function or rule and reports what exceeds the limits in ctx.config.
// analyzeCqaRoutine computes the four measures once, gives two of them to the head comment check
// and later passes the whole set to metricFindings. The line range of the body comes from the
// token list in ctx.tokens, not from the tree, and bounds the search for interior comments. The
// phrase built by routineDescription names the routine in the messages.
std::string num(std::int64_t v) { return std::to_string(v); }

// Limits are inclusive: with a warning limit of 10, a measure of 10 passes and 11 is reported.
// Where a measure has two limits, the fatal one is tested first and the warning sits in the else
// branch, so a value above both gives one finding, not two.
void metricFindings(CqaFileContext& ctx, const Node* item, const std::string& d, std::int64_t cc,
                    std::int64_t cog, const NestingResult& nest, std::int64_t stmts) {
  const CqaConfig& c = *ctx.config;
  const std::int64_t line = item->line, col = item->col;
  if (cc > c.maxCyclomaticFatal)
    addCqaFinding(ctx, "CQA-COMP-001", "max-cyclomatic-complexity", line,
                  "cyclomatic complexity of " + num(cc) + " in " + d +
                      " exceeds fatal threshold of " + num(c.maxCyclomaticFatal),
                  col, CqaSeverity::fatal, cc, c.maxCyclomaticFatal, item);
  else if (cc > c.maxCyclomaticWarn)
    addCqaFinding(ctx, "CQA-COMP-001", "max-cyclomatic-complexity", line,
                  "cyclomatic complexity of " + num(cc) + " in " + d +
                      " exceeds warning threshold of " + num(c.maxCyclomaticWarn),
                  col, CqaSeverity::warning, cc, c.maxCyclomaticWarn, item);
  if (cog > c.maxCognitiveWarn)
    addCqaFinding(ctx, "CQA-COMP-002", "max-cognitive-complexity", line,
                  "cognitive complexity of " + num(cog) + " in " + d + " exceeds threshold of " +
                      num(c.maxCognitiveWarn),
                  col, CqaSeverity::warning, cog, c.maxCognitiveWarn, item);
  if (nest.depth > c.maxNestingWarn) {
    // The finding is placed on the deepest construct, or on the routine itself when the measure
    // names none. The fingerprint node is still the routine, and the scope runs from the routine's
    // line to the reported one.
    const Node* at = nest.deepest ? nest.deepest : item;
    addCqaFinding(ctx, "CQA-COMP-003", "max-nesting-depth", at->line,
                  "control-flow nesting depth of " + num(nest.depth) + " in " + d +
                      " exceeds threshold of " + num(c.maxNestingWarn),
                  at->col, CqaSeverity::warning, nest.depth, c.maxNestingWarn, item,
                  CqaScope{line, at->line});
  }
  if (stmts > c.maxFunctionStmtsFatal)
    addCqaFinding(ctx, "CQA-COMP-004", "max-function-length", line,
                  "statement count of " + num(stmts) + " in " + d + " exceeds fatal threshold of " +
                      num(c.maxFunctionStmtsFatal),
                  col, CqaSeverity::fatal, stmts, c.maxFunctionStmtsFatal, item);
  else if (stmts > c.maxFunctionStmtsWarn)
    addCqaFinding(ctx, "CQA-COMP-004", "max-function-length", line,
                  "statement count of " + num(stmts) + " in " + d +
                      " exceeds warning threshold of " + num(c.maxFunctionStmtsWarn),
                  col, CqaSeverity::warning, stmts, c.maxFunctionStmtsWarn, item);
  if (item->kind() == nkFunctionDef) {
    const std::int64_t count = static_cast<std::int64_t>(item->fnParams().size());
    if (count > c.maxParameterCount)
      addCqaFinding(ctx, "CQA-IFACE-001", "max-parameter-count", line,
                    "function '" + item->fnName() + "' has " + num(count) +
                        " parameters (exceeds maximum of " + num(c.maxParameterCount) + ")",
                    col, CqaSeverity::warning, count, c.maxParameterCount, item);
  }
}

}  // namespace

// A rule without a name is told apart by its line, so its description changes when code above it
// moves.
std::string routineDescription(const Node* item) {
  if (item->kind() == nkFunctionDef) return "function '" + item->fnName() + "'";
  if (item->kind() == nkRule && !item->ruleName().empty()) return "rule '" + item->ruleName() + "'";
  return "rule at line " + num(item->line);
}

std::pair<std::int64_t, std::int64_t> routineBodyLines(const std::vector<Token>& tokens,
                                                       std::int64_t line) {
  auto it = std::lower_bound(tokens.begin(), tokens.end(), line,
                             [](const Token& t, std::int64_t l) { return t.line < l; });
  std::int64_t parens = 0;
  for (; it != tokens.end(); ++it) {
    switch (it->kind) {
      case tkEof:
        return {0, 0};
      case tkLParen:
      case tkAttribute:
        // An attribute token counts as an open parenthesis, to be balanced by an ordinary
        // tkRParen. Without it that closer could cancel an enclosing "(" too early.
        ++parens;
        continue;
      case tkRParen:
        if (parens > 0) --parens;
        continue;
      case tkLBrace:
        // This break leaves the switch alone and so reaches the code below it; the other cases
        // continue the loop or return. A brace inside parentheses is passed over, as it cannot
        // open the body.
        if (parens == 0) break;
        continue;
      default:
        continue;
    }
    const std::int64_t first = it->line;
    std::int64_t depth = 1;
    for (++it; it != tokens.end() && it->kind != tkEof; ++it) {
      // The two "@" openers also end in a plain tkRBrace, so they must be counted or the body
      // would seem to end at the first of their closers.
      if (it->kind == tkLBrace || it->kind == tkAtLBrace || it->kind == tkAtTagLBrace) ++depth;
      if (it->kind == tkRBrace && --depth == 0) return {first, it->line};
    }
    // The brace was never closed: the range shrinks to its own line, which the caller still
    // accepts as a body.
    return {first, first};
  }
  return {0, 0};
}

void analyzeCqaRoutine(CqaFileContext& ctx, const Node* item) {
  const std::string d = routineDescription(item);
  const std::int64_t cc = cyclomaticComplexity(item);
  const std::int64_t cog = cognitiveComplexity(item);
  const NestingResult nest = nestingDepth(item);
  const std::int64_t stmts = statementCount(item);
  if (item->kind() == nkFunctionDef) checkFunctionHeadDoc(ctx, item, cc, stmts);
  // A rule written without an action has no braces of its own: searching on
  // would take the next routine's body for its own.
  const bool hasBraces = item->kind() != nkRule || item->ruleAction();
  if (hasBraces) {
    auto [first, last] = routineBodyLines(ctx.tokens, item->line);
    // The (0, 0) of a routine without a brace pair fails the first test, so no comments are
    // searched for it.
    if (first >= 1 && last >= first) checkInteriorComments(ctx, d, first, last);
  }
  metricFindings(ctx, item, d, cc, cog, nest, stmts);
  checkUnreachable(ctx, item);
  checkSwallowedErrors(ctx, item);
}

}  // namespace ombrix
