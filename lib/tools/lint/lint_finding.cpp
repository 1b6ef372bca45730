// Recording findings: the de-duplication key is file, line, column and rule;
// message, severity and fix never make two findings distinct.
#include "tools/lint/lint_finding.hpp"

#include <utility>

namespace ombrix {

namespace {

// Both ways of adding a finding pass through this check first, and it records the place in the
// same step as it tests it. The set's insert reports whether the key was new, so the first finding
// at a place is kept and a later one is dropped together with its message and fix. Plain findings
// and those with a fix share the one set of keys. Kept findings are appended to warnings in the
// order they arrive.
bool markSeen(LintResult& result, int64_t line, int64_t col, std::string_view rule,
              std::string_view srcFile) {
  std::string key;
  key.reserve(srcFile.size() + rule.size() + 24);
  key.append(srcFile);
  key += ':';
  key += std::to_string(line);
  key += ':';
  key += std::to_string(col);
  key += ':';
  key.append(rule);
  return result.seen.insert(std::move(key)).second;
}

}  // namespace

void addFinding(LintResult& result, std::string msg, int64_t line, int64_t col, LintSeverity sev,
                std::string_view rule, std::string_view srcFile) {
  // Tested before the record is built, so a repeat costs only its key.
  if (!markSeen(result, line, col, rule, srcFile)) return;
  LintFinding f;
  f.msg = std::move(msg);
  f.line = line;
  f.col = col;
  f.rule = std::string(rule);
  f.srcFile = std::string(srcFile);
  f.sev = sev;
  result.warnings.push_back(std::move(f));
}

void addFindingWithFix(LintResult& result, std::string msg, int64_t line, int64_t col,
                       int64_t srcStart, std::string_view rule, int64_t srcEnd,
                       std::string replacement, bool safe, std::string_view srcFile) {
  if (!markSeen(result, line, col, rule, srcFile)) return;
  LintFinding f;
  f.msg = std::move(msg);
  f.line = line;
  f.col = col;
  f.rule = std::string(rule);
  // Offsets are stored as passed, with no check against the text, so the rule must supply a valid
  // half-open range. An empty replacement deletes it.
  f.fix = LintFix{srcStart, srcEnd, std::move(replacement), safe};
  f.srcFile = std::string(srcFile);
  // A finding with a fix is always a warning; only addFinding lets the rule choose the severity.
  f.sev = lsWarn;
  result.warnings.push_back(std::move(f));
}

}  // namespace ombrix
