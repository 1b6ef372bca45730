// Traits (named sets of method signatures, optionally with default bodies)
// and impl blocks (methods attached to a type, for a trait or inherent).
#include <string>
#include <utility>
#include <vector>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Parses trait declarations and impl blocks with the same loop: skip separators, require
// `function`, read one method, reject a repeated name. Trait methods go through a signature reader
// of their own, because the body is optional there; impl methods use the general function grammar
// and then receive the block's type parameters. A trait also registers its name with the parser
// and the shared context, whereas an impl only carries its names in its node, without looking them
// up.
bool isNameToken(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

// Compares names alone, so two methods differing only in their parameters still count as
// duplicates.
bool hasMethod(const NodeList& methods, const std::string& name) {
  for (const NodeRef& m : methods)
    if (m->fnName() == name) return true;
  return false;
}

// Null means no annotation, and nothing is consumed then. The posix error is placed on the colon
// itself.
TypeExprRef parseOptionalType(Parser& p) {
  if (!checkToken(p, tkColon)) return nullptr;
  const Token& colon = currentToken(p);
  if (isPosixDialect(p.dialect))
    errAt(colon.line, colon.col, "type annotations are not valid in the posix dialect");
  advance(p);
  return parseTypeExpr(p);
}

NodeRef parseTraitMethodSig(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  expectToken(p, tkFunction, "'function'");
  const Token& nameTok = currentToken(p);
  std::string name;
  // `exit` has a token kind of its own, so the dorrik family needs a separate case to allow it as
  // a method name.
  if (isNameToken(nameTok.kind))
    name = nameTok.text();
  else if (nameTok.kind == tkExit && isDorrikFamily(p.dialect))
    name = "exit";
  else
    err(p, "expected function name");
  advance(p);
  expectToken(p, tkLParen, "'(' after function name");
  StrList params;
  TypeList types;
  if (!checkToken(p, tkRParen)) {
    for (;;) {
      params.push_back(expectName(p));
      // Pushed even when null, so types[i] belongs to params[i].
      types.push_back(parseOptionalType(p));
      if (!checkToken(p, tkComma)) break;
      advance(p);
    }
  }
  expectToken(p, tkRParen, "')' to close parameter list");
  TypeExprRef retType;
  // Elsewhere the colon stays unread, and the trait's loop then rejects it because it is not
  // `function`.
  if (isExtendedDialect(p.dialect) && checkToken(p, tkColon)) {
    advance(p);
    retType = parseTypeExpr(p);
  }
  // Lets a default body open on a later line than its signature.
  skipSeparators(p);
  NodeRef body;
  if (checkToken(p, tkLBrace)) {
    // A default body is a function body: its lowerings get locals.
    const bool savedInFunction = p.inFunctionBody;
    p.inFunctionBody = true;
    // Restored on an exception as well, since a caller may catch the error and roll back, and
    // ParserCheckpoint does not hold this flag.
    try {
      body = parseBlock(p);
    } catch (...) {
      p.inFunctionBody = savedInFunction;
      throw;
    }
    p.inFunctionBody = savedInFunction;
  } else {
    skipSeparators(p);
  }
  // A null body marks a signature without a default.
  return newFunctionDef(name, std::move(params), body, line, col, std::move(types), retType);
}

}  // namespace

NodeRef parseTraitDecl(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  if (!isNameToken(currentKind(p))) err(p, "expected trait name");
  const std::string name = currentToken(p).text();
  advance(p);
  expectToken(p, tkLBrace, "'{' after trait name");
  skipSeparators(p);
  NodeList methods;
  while (!checkToken(p, tkRBrace) && !checkToken(p, tkEof)) {
    skipSeparators(p);
    if (checkToken(p, tkRBrace)) break;
    if (!checkToken(p, tkFunction)) err(p, "expected 'function' signature inside trait definition");
    NodeRef m = parseTraitMethodSig(p);
    if (hasMethod(methods, m->fnName()))
      err(p, "duplicate method '" + m->fnName() + "' in trait '" + name + "'");
    methods.push_back(std::move(m));
    skipSeparators(p);
  }
  expectToken(p, tkRBrace, "'}' to close trait declaration");
  expectDirectiveEnd(p, "trait");
  // traitNames belongs to this parser, while the declared type names are shared with included and
  // used files.
  p.traitNames.insert(name);
  if (p.shared) p.shared->declaredTypeNames.insert(name);
  return newTraitDef(name, std::move(methods), line, col);
}

NodeRef parseImplBlock(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  if (!isNameToken(currentKind(p))) err(p, "expected trait or type name in impl");
  std::string first = currentToken(p).text();
  advance(p);
  std::string traitName, typeName;
  bool inherent = true;
  const Token& maybeFor = currentToken(p);
  // Accepts `for` as a keyword token or as a plain name. `impl Show for Point` gives trait Show
  // and type Point; `impl Point` is inherent, with an empty trait name.
  if (maybeFor.kind == tkFor || (maybeFor.kind == tkName && maybeFor.text() == "for")) {
    advance(p);
    if (!isNameToken(currentKind(p))) err(p, "expected type name after 'for' in impl");
    traitName = std::move(first);
    typeName = currentToken(p).text();
    advance(p);
    inherent = false;
  } else {
    typeName = std::move(first);
  }
  // Read only after the type name, so `impl Show[T] for Point` takes Show as the type and fails at
  // `for`, where `{` is expected.
  std::vector<TypeParam> typeParams = parseTypeParams(p);
  expectToken(p, tkLBrace, "'{' after type name in impl");
  skipSeparators(p);
  NodeList methods;
  while (!checkToken(p, tkRBrace) && !checkToken(p, tkEof)) {
    skipSeparators(p);
    if (checkToken(p, tkRBrace)) break;
    if (!checkToken(p, tkFunction)) err(p, "expected 'function' definition inside impl block");
    NodeRef m = parseFunctionDef(p, true, false);
    if (hasMethod(methods, m->fnName()))
      err(p, "duplicate method '" + m->fnName() + "' in impl block for " +
                 (inherent ? std::string("inherent impl") : "trait '" + traitName + "'"));
    if (!typeParams.empty()) {
      // The method's own parameters win over the block's. With `[T, U]` on the block and `[U: Ord,
      // V]` on the method, the result is T, U: Ord, V: a replaced entry keeps its place and new
      // ones follow.
      std::vector<TypeParam> merged = typeParams;
      for (const TypeParam& own : m->typeParams) {
        bool replaced = false;
        for (TypeParam& t : merged) {
          if (t.name == own.name) {
            t = own;
            replaced = true;
            break;
          }
        }
        if (!replaced) merged.push_back(own);
      }
      m->typeParams = std::move(merged);
    }
    methods.push_back(std::move(m));
    skipSeparators(p);
  }
  expectToken(p, tkRBrace, "'}' to close impl block");
  expectDirectiveEnd(p, "impl");
  NodeRef impl = newImplDef(traitName, typeName, std::move(methods), line, col, {}, inherent);
  // Moved only now, because the loop copies this list for each method.
  impl->typeParams = std::move(typeParams);
  return impl;
}

}  // namespace ombrix
