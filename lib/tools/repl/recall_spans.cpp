// Recall spans and bracket scanning. Brackets are not told apart and only
// double quotes and "#" are understood: the scan is a cheap guess at where
// a typed group ends, not a parse.
#include "tools/repl/recall_spans.hpp"
#include "tools/format/format_checks.hpp"

namespace ombrix {

namespace {

// Cuts reusable pieces out of a history entry's text and finds where bracket groups close.
// computeSpans walks the parsed items, while collectBlock and visitStmt call each other to reach
// nested blocks. The tree gives only where a piece starts: findGroupEnd finds its closer by
// scanning the source lines, and extractRange copies the text between. Lines and columns count
// from 1, columns in bytes, and the collector only refers to the lines, which must outlive it.
// spanFor later picks one stored piece for recall.
struct SpanCollector {
  const std::vector<std::string>& lines;
  std::vector<RecallSpan> spans;
};

// extractRange reports a bad range as an empty string, so a failed cut is dropped here.
void addSpan(SpanCollector& sc, RecallGranularity g, std::string text) {
  if (!text.empty()) sc.spans.push_back(RecallSpan{g, std::move(text)});
}

void visitStmt(SpanCollector& sc, Node* n, int64_t offset);

// Records the block alone and together with its head. A block without a head is stored under both
// granularities, so recall at either one finds it.
void collectBlock(SpanCollector& sc, Node* block, Node* head, int64_t offset) {
  if (!block || block->kind() != nkBlock) return;
  const int64_t bl = block->line + offset, bc = block->col;
  auto [el, ec] = findGroupEnd(sc.lines, bl, bc);
  if (el > 0) {
    std::string brace = extractRange(sc.lines, bl, bc, el, ec);
    addSpan(sc, rgBraceSet, brace);
    if (head)
      addSpan(sc, rgBraceSetWithHead,
              extractRange(sc.lines, head->line + offset, head->col, el, ec));
    else
      addSpan(sc, rgBraceSetWithHead, brace);
  }
  // Nested statements are visited even when this block's closer was not found.
  for (const NodeRef& s : block->blkStmts()) visitStmt(sc, s.get(), offset);
}

// Else branches and loop bodies are followed by looping, so a long else-if chain does not deepen
// the recursion.
void visitStmt(SpanCollector& sc, Node* n, int64_t offset) {
  while (n) {
    switch (n->kind()) {
      case nkBlock:
        collectBlock(sc, n, nullptr, offset);
        return;
      case nkIf: {
        Node* thenB = n->ifThen().get();
        if (thenB && thenB->kind() == nkBlock)
          collectBlock(sc, thenB, n, offset);
        else
          visitStmt(sc, thenB, offset);
        Node* elseB = n->ifElse().get();
        if (!elseB) return;
        if (elseB->kind() == nkBlock) {
          // The head is the whole if, so for "if (a) {x} else {y}" this span is the full text,
          // while the then branch gave "if (a) {x}".
          collectBlock(sc, elseB, n, offset);
          return;
        }
        n = elseB;
        continue;
      }
      case nkWhile:
      case nkForC:
      case nkForIn: {
        Node* body = n->kind() == nkWhile  ? n->whBody().get()
                     : n->kind() == nkForC ? n->fcBody().get()
                                           : n->fiBody().get();
        if (body && body->kind() == nkBlock) {
          collectBlock(sc, body, n, offset);
          return;
        }
        n = body;
        continue;
      }
      default:
        return;
    }
  }
}

}  // namespace

// The caller carries depth from line to line, but string state starts afresh with each call. In "a
// { b[1] }" from 2, depth goes 1, 2, 1, 0 and the result is 9.
int64_t scanBrackets(std::string_view line, int64_t start, int64_t& depth, bool stop) {
  const bool startedInside = depth > 0;
  bool opened = false, inString = false;
  for (size_t i = size_t(start < 0 ? 0 : start); i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      // The escaped character is skipped, so \" does not end the string.
      if (c == '\\') {
        if (i + 1 >= line.size()) return -1;
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '#':
        return -1;
      case '(':
      case '[':
      case '{':
        ++depth;
        opened = true;
        break;
      case ')':
      case ']':
      case '}':
        --depth;
        if (stop && depth == 0 && (opened || startedInside)) return int64_t(i);
        break;
      default:
        break;
    }
  }
  return -1;
}

// Net openers in one line: "if (x) {" gives 1 and "}" gives -1.
int64_t bracketDelta(std::string_view line) {
  int64_t depth = 0;
  scanBrackets(line, 0, depth, false);
  return depth;
}

std::pair<int64_t, int64_t> findGroupEnd(const std::vector<std::string>& lines, int64_t line,
                                         int64_t col) {
  if (line < 1 || line > int64_t(lines.size()) || col < 1) return {-1, -1};
  int64_t depth = 0;
  int64_t at = scanBrackets(lines[size_t(line - 1)], col - 1, depth, true);
  if (at >= 0) return {line, at + 1};
  // Later lines are scanned from their start with the depth carried over. For "f {" and "x }" from
  // (1, 3), the first line leaves depth 1 and the second yields (2, 3).
  for (int64_t l = line + 1; l <= int64_t(lines.size()); ++l) {
    at = scanBrackets(lines[size_t(l - 1)], 0, depth, true);
    if (at >= 0) return {l, at + 1};
  }
  return {-1, -1};
}

// Both ends are included: (1, 3) to (1, 5) of "ab{c}" is "{c}". Any position outside the text
// gives an empty string.
std::string extractRange(const std::vector<std::string>& lines, int64_t l1, int64_t c1, int64_t l2,
                         int64_t c2) {
  const int64_t n = int64_t(lines.size());
  if (l1 < 1 || c1 < 1 || l2 < 1 || c2 < 1 || l2 < l1 || l2 > n) return "";
  const std::string& first = lines[size_t(l1 - 1)];
  const std::string& last = lines[size_t(l2 - 1)];
  if (int64_t(first.size()) < c1 || int64_t(last.size()) < c2) return "";
  if (l1 == l2) return c2 < c1 ? "" : first.substr(size_t(c1 - 1), size_t(c2 - c1 + 1));
  std::string out = first.substr(size_t(c1 - 1));
  for (int64_t l = l1 + 1; l < l2; ++l) out += "\n" + lines[size_t(l - 1)];
  out += "\n" + last.substr(0, size_t(c2));
  return out;
}

bool textAt(const std::vector<std::string>& lines, int64_t line, int64_t col,
            std::string_view word) {
  if (line < 1 || line > int64_t(lines.size()) || col < 1) return false;
  const std::string& l = lines[size_t(line - 1)];
  // substr throws when the start lies past the end; a start exactly at the end is allowed and
  // gives an empty piece.
  if (size_t(col - 1) > l.size()) return false;
  return std::string_view(l).substr(size_t(col - 1)).substr(0, word.size()) == word;
}

std::vector<RecallSpan> computeSpans(const NodeList& items, const std::vector<std::string>& lines) {
  SpanCollector sc{lines, {}};
  for (const NodeRef& ref : items) {
    Node* item = ref.get();
    if (!item) continue;
    if (item->kind() == nkRule) {
      Node* action = item->ruleAction().get();
      if (!action) continue;
      Node* pat = item->rulePattern().get();
      // The tree shows a BEGIN pattern, but the text has no such word at that place, so the rule
      // was not typed by the user.
      if (pat && pat->kind() == nkPatBegin && !textAt(lines, item->line, item->col, "BEGIN")) {
        // The wrapper parseFragment put around a bare fragment, one line
        // above the typed text.
        if (action->kind() == nkBlock)
          for (const NodeRef& s : action->blkStmts()) visitStmt(sc, s.get(), -1);
        continue;
      }
      // Only rules with an expression or range pattern give a pattern-action span; the blocks of
      // other rules are still collected below.
      if (pat && (pat->kind() == nkPatExpr || pat->kind() == nkPatRange)) {
        auto [el, ec] = findGroupEnd(lines, action->line, action->col);
        if (el > 0)
          addSpan(sc, rgPatternAction, extractRange(lines, item->line, item->col, el, ec));
      }
      collectBlock(sc, action, nullptr, 0);
    } else if (item->kind() == nkFunctionDef) {
      Node* body = item->fnBody().get();
      if (body) {
        auto [el, ec] = findGroupEnd(lines, body->line, body->col);
        if (el > 0) addSpan(sc, rgFunction, extractRange(lines, item->line, item->col, el, ec));
      }
      collectBlock(sc, body, nullptr, 0);
    }
  }
  // A member of a local object is not moved implicitly on return, so without std::move the vector
  // would be copied.
  return std::move(sc.spans);
}

// A span equal to the whole entry wins at once; otherwise the longest does, and the earlier one on
// a tie. No span of this granularity gives nullopt, which makes history recall skip the entry.
std::optional<std::string> spanFor(const HistoryEntry& entry, RecallGranularity g) {
  const RecallSpan* best = nullptr;
  for (const RecallSpan& s : entry.spans) {
    if (s.granularity != g) continue;
    if (s.text == entry.text) return s.text;
    if (!best || s.text.size() > best->text.size()) best = &s;
  }
  if (!best) return std::nullopt;
  return best->text;
}

// Copies each line into its own string, so the result does not depend on the lifetime of text.
std::vector<std::string> sourceLines(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view l : splitLines(text)) out.emplace_back(l);
  return out;
}

}  // namespace ombrix
