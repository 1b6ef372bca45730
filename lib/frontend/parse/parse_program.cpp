// The program parse driver and the top-level item dispatcher: pre-scans, the
// item loop, the post-passes over the items (test runner rule, unique
// pattern names, source-file stamping) and the program node.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "frontend/modules/coprocess_prelude.hpp"
#include "frontend/modules/file_alias.hpp"
#include "frontend/modules/include_files.hpp"
#include "frontend/modules/module_load.hpp"
#include "frontend/modules/namespace_owner.hpp"
#include "frontend/modules/parse_attributes.hpp"
#include "frontend/modules/parse_library.hpp"
#include "frontend/modules/parse_namespace.hpp"
#include "frontend/modules/parse_tests.hpp"
#include "frontend/modules/use_items.hpp"
#include "frontend/parse/parse_entry.hpp"
#include "frontend/parse/parse_stmt.hpp"
#include "frontend/tree/ast_walk.hpp"
#include "frontend/tree/node_ctors.hpp"

namespace ombrix {

namespace {

// Parses a whole source into a program node. parseProgram sets up the shared state, runs scans
// over the tokens, then calls parseTopLevelItem until the end of input and finishes with passes
// over the collected items. parseTopLevelItem recognises an item by its first tokens, trying the
// special forms before it falls back to an AWK rule. Work that must happen once at start-up, such
// as top-level initializers, exports and bare dorrik-family calls, is wrapped by startupRule into
// BEGIN rules. The functions share one cursor, p.pos, and each item parser must leave it just past
// what it read.
bool isNameWord(const Token& t, std::string_view word) {
  return t.kind == tkName && t.text() == word;
}

bool isCallableName(const Token& t, std::string_view word) {
  return (t.kind == tkName || t.kind == tkFuncName) && t.text() == word;
}

bool isNameOrFunc(TokenKind k) { return k == tkName || k == tkFuncName; }

// `let` arrives as an ordinary name here, so it opens a declaration just when another name
// follows; `let = 5` stays an assignment to a variable called let.
bool kelsoLetAhead(const Parser& p) {
  return p.dialect == dlCommon2024 && isNameWord(currentToken(p), "let") &&
         peekTokenKind(p, 1) == tkName;
}

bool atTopLevelDeclaration(const Parser& p) {
  const TokenKind k = currentKind(p);
  if (k == tkLet || kelsoLetAhead(p)) return true;
  if ((k == tkFrozen || k == tkFinal) && isDorrikFamily(p.dialect)) return true;
  return k == tkName && peekTokenKind(p, 1) == tkColon;
}

// dorrik family: a call or assignment written alone at the top level runs
// once before input is read instead of being tested against every record.
NodeRef lowerActionlessRule(const Parser& p, NodeRef rule) {
  if (!isDorrikFamily(p.dialect) || rule->ruleAction()) return rule;
  const NodeRef& pattern = rule->rulePattern();
  if (pattern->kind() != nkPatExpr) return rule;
  const NodeRef& expr = pattern->peExpr();
  // Other expressions keep AWK's meaning: `$1 > 3` alone still tests each record, while `f(1)` or
  // `n = 5` moves to start-up.
  if (expr->kind() != nkCall && expr->kind() != nkAssign) return rule;
  return startupRule({newExprStmt(expr)}, expr->line, expr->col);
}

// `BEGIN { exit tally_run() }`, appended when a test run declared tests.
NodeRef testRunnerRule() {
  NodeRef run = newCall("tally_run", {}, false, 0, 0);
  return startupRule({newExit(run, 0, 0)}, 0, 0);
}

// Looks at the listed items alone, not at rules nested inside other nodes. Unnamed rules may
// repeat freely.
void checkUniquePatternNames(const Parser& p, const NodeList& items) {
  std::unordered_set<std::string> seen;
  for (const NodeRef& item : items) {
    if (item->kind() != nkRule || item->ruleName().empty()) continue;
    if (!seen.insert(item->ruleName()).second)
      err(p, "duplicate pattern name '" + item->ruleName() + "'");
  }
}

// Needs p.shared to be set. It matches tokens, not calls, so a variable with a support name counts
// as use too. The prelude's own source is left out, so that the names in it do not ask for the
// prelude again.
void scanForCoprocessUse(Parser& p) {
  if (p.shared->usesCoprocess || p.srcFile == "<coprocess-prelude>") return;
  for (const Token& t : p.tokens) {
    if ((t.kind == tkName || t.kind == tkFuncName) && isCoprocessSupportName(t.text())) {
      p.shared->usesCoprocess = true;
      return;
    }
  }
}

bool isSeparator(TokenKind k) {
  return k == tkNewline || k == tkDirectiveClose || k == tkSemicolon;
}

}  // namespace

// A BEGIN rule (not written as BEGIN) that runs `stmts` once at start-up.
NodeRef startupRule(NodeList stmts, std::int64_t line, std::int64_t col) {
  NodeRef action = newBlock(std::move(stmts), line, col);
  return newRule(newPatBegin(line, col, false), action, line, col);
}

// An exported function goes to `functions`; any other export becomes a start-up rule in `rules`.
// The top level passes the same list for both.
void parseExportItem(Parser& p, bool inNamespace, NodeList& functions, NodeList& rules) {
  if (peekTokenKind(p, 1) == tkFunction) {
    functions.push_back(parseExportedFunction(p, inNamespace));
    return;
  }
  NodeRef e = parseExport(p);
  const std::int64_t line = e->line, col = e->col;
  NodeList stmts;
  stmts.push_back(std::move(e));
  rules.push_back(startupRule(std::move(stmts), line, col));
}

// -------------------------------------------------------- item dispatcher

bool atNamespaceStart(const Parser& p) {
  if (checkToken(p, tkNamespace)) return true;
  // Here `namespace` can arrive as an ordinary name, so three tokens decide: `namespace`, a name,
  // and `{`. A variable called namespace still works.
  if (p.dialect != dlCommon2024 || !isNameWord(currentToken(p), "namespace")) return false;
  const TokenKind next = peekTokenKind(p, 1);
  return (next == tkName || next == tkFuncName || next == tkBuiltin) &&
         peekTokenKind(p, 2) == tkLBrace;
}

// The declarations and directives that read the same at the top level and in
// the body of a top-level :>if; false when the current token starts none.
bool parseTopLevelDeclItem(Parser& p, NodeList& out) {
  switch (currentToken(p).kind) {
    case tkStructKw:
    case tkDirectiveStruct:
      out.push_back(parseStructDecl(p));
      return true;
    case tkEnumKw:
    case tkDirectiveEnum:
      out.push_back(parseEnumDecl(p));
      return true;
    case tkTrait:
      out.push_back(parseTraitDecl(p));
      return true;
    case tkImpl:
      out.push_back(parseImplBlock(p));
      return true;
    case tkDirectiveDef:
    case tkDirectiveConst:
    case tkDirectiveUndef:
      out.push_back(parseMacroDirective(p));
      return true;
    case tkPragmaKw:
    case tkDirectiveError:
    case tkDirectiveRequireEnv:
    case tkDirectiveDnl:
    case tkDirectivePragma:
    case tkDirectiveDebug:
      out.push_back(parseDirectiveStmt(p, true));
      return true;
    case tkDirectiveAssert:
      err(p, ":>assert is a runtime statement and is not valid at top level");
    default:
      return false;
  }
}

// Parses one item and appends what it yields: nothing for an alias or a library descriptor,
// possibly several nodes for a `use` or an include. The order of tests matters, because many forms
// begin with tokens that could also start a rule, so parseRule is the last resort.
void parseTopLevelItem(Parser& p, NodeList& items) {
  const Token& tok = currentToken(p);
  const TokenKind k = tok.kind;
  const Dialect d = p.dialect;
  const bool dorrik = d == dlDorrik;
  const bool family = isDorrikFamily(d);

  if (k == tkDirectiveOverrideBuiltin) return parseOverrideBuiltin(p, items);
  if (k == tkDirectiveWasmExport || (k == tkAttribute && tok.text() == "wasm_export"))
    return parseWasmExport(p, items, false);
  if (k == tkAttribute && tok.text() == "no_vectorize") return parseNoVectorize(p, items);
  if (dorrik) {
    // `test`, `setup`, `teardown` and `library` are not reserved, so the tokens after them decide:
    // `test "a" {` opens a test block, while `test = 1` goes on to the rule path.
    const Token& next = peekToken(p, 1);
    if (isNameWord(tok, "test") && next.kind == tkString) {
      const Token& third = peekToken(p, 2);
      if (third.kind == tkLBrace || isCallableName(third, "tags")) return parseTestBlock(p, items);
    }
    if ((isNameWord(tok, "setup") || isNameWord(tok, "teardown")) && next.kind == tkLBrace)
      return parseTestFixture(p, items);
    if (isCallableName(tok, "library") && isNameOrFunc(next.kind) &&
        peekTokenKind(p, 2) == tkLBrace)
      return parseLibraryDescriptor(p);
  }
  if (k == tkFunction) {
    items.push_back(parseFunctionDef(p, false, false));
    return;
  }
  if (k == tkMacro && family) {
    items.push_back(parseFunctionDef(p, false, true));
    return;
  }
  if (k == tkMacroCall && family) {
    items.push_back(parsePrimary(p));
    return;
  }
  // wasm_export and no_vectorize were taken above, so any other attribute is read as a type
  // annotation in dorrik.
  if (k == tkAttribute && dorrik) return parseTypeAnnotation(p, items);
  if (k == tkExport) return parseExportItem(p, false, items, items);
  if (k == tkExtern) {
    for (NodeRef& n : parseExternGroup(p)) items.push_back(std::move(n));
    return;
  }
  if (k == tkDirectiveIf) {
    items.push_back(parseCompileIf(p, true));
    return;
  }
  if (k == tkDirectiveInc || k == tkDirectiveNinc) {
    for (NodeRef& n : parseIncludeDirective(p, k == tkDirectiveNinc)) items.push_back(std::move(n));
    return;
  }
  if (isUseStatementStart(p) || k == tkDirectiveUse) {
    for (NodeRef& n : parseUseItem(p, k == tkDirectiveUse)) items.push_back(std::move(n));
    return;
  }
  if (isAliasStatementStart(p)) return parseAliasStatement(p);
  if (k == tkDirectiveCmd)
    err(p, ":>cmd has been removed; use procedural macros (macro <name>(...) / fn) instead");
  if (atNamespaceStart(p)) {
    for (NodeRef& n : parseNamespaceBlock(p, {})) items.push_back(std::move(n));
    return;
  }
  if (dorrik && isCallableName(tok, "register_patterns")) {
    items.push_back(parseRegisterPatterns(p));
    return;
  }
  if (parseTopLevelDeclItem(p, items)) return;
  switch (k) {
    case tkDirectiveElif:
      err(p, ":>elif without matching :>if");
    case tkDirectiveElse:
      err(p, ":>else without matching :>if");
    case tkDirectiveEnd:
      err(p, ":>end without matching :>if");
    default:
      break;
  }
  if (atPosixLet(p)) errAt(tok.line, tok.col, "'let' is not valid in the posix dialect");
  if (atPosixNamespace(p))
    errAt(tok.line, tok.col, "'namespace' blocks are not valid in the posix dialect");
  if (atTopLevelDeclaration(p)) {
    // atTopLevelDeclaration accepts `x: int` in every dialect, so posix programs are turned away
    // here, with the error placed at the name.
    if (isPosixDialect(d) && k == tkName && peekTokenKind(p, 1) == tkColon)
      errAt(tok.line, tok.col, "type annotations are not valid in the posix dialect");
    parseTopLevelDeclaration(p, items);
    return;
  }
  if (k == tkWhen && dorrik) {
    // A chain recorded in p.whenChains is settled now; otherwise the whole chain is kept in the
    // tree as a compile-if.
    if (takeChosenWhen(p, items)) return;
    items.push_back(parseTopLevelWhen(p));
    return;
  }
  items.push_back(lowerActionlessRule(p, parseRule(p)));
}

void parseTopLevelDeclaration(Parser& p, NodeList& items) {
  if (checkAnyToken(p, {tkLet, tkFrozen, tkFinal}) || atKelsoLet(p)) {
    lowerTopLevelDeclaration(parseDeclaration(p), items);
    return;
  }
  // At the top level the typed form may carry an initializer: `x: int = 5`.
  // Without one it declares the type only and yields no item.
  NodeRef decl = parseTypedDeclaration(p);
  if (!checkToken(p, tkAssign)) return;
  advance(p);
  decl->declInit() = parseExpression(p, true);
  decl->declZeroDefaulted() = false;
  lowerTopLevelDeclaration(decl, items);
}

// Turns a declaration into a start-up assignment. The declaration node is dropped, so its type,
// type mode and final flag are copied to the assignment. Without an initializer nothing is
// emitted.
void lowerTopLevelDeclaration(const NodeRef& decl, NodeList& items) {
  if (!decl || decl->kind() != nkLet || !decl->declInit()) return;
  const std::int64_t line = decl->line, col = decl->col;
  const std::string& name = decl->declName();
  NodeRef assign = newAssign(aoAssign, newVar(name, line, col), decl->declInit());
  assign->asgnDeclType() = decl->declType();
  assign->asgnDeclTypeMode() = decl->declTypeMode();
  assign->asgnFinalDecl() = decl->declFinal();
  NodeList stmts;
  stmts.push_back(newExprStmt(assign));
  // The freeze must follow the assignment: a frozen n with initializer 3 becomes one start-up rule
  // that sets n to 3 and then freezes it.
  if (decl->declFrozen()) stmts.push_back(newFreeze(newVar(name, line, col), line, col));
  items.push_back(startupRule(std::move(stmts), line, col));
}

NodeList parseItemBlock(Parser& p) {
  expectToken(p, tkLBrace, "'{'");
  skipSeparators(p);
  NodeList items;
  // End of input also stops the loop, so a missing '}' is reported by expectToken below.
  while (!checkToken(p, tkRBrace) && !checkToken(p, tkEof)) {
    parseTopLevelItem(p, items);
    skipSeparators(p);
  }
  expectToken(p, tkRBrace, "'}'");
  return items;
}

// Handles a chain recorded under the token position of its `when`. Returns false with the cursor
// untouched if there is none. A negative `taken` means no branch was chosen: the chain is skipped
// and adds no items.
bool takeChosenWhen(Parser& p, NodeList& items) {
  auto chain = p.whenChains.find(p.pos);
  if (chain == p.whenChains.end()) return false;
  const WhenChain& c = chain->second;
  if (c.taken >= 0) {
    const auto [open, close] = c.bodies[static_cast<std::size_t>(c.taken)];
    // Jumps to the chosen branch's '{', past the conditions; the other branches are not parsed.
    p.pos = open;
    NodeList body = parseItemBlock(p);
    // parseItemBlock ends one past the '}' it matched. With close at 20 the cursor must be 21;
    // otherwise the block and the recorded branch disagree.
    if (p.pos != close + 1) err(p, "expected the end of the when branch");
    for (NodeRef& n : body) items.push_back(std::move(n));
  }
  p.pos = c.end;
  return true;
}

NodeRef parseTopLevelWhen(Parser& p) {
  const Token& kw = currentToken(p);
  const std::int64_t line = kw.line, col = kw.col;
  advance(p);
  NodeList conds;
  std::vector<NodeList> bodies;
  conds.push_back(parseExpression(p, true));
  bodies.push_back(parseItemBlock(p));
  std::int64_t mark = p.pos;
  for (;;) {
    // Newlines may stand before elif or else, so they are skipped to look ahead; mark allows going
    // back when no branch follows.
    mark = p.pos;
    skipSeparators(p);
    if (!checkToken(p, tkElif)) break;
    advance(p);
    conds.push_back(parseExpression(p, true));
    bodies.push_back(parseItemBlock(p));
  }
  if (checkToken(p, tkElse)) {
    advance(p);
    // A null condition marks the else branch and keeps conds and bodies the same length: when,
    // elif, else gives 3 of each.
    conds.push_back(NodeRef());
    bodies.push_back(parseItemBlock(p));
  } else {
    p.pos = mark;  // the separators belong to the caller
  }
  return newCompileIf(std::move(conds), std::move(bodies), line, col, true);
}

// ------------------------------------------------------------ the driver

void applyCoopStackGrants(const NodeList& items,
                          const std::unordered_map<std::string, std::int64_t>& grants) {
  if (grants.empty()) return;
  for (const NodeRef& item : items) {
    walkPreOrder(item.get(), [&grants](Node* n) {
      // Fills in a stack size just where the hatch has none (0), so a size it already carries wins
      // over the grant for its namespace.
      if (n->kind() == nkHatch && !n->hatchIsFn() && n->hatchStackMiB() == 0 &&
          n->hatchCarrier() == "coop") {
        auto grant = grants.find(n->hatchNs());
        if (grant != grants.end()) n->hatchStackMiB() = grant->second;
      }
      return true;
    });
  }
}

// Gives each unstamped node the file name of its nearest stamped ancestor, or srcFile if there is
// none. Nodes already stamped keep their name and pass it down, so a subtree from b.awk inside
// a.awk stays b.awk.
void stampSrcFile(Node* node, const std::string& srcFile) {
  if (!node) return;
  // Explicit work stack: statement chains may be far deeper than the C
  // stack allows for recursion.
  struct Work {
    Node* node;
    // Points at the caller's string or at the parent node's srcFile field, so the nodes must stay
    // in place during the walk.
    const std::string* inherited;
  };
  std::vector<Work> stack;
  stack.reserve(16);  // one allocation for the usual depth, not a growth per level
  stack.push_back({node, &srcFile});
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    if (w.node->srcFile.empty()) w.node->srcFile = *w.inherited;
    const std::string* mine = &w.node->srcFile;
    forEachChild(w.node, [&](Node* child) {
      if (child) stack.push_back({child, mine});  // a bodiless method has none
    });
  }
}

NodeRef parseProgram(Parser& p) {
  // A Parser that arrives with shared state belongs to an enclosing parse. Only the outermost one
  // creates that state and runs the steps that need the merged program, such as the check for
  // unique pattern names.
  const bool topLevel = !p.shared;
  if (topLevel) {
    p.shared = std::make_shared<ParseShared>();
    p.shared->assurance = defaultAssurance();
  }
  prescanProfilePragmas(p);
  if (p.shared->assurance.profile != 0 && !p.skipCapabilityScan) checkTokenCapabilities(p);
  scanForCoprocessUse(p);
  prescanTypeDecls(p);

  // The type pre-scan's predeclared structs (Some, None, Ok, Err) come
  // before everything the source declares.
  NodeList items = p.predeclaredNodes;
  while (isSeparator(currentKind(p)) && !checkToken(p, tkEof)) advance(p);
  while (!checkToken(p, tkEof)) {
    parseTopLevelItem(p, items);
    skipSeparators(p);
  }
  // Read after the loop, so declarations queued while items were parsed are included.
  for (const NodeRef& d : p.pendingDecls) items.push_back(d);

  // Tested after the loop, because a nested parse that shares this state may also have set the
  // flag. Adding the prelude at the outermost level alone keeps it to one copy, in front of the
  // program's items.
  if (topLevel && p.shared->usesCoprocess) {
    NodeList prelude = parseCoprocessPrelude(p.dialect);
    items.insert(items.begin(), prelude.begin(), prelude.end());
  }
  if (topLevel && p.testMode && p.hasTests) items.push_back(testRunnerRule());
  resolveFileAliases(items, p.aliases);
  applyCoopStackGrants(items, p.shared->useStackMiB);
  if (topLevel) {
    checkUniquePatternNames(p, items);
    resolveNamespaceOwners(items);
  }
  // Comes after the prelude and the runner rule are in; items that already carry a file name keep
  // it.
  if (!p.srcFile.empty()) {
    for (const NodeRef& item : items) stampSrcFile(item.get(), p.srcFile);
  }
  return newProgram(std::move(items), p.warnings, p.srcFile, {}, p.libraries);
}

}  // namespace ombrix
