// print and printf: the argument list, where `>`, `>>` and `|` are output
// redirections, and the AWK reading of a leading parenthesised list (the
// whole list, a grouped first operand, or the subscripts of an `in` test).
#include <utility>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Tries `( expr, expr, ... )` at the `(`; on success the cursor is on the
// `)`. Any parse error or a missing `)` rewinds to the `(` and gives an empty
// list.
NodeList tryParenthesizedList(Parser& p) {
  const ParserCheckpoint cp = saveCheckpoint(p);
  NodeList list;
  try {
    advance(p);
    list.push_back(parseExpression(p, true));
    while (checkToken(p, tkComma)) {
      advance(p);
      list.push_back(parseExpression(p, true));
    }
    if (checkToken(p, tkRParen)) return list;
  } catch (const ParseError&) {
    // Not a parenthesised list: read again as an ordinary expression.
  }
  rollback(p, cp);
  return {};
}

// Resumes print-mode parsing of an argument whose first operand is `left`,
// from the level just above a primary up to the conditional.
NodeRef continueFromGroup(Parser& p, const NodeRef& group) {
  // The suffixes see the group as the parenthesised primary it is, so that
  // `print (s)[0]` indexes it.
  p.lastPrimaryParenthesized = true;
  NodeRef e = parsePostfixSuffixes(p, group.get());
  // The group was parenthesised: `(x)++` does not increment a plain
  // variable or element (the `++` belongs to what follows), a field it does.
  const NodeKind k = e->kind();
  if (isAssignableKind(k) && k != nkVar && k != nkIndex) {
    if (checkToken(p, tkIncr)) {
      advance(p);
      e = newPostIncr(e);
    } else if (checkToken(p, tkDecr)) {
      advance(p);
      e = newPostDecr(e);
    }
  }
  e = parsePower(p, e);
  e = parseMultiplicative(p, e);
  e = parseAdditive(p, e);
  e = parseConcat(p, e);
  e = parsePipeGetline(p, e);
  e = parseShift(p, false, e);
  e = parseComparison(p, false, e);
  e = parseInTest(p, false, e);
  e = parseBitAnd(p, false, e);
  e = parseBitOr(p, false, e);
  e = parseAnd(p, false, e);
  e = parseOr(p, false, e);
  return parseTernary(p, false, e);
}

// Resumes after `(list) in name`: a comparison or match of the test, then
// the in, &&, || and ?: levels.
NodeRef continueFromIn(Parser& p, const NodeRef& in) {
  NodeRef e = parseComparison(p, false, in);
  e = parseInTest(p, false, e);
  e = parseAnd(p, false, e);
  e = parseOr(p, false, e);
  return parseTernary(p, false, e);
}

}  // namespace

Redirect parseRedirect(Parser& p) {
  Redirect r;
  switch (currentKind(p)) {
    case tkGt:
      r.kind = rkFile;
      break;
    case tkAppend:
      r.kind = rkAppend;
      break;
    case tkPipe:
      r.kind = rkPipe;
      break;
    default:
      return r;
  }
  advance(p);
  r.target = parseExpression(p, false);
  return r;
}

// The failure recorded at the `(` at p.pos, when it holds at this depth.
const PrintArgsFailure* knownPrintArgsFailure(const Parser& p) {
  auto it = p.printArgsFailures.find(p.pos);
  if (it == p.printArgsFailures.end()) return nullptr;
  const PrintArgsFailure& f = it->second;
  if (p.expressionDepth < f.expressionDepth || p.statementDepth < f.statementDepth) return nullptr;
  return &f;
}

// The ordinary reading of arguments whose list reading failed; its error is
// kept for the next parse at the same `(`.
NodeRef parseAfterFailedList(Parser& p) {
  const std::int64_t at = p.pos;
  try {
    return parseExpression(p, false);
  } catch (const ParseError& e) {
    PrintArgsFailure& f = p.printArgsFailures[at];
    f.expressionDepth = p.expressionDepth;
    f.statementDepth = p.statementDepth;
    f.hasError = true;
    f.error = e;
    throw;
  }
}

NodeList parsePrintArgs(Parser& p) {
  NodeList args;
  if (!checkToken(p, tkLParen)) {
    args.push_back(parseExpression(p, false));
  } else {
    NodeList list;
    if (const PrintArgsFailure* known = knownPrintArgsFailure(p)) {
      if (known->hasError) throw known->error;
    } else {
      const std::int64_t at = p.pos;
      list = tryParenthesizedList(p);
      if (list.empty()) p.printArgsFailures[at] = {p.expressionDepth, p.statementDepth};
    }
    if (list.empty()) {
      args.push_back(parseAfterFailedList(p));
    } else {
      advance(p);  // the `)`
      if (checkToken(p, tkIn)) {
        advance(p);
        std::string arr = expectName(p);
        const std::int64_t line = list.front()->line, col = list.front()->col;
        NodeRef in = newIn(std::move(list), arr, line, col);
        args.push_back(continueFromIn(p, in));
      } else if (list.size() >= 2) {
        return list;
      } else {
        args.push_back(continueFromGroup(p, list.front()));
      }
    }
  }
  while (checkToken(p, tkComma)) {
    advance(p);
    args.push_back(parseExpression(p, false));
  }
  return args;
}

NodeRef parsePrintStmt(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  NodeList args;
  if (!checkAnyToken(p, {tkEof, tkNewline, tkGt, tkRBrace, tkSemicolon, tkPipe, tkAppend}))
    args = parsePrintArgs(p);
  Redirect r = parseRedirect(p);
  return newPrint(std::move(args), r.kind, r.target, line, col);
}

NodeRef parsePrintfStmt(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  NodeList args = parsePrintArgs(p);
  Redirect r = parseRedirect(p);
  return newPrintf(std::move(args), r.kind, r.target, line, col);
}

}  // namespace ombrix
