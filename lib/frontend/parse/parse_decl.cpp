// Declaration statements (let, local, static with frozen/final, typed
// declarations), export, register_patterns, select over channels and arena
// blocks: the statement forms the dispatcher hands over by their first token.
#include <string>
#include <utility>
#include <vector>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Words such as `recv` and `as` are matched by text because they arrive as ordinary names; the
// kind test keeps a string literal with the same text from matching.
bool isNameWord(const Token& t, std::string_view word) {
  return t.kind == tkName && t.text() == word;
}

// In dorrik a type written exactly `Bytes` is the frozen `bytes` type.
bool isCapitalBytes(const Parser& p, const TypeExprRef& t) {
  return p.dialect == dlDorrik && t && t->name == "Bytes" && t->params.empty();
}

}  // namespace

// Falls back to the number 0 for a null type, for one with parameters and for any name not listed.
// Only `str`, and `bytes` in dorrik, get a string literal.
NodeRef zeroValueForType(const TypeExpr* type, std::int64_t line, std::int64_t col,
                         const Parser& p) {
  if (type && type->params.empty() && !isNumericType(type)) {
    if (type->name == "str" || (type->name == "bytes" && p.dialect == dlDorrik))
      return newString("", line, col);
  }
  return newNumber(0, "0", line, col);
}

// Takes first as a zero-based start and back as the last character kept, counted from the end with
// 1 for the final one. For "hello", first 1 and back 2, the end is 5 - 2 + 1 = 4 and the result is
// "ell". The test of back comes first because the subtraction is unsigned and would wrap; a range
// that is empty or out of bounds gives an empty string.
std::string sliceStr(std::string_view text, std::size_t first, std::size_t back) {
  if (back > text.size() || first > text.size() - back + 1) return std::string();
  const std::size_t endExclusive = text.size() - back + 1;
  if (first >= endExclusive) return std::string();
  return std::string(text.substr(first, endExclusive - first));
}

// In this dialect `let` is an ordinary name, so it counts as a keyword only when another name
// follows. `let x` declares x, while `let = 5` still assigns to a variable called let.
bool atKelsoLet(const Parser& p) {
  return p.dialect == dlCommon2024 && isNameWord(currentToken(p), "let") &&
         peekTokenKind(p, 1) == tkName;
}

// Reads an optional storage keyword, then modifiers, then one name with its type and initializer.
// Only `local` goes on to further names after a comma.
NodeRef parseDeclaration(Parser& p) {
  const Token& first = currentToken(p);
  const std::int64_t firstLine = first.line, firstCol = first.col;
  NodeKind kind = nkLet;
  switch (first.kind) {
    case tkLocal:
      kind = nkLocal;
      advance(p);
      break;
    case tkStatic:
      kind = nkStatic;
      advance(p);
      break;
    case tkLet:
      advance(p);
      break;
    // A leading modifier stands in for the keyword. It is not consumed here, so the loop below can
    // record it, and the kind stays nkLet.
    case tkFrozen:
    case tkFinal:
      break;
    default:
      if (atKelsoLet(p))
        advance(p);
      else
        err(p, "expected identifier after declaration keyword");
  }

  bool frozenMod = false, finalMod = false;
  // Takes the modifiers in either order, each at most once. A repeated one ends the loop and then
  // fails the test for a name.
  for (;;) {
    if (checkToken(p, tkFrozen) && !frozenMod)
      frozenMod = true;
    else if (checkToken(p, tkFinal) && !finalMod)
      finalMod = true;
    else
      break;
    advance(p);
  }
  const char* keyword = kind == nkLet ? "let" : "static";

  NodeList decls;
  for (;;) {
    if (!checkToken(p, tkName)) err(p, "expected identifier after declaration keyword");
    const Token& nameTok = currentToken(p);
    const std::int64_t line = nameTok.line, col = nameTok.col;
    std::string name = expectName(p);

    TypeExprRef type;
    // Each name starts from the modifier alone, so freezing one name because of its `Bytes` type
    // does not carry over to the next in a `local` list.
    bool frozen = frozenMod;
    if (checkToken(p, tkColon)) {
      const Token& colon = currentToken(p);
      if (isPosixDialect(p.dialect))
        errAt(colon.line, colon.col, "type annotations are not valid in the posix dialect");
      advance(p);
      type = parseTypeExpr(p);
      if (isCapitalBytes(p, type)) {
        // The type is stored under its lower-case name, and the frozen flag keeps what the capital
        // letter said.
        type = newTypeExpr("bytes", {}, line, col);
        frozen = true;
      }
    }

    NodeRef init;
    bool zeroDefaulted = false;
    // Without `=`, the outcome depends on the kind. A typed `let` gets a zero value and is marked
    // as defaulted, a `local` keeps a null initializer, and a `static` is an error even when it
    // has a type.
    if (checkToken(p, tkAssign)) {
      advance(p);
      init = parseExpression(p, true);
    } else if (kind == nkLet && type) {
      init = zeroValueForType(type.get(), line, col, p);
      zeroDefaulted = true;
    } else if (kind != nkLocal) {
      err(p, std::string(keyword) + " declaration requires an initializer");
    }

    // An untyped name takes its type from the form of its initializer. A call to the built-in
    // `Bytes` makes it frozen bytes; a slice makes it bytes, frozen only if the modifier was
    // given.
    if (!type && init) {
      if (init->kind() == nkCall && init->callIsBuiltin() && init->callName() == "Bytes") {
        type = newTypeExpr("bytes", {}, line, col);
        frozen = true;
      } else if (init->kind() == nkSlice) {
        type = newTypeExpr("bytes", {}, line, col);
      }
    }
    // The name is recorded after its own initializer has been parsed but before the next name is
    // read, so in `local a = 1, b = a` a is already known when the initializer of b is parsed.
    p.declaredNames.insert(name);
    decls.push_back(
        newDeclaration(kind, name, init, line, col, type, zeroDefaulted, frozen, finalMod));

    // For the other kinds a comma is left unread for the caller to deal with.
    if (kind != nkLocal || !checkToken(p, tkComma)) break;
    advance(p);
  }
  // A single declaration is returned bare; a list becomes a block placed at the first token of the
  // statement.
  if (decls.size() == 1) return std::move(decls.front());
  return newBlock(std::move(decls), firstLine, firstCol);
}

// Reads `name: type` and stops before any `=`, giving a `let` marked as zero-defaulted.
// parseTypedStatement decides whether that node is kept.
NodeRef parseTypedDeclaration(Parser& p) {
  const Token& nameTok = currentToken(p);
  const std::int64_t line = nameTok.line, col = nameTok.col;
  std::string name = expectName(p);
  expectToken(p, tkColon, "':' after identifier in typed declaration");
  const Token& typeTok = currentToken(p);
  const std::int64_t typeLine = typeTok.line, typeCol = typeTok.col;
  TypeExprRef type = parseTypeExpr(p);
  bool frozen = false;
  if (isCapitalBytes(p, type)) {
    type = newTypeExpr("bytes", {}, typeLine, typeCol);
    frozen = true;
  }
  NodeRef init = zeroValueForType(type.get(), line, col, p);
  return newDeclaration(nkLet, name, init, line, col, type, true, frozen, false);
}

// With an initializer the declaration node is only a carrier: its name, type and type mode move to
// an assignment, and the node itself is not returned. For a frozen type, `x: Bytes = e` becomes a
// block that assigns e to x and then freezes x.
NodeRef parseTypedStatement(Parser& p) {
  NodeRef decl = parseTypedDeclaration(p);
  if (!checkToken(p, tkAssign)) return decl;
  advance(p);
  const std::int64_t line = decl->line, col = decl->col;
  // This reference points into decl, which has to stay alive until the last newVar below has used
  // it.
  const std::string& name = decl->declName();
  NodeRef assign = newAssign(aoAssign, newVar(name, line, col), parseExpression(p, true));
  assign->asgnDeclType() = decl->declType();
  assign->asgnDeclTypeMode() = decl->declTypeMode();
  NodeRef stmt = newExprStmt(assign);
  if (!decl->declFrozen()) return stmt;
  NodeList stmts;
  stmts.push_back(std::move(stmt));
  // The freeze has to follow the assignment, or x would be frozen before it received its value.
  stmts.push_back(newFreeze(newVar(name, line, col), line, col));
  return newBlock(std::move(stmts), line, col);
}

NodeRef parseExport(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  if (checkToken(p, tkLet)) advance(p);
  if (!checkAnyToken(p, {tkName, tkFuncName}))
    err(p, "`export` must be followed by a variable name, `let`, or `function`");
  std::string name = currentToken(p).text();
  NodeRef init;
  // For `export X = 1` the name is not consumed, so that parseStatement sees the whole assignment.
  // For a plain `export X` only the name is passed over and the initializer stays null.
  if (peekTokenKind(p, 1) == tkAssign) {
    init = parseStatement(p);
  } else {
    advance(p);
  }
  return newExport(name, init, line, col);
}

NodeRef parseRegisterPatterns(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  expectToken(p, tkLParen, "'(' after register_patterns");
  const Token& arg = currentToken(p);
  std::string target;
  bool isFile = false;
  // The token kind decides the meaning: a string names a file, a bare word a namespace. The text
  // is copied out before the parser advances.
  if (arg.kind == tkString) {
    target = arg.strVal();
    isFile = true;
  } else if (arg.kind == tkName || arg.kind == tkFuncName || arg.kind == tkBuiltin) {
    target = arg.text();
  } else {
    err(p, "expected namespace identifier or string literal in register_patterns");
  }
  advance(p);
  expectToken(p, tkRParen, "')' after register_patterns argument");
  return newRegisterPatterns(target, isFile, line, col);
}

NodeRef parseSelect(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  expectToken(p, tkLBrace, "'{' to start select body");
  std::vector<SelectGuard> guards;
  bool sawDefault = false;
  for (;;) {
    skipSeparators(p);
    // End of input leaves the loop as well, so an unclosed body is reported as a missing brace and
    // not as a bad guard.
    if (checkToken(p, tkRBrace) || checkToken(p, tkEof)) break;
    const Token& first = currentToken(p);
    SelectGuard g;
    g.sgLine = first.line;
    g.sgCol = first.col;
    if (first.kind == tkDefault) {
      if (sawDefault) err(p, "select: at most one 'default' guard is allowed");
      sawDefault = true;
      advance(p);
      expectToken(p, tkColon, "':' after 'default'");
      g.sgKind = sgkDefault;
      g.sgBlock = parseBlock(p);
    } else if (isNameWord(first, "recv") || (first.kind == tkFuncName && first.text() == "recv")) {
      // The guard word is accepted as a plain name or as a function name, whichever the lexer
      // produced before the parenthesis.
      advance(p);
      expectToken(p, tkLParen, "'(' after recv");
      g.sgKind = sgkRecv;
      g.sgChan = parseExpression(p, true);
      expectToken(p, tkRParen, "')' after recv channel expression");
      // The binding is required: `recv(ch) as m: { ... }` stores m in sgBind, and a recv guard
      // without a name is an error.
      if (!isNameWord(currentToken(p), "as"))
        err(p, "recv guard requires 'as NAME' to bind the received message");
      advance(p);
      if (!checkAnyToken(p, {tkName, tkFuncName})) err(p, "recv(...) as expects a binding name");
      g.sgBind = currentToken(p).text();
      advance(p);
      expectToken(p, tkColon, "':' after recv guard");
      g.sgBlock = parseBlock(p);
    } else if (isNameWord(first, "send") || (first.kind == tkFuncName && first.text() == "send")) {
      advance(p);
      expectToken(p, tkLParen, "'(' after send");
      g.sgKind = sgkSend;
      g.sgChan = parseExpression(p, true);
      expectToken(p, tkComma, "',' between send channel and value");
      g.sgValue = parseExpression(p, true);
      expectToken(p, tkRParen, "')' after send value expression");
      expectToken(p, tkColon, "':' after send guard");
      g.sgBlock = parseBlock(p);
    } else {
      err(p, "select guard must be recv(ch) as NAME, send(ch, expr), or default");
    }
    skipSeparators(p);
    guards.push_back(std::move(g));
  }
  expectToken(p, tkRBrace, "'}' to close select");
  // Tested after the closing brace, so `select { }` is well formed up to here and gets this
  // specific message.
  if (guards.empty()) err(p, "select must have at least one guard");
  return newSelect(std::move(guards), line, col);
}

// The caller must already have recognised the two opening words, since both are passed over
// unchecked. The block is then moved to the position of the first one, so messages point to the
// start of the statement.
NodeRef parseArenaBlock(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);  // with
  advance(p);  // arena
  NodeRef body = parseBlock(p);
  body->blkArena() = true;
  body->line = line;
  body->col = col;
  return body;
}

}  // namespace ombrix
