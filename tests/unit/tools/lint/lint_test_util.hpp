// Linting a source text in a test: parse it (no analysis), run lintProgram,
// and show each finding as one line "L:C rule [fix]" or with its message.
#pragma once

#include <string>
#include <vector>

#include "frontend/parse/parser.hpp"
#include "tools/lint/lint_driver.hpp"

namespace ombrix::linttest {

struct Linted {
  std::vector<LintFinding> findings;
  std::string source;
};

inline Linted lintText(const std::string& src, Dialect d = dlDorrik, bool linterMode = false,
                       CowMutationMode cow = cmWarn, const std::string& file = "t.drk",
                       const std::vector<AllowlistEntry>& allow = {}) {
  ParseResult pr = parseSource(src, d, ".", false, file, false);
  Node* prog = pr.ok ? pr.program.get() : nullptr;
  return Linted{lintProgram(prog, d, nullptr, src, linterMode, file, allow, cow), src};
}

// "L:C rule" per finding, joined by "; ".
inline std::string brief(const std::vector<LintFinding>& fs) {
  std::string out;
  for (const LintFinding& f : fs) {
    if (!out.empty()) out += "; ";
    out += std::to_string(f.line) + ":" + std::to_string(f.col) + " " + f.rule;
  }
  return out;
}

inline std::string briefOf(const std::string& src, Dialect d = dlDorrik, bool linterMode = false) {
  return brief(lintText(src, d, linterMode).findings);
}

// The findings of one rule only.
inline std::vector<LintFinding> ofRule(const std::vector<LintFinding>& fs, const std::string& r) {
  std::vector<LintFinding> out;
  for (const LintFinding& f : fs)
    if (f.rule == r) out.push_back(f);
  return out;
}

// The text after every safe fix of one rule (non-overlapping, from the end).
inline std::string fixedBy(const Linted& l, const std::string& rule) {
  std::string text = l.source;
  std::vector<LintFix> fixes;
  for (const LintFinding& f : l.findings)
    if (f.rule == rule && f.fix && f.fix->safe) fixes.push_back(*f.fix);
  for (size_t i = fixes.size(); i-- > 0;)
    text.replace(size_t(fixes[i].srcStart), size_t(fixes[i].srcEnd - fixes[i].srcStart),
                 fixes[i].replacement);
  return text;
}

}  // namespace ombrix::linttest
