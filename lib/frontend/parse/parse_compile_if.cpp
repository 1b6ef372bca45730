// Conditional compilation: the :>if / :>elif / :>else / :>end chain (whose
// bodies may hold whole top-level items) and the comptime `when` statement,
// both as one nkCompileIf that later stages decide at compile time.
#include <string>
#include <utility>
#include <vector>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/registry/builtin_names.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// A right brace stops a body as well, so a chain inside a braced block leaves that brace to its
// owner. End of input must stop it too, or the body loop would go on trying to parse items there.
bool isStopToken(const Parser& p) {
  return checkAnyToken(p, {tkEof, tkDirectiveElif, tkDirectiveElse, tkDirectiveEnd, tkRBrace});
}

bool isNameToken(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

// :>override_builtin inside a top-level body: marks the next function.
void parseBodyOverride(Parser& p) {
  advance(p);
  // Without a name the directive applies to the function that follows, possibly on a later line.
  // That function is only peeked at here; the next round of the body loop parses it and finds
  // overridePending set.
  if (!isNameToken(currentKind(p))) {
    expectDirectiveEnd(p, "override_builtin");
    skipSeparators(p);
    if (!checkToken(p, tkFunction) &&
        !(checkToken(p, tkExport) && peekTokenKind(p, 1) == tkFunction))
      err(p, ":>override_builtin must precede a function definition");
    p.overridePending = true;
    return;
  }
  const std::string name = currentToken(p).text();
  if (!isBuiltinName(name, p.dialect))
    err(p, "':>override_builtin' on '" + name + "': '" + name + "' is not a built-in function");
  addBuiltinOverride(p, name);
  advance(p);
  expectDirectiveEnd(p, "override_builtin");
  p.overridePending = true;
}

void parseTopLevelBodyItem(Parser& p, NodeList& out) {
  const Token& tok = currentToken(p);
  switch (tok.kind) {
    case tkFunction:
      out.push_back(parseFunctionDef(p, false, false));
      return;
    case tkExport:
      // Both list arguments are the same list, so whatever the export yields lands in this body in
      // source order.
      parseExportItem(p, false, out, out);
      return;
    case tkExtern:
      for (NodeRef& n : parseExternGroup(p)) out.push_back(std::move(n));
      return;
    case tkDirectiveIf:
      out.push_back(parseCompileIf(p, true));
      return;
    case tkDirectiveCmd:
      err(p, ":>cmd has been removed; use procedural macros (macro <name>(...) / fn) instead");
    case tkDirectiveOverrideBuiltin:
      parseBodyOverride(p);
      return;
    default:
      // parseTopLevelDeclItem gets the first try and appends its own result; only when it returns
      // false is the item read as a pattern-action rule.
      if (!parseTopLevelDeclItem(p, out)) out.push_back(parseRule(p));
      return;
  }
}

NodeList parseCompileIfBody(Parser& p, bool topLevel) {
  NodeList body;
  // Separators are skipped before the first item and after each one, so the stop test sees a real
  // token and not a newline in front of `:>end`.
  skipSeparators(p);
  while (!isStopToken(p)) {
    if (topLevel)
      parseTopLevelBodyItem(p, body);
    else
      body.push_back(parseStatement(p));
    skipSeparators(p);
  }
  return body;
}

// Drops the block node and keeps its statements, since a compile-if stores each branch as a plain
// statement list.
NodeList blockStatements(Parser& p) {
  NodeRef block = parseBlock(p);
  return block->blkStmts();
}

// A chain decided before this parse: only the branch taken is read, so one
// not taken registers nothing (an override, a struct). It stays a chain of
// that branch alone, which the directive expansion takes.
NodeRef parseChosenCompileIf(Parser& p, const WhenChain& c, bool topLevel, std::int64_t line,
                             std::int64_t col) {
  NodeList conds;
  std::vector<NodeList> bodies;
  // A negative index means that no branch was taken: both lists stay empty and the parser goes
  // straight to the end of the chain.
  if (c.taken >= 0) {
    // The pair holds token positions: open is the branch's own directive, close the directive that
    // must follow its body. With `:>if` at 10, `:>else` at 20 and `:>end` at 30, taking the else
    // gives open 20 and close 30, and c.end is 30.
    const auto [open, close] = c.bodies[static_cast<std::size_t>(c.taken)];
    p.pos = open;
    const bool isElse = checkToken(p, tkDirectiveElse);
    const char* directive = checkToken(p, tkDirectiveIf) ? "if" : isElse ? "else" : "elif";
    advance(p);
    // The condition is parsed only to move past its tokens; its node is dropped because the choice
    // is already made.
    if (isElse)
      expectDirectiveEnd(p, directive);
    else
      parseDirectiveCondition(p, directive);
    // A null condition stands for `else`, the same form the undecided path below uses.
    conds.push_back(NodeRef());
    bodies.push_back(parseCompileIfBody(p, topLevel));
    // The body must stop exactly at the recorded position. A stray right brace, for instance,
    // would stop it early and is reported here.
    if (p.pos != close) err(p, "expected the end of the :>if branch");
  }
  p.pos = c.end;
  advance(p);
  expectDirectiveEnd(p, "end");
  return newCompileIf(std::move(conds), std::move(bodies), line, col, false);
}

}  // namespace

NodeRef parseCompileIf(Parser& p, bool topLevel) {
  if (p.dialect == dlDorrik)
    retiredDirectiveError(p, ":>if / :>elif / :>else / :>end in the dorrik dialect",
                          "the `when <cond> { \xE2\x80\xA6 } [elif \xE2\x80\xA6] "
                          "[else \xE2\x80\xA6]` comptime form");
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  // Decided chains are keyed by the position of their opening token, so this lookup has to come
  // before the advance.
  if (auto chain = p.whenChains.find(p.pos); chain != p.whenChains.end())
    return parseChosenCompileIf(p, chain->second, topLevel, line, col);
  advance(p);
  NodeList conds;
  std::vector<NodeList> bodies;
  // Conditions and bodies grow in step: `:>if A`, `:>elif B`, `:>else` gives the conditions A, B,
  // null and three bodies. A null condition can only be the last one.
  conds.push_back(parseDirectiveCondition(p, "if"));
  bodies.push_back(parseCompileIfBody(p, topLevel));
  while (checkToken(p, tkDirectiveElif)) {
    advance(p);
    conds.push_back(parseDirectiveCondition(p, "elif"));
    bodies.push_back(parseCompileIfBody(p, topLevel));
  }
  if (checkToken(p, tkDirectiveElse)) {
    advance(p);
    expectDirectiveEnd(p, "else");
    conds.push_back(NodeRef());
    bodies.push_back(parseCompileIfBody(p, topLevel));
    // Both directives also stop a body, so after `:>else` they would otherwise fall to the vaguer
    // message about a missing `:>end`.
    if (checkToken(p, tkDirectiveElif)) err(p, ":>elif cannot follow :>else");
    if (checkToken(p, tkDirectiveElse)) err(p, "duplicate :>else in :>if chain");
  }
  if (!checkToken(p, tkDirectiveEnd)) err(p, "expected :>end to close :>if");
  advance(p);
  expectDirectiveEnd(p, "end");
  return newCompileIf(std::move(conds), std::move(bodies), line, col, false);
}

NodeRef parseWhen(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  NodeList conds;
  std::vector<NodeList> bodies;
  // Decided already (it declares structs or enums): only the branch that
  // exists is read, kept as an `else` alone, which the fold splices in.
  if (auto chain = p.whenChains.find(p.pos); chain != p.whenChains.end()) {
    const WhenChain& c = chain->second;
    // With no branch taken, the node still holds one null condition with an empty body, unlike a
    // decided `:>if` chain, whose lists are then empty.
    conds.push_back(NodeRef());
    bodies.emplace_back();
    if (c.taken >= 0) {
      const auto [open, close] = c.bodies[static_cast<std::size_t>(c.taken)];
      p.pos = open;
      bodies.back() = blockStatements(p);
      // Here close is the closing brace itself, and parseBlock consumes it: with braces at 12 and
      // 20 the parser must stand at 21. Likewise c.end is the first position after the whole
      // chain, so no advance follows.
      if (p.pos != close + 1) err(p, "expected the end of the when branch");
    }
    p.pos = c.end;
    return newCompileIf(std::move(conds), std::move(bodies), line, col, true);
  }
  advance(p);
  conds.push_back(parseExpression(p, true));
  bodies.push_back(blockStatements(p));
  for (;;) {
    // An `elif` may stand on a later line, so separators are skipped to look for it. If there is
    // none, the position is restored, because those separators also end this statement for the
    // caller.
    const std::int64_t mark = p.pos;
    skipSeparators(p);
    if (!checkToken(p, tkElif)) {
      p.pos = mark;
      break;
    }
    advance(p);
    conds.push_back(parseExpression(p, true));
    bodies.push_back(blockStatements(p));
  }
  // The same look-ahead for `else`, with the same need to give the separators back.
  const std::int64_t mark = p.pos;
  skipSeparators(p);
  if (checkToken(p, tkElse)) {
    advance(p);
    conds.push_back(NodeRef());
    bodies.push_back(blockStatements(p));
  } else {
    p.pos = mark;
  }
  return newCompileIf(std::move(conds), std::move(bodies), line, col, true);
}

NodeRef parseWhenStmt(Parser& p) { return parseWhen(p); }

}  // namespace ombrix
