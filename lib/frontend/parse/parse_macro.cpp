// The macro directives :>def, :>const and :>undef (named values that
// compile-time evaluation consults) and the condition of :>if and :>elif.
#include <string>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

std::string_view directiveText(TokenKind k) {
  switch (k) {
    case tkDirectiveConst:
      return ":>const";
    case tkDirectiveUndef:
      return ":>undef";
    default:
      return ":>def";
  }
}

}  // namespace

NodeRef parseMacroDirective(Parser& p) {
  const Token& tok = currentToken(p);
  const TokenKind kind = tok.kind;
  const std::int64_t line = tok.line, col = tok.col;
  if (p.dialect == dlDorrik)
    err(p, std::string(directiveText(kind)) +
               " (and `${...}`) in the dorrik dialect is retired; use a compile-time `macro` "
               "/ `comptime` (the dorrikin dialect still has :>def) instead (see COMPTIME.md)");
  advance(p);
  std::string name = expectName(p);
  if (kind == tkDirectiveUndef) {
    if (!atDirectiveStatementEnd(p)) err(p, "unexpected value after :>undef '" + name + "'");
    return newMacroUndef(name, line, col);
  }
  bool sawAssign = false;
  if (checkToken(p, tkAssign)) {
    advance(p);
    sawAssign = true;
  }
  std::string value = "1";
  if (atDirectiveStatementEnd(p)) {
    if (sawAssign || kind == tkDirectiveConst)
      err(p, "expected a value for " + std::string(directiveText(kind)) + " '" + name + "'");
  } else {
    const Token& v = currentToken(p);
    switch (v.kind) {
      case tkNumber:
        value = v.numText();
        break;
      case tkString:
        value = v.strVal();
        break;
      case tkName:
        value = v.text();
        break;
      case tkLet:
        value = "let";
        break;
      case tkLocal:
        value = "local";
        break;
      case tkStatic:
        value = "static";
        break;
      case tkCase:
        value = "case";
        break;
      case tkDefault:
        value = "default";
        break;
      default:
        err(p, "expected a number, string, or bareword macro value");
    }
    advance(p);
    if (!atDirectiveStatementEnd(p))
      err(p, "macro values must be a single number, string, or bareword");
  }
  return newMacroDef(name, value, kind == tkDirectiveConst, line, col);
}

NodeRef parseDirectiveCondition(Parser& p, std::string_view directive) {
  if (atDirectiveStatementEnd(p)) err(p, "expected a condition after :>" + std::string(directive));
  NodeRef cond = parseExpression(p, true);
  expectDirectiveEnd(p, directive);
  return cond;
}

}  // namespace ombrix
