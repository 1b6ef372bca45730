// Recording findings through the configuration and the suppression comments
// written in the source, and ordering them for the reports.
#include "tools/cqa/cqa_findings.hpp"

#include <algorithm>

#include "tools/cqa/cqa_fingerprint.hpp"

namespace ombrix {

namespace {

// The size test avoids building two lowered copies for texts that cannot match.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lowerAscii(a) == lowerAscii(b);
}

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// The body after "allow ", "ignore ", "suppress " or "disable " (or "allow"
// and a tab), or nothing.
std::optional<std::string_view> suppressionBody(std::string_view rest) {
  // Each verb includes the blank after it, so "allowed x" does not match "allow". The text arrives
  // trimmed, so a verb with nothing after it does not match either.
  static const std::string_view kVerbs[] = {"allow ", "allow\t", "ignore ", "suppress ",
                                            "disable "};
  for (std::string_view v : kVerbs)
    if (startsWithIgnoreCase(rest, v)) return trimBlank(rest.substr(v.size()));
  return std::nullopt;
}

bool targetMatches(std::string_view target, std::string_view ruleId, std::string_view slug) {
  if (equalsIgnoreCase(target, ruleId) || equalsIgnoreCase(target, slug) ||
      equalsIgnoreCase(target, "all"))
    return true;
  // The first 11 characters are the part shared by CQA-DOC-001a and CQA-DOC-001b, so a target of
  // "CQA-DOC-001" covers both.
  return ruleId.substr(0, 11) == "CQA-DOC-001" && equalsIgnoreCase(target, "CQA-DOC-001");
}

}  // namespace

// Line n of the file is at index n - 1. A line feed, a carriage return or the pair ends a line,
// and an ending at the very end adds no empty line: "a\r\nb\n" gives "a" and "b". Empty lines in
// between are kept, because line numbers depend on them.
std::vector<std::string> splitCqaLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
    // Without this, each "\r\n" would add an empty line, and the numbers after it would no longer
    // match those of the tokens and the tree.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::vector<CqaSuppression> parseSuppressions(const std::vector<std::string>& lines) {
  std::vector<CqaSuppression> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::size_t hash = line.find('#');
    if (hash == std::string_view::npos) continue;
    std::string_view text = trimBlank(line.substr(hash + 1));
    if (!startsWithIgnoreCase(text, "cqa:")) continue;
    std::optional<std::string_view> body = suppressionBody(trimBlank(text.substr(4)));
    if (!body) continue;
    std::size_t colon = body->find(':');
    // The first colon separates targets from reason, so the reason may contain further colons. A
    // comment without a reason, or without a target, is ignored as a whole and suppresses nothing.
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view targets = trimBlank(body->substr(0, colon));
    std::string_view reason = trimBlank(body->substr(colon + 1));
    if (targets.empty() || reason.empty()) continue;
    std::size_t start = 0;
    // For "a,b", `start` goes 0, 2, 4 and the loop ends, as 4 is beyond the size of 3. After a
    // trailing comma `start` equals the size, which gives one last empty piece that is dropped.
    while (start <= targets.size()) {
      std::size_t comma = targets.find(',', start);
      if (comma == std::string_view::npos) comma = targets.size();
      std::string_view piece = trimBlank(targets.substr(start, comma - start));
      if (!piece.empty())
        out.push_back({std::string(piece), std::string(reason), static_cast<std::int64_t>(i + 1)});
      start = comma + 1;
    }
  }
  return out;
}

bool isSuppressed(const CqaFileContext& ctx, std::string_view ruleId, std::string_view slug,
                  std::int64_t line, CqaScope scope) {
  if (ctx.suppressions.empty()) return false;
  // The top of the comment block (with "export" lines) directly above.
  std::int64_t top = line;
  // Line top - 1 is at index top - 2. The two bounds keep that index inside the vector, even for a
  // finding placed beyond the last line.
  while (top > 1 && top - 1 <= static_cast<std::int64_t>(ctx.lines.size())) {
    std::string_view above = trimBlank(ctx.lines[static_cast<std::size_t>(top - 2)]);
    if ((!above.empty() && above.front() == '#') || above == "export")
      --top;
    else
      break;
  }
  for (const CqaSuppression& s : ctx.suppressions) {
    if (!targetMatches(s.ruleTarget, ruleId, slug)) continue;
    if (top <= s.line && s.line <= line + 1) return true;
    if (scope.first > 0 && scope.first - 1 <= s.line && s.line <= std::max(line, scope.last))
      return true;
  }
  return false;
}

// The rules report here unconditionally; whether a finding is kept and how severe it is gets
// decided in this one place. A disabled or suppressed finding leaves no trace in the context.
void addCqaFinding(CqaFileContext& ctx, std::string_view ruleId, std::string_view slug,
                   std::int64_t line, std::string msg, std::int64_t col, CqaSeverity severity,
                   std::int64_t metricValue, std::int64_t metricThreshold, const Node* node,
                   CqaScope scope) {
  const CqaConfig& cfg = *ctx.config;
  const std::string id(ruleId), sl(slug);
  if (cfg.disabledRules.count(id) || cfg.disabledRules.count(sl)) return;
  if (isSuppressed(ctx, ruleId, slug, line, scope)) return;
  // A severity set for the rule's id takes precedence over one set for its slug; either replaces
  // the severity the rule passed in.
  if (auto it = cfg.ruleSeverities.find(id); it != cfg.ruleSeverities.end())
    severity = it->second;
  else if (auto it2 = cfg.ruleSeverities.find(sl); it2 != cfg.ruleSeverities.end())
    severity = it2->second;
  // Comes after the configured severities, so strict mode also raises a warning that the
  // configuration asked for. Advisory findings stay advisory.
  if (cfg.strictMode && severity == CqaSeverity::warning) severity = CqaSeverity::fatal;
  CqaFinding f;
  f.ruleId = id;
  f.slug = sl;
  f.msg = std::move(msg);
  f.line = line;
  f.col = col < 1 ? 1 : col;
  f.srcFile = ctx.srcFile;
  f.severity = severity;
  f.metricValue = metricValue;
  f.metricThreshold = metricThreshold;
  // The record keeps the fingerprint and no pointer to the node, so a caller may pass a temporary
  // one, as the comment rules do.
  f.fingerprint = cqaFingerprint(ruleId, node);
  ctx.findings.push_back(std::move(f));
}

// Orders by file, line, column and rule id; just the sign of the result has meaning. Zero does not
// mean that the findings are identical, as the messages are not compared. The 64-bit values are
// compared rather than subtracted, since a difference might not fit in an int.
int compareCqaFindings(const CqaFinding& a, const CqaFinding& b) {
  if (int c = a.srcFile.compare(b.srcFile)) return c;
  if (a.line != b.line) return a.line < b.line ? -1 : 1;
  if (a.col != b.col) return a.col < b.col ? -1 : 1;
  return a.ruleId.compare(b.ruleId);
}

}  // namespace ombrix
