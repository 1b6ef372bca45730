// The records every lint rule reports through: findings, their optional text
// fix, the severities and copy-on-write modes, and the accumulator that drops
// a second finding at one file, line, column and rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ombrix {

enum LintSeverity : uint8_t { lsWarn = 0, lsError = 1 };

// Steers only the two copy-on-write rules: off runs neither, warn and error
// pick their severity.
enum CowMutationMode : uint8_t { cmOff = 0, cmWarn = 1, cmError = 2 };

// Byte offsets into the main file's text, end exclusive; `safe` fixes keep
// the program's meaning and may be applied without review.
struct LintFix {
  int64_t srcStart = 0;
  int64_t srcEnd = 0;
  std::string replacement;
  bool safe = false;
};

struct LintFinding {
  std::string msg;
  int64_t line = 0;
  int64_t col = 0;
  std::string rule;
  std::optional<LintFix> fix;
  std::string srcFile;  // empty: the main file
  LintSeverity sev = lsWarn;
};

// One allowlist entry as the driver matches it: an empty file matches every
// file, a line below 1 every line, the rule "all" or "*" every rule.
struct AllowlistEntry {
  std::string file;
  int64_t line = 0;
  std::string rule;
};

// The accumulator of one lint run.
struct LintResult {
  std::vector<LintFinding> warnings;
  std::unordered_set<std::string> seen;
  LintResult() { seen.reserve(64); }
};

void addFinding(LintResult& result, std::string msg, int64_t line, int64_t col, LintSeverity sev,
                std::string_view rule, std::string_view srcFile);
void addFindingWithFix(LintResult& result, std::string msg, int64_t line, int64_t col,
                       int64_t srcStart, std::string_view rule, int64_t srcEnd,
                       std::string replacement, bool safe, std::string_view srcFile);

}  // namespace ombrix
