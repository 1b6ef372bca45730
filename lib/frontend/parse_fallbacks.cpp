// Weak definitions of parser routines that belong with the parser's core:
// the type-expression readers function headers need, and the pre-scans the
// program driver runs. A strong definition elsewhere replaces each of them.
#include "frontend/node_ctors.hpp"
#include "frontend/parse_stmt.hpp"

namespace ombrix {

namespace {

bool isTypeNameToken(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

// One argument inside a type's brackets: a number (a lane count, a size) or a type.
TypeExprRef parseTypeArg(Parser& p) {
    const Token& t = currentToken(p);
    if (t.kind != tkNumber) return parseTypeExpr(p);
    TypeExprRef arg = newTypeExpr(t.numText(), {}, t.line, t.col);
    advance(p);
    return arg;
}

}  // namespace

[[gnu::weak]] std::vector<TypeParam> parseTypeParams(Parser& p) {
    std::vector<TypeParam> out;
    if (!isDorrikFamily(p.dialect) || !checkToken(p, tkLBracket)) return out;
    advance(p);
    while (!checkToken(p, tkRBracket) && !checkToken(p, tkEof)) {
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

[[gnu::weak]] TypeExprRef parseTypeExpr(Parser& p) {
    const Token& t = currentToken(p);
    if (!isTypeNameToken(t.kind)) err(p, "expected a type name");
    const std::string name = t.text();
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

}  // namespace ombrix
