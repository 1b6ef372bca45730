// Fragments of the REPL. Kept apart from the session: the parser's header
// and the interpreter's cannot be included together.
#include "tools/repl/repl_fragment.hpp"

#include <string>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "tools/repl/repl_text.hpp"

namespace ombrix {

namespace {

PrepareResult parseAndPrepare(std::string_view text, Dialect dialect, bool* parsed = nullptr) {
  PrepareResult r;
  ParseResult pr = parseSource(text, dialect, "", false, "", false);
  if (parsed) *parsed = pr.ok;
  if (!pr.ok) {
    r.ok = false;
    r.error = pr.message;
    return r;
  }
  prepareProgram(pr.program.get(), dialect, "", "", r);
  return r;
}

bool usable(const PrepareResult& r) {
  if (!r.ok || !r.program || r.program->kind() != nkProgram || r.program->items().empty())
    return false;
  for (const NodeRef& item : r.program->items())
    if (item && item->kind() == nkRule && !item->ruleAction()) return false;
  return true;
}

}  // namespace

PrepareResult parseFragment(std::string_view text, Dialect dialect) {
  std::string_view src = stripReplBlanks(text);
  bool parsed = false;
  PrepareResult first = parseAndPrepare(src, dialect, &parsed);
  if (usable(first)) return first;
  std::string wrapped = "BEGIN {\n" + std::string(src) + "\n}";
  PrepareResult second = parseAndPrepare(wrapped, dialect);
  // A program that parsed but failed its checks is reported with their
  // message, not with what the wrapped text made of it.
  if (!second.ok && parsed && !first.ok) return first;
  return second;
}

void autoPrintFragment(Node* program) {
  if (!program || program->kind() != nkProgram) return;
  for (const NodeRef& item : program->items()) {
    if (!item || item->kind() != nkRule) continue;
    Node* action = item->ruleAction().get();
    if (!action || action->kind() != nkBlock || action->blkStmts().size() != 1) continue;
    NodeRef& stmt = action->blkStmts()[0];
    if (!stmt || stmt->kind() != nkExprStmt) continue;
    NodeList args;
    args.push_back(stmt->esExpr());
    stmt = newPrint(std::move(args), rkNone, NodeRef(), stmt->line, stmt->col, stmt->srcFile);
  }
}

}  // namespace ombrix
