// Type annotations and parameters: generic type parameters in brackets, one
// type expression and its arguments, and one function parameter with its
// passing mode. Function, struct, enum, impl, lambda and binding grammars share them.
#include <string>
#include <string_view>

#include "frontend/parse/parser.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

bool isTypeNameToken(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

struct ModeWord {
  InlineName<6> word;  // inline: a view is relocated data, written at every start
  ParamMode mode;
};
constexpr ModeWord kModeWords[] = {
    {"inout", pmInout}, {"alias", pmAlias}, {"copy", pmCopy}, {"borrow", pmBorrow}};

const ModeWord* findModeWord(std::string_view w) {
  for (const ModeWord& m : kModeWords)
    if (m.word.view() == w) return &m;
  return nullptr;
}

// The mode word at the cursor, or nil when the current token is no such word.
const ModeWord* modeWordAt(const Parser& p) {
  const Token& t = currentToken(p);
  return t.kind == tkName ? findModeWord(t.text()) : nullptr;
}

constexpr std::string_view kRetiredRef =
    "'ref' parameters are retired - use 'inout' (in-out), or 'alias'/'copy'/'borrow'";

[[noreturn]] void errUnknownMode(const Parser& p, const std::string& word) {
  err(p, "unknown parameter mode '" + word + "' (expected inout/alias/copy/borrow)");
}

}  // namespace

std::vector<TypeParam> parseTypeParams(Parser& p) {
  std::vector<TypeParam> out;
  if (!isDorrikFamily(p.dialect) || !checkToken(p, tkLBracket)) return out;
  advance(p);
  while (!checkAnyToken(p, {tkRBracket, tkEof})) {
    if (!checkToken(p, tkName)) err(p, "expected identifier in type parameter list");
    TypeParam tp;
    tp.name = expectName(p);
    if (checkToken(p, tkColon)) {
      advance(p);
      tp.bounds.push_back(expectName(p));
      while (checkToken(p, tkPlus)) {
        advance(p);
        tp.bounds.push_back(expectName(p));
      }
    }
    out.push_back(std::move(tp));
    if (checkToken(p, tkComma)) advance(p);
  }
  expectToken(p, tkRBracket, "']' to close type parameters");
  return out;
}

// Nested arguments recurse once per bracket level; the expression depth
// bound keeps hostile nesting an error instead of a stack overflow.
TypeExprRef parseTypeExpr(Parser& p) {
  const Token& t = currentToken(p);
  if (!isTypeNameToken(t.kind)) err(p, "expected a type name");
  ExpressionDepthGuard guard(p);
  const std::string& name = t.text();
  const std::int64_t line = t.line, col = t.col;
  advance(p);
  TypeList args;
  if (checkToken(p, tkLBracket)) {
    advance(p);
    args.push_back(parseTypeArg(p));
    while (checkToken(p, tkComma)) {
      advance(p);
      args.push_back(parseTypeArg(p));
    }
    expectToken(p, tkRBracket, "']' to close type parameters");
  }
  return newTypeExpr(name, std::move(args), line, col);
}

TypeExprRef parseTypeArg(Parser& p) {
  const Token& t = currentToken(p);
  if (t.kind != tkNumber) return parseTypeExpr(p);
  TypeExprRef arg = newTypeExpr(t.numText(), {}, t.line, t.col);
  advance(p);
  return arg;
}

void parseParam(Parser& p, ParamList& list) {
  // Two words in a row: the first must be a mode.
  const Token& first = currentToken(p);
  if (first.kind == tkName && isTypeNameToken(peekTokenKind(p, 1))) {
    if (first.text() == "ref") err(p, kRetiredRef);
    if (!findModeWord(first.text())) errUnknownMode(p, first.text());
  }
  ParamMode mode = pmDefault;
  bool modeGiven = false;
  if (const ModeWord* m = modeWordAt(p)) {
    mode = m->mode;
    modeGiven = true;
    advance(p);
  }
  std::string name = expectName(p);
  TypeExprRef type;
  if (checkToken(p, tkColon)) {
    const Token& colon = currentToken(p);
    if (isPosixDialect(p.dialect))
      errAt(colon.line, colon.col, "type annotations are not valid in the posix dialect");
    advance(p);
    const Token& t = currentToken(p);
    if (t.kind == tkName && t.text() == "ref") err(p, kRetiredRef);
    if (const ModeWord* m = modeWordAt(p)) {
      if (modeGiven) err(p, "parameter intent specified twice");
      mode = m->mode;
      advance(p);
      if (isTypeNameToken(currentKind(p))) type = parseTypeExpr(p);
    } else if (isTypeNameToken(t.kind)) {
      if (isTypeNameToken(peekTokenKind(p, 1)) || t.text() == "inot") errUnknownMode(p, t.text());
      type = parseTypeExpr(p);
    }
  }
  list.names.push_back(std::move(name));
  list.types.push_back(std::move(type));
  list.modes.push_back(mode);
}

}  // namespace ombrix
