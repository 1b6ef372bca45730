// The probe text is parsed standing alone: a commented-out inclusion or
// `use` reads no file.
#include "tools/cqa/cqa_probe.hpp"

#include <exception>

#include "frontend/parse/parse_entry.hpp"
#include "tools/cqa/cqa_config.hpp"

namespace ombrix {

namespace {

// Decides whether a block of comment lines is disabled code, and answers with the number of
// statements it holds, 0 meaning prose. A cheap look at each line comes first; only if some line
// looks like code is the block wrapped in a function and parsed, and the statements of the body
// are counted. Plain words can also parse, often as a concatenation, so a statement built on one
// is not counted.
bool isConcat(const Node* n) { return n && n->kind() == nkConcat; }

bool isCodeExpr(const Node* e) {
  if (!e) return false;
  switch (e->kind()) {
    case nkCall:
    case nkInvoke:
    case nkMacroInvoke:
    case nkPreIncr:
    case nkPreDecr:
    case nkPostIncr:
    case nkPostDecr:
    case nkGetline:
    case nkGetval:
    case nkHatch:
    case nkTry:
      return true;
    // An assignment counts unless its value is a concatenation, the mark of words following each
    // other.
    case nkAssign:
      return !isConcat(e->asgnValue().get());
    default:
      return false;
  }
}

}  // namespace

bool isProseLine(std::string_view text) {
  std::string_view t = trimBlank(text);
  if (t.empty()) return true;
  // One of these characters is enough to call the line code, even in a sentence with a bracketed
  // remark. That only lets the block reach the parser, which has the final say.
  if (t.find_first_of("()+;<=>[]{}") != std::string_view::npos) return false;
  static const std::string_view kKeywords[] = {
      "if",     "do",     "let",    "for",    "exit",     "next",    "case",
      "local",  "break",  "print",  "while",  "return",   "static",  "delete",
      "printf", "select", "freeze", "assert", "continue", "nextfile"};
  std::size_t end = t.find_first_of(" \t\n\v\f\r");
  std::string_view first = t.substr(0, end);
  // Only the exact first word is compared, so "return the value" goes on to the parser while
  // "values we return" is prose.
  for (std::string_view k : kKeywords)
    if (first == k) return false;
  return true;
}

std::int64_t countValidStatements(const Node* n) {
  if (!n) return 0;
  switch (n->kind()) {
    case nkBlock: {
      std::int64_t sum = 0;
      for (const NodeRef& s : n->blkStmts()) sum += countValidStatements(s.get());
      return sum;
    }
    case nkLet:
    case nkLocal:
    case nkStatic:
      return isConcat(n->declInit().get()) ? 0 : 1;
    // A declaration without an initial value counts, because a null node is not a concatenation; a
    // bare `return` or `exit` counts the same way.
    case nkExprStmt:
      return isCodeExpr(n->esExpr().get()) ? 1 : 0;
    case nkPrint:
      return !n->prArgs().empty() && !isConcat(n->prArgs()[0].get()) ? 1 : 0;
    case nkPrintf:
      return !n->pfArgs().empty() && !isConcat(n->pfArgs()[0].get()) ? 1 : 0;
    case nkIf:
      // A rejected condition drops only the `if` itself, and its branches are still counted. A
      // body with one valid assignment and one lone variable under a valid `if` gives 1 + 1 + 0 =
      // 2.
      return (n->desugared || isConcat(n->ifCond().get()) ? 0 : 1) +
             countValidStatements(n->ifThen().get()) + countValidStatements(n->ifElse().get());
    case nkWhile:
      return (isConcat(n->whCond().get()) ? 0 : 1) + countValidStatements(n->whBody().get());
    case nkDoWhile:
      return 1 + countValidStatements(n->dwBody().get());
    case nkForC:
      return 1 + countValidStatements(n->fcBody().get());
    case nkForIn:
      return 1 + countValidStatements(n->fiBody().get());
    case nkExit:
      return isConcat(n->exCode().get()) ? 0 : 1;
    case nkReturn:
      return isConcat(n->retVal().get()) ? 0 : 1;
    case nkBreak:
    case nkContinue:
    case nkNext:
    case nkNextfile:
    case nkAssert:
    case nkDelete:
    case nkFreeze:
    case nkSelect:
      return 1;
    default:
      return 0;
  }
}

std::int64_t probeCommentedCode(const std::vector<std::string>& lines, Dialect dialect) {
  // The views point into the caller's lines, which outlive them, so no text is copied before the
  // parse.
  std::vector<std::string_view> kept;
  bool codeLike = false;
  for (const std::string& line : lines) {
    std::string_view t = trimBlank(line);
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    t = trimBlank(t);
    if (t.empty()) continue;
    // Prose lines are kept too, so one sentence that does not parse among code lines can make the
    // whole block count as 0.
    kept.push_back(t);
    if (!isProseLine(t)) codeLike = true;
  }
  if (!codeLike) return 0;
  std::string text = "function __cqa_probe__() {\n";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) text += '\n';
    text += kept[i];
  }
  // The newline before the brace keeps it out of reach of a trailing comment on the last kept
  // line.
  text += "\n}\n";
  try {
    ParseResult r = parseSourceWithoutFiles(text, dialect);
    if (!r.ok || !r.program) return 0;
    // The items the text itself holds: the dorrik parse adds its predeclared
    // types (Option, Result) at line 0, which would otherwise make every
    // dorrik block count as prose.
    const Node* only = nullptr;
    std::size_t count = 0;
    for (const NodeRef& item : r.program->items()) {
      if (item && item->kind() == nkStructDef && item->line == 0) continue;
      only = item.get();
      ++count;
    }
    // Exactly one function must remain. Text whose own closing brace ends the wrapper early and
    // starts another item gives a count of 2 and is rejected.
    if (count != 1 || !only || only->kind() != nkFunctionDef || !only->fnBody()) return 0;
    return countValidStatements(only->fnBody().get());
  } catch (const std::exception&) {
    // Anything else the parser raises on a comment's text: not code.
    return 0;
  }
}

}  // namespace ombrix
