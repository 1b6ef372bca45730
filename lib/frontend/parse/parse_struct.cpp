// Struct and enum declarations, recording what later parsing needs (field
// names, enum ordinals, variant members), plus the common directive-end check
// and the retired-directive error that every directive parser shares.
#include <string>
#include <utility>
#include <vector>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Reads a braced field or member list in one forward pass, collecting it in local lists, and
// touches the parser's tables once the closing brace and the directive end have been accepted, so
// a malformed declaration registers nothing. A struct yields one node. An enum without
// parenthesised members yields ordinals, while one with them also queues a struct node per member
// in pendingDecls. The directive-end check leaves the statement's terminator for the caller.
bool isNameToken(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

// A set insert, so repeating a name is harmless; a parser without a shared context records
// nothing.
void noteDeclaredType(Parser& p, const std::string& name) {
  if (p.shared) p.shared->declaredTypeNames.insert(name);
}

// ":>struct"/":>enum" are retired in dorrik; the keyword and the "#{." form
// stay.
void checkRetiredDirective(const Parser& p, TokenKind directive, std::string_view word) {
  const Token& t = currentToken(p);
  // The bare keyword has a different token kind and so passes; the text test then lets through a
  // directive token spelled `#{.`.
  if (p.dialect != dlDorrik || t.kind != directive || t.text() == "#{.") return;
  err(p, ":>" + std::string(word) + " in the dorrik dialect is retired; use the bare `" +
             std::string(word) + "` keyword instead (see COMPTIME.md)");
}

bool contains(const StrList& names, const std::string& name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// The comma is optional and may stand on either side of separators, so newline-separated fields
// and a trailing comma both work; a second comma is left to fail as a name.
void skipCommaAndSeparators(Parser& p) {
  skipSeparators(p);
  if (checkToken(p, tkComma)) {
    advance(p);
    skipSeparators(p);
  }
}

}  // namespace

bool atDirectiveStatementEnd(const Parser& p) {
  // `}` counts as an end, so a declaration may be the last thing in a block with no newline before
  // the brace.
  return checkAnyToken(p, {tkEof, tkNewline, tkDirectiveClose, tkRBrace, tkSemicolon});
}

void expectDirectiveEnd(Parser& p, std::string_view directive) {
  // Absent for the bare keyword form, which ends through this same check.
  if (checkToken(p, tkDirectiveClose)) advance(p);
  if (!atDirectiveStatementEnd(p))
    err(p, "unexpected trailing content after :>" + std::string(directive));
}

void retiredDirectiveError(const Parser& p, std::string_view what, std::string_view replacement) {
  err(p, std::string(what) + " is retired; use " + std::string(replacement) +
             " instead (see COMPTIME.md)");
}

NodeRef parseStructDecl(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  // Must run before the advance, since it judges the current token.
  checkRetiredDirective(p, tkDirectiveStruct, "struct");
  advance(p);
  std::string name = expectName(p);
  std::vector<TypeParam> typeParams = parseTypeParams(p);
  expectToken(p, tkLBrace, "'{' after struct name");
  skipSeparators(p);

  StrList fields;
  TypeList types;
  BoolList finals;
  // Stopping at end of input too keeps an unclosed declaration from looping and leaves the error
  // to the brace check below.
  while (!checkToken(p, tkRBrace) && !checkToken(p, tkEof)) {
    skipSeparators(p);
    if (checkToken(p, tkRBrace)) break;
    bool isFinal = false;
    if (checkToken(p, tkFinal)) {
      advance(p);
      isFinal = true;
    }
    std::string field = expectName(p);
    expectToken(p, tkColon, "':' after field name");
    TypeExprRef type = parseTypeExpr(p);
    if (contains(fields, field)) err(p, "Duplicate field '" + field + "' in struct declaration");
    // The three lists grow together: index i of each describes the same field.
    fields.push_back(std::move(field));
    types.push_back(std::move(type));
    finals.push_back(isFinal);
    skipCommaAndSeparators(p);
  }
  expectToken(p, tkRBrace, "'}' to close struct declaration");
  expectDirectiveEnd(p, "struct");

  // Copied here because the node below takes the list by move.
  p.structFields[name] = fields;
  noteDeclaredType(p, name);
  return newStructDef(name, std::move(fields), line, col, std::move(types), std::move(typeParams),
                      std::move(finals));
}

NodeRef parseEnumDecl(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  checkRetiredDirective(p, tkDirectiveEnum, "enum");
  advance(p);
  std::string name = expectName(p);
  std::vector<TypeParam> typeParams = parseTypeParams(p);
  expectToken(p, tkLBrace, "'{' after enum name");
  skipSeparators(p);

  struct Member {
    std::string name;
    StrList fields;
    TypeList types;
  };
  std::vector<Member> members;
  StrList memberNames;
  EnumMemberTable ordinals;
  std::int64_t nextOrdinal = 0;
  bool hasVariants = false;
  while (!checkToken(p, tkRBrace) && !checkToken(p, tkEof)) {
    skipSeparators(p);
    if (checkToken(p, tkRBrace)) break;
    // Wider than a plain name: a member may be spelled like a built-in or a function name.
    if (!isNameToken(currentKind(p))) err(p, "expected an enum member or variant name");
    Member m;
    m.name = currentToken(p).text();
    advance(p);
    if (contains(memberNames, m.name))
      err(p, "Duplicate member '" + m.name + "' in enum declaration");
    if (checkToken(p, tkLParen)) {
      advance(p);
      // Empty parentheses are accepted, and `A()` still makes the enum one with variants.
      if (!checkToken(p, tkRParen)) {
        for (;;) {
          std::string field = expectName(p);
          if (contains(m.fields, field))
            err(p, "duplicate field '" + field + "' in variant '" + m.name + "'");
          // Stays null for an untyped field but is pushed all the same, keeping types aligned with
          // fields.
          TypeExprRef type;
          if (checkToken(p, tkColon)) {
            advance(p);
            type = parseTypeExpr(p);
          }
          m.fields.push_back(std::move(field));
          m.types.push_back(std::move(type));
          if (!checkToken(p, tkComma)) break;
          advance(p);
        }
      }
      expectToken(p, tkRParen, "')' to close variant fields");
      hasVariants = true;
    } else {
      // Counts only members without parentheses: `A, B, C` gives 0, 1, 2. If another member has
      // parentheses, this table is dropped.
      ordinals[m.name] = nextOrdinal++;
    }
    memberNames.push_back(m.name);
    members.push_back(std::move(m));
    skipCommaAndSeparators(p);
  }
  expectToken(p, tkRBrace, "'}' to close enum declaration");
  expectDirectiveEnd(p, "enum");

  if (!hasVariants) {
    p.enumMembers[name] = std::move(ordinals);
  } else {
    // Members without parentheses become structs too: in `A, B(x)`, A gets an empty field list.
    // Each variant copies the type parameters, which the enum node takes by move at the end.
    for (Member& m : members) {
      p.structFields[m.name] = m.fields;
      noteDeclaredType(p, m.name);
      p.pendingDecls.push_back(
          newStructDef(m.name, std::move(m.fields), line, col, std::move(m.types), typeParams));
    }
    p.sumTypes[name] = memberNames;
  }
  noteDeclaredType(p, name);
  return newEnumDef(name, std::move(memberNames), line, col, std::move(typeParams));
}

}  // namespace ombrix
