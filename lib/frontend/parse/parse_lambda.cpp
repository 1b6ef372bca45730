// The keyword form of anonymous functions: `lambda [name](params) [: type] { body }`,
// with typed and defaulted parameters, the implicit return of a one-expression
// body in the dorrik family, and the named form as an assignment.
#include <string>
#include <utility>

#include "frontend/parse/parser.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Expression kinds whose lone statement in a dorrik body is the lambda's
// value; calls, assignments and the like stay statements.
bool returnsImplicitly(NodeKind k) {
  switch (k) {
    case nkNumber:
    case nkString:
    case nkVar:
    case nkIndex:
    case nkBinary:
    case nkConcat:
    case nkUnary:
    case nkTernary:
    case nkRange:
    case nkIn:
    case nkLambda:
    case nkCollectionLit:
    case nkFieldAccess:
    case nkSlice:
      return true;
    default:
      return false;
  }
}

TypeExprRef parseAnnotation(Parser& p) {
  const Token& colon = currentToken(p);
  if (isPosixDialect(p.dialect))
    errAt(colon.line, colon.col, "type annotations are not valid in the posix dialect");
  advance(p);
  return parseTypeExpr(p);
}

// Binds the parameters for the body only, however the body parse ends.
class LambdaScope {
 public:
  LambdaScope(Parser& p, const StrList& params) : p_(p), saved_(p.lambdaTable) {
    p.lambdaTable.insert(params.begin(), params.end());
  }
  ~LambdaScope() { p_.lambdaTable = std::move(saved_); }
  LambdaScope(const LambdaScope&) = delete;
  LambdaScope& operator=(const LambdaScope&) = delete;

 private:
  Parser& p_;
  ParserNameSet saved_;
};

}  // namespace

NodeRef parseLambda(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  std::string name;
  if (checkAnyToken(p, {tkName, tkFuncName})) {
    name = currentToken(p).text();
    advance(p);
  }
  expectToken(p, tkLParen, "'(' for lambda parameters");
  StrList params;
  NodeList defaults;
  TypeList types;
  if (!checkToken(p, tkRParen)) {
    for (;;) {
      params.push_back(expectName(p));
      types.push_back(checkToken(p, tkColon) ? parseAnnotation(p) : TypeExprRef());
      NodeRef def;
      if (checkToken(p, tkAssign)) {
        advance(p);
        def = parseExpression(p, true);
      }
      defaults.push_back(std::move(def));
      if (!checkToken(p, tkComma)) break;
      advance(p);
    }
  }
  expectToken(p, tkRParen, "')' to close lambda parameters");
  TypeExprRef retType = checkToken(p, tkColon) ? parseAnnotation(p) : TypeExprRef();

  NodeRef body;
  {
    LambdaScope scope(p, params);
    body = parseBlock(p);
  }

  if (isDorrikFamily(p.dialect) && body->kind() == nkBlock && body->blkStmts().size() == 1) {
    NodeRef& only = body->blkStmts()[0];
    if (only && only->kind() == nkExprStmt) {
      NodeRef e = only->esExpr();
      if (e && returnsImplicitly(e->kind())) only = newReturn(e, e->line, e->col);
    }
  }

  NodeRef lam =
      newLambda(std::move(params), std::move(defaults), body, line, col, std::move(types), retType);
  if (name.empty()) return lam;
  return newAssign(aoAssign, newVar(name, line, col), lam);
}

}  // namespace ombrix
