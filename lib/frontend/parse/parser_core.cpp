// The token cursor every grammar routine works through, parse errors in
// their two message forms, back-tracking checkpoints and the @no_vectorize
// loop attribute.
#include "frontend/parse/parser.hpp"

#include <string>
#include <vector>

#include "frontend/tree/ast_walk.hpp"

namespace ombrix {

namespace {

// Keeps a position in the token list and lets callers read, test and step past tokens. Reads
// outside the list fall back to its last token and stepping stops there, so the list must hold at
// least one token. The expect functions check before they step, and a mismatch ends in a thrown
// ParseError carrying line and column. A caller that tries one reading saves a checkpoint first
// and rolls back to it before trying another.
const Token& lastToken(const Parser& p) { return p.tokens.back(); }

std::string withPosition(std::string_view message, std::int64_t line, std::int64_t col) {
  std::string out(message);
  out += " at line ";
  out += std::to_string(line);
  out += ", column ";
  out += std::to_string(col);
  return out;
}

}  // namespace

const Token& currentToken(const Parser& p) {
  if (p.pos >= 0 && p.pos < static_cast<std::int64_t>(p.tokens.size())) return p.tokens[p.pos];
  return lastToken(p);
}

TokenKind currentKind(const Parser& p) { return currentToken(p).kind; }

bool checkToken(const Parser& p, TokenKind kind) { return currentKind(p) == kind; }

bool checkAnyToken(const Parser& p, std::initializer_list<TokenKind> kinds) {
  TokenKind k = currentKind(p);
  for (TokenKind want : kinds)
    if (k == want) return true;
  return false;
}

const Token& peekToken(const Parser& p, std::int64_t offset) {
  std::int64_t i = p.pos + offset;
  if (i < 0 || i >= static_cast<std::int64_t>(p.tokens.size())) return lastToken(p);
  return p.tokens[i];
}

TokenKind peekTokenKind(const Parser& p, std::int64_t offset) {
  std::int64_t i = p.pos + offset;
  // Unlike peekToken, an index outside the list gives tkEof, whatever the kind of the last token.
  if (i < 0 || i >= static_cast<std::int64_t>(p.tokens.size())) return tkEof;
  return p.tokens[i].kind;
}

void advance(Parser& p) {
  // The position stops on the last token: with 5 tokens, pos stays at 4 and further calls change
  // nothing.
  if (p.pos < static_cast<std::int64_t>(p.tokens.size()) - 1) ++p.pos;
}

void expectToken(Parser& p, TokenKind kind, std::string_view description) {
  if (!checkToken(p, kind)) {
    std::string msg = "expected ";
    msg += description;
    err(p, msg);
  }
  advance(p);
}

std::string expectName(Parser& p) {
  const Token& tok = currentToken(p);
  if (tok.kind != tkName) err(p, "expected identifier");
  std::string name = tok.text();
  advance(p);
  return name;
}

// Stops at the first token of another kind. The last token must not be a separator, because
// advance would stay on it and the loop would not end.
void skipSeparators(Parser& p) {
  while (checkAnyToken(p, {tkNewline, tkSemicolon, tkDirectiveClose})) advance(p);
}

void skipNewlines(Parser& p) {
  while (checkToken(p, tkNewline)) advance(p);
}

void err(const Parser& p, std::string_view message) {
  const Token& tok = currentToken(p);
  std::string msg = withPosition(message, tok.line, tok.col);
  msg += " (found ";
  msg += tokenText(tok);
  msg += ")";
  throw ParseError(msg, tok.line, tok.col);
}

void errAt(std::int64_t line, std::int64_t col, std::string_view message) {
  throw ParseError(withPosition(message, line, col), line, col);
}

void enterExpressionLevel(Parser& p) {
  // Tested before the increment, so a refused level leaves the count as it was; the guard's
  // destructor does not run when its constructor throws.
  if (p.expressionDepth >= ExpressionDepthGuard::kMaxDepth)
    err(p, "expression nested too deeply (more than " +
               std::to_string(ExpressionDepthGuard::kMaxDepth) + " levels)");
  ++p.expressionDepth;
}

ExpressionDepthGuard::ExpressionDepthGuard(Parser& p) : p_(p) { enterExpressionLevel(p_); }

ParserCheckpoint saveCheckpoint(const Parser& p) {
  ParserCheckpoint cp;
  cp.pos = p.pos;
  cp.warningCount = p.warnings.size();
  cp.tempCounter = p.tempCounter;
  cp.unquoteDepth = p.unquoteDepth;
  cp.lastPrimaryParenthesized = p.lastPrimaryParenthesized;
  cp.lambdaTable = p.lambdaTable;
  return cp;
}

// Puts back the saved fields only: expressionDepth is not among them. Warnings are cut back to the
// saved count, so 5 warnings against a saved 3 lose the last two.
void rollback(Parser& p, const ParserCheckpoint& cp) {
  p.pos = cp.pos;
  if (p.warnings.size() > cp.warningCount) p.warnings.resize(cp.warningCount);
  p.tempCounter = cp.tempCounter;
  p.unquoteDepth = cp.unquoteDepth;
  p.lastPrimaryParenthesized = cp.lastPrimaryParenthesized;
  p.lambdaTable = cp.lambdaTable;
}

// Iterative (walkPreOrder): loop bodies may nest deeper than the C stack allows.
void markNoVectorize(Node* node) {
  walkPreOrder(node, [](Node* n) {
    n->noVectorize = true;
    return true;
  });
}

NodeRef parseNoVectorizeLoop(Parser& p) {
  advance(p);
  if (checkToken(p, tkLParen)) {
    advance(p);
    expectToken(p, tkRParen, "')' to close @no_vectorize()");
  }
  if (checkToken(p, tkDirectiveClose)) advance(p);
  skipSeparators(p);
  if (!checkAnyToken(p, {tkWhile, tkFor, tkDo, tkLBrace}))
    err(p, "@no_vectorize inside a block must precede a loop (`for`, `while`, `do`)");
  NodeRef stmt = parseStatement(p);
  // The flag goes on the nodes below the statement as well, so loops nested in it carry it too.
  markNoVectorize(stmt.get());
  return stmt;
}

}  // namespace ombrix
