// Rules (pattern-action pairs with BEGIN, END, signal, expression, range and
// positional-field patterns) and function, macro and exported function
// definitions with the pending override and WebAssembly-export attributes.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "frontend/parse/parse_stmt.hpp"
#include "frontend/registry/builtin_names.hpp"
#include "frontend/tree/node_ctors.hpp"
#include "runtime/text/packed_names.hpp"

namespace ombrix {

namespace {

// Asks the parser's own set first and then the shared one; a null p.shared counts as having no
// overrides. parseFunctionDef uses the answer twice, to let a built-in's name through and to set
// the flag on the finished node.
bool isOverridden(const Parser& p, const std::string& name) {
  if (p.overriddenBuiltins.count(name)) return true;
  return p.shared && p.shared->sharedOverriddenBuiltins.count(name);
}

// Restores the body-scoped parser fields however the body parse ends.
struct BodyScope {
  Parser& p;
  ParserNameSet savedParams;
  bool savedInMacro;
  bool savedInFunction;

  // The old parameter set is moved out before the new one is moved in, so a nested body sees its
  // own parameters and not those of the enclosing definition. The three saves are member
  // initialisers and so run before the writes to p.
  BodyScope(Parser& parser, ParserNameSet params, bool isMacro)
      : p(parser),
        savedParams(std::move(parser.paramNames)),
        savedInMacro(parser.inMacroBody),
        savedInFunction(parser.inFunctionBody) {
    p.paramNames = std::move(params);
    // Set here but not cleared for a function, so a function defined inside a macro body still
    // counts as being in the macro. inFunctionBody, by contrast, is replaced outright.
    if (isMacro) p.inMacroBody = true;
    // A macro's quoted code may be spliced outside any function.
    p.inFunctionBody = !isMacro;
  }
  ~BodyScope() {
    p.paramNames = std::move(savedParams);
    p.inMacroBody = savedInMacro;
    p.inFunctionBody = savedInFunction;
  }
  BodyScope(const BodyScope&) = delete;
  BodyScope& operator=(const BodyScope&) = delete;
};

// The special variables a parameter may not name: a store to one re-splits
// the record or changes how numbers print, which a parameter of that name
// would take from the body without a word.
constexpr std::string_view kUnshadowableSpecialList[] = {"NF", "FS", "RS", "CONVFMT", "OFMT"};
// Packed: a table of views is relocated data, written at every start.
constexpr auto kUnshadowableSpecials = packNames<kUnshadowableSpecialList>();

}  // namespace

// ------------------------------------------------------------ functions

NodeRef parseFunctionDef(Parser& p) { return parseFunctionDef(p, false, false); }

// Takes the pending attributes, reads the keyword and name, settles the override, reads type
// parameters, parameters and return type, then parses the body under a BodyScope. qualified lets a
// built-in's name through without an override and keeps fnOverrideBuiltin false; isMacro selects
// the expected keyword and drops the special-variable check.
NodeRef parseFunctionDef(Parser& p, bool qualified, bool isMacro) {
  const Token& kw = currentToken(p);
  // Copied now because the node is built after the body, when the parser already stands past the
  // closing brace.
  const std::int64_t line = kw.line, col = kw.col;
  const std::string srcFile = kw.srcFile;

  // The pending attributes belong to this definition even if it fails.
  const bool overridePending = p.overridePending;
  const bool wasmPending = p.pendingExport;
  // Moving from a string leaves its content unspecified, which is why the field is also cleared
  // below.
  const std::string wasmName = std::move(p.pendingExportName);
  p.overridePending = false;
  p.pendingExport = false;
  p.pendingExportName.clear();
  p.pendingFunctionPragma = false;

  if (isMacro)
    expectToken(p, tkMacro, "'macro'");
  else
    expectToken(p, tkFunction, "'function'");

  const Token& nameTok = currentToken(p);
  bool overrideOk = overridePending;
  // Without a pending attribute, a built-in that was overridden earlier, in this parser or through
  // the shared set, may still be defined.
  if (!overrideOk && nameTok.kind == tkBuiltin) overrideOk = isOverridden(p, nameTok.text());
  if (nameTok.kind == tkBuiltin && !qualified && !overrideOk)
    err(p,
        "cannot redefine built-in function '" + nameTok.text() + "' without ':>override_builtin'");
  std::string name;
  if (nameTok.kind == tkFuncName || nameTok.kind == tkName ||
      (nameTok.kind == tkBuiltin && (qualified || overrideOk)))
    name = nameTok.text();
  else if (nameTok.kind == tkExit && isDorrikFamily(p.dialect))
    name = "exit";
  else
    err(p, "expected function name");
  advance(p);

  bool overrideApplied = false;
  if (overridePending) {
    if (!isBuiltinName(name, p.dialect))
      errAt(line, col,
            "':>override_builtin' on '" + name + "': '" + name + "' is not a built-in function");
    // Recorded before the parameters and body are read, so isOverridden already answers true for
    // the name while they are parsed. The entry stays even if the rest of the definition fails.
    p.overriddenBuiltins.insert(name);
    if (p.shared) p.shared->sharedOverriddenBuiltins.insert(name);
    overrideApplied = true;
  } else {
    overrideApplied = isOverridden(p, name);
  }

  std::vector<TypeParam> typeParams = parseTypeParams(p);

  expectToken(p, tkLParen, "'(' after function name");
  ParamList params;
  // In AWK a parameter named twice, or named like its function, would hide
  // an argument or the function itself (dorrik keeps the first of a repeated
  // name, and its functions are values).
  auto nextParam = [&] {
    const Token& at = currentToken(p);
    // Taken before parseParam moves on, so the errors below point at the start of the parameter.
    const std::int64_t pline = at.line, pcol = at.col;
    parseParam(p, params);
    if (!isMacro && kUnshadowableSpecials.contains(params.names.back()))
      errAt(pline, pcol,
            "function '" + name + "': can't use the special variable '" + params.names.back() +
                "' as a parameter");
    if (p.dialect == dlDorrik) return;
    const std::string& pname = params.names.back();
    // The search stops one short of the end because the last entry is the parameter just read and
    // would match itself. For a, b, a the new a is compared with a and b, and the first one
    // matches.
    if (std::find(params.names.begin(), params.names.end() - 1, pname) != params.names.end() - 1)
      errAt(pline, pcol, "function '" + name + "': parameter '" + pname + "' is given twice");
    if (pname == name)
      errAt(pline, pcol, "function '" + name + "': can't use the function's name as a parameter");
  };
  if (!checkToken(p, tkRParen)) {
    nextParam();
    while (checkToken(p, tkComma)) {
      advance(p);
      nextParam();
    }
  }
  expectToken(p, tkRParen, "')' to close parameter list");

  TypeExprRef retType;
  if (checkToken(p, tkColon)) {
    const Token& colon = currentToken(p);
    if (isPosixDialect(p.dialect))
      errAt(colon.line, colon.col, "type annotations are not valid in the posix dialect");
    advance(p);
    retType = parseTypeExpr(p);
  }

  // AWK allows line ends between the parameter list and the body's `{`.
  if (checkToken(p, tkNewline) && peekTokenKind(p, 1) == tkLBrace) skipNewlines(p);

  NodeRef body;
  {
    // Built from params.names before that list is moved into the node below. The extra braces end
    // the scope, and so restore the outer fields, as soon as the body is read.
    BodyScope scope(p, ParserNameSet(params.names.begin(), params.names.end()), isMacro);
    body = parseBlock(p);
  }

  NodeRef fn =
      newFunctionDef(name, std::move(params.names), body, line, col, std::move(params.types),
                     retType, std::move(typeParams), srcFile, std::move(params.modes));
  fn->fnIsMacro() = isMacro;
  fn->fnOverrideBuiltin() = overrideApplied && !qualified;
  if (wasmPending) {
    fn->fnWasmExport() = true;
    // An export attribute that came without a name falls back to the function's own name.
    fn->fnWasmExportName() = wasmName.empty() ? name : wasmName;
  }
  return fn;
}

NodeRef parseExportedFunction(Parser& p, bool qualified) {
  advance(p);  // export
  if (!checkToken(p, tkFunction)) err(p, "`export` at a definition must be followed by `function`");
  NodeRef fn = parseFunctionDef(p, qualified, false);
  fn->exported() = true;
  return fn;
}

// ---------------------------------------------------------------- rules

NodeRef parsePattern(Parser& p) {
  const Token& tok = currentToken(p);
  const std::int64_t line = tok.line, col = tok.col;
  // The three tokens of `:name:` are checked before the first is consumed, so a `:` that begins
  // something else reaches the code below unread.
  if (p.dialect == dlDorrik && tok.kind == tkColon && peekTokenKind(p, 1) == tkName &&
      peekTokenKind(p, 2) == tkColon) {
    std::string sig = peekToken(p, 1).text();
    advance(p);
    advance(p);
    advance(p);
    return newPatSignal(sig, line, col);
  }
  switch (tok.kind) {
    case tkBegin:
      advance(p);
      return newPatBegin(line, col, true);
    case tkEnd:
      advance(p);
      return newPatEnd(line, col);
    // The `{` is left in place because parseRule reads the action from it.
    case tkLBrace:
      return newPatAlways(line, col);
    default:
      break;
  }
  NodeRef from = parseExpression(p, true);
  if (!checkToken(p, tkComma)) return newPatExpr(from);
  advance(p);
  skipSeparators(p);  // a range may continue on the next line
  NodeRef to = parseExpression(p, true);
  return newPatRange(from, to);
}

NodeRef parseRule(Parser& p) {
  // A full copy, since its position and file are still needed after the pattern and action have
  // been read.
  const Token start = currentToken(p);
  std::string name = p.dialect == dlDorrik ? start.patternName : std::string();
  if (isDorrikFamily(p.dialect) && checkToken(p, tkLBracket)) {
    NodeRef rule = parsePositionalRule(p, start);
    rule->ruleName() = std::move(name);
    return rule;
  }
  NodeRef pattern = parsePattern(p);
  // Stays null for an expression or range pattern without a block; the check below refuses that
  // for BEGIN, END and signals.
  NodeRef action;
  if (checkToken(p, tkLBrace)) {
    action = parseBlock(p);
  } else {
    const NodeKind k = pattern->kind();
    if (k == nkPatBegin || k == nkPatEnd || k == nkPatSignal)
      err(p, "BEGIN/END and signal handlers require an action block");
  }
  return newRule(pattern, action, start.line, start.col, name, start.srcFile);
}

// Turns a field list into an ordinary rule, slot j standing for field j, counted from 1. `[a, 5,
// b] { ... }` gets the pattern `$2 == 5` and an action that starts with `a = $1` and `b = $3`. The
// parser must stand at `[`, and the rule's name is filled in by parseRule.
NodeRef parsePositionalRule(Parser& p, const Token& start) {
  const std::int64_t line = start.line, col = start.col;
  auto field = [&](std::int64_t j) {
    const std::string digits = std::to_string(j);
    return newField(newNumber(static_cast<double>(j), digits, line, col), line, col);
  };

  advance(p);  // [
  skipSeparators(p);
  std::vector<std::pair<std::int64_t, std::string>> bindings;
  NodeList conds;
  if (!checkToken(p, tkRBracket)) {
    for (std::int64_t j = 1;; ++j) {
      const TokenKind after = peekTokenKind(p, 1);
      // A name standing alone in its slot is bound to the field. A name with more after it, as in
      // `a + 1`, begins an expression that the field is compared with.
      if (checkToken(p, tkName) && (after == tkComma || after == tkRBracket)) {
        bindings.emplace_back(j, expectName(p));
      } else {
        NodeRef value = parseExpression(p, true);
        conds.push_back(newBinary(boEq, field(j), value));
      }
      skipSeparators(p);
      if (!checkToken(p, tkComma)) break;
      advance(p);
      skipSeparators(p);
    }
  }
  expectToken(p, tkRBracket, "']' to close positional field pattern");

  NodeRef cond;
  for (const NodeRef& c : conds) cond = cond ? newBinary(boAnd, cond, c) : c;
  // With no compared slot, as in `[a, b]` or `[]`, the condition is the constant 1 and so is true
  // for each record.
  if (!cond) cond = newNumber(1, "1", line, col);
  NodeRef pattern = newPatExpr(cond, start.srcFile);

  NodeRef action;
  if (checkToken(p, tkLBrace)) action = parseBlock(p);
  // Assignments go ahead of the action's own statements, in the same block, so the action can read
  // the bound names. Without an action the bindings are dropped and just the condition remains.
  if (action && !bindings.empty()) {
    NodeList stmts;
    for (const auto& [j, name] : bindings)
      stmts.push_back(newExprStmt(newAssign(aoAssign, newVar(name, line, col), field(j))));
    if (action->kind() == nkBlock) {
      for (const NodeRef& s : action->blkStmts()) stmts.push_back(s);
    } else {
      stmts.push_back(action);
    }
    action = newBlock(std::move(stmts), line, col);
  }
  return newRule(pattern, action, line, col, {}, start.srcFile);
}

}  // namespace ombrix
