// Header blocks are found by climbing from the declaration; interior lines
// are examined block by block. A finding on a comment block is identified by
// the routine's description and the block's text, not by a tree node.
#include "tools/cqa/cqa_doc_rules.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "frontend/tree/node_ctors.hpp"
#include "tools/cqa/cqa_probe.hpp"

namespace ombrix {

namespace {

// ASCII only and independent of the locale: a byte of a multi-byte character is not a word
// character, so a marker next to one still stands alone.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Line numbers are 1-based, and one outside the file gives null. The range is tested on the signed
// value, before the cast could turn 0 into a huge index. The pointer refers into ctx.lines and
// holds while that vector is unchanged.
const std::string* lineAt(const CqaFileContext& ctx, std::int64_t n) {
  if (n < 1 || n > static_cast<std::int64_t>(ctx.lines.size())) return nullptr;
  return &ctx.lines[static_cast<std::size_t>(n - 1)];
}

// A comment that follows code on its line does not count; checkInlineComments handles those.
bool isCommentLine(std::string_view line) {
  std::string_view t = trimBlank(line);
  return !t.empty() && t.front() == '#';
}

// After "(" at `open`: an owner without a line feed, ")", ":", a note.
bool isTagged(std::string_view text, std::size_t open) {
  std::size_t close = text.find(')', open + 1);
  if (close == std::string_view::npos) return false;
  std::string_view owner = text.substr(open + 1, close - open - 1);
  if (trimBlank(owner).empty() || owner.find('\n') != std::string_view::npos) return false;
  if (close + 1 >= text.size() || text[close + 1] != ':') return false;
  // The test above proved that close + 1 is inside the text, so close + 2 is at most its size and
  // substr cannot throw.
  return !trimBlank(text.substr(close + 2)).empty();
}

std::string joinLines(const std::vector<std::pair<std::int64_t, std::string>>& doc) {
  std::string out;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    if (i) out += '\n';
    out += doc[i].second;
  }
  return out;
}

// `doc` must not be empty, since its last entry gives the end of the scope. It lacks the directive
// lines, so `blockFirst` may be smaller than the first line number in it, and the length compared
// with the maximum leaves directives out.
void checkCommentBlock(CqaFileContext& ctx, const std::string& d, std::int64_t blockFirst,
                       const std::vector<std::pair<std::int64_t, std::string>>& doc) {
  const CqaConfig& cfg = *ctx.config;
  const std::int64_t k = static_cast<std::int64_t>(doc.size());
  // This node exists to be fingerprinted. The NodeRef holds it until the function returns, because
  // the calls below receive the raw pointer.
  NodeRef print = newString(d + ":" + joinLines(doc), blockFirst, 1);
  const CqaScope scope{blockFirst, doc.back().first};
  if (k > cfg.maxCodeSiteDocLines)
    addCqaFinding(ctx, "CQA-DOC-002", "code-site-comment-too-long", blockFirst,
                  "interior comment block in " + d + " is " + std::to_string(k) +
                      " lines (exceeds maximum of " + std::to_string(cfg.maxCodeSiteDocLines) +
                      " lines)",
                  1, CqaSeverity::warning, k, cfg.maxCodeSiteDocLines, print.get(), scope);
  // The first marker ends the check, even if its finding is suppressed: a block gives at most one
  // CQA-DOC-003, and a block with a marker is not also probed for code. The length finding above
  // is independent of this.
  for (const auto& [lineNo, text] : doc) {
    if (std::optional<std::string> w = findUntaggedMarker(text)) {
      addCqaFinding(
          ctx, "CQA-DOC-003", "commented-out-code", lineNo,
          "interior comment contains untagged " + *w + " (expected '" + *w + "(<id>): <note>')", 1,
          CqaSeverity::warning, 1, 0, print.get(), scope);
      return;
    }
  }
  std::vector<std::string> lines;
  lines.reserve(doc.size());
  for (const auto& entry : doc) lines.push_back(entry.second);
  std::int64_t v = probeCommentedCode(lines, ctx.dialect);
  // One statement is tolerated, as a short line of prose may happen to parse; this is why the
  // threshold recorded is 1.
  if (v >= 2)
    addCqaFinding(ctx, "CQA-DOC-003", "commented-out-code", blockFirst,
                  "interior comment block in " + d + " parses as " + std::to_string(v) +
                      " valid statements (dead commented-out code)",
                  1, CqaSeverity::warning, v, 1, print.get(), scope);
}

// Uses the tokens rather than the text, so a '#' inside a string literal is not taken for a
// comment. The binary search relies on the tokens being in line order. If the token list is empty,
// nothing is reported.
void checkInlineComments(CqaFileContext& ctx, const std::string& d, std::int64_t b) {
  auto it = std::lower_bound(ctx.tokens.begin(), ctx.tokens.end(), b,
                             [](const Token& t, std::int64_t line) { return t.line < line; });
  for (; it != ctx.tokens.end() && it->line == b; ++it) {
    if (it->kind != tkComment) continue;
    const std::string& text = it->text();
    if (isDirectiveComment(text)) continue;
    std::optional<std::string> w = findUntaggedMarker(text);
    if (!w) continue;
    // The identity is made from the comment without the code before it, so editing that code
    // leaves this text unchanged.
    NodeRef print = newString(d + ":" + std::string(trimBlank(text)), b, 1);
    addCqaFinding(
        ctx, "CQA-DOC-003", "commented-out-code", b,
        "inline comment contains untagged " + *w + " (expected '" + *w + "(<id>): <note>')", 1,
        CqaSeverity::warning, 1, 0, print.get(), CqaScope{b, b});
  }
}

}  // namespace

// Strips '#', spaces and tabs from both ends and ignores case: "## CQA: allow x: y" is a
// directive. Such lines are instructions to a tool, so the callers leave them out of line counts
// and marker searches.
bool isDirectiveComment(std::string_view text) {
  std::string_view t = trimBlank(text);
  if (t.empty() || t.front() != '#') return false;
  auto strip = [](char c) { return c == '#' || c == ' ' || c == '\t'; };
  while (!t.empty() && strip(t.front())) t.remove_prefix(1);
  while (!t.empty() && strip(t.back())) t.remove_suffix(1);
  std::string lowered = lowerAscii(t);
  return lowered.compare(0, 4, "cqa:") == 0 || lowered.compare(0, 9, "dorrlint:") == 0;
}

std::optional<std::string> findUntaggedMarker(std::string_view text) {
  for (std::string_view w : {std::string_view("TODO"), std::string_view("FIXME")}) {
    std::size_t pos = 0;
    while ((pos = text.find(w, pos)) != std::string_view::npos) {
      std::size_t after = pos + w.size();
      bool word = pos == 0 || !isWordChar(text[pos - 1]);
      if (!word || (after < text.size() && isWordChar(text[after]))) {
        pos = after;
        continue;
      }
      // Must stay ahead of the next test, which reads the character at `after`.
      if (after == text.size()) return std::string(w);
      if (text[after] == '(' && isTagged(text, after)) {
        pos = after;
        continue;
      }
      return std::string(w);
    }
  }
  return std::nullopt;
}

HeaderBlock headerCommentBlock(const CqaFileContext& ctx, std::int64_t line) {
  HeaderBlock h;
  h.above = line - 1;
  if (line != 1) {
    const std::string* prev = lineAt(ctx, line - 1);
    if (prev && trimBlank(*prev) == "export") h.above = line - 2;
  }
  h.top = line;
  for (std::int64_t n = h.above; n >= 1; --n) {
    const std::string* text = lineAt(ctx, n);
    if (!text || !isCommentLine(*text)) break;
    // A directive extends the block but is not counted. A header of directives alone therefore
    // still counts as missing, while `top` takes them in for the suppression scope.
    if (!isDirectiveComment(*text)) ++h.count;
    h.top = n;
  }
  return h;
}

void checkFunctionHeadDoc(CqaFileContext& ctx, const Node* fn, std::int64_t cc,
                          std::int64_t stmts) {
  const CqaConfig& cfg = *ctx.config;
  const std::string& name = fn->fnName();
  HeaderBlock h = headerCommentBlock(ctx, fn->line);
  // The limits are exclusive: with the defaults, a complexity of 3 or 15 statements needs no
  // header, but 4 or 16 does.
  const bool required =
      fn->exported() || cc > cfg.minDocRequiredCyclomatic || stmts > cfg.minDocRequiredStmts;
  if (required && h.count == 0) {
    // Tests the reasons in the same order as `required`, so the last branch is reached just when
    // the statement count alone made the header necessary.
    std::string subject;
    if (fn->exported())
      subject = "exported function '" + name + "'";
    else if (cc > cfg.minDocRequiredCyclomatic)
      subject = "function '" + name + "' (v(G)=" + std::to_string(cc) + " > " +
                std::to_string(cfg.minDocRequiredCyclomatic) + ")";
    else
      subject = "function '" + name + "' (" + std::to_string(stmts) + " statements > " +
                std::to_string(cfg.minDocRequiredStmts) + ")";
    addCqaFinding(ctx, "CQA-DOC-001a", "missing-function-head-doc", fn->line,
                  subject +
                      " lacks a contiguous header comment block immediately preceding the "
                      "declaration",
                  fn->col, CqaSeverity::warning, 0, 1, fn, CqaScope{h.top, fn->line});
  } else if (h.count > cfg.maxHeadDocLines) {
    // Applies to functions that need no header as well: the length is limited wherever a header
    // exists. With the default of 7, the eighth line gives the finding.
    addCqaFinding(
        ctx, "CQA-DOC-001b", "function-head-doc-too-long", fn->line,
        "function '" + name + "' header comment block is " + std::to_string(h.count) +
            " lines (exceeds maximum of " + std::to_string(cfg.maxHeadDocLines) + " lines)",
        fn->col, CqaSeverity::warning, h.count, cfg.maxHeadDocLines, fn, CqaScope{h.top, h.above});
  }
}

// `first` and `last` are the routine's own first and last lines and are not examined: a routine
// from 10 to 20 has 11 to 19 read. A `first` below 1 means that there is no usable position.
void checkInteriorComments(CqaFileContext& ctx, const std::string& description, std::int64_t first,
                           std::int64_t last) {
  if (first < 1) return;
  // Also limited to the file's length, so that lineAt cannot return null in the loop, where its
  // result is dereferenced untested.
  const std::int64_t end = std::min<std::int64_t>(last - 1, ctx.lines.size());
  std::int64_t b = first + 1;
  while (b <= end) {
    const std::string& text = *lineAt(ctx, b);
    if (isCommentLine(text)) {
      const std::int64_t blockFirst = b;
      std::vector<std::pair<std::int64_t, std::string>> doc;
      // Directives are passed over without splitting the block, so each kept line carries its own
      // number. The loop leaves `b` on the line after the block, which is why the `continue` below
      // does not advance it.
      for (; b <= end && isCommentLine(*lineAt(ctx, b)); ++b)
        if (!isDirectiveComment(*lineAt(ctx, b)))
          doc.emplace_back(b, std::string(trimBlank(*lineAt(ctx, b))));
      // A block made up of directives alone leaves `doc` empty, which checkCommentBlock does not
      // accept.
      if (!doc.empty()) checkCommentBlock(ctx, description, blockFirst, doc);
      continue;
    }
    // A cheap filter that avoids a token search on lines that cannot hold a comment.
    if (text.find('#') != std::string::npos) checkInlineComments(ctx, description, b);
    ++b;
  }
}

}  // namespace ombrix
