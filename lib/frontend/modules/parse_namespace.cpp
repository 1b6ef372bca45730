// Namespace blocks: the name checks, the body's item loop with its three
// lowerings to start-up rules (exports, declarations, bare calls and
// assignments) and the assembly of the block's nodes.
#include "frontend/modules/parse_namespace.hpp"

#include <string>
#include <utility>

#include "frontend/modules/namespace_qualify.hpp"
#include "frontend/modules/parse_attributes.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "frontend/tree/syntax_records.hpp"

namespace ombrix {

namespace {

bool isNameLike(TokenKind k) { return k == tkName || k == tkFuncName || k == tkBuiltin; }

// Blocks nest by recursion; hostile nesting fails with an error instead of
// exhausting the stack. Shares the statement depth count.
constexpr std::int64_t kMaxNamespaceDepth = 1000;
struct NamespaceDepthGuard {
  Parser& p;
  explicit NamespaceDepthGuard(Parser& parser) : p(parser) {
    if (++p.statementDepth > kMaxNamespaceDepth) {
      --p.statementDepth;
      err(p, "namespace blocks nested too deeply (more than " + std::to_string(kMaxNamespaceDepth) +
                 " levels)");
    }
  }
  ~NamespaceDepthGuard() { --p.statementDepth; }
  NamespaceDepthGuard(const NamespaceDepthGuard&) = delete;
  NamespaceDepthGuard& operator=(const NamespaceDepthGuard&) = delete;
};

// A BEGIN rule (not written as BEGIN) running one statement at start-up.
NodeRef startupRuleOf(NodeRef stmt, std::int64_t line, std::int64_t col) {
  NodeList stmts;
  stmts.push_back(std::move(stmt));
  return startupRule(std::move(stmts), line, col);
}

// `let x = v` or `x: T [= v]` at the block's top level: a start-up
// assignment to the namespace's private variable. Marks are dropped, and so
// is the type, but for a collection or bytes type: without it the name's
// subscripts would take a value bound by a call for an array.
void lowerNamespaceDeclaration(Parser& p, NodeList& rules) {
  NodeRef decl;
  if (checkToken(p, tkLet) || atKelsoLet(p)) {
    decl = parseDeclaration(p);
  } else {
    decl = parseTypedDeclaration(p);
    if (checkToken(p, tkAssign)) {
      advance(p);
      decl->declInit() = parseExpression(p, true);
      decl->declZeroDefaulted() = false;
    }
  }
  if (!decl || decl->kind() != nkLet || !decl->declInit()) return;
  const std::int64_t line = decl->line, col = decl->col;
  NodeRef target = newVar(decl->declName(), line, col);
  target->nsPrivate() = true;
  NodeRef assign = newAssign(aoAssign, target, decl->declInit());
  if (decl->declType() && isCollectionOrBytesTypeName(decl->declType()->name))
    assign->asgnDeclType() = decl->declType();
  rules.push_back(startupRuleOf(newExprStmt(assign), line, col));
}

// `HATCH { ... }`: the actor's start rule; it takes no parameter list.
NodeRef parseHatchRule(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  if (checkToken(p, tkLParen))
    err(p,
        "HATCH takes no parameter list; move init parameters to `on_hatch(params)` "
        "(spawn args bind to it by name)");
  NodeRef action = parseBlock(p);
  return newRule(newPatHatch(line, col, {}), action, line, col);
}

// A bare call or assignment runs once at start-up; any other rule makes the
// block an actor.
void placeRule(NodeRef rule, NodeList& rules, NodeList& actorRules) {
  const Node* pattern = rule->rulePattern().get();
  if (!rule->ruleAction() && pattern && pattern->kind() == nkPatExpr) {
    const NodeRef& expr = pattern->peExpr();
    if (expr->kind() == nkCall || expr->kind() == nkAssign) {
      rules.push_back(startupRuleOf(newExprStmt(expr), expr->line, expr->col));
      return;
    }
  }
  actorRules.push_back(std::move(rule));
}

void parseNamespaceItem(Parser& p, const StrList& nsPath, NodeList& functions, NodeList& nested,
                        NodeList& rules, NodeList& actorRules) {
  const Token& tok = currentToken(p);
  switch (tok.kind) {
    case tkDirectiveCmd:
      err(p, ":>cmd has been removed; use procedural macros (macro <name>(...) / fn) instead");
    case tkDirectiveOverrideBuiltin:
      parseOverrideBuiltinInNamespace(p);
      return;
    case tkDirectiveWasmExport:
      parseWasmExport(p, functions, true);
      return;
    case tkAttribute:
      if (tok.text() == "wasm_export") {
        parseWasmExport(p, functions, true);
        return;
      }
      if (tok.text() == "no_vectorize") {
        parseNoVectorizeInNamespace(p, functions);
        return;
      }
      break;  // other attributes are read as a rule
    case tkFunction:
      functions.push_back(parseFunctionDef(p, true, false));
      return;
    case tkExport:
      parseExportItem(p, true, functions, rules);
      return;
    default:
      break;
  }
  if (atNamespaceStart(p)) {
    for (NodeRef& n : parseNamespaceBlock(p, nsPath)) nested.push_back(std::move(n));
    return;
  }
  switch (tok.kind) {
    case tkBegin:
    case tkEnd:
      rules.push_back(parseRule(p));
      return;
    case tkHatch:
      actorRules.push_back(parseHatchRule(p));
      return;
    case tkLocal:
    case tkStatic:
      err(p, "`local`/`static` are function-scoped and are not valid at a namespace's top level");
    default:
      break;
  }
  if (checkToken(p, tkLet) || atKelsoLet(p) ||
      (checkToken(p, tkName) && peekTokenKind(p, 1) == tkColon)) {
    lowerNamespaceDeclaration(p, rules);
    return;
  }
  placeRule(parseRule(p), rules, actorRules);
}

}  // namespace

NodeList parseNamespaceBlock(Parser& p, const StrList& path) {
  {
    const Token& kw = currentToken(p);
    if (isPosixDialect(p.dialect))
      errAt(kw.line, kw.col, "'namespace' blocks are not valid in the posix dialect");
  }
  advance(p);
  const Token& nameTok = currentToken(p);
  if (!isNameLike(nameTok.kind)) err(p, "namespace requires a name");
  const std::string name = nameTok.text();
  const std::int64_t line = nameTok.line, col = nameTok.col;
  if (name[0] == '_')
    err(p, "invalid namespace: namespace name '" + name + "' must not start with '_' (reserved)");
  if (name == "builtins") err(p, "invalid namespace: 'builtins' is a reserved namespace");
  advance(p);
  StrList nsPath = path;
  nsPath.push_back(name);
  expectToken(p, tkLBrace, "'{' after namespace name");

  NamespaceDepthGuard depth(p);
  NodeList functions, nested, rules, actorRules;
  parseNamespaceBody(p, nsPath, functions, nested, rules, actorRules);
  qualifyNamespaceMembers(p, nsPath, functions, rules, actorRules);
  addOnHatchRule(nsPath, functions, actorRules);

  NodeList out;
  out.reserve(functions.size() + nested.size() + rules.size() + 1);
  for (NodeRef& n : functions) out.push_back(std::move(n));
  for (NodeRef& n : nested) out.push_back(std::move(n));
  for (NodeRef& n : rules) out.push_back(std::move(n));
  if (!actorRules.empty())
    out.push_back(newNamespaceActor(std::move(nsPath), std::move(actorRules), line, col));
  return out;
}

void parseNamespaceBody(Parser& p, const StrList& nsPath, NodeList& functions, NodeList& nested,
                        NodeList& rules, NodeList& actorRules) {
  skipSeparators(p);
  while (!checkToken(p, tkRBrace) && !checkToken(p, tkEof)) {
    parseNamespaceItem(p, nsPath, functions, nested, rules, actorRules);
    skipSeparators(p);
  }
  expectToken(p, tkRBrace, "'}' to close namespace block");
}

}  // namespace ombrix
